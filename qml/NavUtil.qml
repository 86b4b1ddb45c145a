import QtQuick 2.12

// Hosts the pages. Leaving a page first asks it to close: a page that defines nav(continuation) is
// left only when it calls the continuation; other pages are left at once.
Item {
    id: host

    // The document name last loaded.
    property string currentSource: ""
    readonly property Item currentPage: loaders.length > 0 ? loaders[loaders.length - 1].item : null
    // True while the current page is closing.
    readonly property bool leaving: pendingStep !== null
    property var loaders: []
    property var pendingStep: null
    // Set once the window is closing, and once it has closed.
    property bool finishing: false
    property bool finished: false

    signal pageLoaded(string source)

    // Adds a loader above the current one, which is hidden.
    function push() {
        var loader = loaderComponent.createObject(host)
        if (loaders.length > 0)
            loaders[loaders.length - 1].visible = false
        var next = loaders.slice()
        next.push(loader)
        loaders = next
        return loader
    }

    // Removes the top loader and shows the one below.
    function pop() {
        if (loaders.length === 0)
            return
        var next = loaders.slice()
        var top = next.pop()
        loaders = next
        top.destroy()
        if (next.length > 0)
            next[next.length - 1].visible = true
    }

    function nav(name, props) {
        if (loaders.length === 0)
            push()
        navTodo(function () {
            loaders[loaders.length - 1].setSource(name, props || {})
            currentSource = name
            pageLoaded(name)
        })
    }

    // Runs step once the current page has closed. While a page is closing the newest step replaces
    // the one waiting, and the page is not asked again.
    function navTodo(step) {
        if (finishing)
            return
        leaveThen(step)
    }

    // The last step (the window closing): after it is asked for, nothing else is navigated to; a later
    // last step replaces it while the page is still closing.
    function finish(step) {
        var last = function () {
            finished = true
            step()
        }
        if (finished)
            return
        if (finishing) {
            if (pendingStep !== null)
                pendingStep = last
            return
        }
        finishing = true
        leaveThen(last)
    }

    function leaveThen(step) {
        var waiting = pendingStep !== null
        pendingStep = step
        if (waiting)
            return
        var page = currentPage
        if (page && typeof page.nav === "function") {
            var called = false
            page.nav(function () {
                if (called)
                    return
                called = true
                runPendingStep()
            })
        } else {
            runPendingStep()
        }
    }

    function runPendingStep() {
        var step = pendingStep
        pendingStep = null
        if (step)
            step()
    }

    Component {
        id: loaderComponent

        Loader {
            anchors.fill: parent
            focus: visible
            onStatusChanged: {
                if (status === Loader.Error)
                    console.warn("page could not be loaded:", source)
            }
        }
    }
}
