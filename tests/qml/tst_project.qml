import QtQuick 2.12
import QtTest 1.12
import ParlonaTest 1.0
import "qrc:/qml"

// The project editor in the main window over real projects, generated voices and real conversion
// workers: rows and placeholder, the keyboard, locks while converting and playing, the control bar.
TestCase {
    id: test

    name: "Project"
    when: windowShown

    property var win: null
    property string path: ""

    EditorFixture {
        id: fixture
    }
    SignalSpy {
        id: seeks

        signalName: "seekRequested"
    }

    function initTestCase() {
        verify(fixture.installVoice("voice-a", "Alpha"))
        verify(fixture.installVoice("voice-b", "Beta"))
    }

    function init() {
        fixture.removeAllProjects()
        var component = Qt.createComponent("qrc:/qml/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        win = createTemporaryObject(component, null)
        verify(win)
        waitForRendering(win.contentItem)
    }

    function cleanup() {
        // Leaving the page closes its model; the next window starts clean.
        if (win && win.navUtil.currentSource === "Project.qml") {
            var pageBefore = page()
            win.navUtil.nav("home.qml")
            tryVerify(function () {
                return win.navUtil.currentPage !== pageBefore
            }, 30000)
        }
    }

    function openProject(texts, segUids) {
        path = fixture.createProject("Story", "voice-a", texts, segUids || [])
        verify(path.length > 0)
        win.navUtil.nav("Project.qml", {
                            "projectPath": path
                        })
        tryCompare(win.navUtil, "currentSource", "Project.qml")
        tryVerify(function () {
            return page() && page().dmodel.isOpened
        }, 10000)
        fixture.useWorkers(page().dmodel)
        tryCompare(page().segList, "count", texts.length)
        // The model puts the keyboard into the first row (or the placeholder) shortly after opening.
        tryVerify(function () {
            return page().dmodel.focusSegId >= 0
        })
        waitForRendering(win.contentItem)
        return page()
    }

    function page() {
        return win.navUtil.currentPage
    }

    function model() {
        return page().dmodel
    }

    function row(i) {
        var r = page().rowItem(i)
        verify(r, "no row " + i)
        return r
    }

    function editor(i) {
        return row(i).editor
    }

    function item(name, root) {
        var found = findChild(root || win.contentItem, name)
        verify(found, "no item " + name)
        return found
    }

    function texts() {
        var out = []
        for (var i = 0; i < page().segList.count; ++i)
            out.push(editor(i).text)
        return out
    }

    function storedTexts() {
        return fixture.storedSegs(path).map(function (s) {
            return s.text
        })
    }

    // Typing is stored half a second after the last key; then nothing is left to store.
    function waitStored() {
        wait(600)
        tryVerify(function () {
            return !model().isLoading
        }, 10000)
    }

    function clickEditor(i, x) {
        var e = editor(i)
        mouseClick(e, x === undefined ? e.width - 2 : x, e.height / 2)
        tryVerify(function () {
            return e.activeFocus
        })
        return e
    }

    function test_headerAndRows() {
        var longText = "A long segment. ".repeat(40)
        var p = openProject(["Hi.", longText], ["", "voice-b"])
        compare(item("projectTitle", p).text, "Story")
        verify(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/.test(item("projectCreated", p).text))
        compare(row(0).spkname, "Alpha")
        compare(row(1).spkname, "Beta")
        verify(row(0).spkcolor !== row(1).spkcolor)
        verify(Qt.colorEqual(item("segBadge", row(1)).color, row(1).spkcolor))
        // A short text gives a narrow bubble; a long one wraps at the widest the row allows.
        var widest = row(1).width - 80 - 90
        verify(editor(0).width < 60, "short bubble " + editor(0).width)
        compare(editor(1).width, widest + 10)
        verify(editor(1).lineCount > 1)
        // The first row has the keyboard once the project is open.
        tryVerify(function () {
            return editor(0).activeFocus
        })
        compare(item("segBubble", row(0)).source, Qt.resolvedUrl("qrc:/res/bb1_2.png"))
        compare(item("segBubble", row(1)).source, Qt.resolvedUrl("qrc:/res/bb1.png"))
        verify(item("exportButton", p).enabled)
        verify(!item("placeholderView", p).active)
    }

    function test_placeholderTextAndEnterMakeTheFirstRowOnce() {
        var p = openProject([])
        var seg = p.placeholder
        verify(seg)
        compare(seg.spkname, "Alpha")
        compare(seg.spkcolor, model().defaultVoice.color)
        compare(seg.editor.width, seg.width - 80 - 90)
        verify(seg.editor.height >= 100)
        tryVerify(function () {
            return seg.editor.activeFocus
        })
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_B)
        keyClick(Qt.Key_C)
        keyClick(Qt.Key_Return)
        tryCompare(p.segList, "count", 1, 5000)
        verify(!item("placeholderView", p).active)
        waitStored()
        compare(p.segList.count, 1)
        compare(storedTexts(), ["abc"])
        compare(editor(0).text, "abc")
        tryVerify(function () {
            return editor(0).activeFocus
        })
        compare(editor(0).cursorPosition, 3)
    }

    function test_placeholderLosingTheFocusStoresItsText() {
        var p = openProject([])
        tryVerify(function () {
            return p.placeholder && p.placeholder.editor.activeFocus
        })
        keyClick(Qt.Key_X)
        win.mainHeader.forceActiveFocus()
        tryCompare(p.segList, "count", 1, 5000)
        waitStored()
        compare(storedTexts(), ["x"])
    }

    function test_enterSplitsAndTheCursorFollows_data() {
        return [{"tag": "in the middle", "cursor": 2, "texts": ["ab", "cd"], "focusRow": 1, "focusCursor": 0},
                {"tag": "at the end, then typing", "cursor": 4, "texts": ["abcd", "e"], "focusRow": 1,
                 "focusCursor": 1}]
    }

    function test_enterSplitsAndTheCursorFollows(data) {
        var p = openProject(["abcd", "last"])
        var e = clickEditor(0)
        e.cursorPosition = data.cursor
        keyClick(Qt.Key_Return)
        if (data.cursor === 4) {
            // A line break at the end makes nothing until text follows it.
            waitStored()
            compare(p.segList.count, 2)
            keyClick(Qt.Key_E)
        }
        tryCompare(p.segList, "count", 3, 5000)
        waitStored()
        compare(storedTexts(), data.texts.concat(["last"]))
        compare(texts(), data.texts.concat(["last"]))
        tryVerify(function () {
            return editor(data.focusRow).activeFocus
        })
        compare(editor(data.focusRow).cursorPosition, data.focusCursor)
        compare(p.segList.currentIndex, data.focusRow)
    }

    function test_backspaceAtTheStart_data() {
        return [{"tag": "of the first row changes nothing", "row": 0, "select": false, "texts": ["a", "b"]},
                {"tag": "of a later row merges it", "row": 1, "select": false, "texts": ["a b"]},
                {"tag": "with a selection deletes the selection", "row": 1, "select": true, "texts": ["a", ""]}]
    }

    function test_backspaceAtTheStart(data) {
        var p = openProject(["a", "b"])
        var e = clickEditor(data.row)
        if (data.select)
            e.select(1, 0)
        else
            e.cursorPosition = 0
        keyClick(Qt.Key_Backspace)
        waitStored()
        compare(storedTexts(), data.texts)
        tryCompare(p.segList, "count", data.texts.length)
        compare(texts(), data.texts)
        if (data.texts.length === 1) {
            tryVerify(function () {
                return editor(0).activeFocus
            })
            compare(editor(0).cursorPosition, 3)
        }
    }

    function test_typingThenClickingAnotherRowKeepsTheText() {
        var p = openProject(["one", "two"])
        var e = clickEditor(0)
        keyClick(Qt.Key_S)
        clickEditor(1)
        compare(e.text, "ones")
        waitStored()
        compare(editor(0).text, "ones")
        compare(storedTexts(), ["ones", "two"])
        verify(editor(1).activeFocus)
    }

    // A whole project written without the mouse: Enter splits, Tab and the arrows move between rows.
    function test_keyboardMovesBetweenSegments() {
        var p = openProject(["first", "second line", "third"])
        tryVerify(function () {
            return editor(0).activeFocus
        })
        keyClick(Qt.Key_Tab)
        verify(editor(1).activeFocus)
        compare(editor(1).cursorPosition, editor(1).length)
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        verify(editor(0).activeFocus)
        keyClick(Qt.Key_Down)
        verify(editor(1).activeFocus)
        compare(editor(1).cursorPosition, 0)
        keyClick(Qt.Key_Down)
        verify(editor(2).activeFocus)
        keyClick(Qt.Key_Up)
        verify(editor(1).activeFocus)
        compare(editor(1).cursorPosition, editor(1).length)
        // Tab never types a tab; at the last row it stays there.
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Tab)
        verify(editor(2).activeFocus)
        compare(editor(2).text, "third")
        // Inside a wrapped text the arrows move between its lines first.
        var e = editor(1)
        e.text = "word ".repeat(80)
        waitStored()
        verify(e.lineCount > 1)
        e.forceActiveFocus()
        e.cursorPosition = e.length
        keyClick(Qt.Key_Up)
        verify(e.activeFocus)
        verify(e.cursorPosition < e.length)
    }
}
