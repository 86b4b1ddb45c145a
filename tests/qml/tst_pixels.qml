import QtQuick 2.12
import QtQuick.Window 2.12
import QtTest 1.12
import "qrc:/qml"

// What the window looks like, read from rendered pixels (run on a virtual X display).
TestCase {
    id: test

    name: "Pixels"
    when: windowShown

    property var win: null

    function init() {
        var component = Qt.createComponent("qrc:/qml/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        win = createTemporaryObject(component, null)
        waitForRendering(win.contentItem)
    }

    function item(name) {
        var found = findChild(win.contentItem, name)
        verify(found, "no item " + name)
        return found
    }

    // The colour at (x, y) of item, as drawn in the window.
    function pixelOf(item, x, y) {
        var p = item.mapToItem(win.contentItem, x, y)
        return grabImage(win.contentItem).pixel(Math.round(p.x), Math.round(p.y))
    }

    function near(actual, expected, label) {
        var e = Qt.lighter(expected, 1)
        var d = Math.max(Math.abs(actual.r - e.r), Math.abs(actual.g - e.g), Math.abs(actual.b - e.b))
        verify(d < 0.03, (label || "") + ": " + actual + " instead of " + expected)
    }

    function test_bodyNavigationAndPanelCorners() {
        var home = item("navHome")
        near(pixelOf(home, home.width - 10, home.height / 2), MAIN_COLOR, "current entry")
        var projects = item("navProjects")
        near(pixelOf(projects, projects.width - 10, projects.height / 2), "#F6F8FD", "other entry")
        near(pixelOf(win.leftNav, 1, 1), "#F6F8FD", "square top-left corner of the navigation")
        near(pixelOf(win.navUtil, 200, 200), "#FBFBFE", "page background")
    }

    function test_rectangleCornersRoundOnlyWhereAsked() {
        var shape = createTemporaryQmlObject('import "qrc:/qml"; MyRectangle { x: 300; y: 70; width: 40; '
                                             + 'height: 40; color: "black"; radiusLeftTop: false }',
                                             win.contentItem)
        waitForRendering(win.contentItem)
        near(pixelOf(shape, 0, 0), "black", "square corner")
        near(pixelOf(shape, 39, 39), "#FBFBFE", "rounded corner")
        near(pixelOf(shape, 20, 20), "black", "middle")
    }

    function test_shadowOnlyWhileNotMaximised() {
        var image = grabImage(win.contentItem)
        verify(image.pixel(5, 400).a > 0.02, "no shadow beside the body")
        verify(image.pixel(0, 0).a < 0.02, "the window corner is not transparent")
        win.showMaximized()
        tryCompare(win, "visibility", Window.Maximized)
        waitForRendering(win.contentItem)
        verify(!item("frameShadow").visible)
        near(grabImage(win.contentItem).pixel(1, win.height / 2), "#FBFBFE", "maximised body edge")
    }

    function test_closeButtonTurnsRedUnderTheMouse() {
        var close = item("winClose")
        near(pixelOf(close, 2, 2), "#FBFBFE", "close button at rest")
        mouseMove(close, 12, 15)
        tryVerify(function () {
            return close.hovered
        })
        waitForRendering(win.contentItem)
        near(pixelOf(close, 2, 2), "#C42B1D", "close button hovered")
        var image = grabImage(win.contentItem)
        var centre = close.mapToItem(win.contentItem, close.width / 2, close.height / 2)
        var brightest = 0
        for (var dx = -2; dx <= 2; ++dx) {
            for (var dy = -2; dy <= 2; ++dy) {
                var p = image.pixel(Math.round(centre.x) + dx, Math.round(centre.y) + dy)
                brightest = Math.max(brightest, Math.min(p.r, p.g, p.b))
            }
        }
        verify(brightest > 0.85, "no white stroke in the cross: " + brightest)
    }

    function test_messageBoxButtonColours() {
        win.msgPresenter.show({
                                  "title": "",
                                  "msg": "Delete?",
                                  "icon": 3,
                                  "buttons": [4, 8],
                                  "buttonNames": ["Yes", "No"],
                                  "cbs": [null, null]
                              })
        var box = win.msgPresenter.boxes[0]
        waitForRendering(win.contentItem)
        var yes = findChild(box, "messageButton0")
        var no = findChild(box, "messageButton1")
        near(pixelOf(yes, 4, yes.height / 2), MAIN_COLOR, "Yes fill")
        near(pixelOf(no, 4, no.height / 2), "white", "No fill")
        near(pixelOf(no, 0, no.height / 2), "#D7D9DE", "No border")
        near(pixelOf(box.panel, 10 + 30, 10 + 5), "white", "panel body")
        box.press(1)
    }
}
