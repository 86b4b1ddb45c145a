import QtQuick 2.12
import QtQuick.Window 2.12
import QtTest 1.12
import ParlonaTest 1.0
import "qrc:/qml"

// The main window as users meet it: navigation, the close protocol, the frame and its buttons.
TestCase {
    id: test

    name: "MainWindow"
    when: windowShown

    readonly property url slowPage: Qt.resolvedUrl("pages/SlowPage.qml")
    property var win: null

    SignalSpy {
        id: exitSpy

        target: engine
        signalName: "exit"
    }
    MessageBoxProbe {
        id: probe
    }

    function init() {
        exitSpy.clear()
        probe.clear()
        var component = Qt.createComponent("qrc:/qml/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        win = createTemporaryObject(component, null)
        verify(win)
        waitForRendering(win.contentItem)
    }

    function item(name, root) {
        var found = findChild(root || win.contentItem, name)
        verify(found, "no item " + name)
        return found
    }

    // Leaving the home page waits for its model to close, which takes an event-loop turn.
    function navAndWait(source, props) {
        win.navUtil.nav(source, props)
        tryCompare(win.navUtil, "currentSource", source.toString())
    }

    function frame() {
        return item("frame")
    }

    function test_startsOnHomeWithHomeHighlighted() {
        compare(win.width, 1024)
        compare(win.height, 768)
        compare(win.navUtil.currentSource, "home.qml")
        compare(win.leftNav.current, "home")
        verify(item("navHome").current)
    }

    function test_leftNavigationHighlightsAndNavigates_data() {
        return [{"tag": "projects", "entry": "navProjects", "source": "Projects.qml"},
                {"tag": "voices", "entry": "navVoices", "source": "Voices.qml"},
                {"tag": "home", "entry": "navHome", "source": "home.qml"}]
    }

    function test_leftNavigationHighlightsAndNavigates(data) {
        if (data.tag === "home")
            navAndWait("Voices.qml")
        mouseClick(item(data.entry))
        tryCompare(win.navUtil, "currentSource", data.source)
        compare(win.leftNav.current, data.tag)
        verify(item(data.entry).current)
    }

    function test_aPageOpenedElsewhereSetsTheHighlight() {
        win.leftNav.current = "voices"
        navAndWait("Project.qml", {"projectPath": "/nowhere"})
        compare(win.leftNav.current, "projects")
    }

    function test_closingWaitsForThePageThenQuits() {
        navAndWait(slowPage)
        var page = win.navUtil.currentPage
        win.close()
        win.close()
        mouseClick(item("winClose"))
        compare(exitSpy.count, 0)
        compare(page.navCalls, 1)
        verify(win.visible)
        page.release()
        compare(exitSpy.count, 1)
        compare(exitSpy.signalArguments[0][0], 0)
    }

    function test_anObsoleteVersionLeavesThroughTheCloseProtocolWithStatusOne() {
        navAndWait(slowPage)
        var page = win.navUtil.currentPage
        win.mainmodel.exitRequested(1)
        compare(exitSpy.count, 0)
        page.release()
        compare(exitSpy.count, 1)
        compare(exitSpy.signalArguments[0][0], 1)
    }

    function test_navigationAfterCloseIsIgnored() {
        navAndWait(slowPage)
        var page = win.navUtil.currentPage
        win.close()
        mouseClick(item("navProjects"))
        page.release()
        compare(exitSpy.count, 1)
        compare(win.navUtil.currentPage, page)
    }

    function test_doubleClickInTheTop50PixelsTogglesMaximised() {
        mouseDoubleClickSequence(frame(), 500, 51)
        wait(50)
        compare(win.visibility, Window.Windowed)
        mouseDoubleClickSequence(frame(), 500, 49)
        tryCompare(win, "visibility", Window.Maximized)
        mouseDoubleClickSequence(frame(), 500, 49)
        tryCompare(win, "visibility", Window.Windowed)
    }

    function test_maximisedHasNoHandlesNoShadowAndDoesNotMove() {
        var handle = item("resizeLeft")
        var shadow = item("frameShadow")
        verify(handle.visible)
        verify(shadow.visible)
        win.showMaximized()
        tryCompare(win, "visibility", Window.Maximized)
        verify(!handle.visible)
        verify(!shadow.visible)
        var x = win.x
        var y = win.y
        mouseDrag(frame(), 600, 300, 80, 60)
        compare(win.x, x)
        compare(win.y, y)
    }

    function test_draggingTheFrameMovesTheWindow() {
        win.x = 100
        win.y = 100
        tryCompare(win, "x", 100)
        mousePress(frame(), 600, 300)
        mouseMove(frame(), 640, 330)
        mouseRelease(frame(), 640, 330)
        tryCompare(win, "x", 140)
        tryCompare(win, "y", 130)
    }

    function test_draggingTheLeftEdgeKeepsTheRightEdge_data() {
        return [{"tag": "wider", "dx": -50, "x": 50, "width": 1250},
                {"tag": "past the minimum", "dx": 300, "x": 276, "width": 1024}]
    }

    function test_draggingTheLeftEdgeKeepsTheRightEdge(data) {
        win.setGeometry(100, 50, 1200, 768)
        tryCompare(win, "width", 1200)
        var handle = item("resizeLeft")
        mousePress(handle, 2, 100)
        mouseMove(handle, 2 + data.dx, 100)
        mouseRelease(handle, 2 + data.dx, 100)
        tryCompare(win, "width", data.width)
        compare(win.x, data.x)
        compare(win.x + win.width, 1300)
    }

    function test_resizeGeometryOfEachEdge_data() {
        // start 100,100 1200x800; minimum 1024x650
        return [{"tag": "right", "edges": [false, false, true, false], "d": [40, 0], "g": [100, 100, 1240, 800]},
                {"tag": "bottom below min", "edges": [false, false, false, true], "d": [0, -400], "g": [100, 100, 1200, 650]},
                {"tag": "top", "edges": [false, true, false, false], "d": [0, 30], "g": [100, 130, 1200, 770]},
                {"tag": "top past min", "edges": [false, true, false, false], "d": [0, 500], "g": [100, 250, 1200, 650]},
                {"tag": "top-left corner", "edges": [true, true, false, false], "d": [-10, -20], "g": [90, 80, 1210, 820]},
                {"tag": "bottom-right corner", "edges": [false, false, true, true], "d": [-500, 10], "g": [100, 100, 1024, 810]}]
    }

    function test_resizeGeometryOfEachEdge(data) {
        var e = data.edges
        var g = frame().resizedGeometry(Qt.rect(100, 100, 1200, 800), e[0], e[1], e[2], e[3], data.d[0],
                                        data.d[1], 1024, 650)
        compare([g.x, g.y, g.width, g.height], data.g)
    }

    function test_windowButtons() {
        mouseClick(item("winMaximize"))
        tryCompare(win, "visibility", Window.Maximized)
        verify(item("winMaximize").maximized)
        mouseClick(item("winMaximize"))
        tryCompare(win, "visibility", Window.Windowed)
        mouseClick(item("winMinimize"))
        tryCompare(win, "visibility", Window.Minimized)
    }

    function test_voiceCloningShowsTheNoticeAndMinimises() {
        mouseClick(item("navClone"))
        compare(win.msgPresenter.boxes.length, 1)
        compare(win.msgPresenter.boxes[0].request.msg,
                "The Voice Cloning for Mac is coming soon! Please wait for free automatic updates in the next few days.")
        compare(win.msgPresenter.boxes[0].buttonNames, ["OK"])
        tryCompare(win, "visibility", Window.Minimized)
        compare(win.navUtil.currentSource, "home.qml")
    }

    function test_menuOpensProjectsAndTheAboutBox() {
        var menu = win.mainHeader.menu
        mouseClick(item("winMenu"))
        tryCompare(menu, "opened", true)
        mouseClick(item("menuProjects", menu.contentItem))
        tryCompare(menu, "visible", false)
        tryCompare(win.navUtil, "currentSource", "Projects.qml")
        compare(win.leftNav.current, "projects")

        win.mainHeader.openMenu()
        tryCompare(menu, "opened", true)
        mouseClick(item("menuAbout", menu.contentItem))
        var about = item("aboutForm")
        compare(item("aboutVersion", about).text, PROD_NAME + " v" + PROD_VER)
        mouseClick(item("aboutOk", about))
        tryVerify(function () {
            return findChild(win.contentItem, "aboutForm") === null
        })
    }

    function test_messageBoxesFromTheServiceShowOnTheWindow() {
        probe.open("", "Hello", 1, [1], ["OK"])
        compare(win.msgPresenter.boxes.length, 1)
        mouseClick(item("messageButton0", win.msgPresenter.boxes[0]))
        compare(probe.calls, ["OK"])
        compare(win.msgPresenter.boxes.length, 0)
    }

    function test_aDraggedPopupStaysInsideTheWindow_data() {
        return [{"tag": "up and left", "dx": -3000, "dy": -3000}, {"tag": "down and right", "dx": 3000, "dy": 3000}]
    }

    function test_aDraggedPopupStaysInsideTheWindow(data) {
        var about = win.showAbout()
        var panel = about.panel
        var drag = item("popupDragArea", about)
        mousePress(drag, 100, 10)
        mouseMove(drag, 100 + data.dx / 2, 10 + data.dy / 2)
        mouseMove(drag, 100 + data.dx, 10 + data.dy)
        mouseRelease(drag, 100 + data.dx, 10 + data.dy)
        verify(panel.x >= 0 && panel.y >= 0, panel.x + "," + panel.y)
        verify(panel.x + panel.width <= about.width, panel.x + panel.width)
        verify(panel.y + panel.height <= about.height, panel.y + panel.height)
        verify(panel.x !== Math.round((about.width - panel.width) / 2))
    }

    function test_aToastShowsNearTheBottomAndGoesAway() {
        var toast = win.toast("Saved")
        compare(toast.width, toast.children[0].implicitWidth + 50)
        compare(toast.y + toast.height, win.contentItem.height - 100)
        tryVerify(function () {
            return toast.opacity > 0.9
        })
        var parent = toast.parent
        tryVerify(function () {
            for (var i = 0; i < parent.children.length; ++i) {
                if (parent.children[i] === toast)
                    return false
            }
            return true
        }, 3000)
    }
}
