import QtQuick 2.12
import QtTest 1.12
import ParlonaTest 1.0
import "qrc:/qml"

// The projects page in the main window, over real project folders: newest first, a row opens its
// project, the row menu opens without opening it, and deleting asks first.
TestCase {
    id: test

    name: "Projects"
    when: windowShown

    property var win: null
    property var paths: ({})

    ProjectFixture {
        id: fixture
    }
    SignalSpy {
        id: pagesLoaded

        signalName: "pageLoaded"
    }

    function init() {
        fixture.removeAllProjects()
        // Made out of order; listed by creation time.
        paths = {
            "Middle": fixture.createProject("Middle", 1700000000),
            "Newest": fixture.createProject("Newest", 1700000500),
            "Oldest": fixture.createProject("Oldest", 1600000000)
        }
        var component = Qt.createComponent("qrc:/qml/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        win = createTemporaryObject(component, null)
        verify(win)
        waitForRendering(win.contentItem)
        openProjectsPage()
        tryCompare(list(), "count", 3)
        pagesLoaded.target = win.navUtil
        pagesLoaded.clear()
    }

    // Pages are left once their model has closed, which always takes an event-loop turn.
    function openProjectsPage() {
        var before = win.navUtil.currentPage
        win.navUtil.nav("Projects.qml")
        tryVerify(function () {
            return win.navUtil.currentPage !== before && win.navUtil.currentSource === "Projects.qml"
        })
    }

    function list() {
        return win.navUtil.currentPage.list
    }

    function row(i) {
        var r = list().itemAtIndex(i)
        verify(r, "no row " + i)
        return r
    }

    function item(name, root) {
        var found = findChild(root || win.contentItem, name)
        verify(found, "no item " + name)
        return found
    }

    function rowNames() {
        var names = []
        for (var i = 0; i < list().count; ++i)
            names.push(item("rowName", row(i)).text)
        return names
    }

    function openRowMenu(i) {
        var r = row(i)
        mouseMove(r, r.width / 2, r.height / 2)
        var button = item("rowMenuButton", r)
        tryCompare(button, "visible", true)
        mouseClick(button)
        tryCompare(r.menu, "opened", true)
        return r.menu
    }

    function pressDelete(i) {
        var menu = openRowMenu(i)
        mouseClick(item("rowDelete", menu.contentItem))
        compare(win.msgPresenter.boxes.length, 1)
        var box = win.msgPresenter.boxes[0]
        compare(box.request.msg, "Confirm to delete?")
        compare(box.buttonNames, ["Yes", "No"])
        return box
    }

    function test_listsNewestFirstWithTheCreationTime() {
        compare(item("projectsEmpty").visible, false)
        compare(rowNames(), ["Newest", "Middle", "Oldest"])
        var created = item("rowCreated", row(1)).text
        verify(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/.test(created), created)
        compare(created, Qt.formatDateTime(new Date(1700000000 * 1000), "yyyy-MM-dd hh:mm:ss"))
        compare(row(0).height, 65)
    }

    function test_theMenuButtonShowsOnlyOnTheHoveredRow() {
        mouseMove(row(1), 30, 30)
        tryCompare(item("rowMenuButton", row(1)), "visible", true)
        compare(item("rowMenuButton", row(0)).visible, false)
        verify(Qt.colorEqual(row(1).color, "#F3F5FB"))
        mouseMove(row(0), 30, 30)
        tryCompare(item("rowMenuButton", row(1)), "visible", false)
    }

    function test_pressingARowOpensItsProject() {
        mouseClick(row(2), 40, 30)
        tryCompare(win.navUtil, "currentSource", "Project.qml")
        compare(win.navUtil.currentPage.projectPath, paths["Oldest"])
        compare(pagesLoaded.count, 1)
    }

    function test_draggingTheListScrollsWithoutOpeningAProject() {
        for (var i = 0; i < 12; ++i)
            fixture.createProject("Extra " + i, 1500000000 + i)
        openProjectsPage()
        tryCompare(list(), "count", 15)
        mouseDrag(list(), 300, 400, 0, -300)
        tryVerify(function () {
            return list().contentY > 100 && !list().moving
        })
        wait(100)
        compare(win.navUtil.currentSource, "Projects.qml")
        compare(pagesLoaded.count, 1)
    }

    function test_theRowMenuOpensWithoutOpeningTheProject() {
        var menu = openRowMenu(0)
        verify(menu.visible)
        wait(100)
        compare(pagesLoaded.count, 0)
        compare(win.navUtil.currentSource, "Projects.qml")
        compare(win.msgPresenter.boxes.length, 0)
    }

    function test_answeringNoKeepsTheProject() {
        var box = pressDelete(1)
        mouseClick(item("messageButton1", box))
        wait(100)
        compare(rowNames(), ["Newest", "Middle", "Oldest"])
        verify(fixture.exists(paths["Middle"]))
        compare(pagesLoaded.count, 0)
    }

    function test_answeringYesRemovesTheFolderAndTheRow() {
        var box = pressDelete(1)
        mouseClick(item("messageButton0", box))
        tryCompare(list(), "count", 2)
        // The rows below take their new data with the view's next update, not with the count.
        tryVerify(function () {
            return rowNames().join() === "Newest,Oldest"
        }, 2000, rowNames().join())
        verify(!fixture.exists(paths["Middle"]))
        compare(fixture.projectNames(), ["Newest", "Oldest"])
        compare(pagesLoaded.count, 0)

        // The rows below moved up: the menu of the row now second deletes that project.
        box = pressDelete(1)
        mouseClick(item("messageButton0", box))
        tryCompare(list(), "count", 1)
        tryVerify(function () {
            return rowNames().join() === "Newest"
        }, 2000, rowNames().join())
        verify(!fixture.exists(paths["Oldest"]))
    }

    function test_leavingWaitsForAConfirmedDeletion() {
        var page = win.navUtil.currentPage
        var box = pressDelete(0)
        mouseClick(item("messageButton0", box))
        win.navUtil.nav("home.qml")
        tryCompare(win.navUtil, "currentSource", "home.qml")
        compare(pagesLoaded.count, 1)
        verify(!fixture.exists(paths["Newest"]))
    }

    function test_withoutProjectsTheListSaysSo() {
        fixture.removeAllProjects()
        openProjectsPage()
        tryCompare(item("projectsEmpty"), "visible", true)
        compare(list().count, 0)
    }
}
