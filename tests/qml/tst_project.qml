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
    SignalSpy {
        id: exportOptions

        signalName: "next"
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
        // The keyboard went on to the row, on the new line the Enter began: the next text is a segment.
        tryVerify(function () {
            return editor(0).activeFocus
        })
        compare(editor(0).text, "abc\n")
        compare(editor(0).cursorPosition, 4)
        keyClick(Qt.Key_D)
        tryCompare(p.segList, "count", 2, 5000)
        waitStored()
        compare(storedTexts(), ["abc", "d"])
        tryVerify(function () {
            return editor(1).activeFocus
        })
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
            // At the join, where the merged text begins.
            compare(editor(0).cursorPosition, 2)
        }
    }

    // Keys typed as soon as the rows change land where the user looks: in the new row after a split,
    // at the join after a merge; none is lost and Space is a space, not Play All.
    function test_keysRightAfterASplitOrAMergeStayInTheText() {
        var p = openProject(["Hello", "end"])
        var e = clickEditor(0)
        e.cursorPosition = e.length
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_W)
        keyClick(Qt.Key_O)
        tryCompare(p.segList, "count", 3, 5000)
        // A real key waits behind the change's own events for one turn of the event loop; a focus
        // that moved later than that (a timer) would still take these keys elsewhere.
        wait(0)
        keyClick(Qt.Key_X)
        keyClick(Qt.Key_Y)
        waitStored()
        compare(storedTexts(), ["Hello", "woxy", "end"])
        compare(texts(), ["Hello", "woxy", "end"])
        verify(editor(1).activeFocus)

        editor(2).forceActiveFocus()
        editor(2).cursorPosition = 0
        keyClick(Qt.Key_Backspace)
        tryCompare(p.segList, "count", 2, 5000)
        wait(0)
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Space)
        waitStored()
        compare(storedTexts(), ["Hello", "woxy a end"])
        compare(texts(), ["Hello", "woxy a end"])
        verify(editor(1).activeFocus)
        compare(editor(1).cursorPosition, 7)
        verify(!model().isConverting)
        compare(model().playingSegId, 0)
    }

    function test_aRowWithoutTextHasNothingToPlay() {
        var p = openProject(["one", "two"])
        var e = clickEditor(1)
        e.selectAll()
        keyClick(Qt.Key_Delete)
        waitStored()
        compare(item("segBadgeTip", row(1)).text, "Nothing to play: the segment has no text")
        compare(item("segBadgeTip", row(0)).text, "Play (Ctrl+P)")
        mouseClick(item("segBadge", row(1)))
        wait(300)
        verify(!model().isConverting)
        compare(model().previewingSegId, 0)
        compare(win.msgPresenter.boxes.length, 0)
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

    // Segments of several sentences each, so that converting and playing them take a few seconds.
    function longTexts(count) {
        var out = []
        for (var i = 0; i < count; ++i)
            out.push("The keeper climbed the steps. He lit the great lamp. The boats came home. "
                     + "The sea was calm again.")
        return out
    }

    function anyRow(predicate) {
        for (var i = 0; i < page().segList.count; ++i) {
            var r = page().rowItem(i)
            if (r && predicate(r))
                return true
        }
        return false
    }

    function test_rowsAreLockedWhilePlayingAllConvertsAsItPlays() {
        var p = openProject(longTexts(4))
        var bar = item("controlBar", p)
        mouseClick(item("playAllButton", bar))
        // At once: the play controls, waiting for the first sentence; converting goes on behind.
        verify(model().isConverting)
        verify(model().playingSegId !== 0)
        verify(item("controlBarPlay", bar).visible)
        verify(!item("controlBarConverting", bar).visible)
        verify(item("pauseButton", bar).visible)
        verify(item("stopButton", bar).visible)
        verify(!item("playAllButton", bar).visible)
        verify(item("playingSlider", bar).visible)
        verify(!item("exportButton", p).enabled)
        for (var i = 0; i < p.segList.count; ++i)
            verify(editor(i).readOnly, "row " + i + " editable while converting")
        mouseMove(row(1), 10, 10)
        wait(50)
        verify(!item("segMenuButton", row(1)).visible)
        // Sounding: the heard row is highlighted and centred; the length is an estimate meanwhile.
        tryVerify(function () {
            return !model().playingPreparing
        }, 60000)
        tryVerify(function () {
            return /^~?\d\d:\d\d:\d\d$/.test(item("playingLength", bar).text)
        }, 5000)
        var heard = row(p.rowOfSeg(model().playingSegId))
        compare(item("segBubble", heard).source, Qt.resolvedUrl("qrc:/res/bb1_2.png"))
        compare(p.segList.currentIndex, heard.idx)
        for (var j = 0; j < p.segList.count; ++j)
            verify(editor(j).readOnly, "row " + j + " editable while playing")
        clickEditor(1, 0)
        editor(1).cursorPosition = 0
        keyClick(Qt.Key_Backspace)
        waitStored()
        compare(p.segList.count, 4)
        // Pause and resume.
        mouseClick(item("pauseButton", bar))
        verify(model().playingPaused)
        verify(item("resumeButton", bar).visible)
        mouseClick(item("resumeButton", bar))
        verify(!model().playingPaused)
        mouseClick(item("stopButton", bar))
        compare(model().playingSegId, 0)
        verify(!model().isConverting)
        verify(item("playAllButton", bar).visible)
        verify(!editor(0).readOnly)
    }

    // The slider follows the player without seeking; a move by the user seeks once.
    function test_onlyTheUsersSliderMovesSeek() {
        var p = openProject(longTexts(3))
        var bar = item("controlBar", p)
        seeks.target = bar
        seeks.clear()
        mouseClick(item("playAllButton", bar))
        // Converted by now, so the seek lands exactly where asked.
        tryVerify(function () {
            return model().playingSegId !== 0 && model().playingProgress > 0 && !model().isConverting
        }, 60000)
        var slider = item("playingSlider", bar)
        var first = model().playingProgress
        tryVerify(function () {
            return model().playingProgress > first
        }, 5000)
        compare(slider.value, model().playingProgress)
        compare(seeks.count, 0)
        mouseClick(slider, slider.width * 0.8, slider.height / 2)
        compare(seeks.count, 1)
        verify(Math.abs(seeks.signalArguments[0][0] - 80) <= 2, seeks.signalArguments[0][0])
        tryVerify(function () {
            return model().playingProgress >= 75
        }, 3000)
        compare(seeks.count, 1)
        mouseClick(item("stopButton", bar))
    }

    function test_theBadgePreviewsAndStops() {
        var p = openProject(longTexts(2))
        var badge = item("segBadge", row(1))
        mouseClick(badge)
        tryCompare(model(), "previewingSegId", row(1).segid, 60000)
        verify(editor(1).activeFocus)
        compare(item("segBadgeIcon", row(1)).source, Qt.resolvedUrl("qrc:/res/btn_stop2.png"))
        compare(item("segBadgeIcon", row(0)).source, Qt.resolvedUrl("qrc:/res/btn_play2.png"))
        mouseClick(badge)
        tryCompare(model(), "previewingSegId", 0)
        compare(item("segBadgeIcon", row(1)).source, Qt.resolvedUrl("qrc:/res/btn_play2.png"))
    }

    function test_stopWhilePreparingEndsPlayAllAndItsConversion() {
        var p = openProject(longTexts(6))
        var bar = item("controlBar", p)
        mouseClick(item("playAllButton", bar))
        verify(model().isConverting)
        compare(item("playingLength", bar).text, "Preparing...")
        waitForRendering(bar)
        mouseClick(item("stopButton", bar))
        compare(model().playingSegId, 0)
        verify(!model().isConverting)
        verify(item("controlBarPlay", bar).visible)
        verify(item("playAllButton", bar).visible)
        wait(300)
        compare(win.msgPresenter.boxes.length, 0)
    }

    function standInSelector(dialog) {
        dialog.voiceSelectorSource = Qt.resolvedUrl("pages/StandInVoiceSelector.qml")
        tryVerify(function () {
            return dialog.voiceSelector !== null
        })
    }

    function openSegSetting(i) {
        mouseClick(item("segVoiceName", row(i)))
        tryVerify(function () {
            return page().segSettingDialog !== null
        })
        var dialog = page().segSettingDialog
        standInSelector(dialog)
        // Laid out and drawn before anything in it is clicked.
        waitForRendering(dialog)
        return dialog
    }

    function pressBox(index) {
        tryCompare(win.msgPresenter.boxes, "length", 1)
        mouseClick(item("messageButton" + index, win.msgPresenter.boxes[0]))
        // The box goes with the next turn of the event loop.
        tryVerify(function () {
            return findChild(win.contentItem, "messageBox") === null
        })
    }

    function test_segmentVoiceDialog() {
        var p = openProject(["one", "two"])
        var dialog = openSegSetting(1)
        compare(dialog.title, "Segment Voice Settings")
        compare(dialog.winSize, Qt.size(550, 500))
        compare(item("voiceField", dialog).text, "voice-a (shown)")
        compare(item("speedText", dialog).text, "1.0x")
        mouseClick(item("voiceField", dialog))
        verify(dialog.voiceSelector.visible)
        dialog.voiceSelector.choose(fixture.voice("voice-b"))
        verify(!dialog.voiceSelector.visible)
        compare(item("voiceField", dialog).text, "voice-b (shown)")
        item("speedSlider", dialog).value = 1.5
        compare(item("speedText", dialog).text, "1.5x")
        mouseClick(item("formOk", dialog))
        tryCompare(p, "segSettingDialog", null)
        compare(row(1).spkname, "Beta")
        var stored = fixture.storedSegs(path)
        compare(stored[1].voice_uid, "voice-b")
        compare(stored[1].srate, 1.5)
        // Reset goes back to the default voice at its speed, stored as "the default".
        dialog = openSegSetting(1)
        compare(item("voiceField", dialog).text, "voice-b (shown)")
        compare(item("speedText", dialog).text, "1.5x")
        mouseClick(item("resetButton", dialog))
        compare(item("voiceField", dialog).text, "voice-a (shown)")
        compare(item("speedText", dialog).text, "1.0x")
        mouseClick(item("formOk", dialog))
        tryCompare(p, "segSettingDialog", null)
        stored = fixture.storedSegs(path)
        compare(stored[1].voice_id, 0)
        compare(stored[1].srate, 0)
        compare(row(1).spkname, "Alpha")
        // Cancel stores nothing.
        dialog = openSegSetting(0)
        item("speedSlider", dialog).value = 0.5
        mouseClick(item("formCancel", dialog))
        tryCompare(p, "segSettingDialog", null)
        compare(fixture.storedSegs(path)[0].srate, 0)
    }

    // The segment voice dialog without the mouse: F4 opens the selector, Ctrl+R resets, + and - move
    // the speed, Return is OK.
    function test_segmentVoiceDialogFromTheKeyboard() {
        var p = openProject(["one", "two"], ["", "voice-b"])
        clickEditor(1)
        keyClick(Qt.Key_V, Qt.ControlModifier | Qt.ShiftModifier)
        tryVerify(function () {
            return p.segSettingDialog !== null
        })
        var dialog = p.segSettingDialog
        standInSelector(dialog)
        dialog.forceActiveFocus()
        keyClick(Qt.Key_F4)
        verify(dialog.voiceSelector.visible)
        dialog.voiceSelector.dismiss()
        verify(!dialog.voiceSelector.visible)
        tryVerify(function () {
            return dialog.activeFocus
        })
        keyClick(Qt.Key_R, Qt.ControlModifier)
        compare(item("voiceField", dialog).text, "voice-a (shown)")
        keyClick(Qt.Key_Plus)
        keyClick(Qt.Key_Plus)
        compare(item("speedText", dialog).text, "1.2x")
        keyClick(Qt.Key_Minus)
        compare(item("speedText", dialog).text, "1.1x")
        keyClick(Qt.Key_Return)
        tryCompare(p, "segSettingDialog", null)
        var stored = fixture.storedSegs(path)
        compare(stored[1].voice_id, 0)
        fuzzyCompare(stored[1].srate, 1.1, 1e-4)
        verify(editor(1).activeFocus)
    }

    // The whole way from a row to a stored voice change without the mouse, with the real voice
    // selector: Tab goes round the dialog's controls, Space opens the selector on the voice in use,
    // the arrows and Return pick another, Space presses OK, and the keyboard ends in the row's text.
    // Then Cancel (Escape) leaves the stored voice as it was, whatever was picked, reset or moved.
    function test_aVoiceChangeWithoutTheMouse() {
        var p = openProject(["one", "two"])
        keyClick(Qt.Key_Tab)
        verify(editor(1).activeFocus)
        keyClick(Qt.Key_V, Qt.ControlModifier | Qt.ShiftModifier)
        tryVerify(function () {
            return p.segSettingDialog !== null
        })
        var dialog = p.segSettingDialog
        var field = item("voiceField", dialog)
        tryVerify(function () {
            return field.activeFocus
        })
        var controls = ["speedSlider", "resetButton", "formCancel", "formOk", "voiceField"]
        for (var i = 0; i < controls.length; ++i) {
            keyClick(Qt.Key_Tab)
            verify(item(controls[i], dialog).activeFocus, controls[i])
        }
        keyClick(Qt.Key_Backtab)
        verify(item("formOk", dialog).activeFocus)
        verify(item("focusFrame", item("formOk", dialog)).visible)
        keyClick(Qt.Key_Tab)

        keyClick(Qt.Key_Space)
        var selector = dialog.voiceSelector
        verify(selector.visible)
        var list = item("localTab", selector).list
        tryVerify(function () {
            return list.activeFocus && list.currentItem !== null && !selector.dmodel.isLoadingLocalVoices
        })
        var rows = list.model
        compare(rows.value(list.currentIndex, "uid"), "voice-a")
        verify(list.currentItem.current)
        var target = -1
        for (i = 0; i < list.count; ++i) {
            if (rows.value(i, "uid") === "voice-b")
                target = i
        }
        verify(target >= 0)
        keyClick(target > list.currentIndex ? Qt.Key_Down : Qt.Key_Up)
        compare(rows.value(list.currentIndex, "uid"), "voice-b")
        keyClick(Qt.Key_Return)
        tryVerify(function () {
            return !selector.visible
        })
        verify(/^Beta /.test(field.text), field.text)
        verify(field.activeFocus)
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Right)
        compare(item("speedText", dialog).text, "1.1x")
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Tab)
        verify(item("formOk", dialog).activeFocus)
        keyClick(Qt.Key_Space)
        tryCompare(p, "segSettingDialog", null)
        compare(row(1).spkname, "Beta")
        var stored = fixture.storedSegs(path)
        compare(stored[1].voice_uid, "voice-b")
        fuzzyCompare(stored[1].srate, 1.1, 1e-4)
        tryVerify(function () {
            return editor(1).activeFocus
        })

        // Cancel: another voice picked, Reset pressed with Space, the speed moved; Escape stores none.
        keyClick(Qt.Key_V, Qt.ControlModifier | Qt.ShiftModifier)
        tryVerify(function () {
            return p.segSettingDialog !== null
        })
        dialog = p.segSettingDialog
        field = item("voiceField", dialog)
        tryVerify(function () {
            return field.activeFocus
        })
        keyClick(Qt.Key_F4)
        selector = dialog.voiceSelector
        list = item("localTab", selector).list
        tryVerify(function () {
            return list.activeFocus && list.currentItem !== null && !selector.dmodel.isLoadingLocalVoices
        })
        compare(list.model.value(list.currentIndex, "uid"), "voice-b")
        // Escape in the selector closes only the selector.
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Escape)
        tryVerify(function () {
            return !selector.visible
        })
        verify(p.segSettingDialog !== null)
        verify(/^Beta /.test(field.text), field.text)
        verify(field.activeFocus)
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Left)
        keyClick(Qt.Key_Tab)
        verify(item("resetButton", dialog).activeFocus)
        keyClick(Qt.Key_Space)
        verify(/^Alpha /.test(field.text), field.text)
        keyClick(Qt.Key_Escape)
        tryCompare(p, "segSettingDialog", null)
        stored = fixture.storedSegs(path)
        compare(stored[1].voice_uid, "voice-b")
        fuzzyCompare(stored[1].srate, 1.1, 1e-4)
        compare(row(1).spkname, "Beta")
        tryVerify(function () {
            return editor(1).activeFocus
        })
    }

    // A voice no longer installed shows its name; OK without choosing one asks for a voice.
    function test_segmentVoiceNoLongerInstalled() {
        verify(fixture.installVoice("voice-gone", "Gamma"))
        var p = openProject(["one"], ["voice-gone"])
        fixture.uninstallVoice("voice-gone")
        var dialog = openSegSetting(0)
        compare(item("voiceField", dialog).text, "Gamma · English (United States) · medium quality")
        mouseClick(item("formOk", dialog))
        tryCompare(win.msgPresenter.boxes, "length", 1)
        compare(win.msgPresenter.boxes[0].request.msg, "Invalid voice")
        pressBox(0)
        tryVerify(function () {
            return dialog.voiceSelector.visible
        })
        dialog.voiceSelector.choose(fixture.voice("voice-b"))
        mouseClick(item("formOk", dialog))
        tryCompare(p, "segSettingDialog", null)
        compare(fixture.storedSegs(path)[0].voice_uid, "voice-b")
    }

    // A focus request of the model (a split, play-all following the heard row) never takes the keyboard
    // from an open dialog; the row gets it when the dialog goes.
    function test_focusRequestsWaitForTheDialog() {
        var p = openProject(["one", "two"])
        var dialog = openSegSetting(0)
        tryVerify(function () {
            return dialog.activeFocus
        })
        model().focusSegId = row(1).segid
        verify(dialog.activeFocus)
        keyClick(Qt.Key_Escape)
        tryCompare(p, "segSettingDialog", null)
        verify(editor(1).activeFocus)
    }

    function test_projectSettingsDialog() {
        var p = openProject(["one"])
        mouseClick(item("settingsButton", p))
        tryVerify(function () {
            return p.projSettingDialog !== null
        })
        var form = p.projSettingDialog
        waitForRendering(form)
        compare(form.title, "Project Settings")
        compare(item("nameField", form).text, "Story")
        item("nameField", form).text = "Tale"
        mouseClick(item("formOk", form))
        tryCompare(p, "projSettingDialog", null)
        tryCompare(item("projectTitle", p), "text", "Tale")
        mouseClick(item("settingsButton", p))
        tryVerify(function () {
            return p.projSettingDialog !== null
        })
        item("nameField", p.projSettingDialog).text = "Ignored"
        mouseClick(item("formCancel", p.projSettingDialog))
        tryCompare(p, "projSettingDialog", null)
        compare(item("projectTitle", p).text, "Tale")
    }

    function openExport(open) {
        var p = page()
        open()
        tryVerify(function () {
            return p.exportDialog !== null
        })
        var dialog = p.exportDialog
        verify(!dialog.visible)
        verify(dialog.folderChooser)
        compare(dialog.folderChooser.title, "Save Path")
        verify(dialog.folderChooser.selectFolder)
        return dialog
    }

    function test_exportDialogOfTheWholeProject() {
        var p = openProject(["one", "two"])
        // Leaving the folder chooser without a folder leaves no dialog behind.
        var dialog = openExport(function () {
            mouseClick(item("exportButton", p))
        })
        dialog.folderRejected()
        tryCompare(p, "exportDialog", null)
        dialog = openExport(function () {
            mouseClick(item("exportButton", p))
        })
        var folder = fixture.makeFolder("exported")
        dialog.folderChosen(folder)
        verify(dialog.visible)
        waitForRendering(dialog)
        compare(dialog.title, "Export Settings")
        compare(item("formOk", dialog).text, "Save")
        verify(item("audioMerge", dialog).visible)
        compare(item("audioType", dialog).currentText, "WAV")
        compare(item("audioMerge", dialog).currentText, "Combine into one audio")
        verify(!item("textType", dialog).enabled)
        verify(!item("speakerRow", dialog).visible)
        mouseClick(item("withText", dialog))
        verify(item("textType", dialog).enabled)
        verify(item("speakerRow", dialog).visible)
        item("audioType", dialog).currentIndex = 1
        item("textType", dialog).currentIndex = 2
        var spy = exportOptions
        spy.target = dialog
        spy.clear()
        mouseClick(item("formOk", dialog))
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], {
                    "seg_id": 0,
                    "save_url": folder.toString(),
                    "audio_type": "MP3",
                    "audio_merge": 1,
                    "per_chapter": false,
                    "with_text": true,
                    "text_type": ".html",
                    "with_speaker": true,
                    "subtitles": "",
                    "loudness": "off",
                    "pause_sentence": 300,
                    "pause_segment": 700,
                    "pause_chapter": 2000
                })
        tryCompare(p, "exportDialog", null)
        tryVerify(function () {
            return win.msgPresenter.boxes.length === 1
        }, 60000)
        var day = Qt.formatDate(new Date(), "yyyyMMdd")
        var exported = decodeURIComponent(folder.toString().substring(7)) + "/parlona_text2speech_export_" + day
        compare(win.msgPresenter.boxes[0].request.msg, "Export completed!<br/>The files are in " + exported + ".")
        compare(win.msgPresenter.boxes[0].request.buttonNames, ["Open Folder", "OK"])
        compare(fixture.filesIn(folder), ["parlona_text2speech_export_" + day + "/audio.mp3",
                                          "parlona_text2speech_export_" + day + "/text.html"])
        pressBox(1)

        // The next export of the project starts from these choices, its folder chooser in that folder.
        dialog = openExport(function () {
            mouseClick(item("exportButton", p))
        })
        compare(dialog.folderChooser.folder, folder)
        dialog.folderChosen(folder)
        compare(item("audioType", dialog).currentText, "MP3")
        compare(item("audioMerge", dialog).currentIndex, 1)
        verify(item("withText", dialog).checked)
        compare(item("textType", dialog).currentIndex, 2)
        mouseClick(item("formCancel", dialog))
        tryCompare(p, "exportDialog", null)
    }

    // The audiobook choices: one file per chapter, subtitles, loudness and pauses, remembered per project.
    function test_exportDialogRemembersTheAudiobookChoices() {
        var p = openProject(["one", "two"])
        var dialog = openExport(function () {
            mouseClick(item("exportButton", p))
        })
        var folder = fixture.makeFolder("book")
        dialog.folderChosen(folder)
        waitForRendering(dialog)
        // Separate segment files are the segments' own audio: no cues, loudness or pauses to choose.
        item("audioMerge", dialog).currentIndex = 0
        verify(!item("subtitlesRow", dialog).visible)
        verify(!item("loudnessRow", dialog).visible)
        verify(!item("pauseChapterRow", dialog).visible)
        item("audioType", dialog).currentIndex = 3
        item("audioMerge", dialog).currentIndex = 2
        item("subtitles", dialog).currentIndex = 2
        item("loudness", dialog).currentIndex = 1
        item("pauseSentence", dialog).value = 0.5
        item("pauseChapter", dialog).value = 3
        var options = dialog.options()
        compare(options["audio_type"], "M4B")
        compare(options["per_chapter"], true)
        compare(options["subtitles"], "vtt")
        compare(options["loudness"], "audiobook")
        compare(options["pause_sentence"], 500)
        compare(options["pause_chapter"], 3000)
        mouseClick(item("formOk", dialog))
        tryCompare(p, "exportDialog", null)
        tryVerify(function () {
            return win.msgPresenter.boxes.length === 1
        }, 60000)
        verify(win.msgPresenter.boxes[0].request.msg.indexOf("Export completed!<br/>The files are in ") === 0,
               win.msgPresenter.boxes[0].request.msg)
        pressBox(1) // OK; 0 opens the folder
        dialog = openExport(function () {
            mouseClick(item("exportButton", p))
        })
        dialog.folderChosen(folder)
        tryCompare(item("audioType", dialog), "currentText", "M4B")
        compare(item("audioMerge", dialog).currentIndex, 2)
        compare(item("subtitles", dialog).currentIndex, 2)
        compare(item("loudness", dialog).currentIndex, 1)
        compare(item("pauseSentence", dialog).value, 0.5)
        compare(item("pauseChapter", dialog).value, 3)
        mouseClick(item("formCancel", dialog))
        tryCompare(p, "exportDialog", null)
    }

    // The row menu: export of that segment alone (no merge choice), voice settings, delete after asking.
    function test_rowMenu() {
        var p = openProject(["one", "two", "three"])
        mouseMove(row(1), row(1).width / 2, 5)
        var button = item("segMenuButton", row(1))
        tryCompare(button, "visible", true)
        verify(!item("segMenuButton", row(0)).visible)
        mouseClick(button)
        tryVerify(function () {
            return row(1).menu !== null && row(1).menu.opened
        })
        var dialog = openExport(function () {
            mouseClick(item("segMenuExport", row(1).menu.contentItem))
        })
        compare(dialog.segId, row(1).segid)
        dialog.folderChosen(fixture.makeFolder("one segment"))
        verify(!item("audioMerge", dialog).visible)
        compare(dialog.options()["audio_merge"], 1)
        compare(dialog.options()["seg_id"], row(1).segid)
        mouseClick(item("formCancel", dialog))
        tryCompare(p, "exportDialog", null)
        mouseMove(row(2), row(2).width / 2, 5)
        tryCompare(item("segMenuButton", row(2)), "visible", true)
        mouseClick(item("segMenuButton", row(2)))
        tryVerify(function () {
            return row(2).menu !== null && row(2).menu.opened
        })
        mouseClick(item("segMenuDelete", row(2).menu.contentItem))
        tryCompare(win.msgPresenter.boxes, "length", 1)
        compare(win.msgPresenter.boxes[0].request.msg, "Confirm to delete this text segment?")
        pressBox(0)
        tryCompare(p.segList, "count", 2)
        compare(storedTexts(), ["one", "two"])
    }

    function test_chapterHeadingsFromTheRowMenu() {
        openProject(["Chapter One", "It begins.", "More."])
        verify(!item("chapterHeading", row(0)).visible)
        mouseMove(row(0), row(0).width / 2, 5)
        tryCompare(item("segMenuButton", row(0)), "visible", true)
        mouseClick(item("segMenuButton", row(0)))
        tryVerify(function () {
            return row(0).menu !== null && row(0).menu.opened
        })
        compare(item("segMenuChapter", row(0).menu.contentItem).text, "Start a chapter here")
        verify(!item("segMenuUnchapter", row(0).menu.contentItem).visible)
        mouseClick(item("segMenuChapter", row(0).menu.contentItem))
        // The heading shows above the row, named by its text, and the row moves down under it.
        tryCompare(item("chapterHeading", row(0)), "visible", true)
        compare(item("chapterTitle", row(0)).text, "Chapter One")
        verify(item("segBubble", row(0)).mapToItem(row(0), 0, 0).y >= item("chapterHeading", row(0)).height)
        // Renamed in place: Enter keeps the new name.
        row(0).startChapterRename()
        var field = item("chapterNameField", row(0))
        tryVerify(function () {
            return field.visible && field.activeFocus
        })
        field.selectAll()
        keyClick(Qt.Key_Delete)
        field.insert(0, "Part I")
        keyClick(Qt.Key_Return)
        tryCompare(item("chapterTitle", row(0)), "text", "Part I")
        compare(row(0).chaptertitle, "Part I")
        mouseMove(row(0), row(0).width / 2, 50)
        tryCompare(item("segMenuButton", row(0)), "visible", true)
        mouseClick(item("segMenuButton", row(0)))
        tryVerify(function () {
            return row(0).menu !== null && row(0).menu.opened
        })
        compare(item("segMenuChapter", row(0).menu.contentItem).text, "Rename chapter")
        mouseClick(item("segMenuUnchapter", row(0).menu.contentItem))
        tryCompare(item("chapterHeading", row(0)), "visible", false)
        compare(storedTexts(), ["Chapter One", "It begins.", "More."])
    }

    // Play from here: the row menu and Ctrl+Shift+Space start play-all at a row; a click on a row while
    // playing goes on from there.
    function test_playFromHereAndAClickWhilePlayingJumps() {
        var p = openProject(longTexts(4))
        mouseMove(row(2), row(2).width / 2, 5)
        var button = item("segMenuButton", row(2))
        tryCompare(button, "visible", true)
        mouseClick(button)
        tryVerify(function () {
            return row(2).menu !== null && row(2).menu.opened
        })
        mouseClick(item("segMenuPlayFrom", row(2).menu.contentItem))
        compare(model().playingSegId, row(2).segid)
        tryVerify(function () {
            return !model().playingPreparing
        }, 60000)
        waitForRendering(p)
        mouseClick(item("segJumpArea", row(0)))
        compare(model().playingSegId, row(0).segid)
        // Stopped at once: the row the user goes to then stays current, though the jumped-to row was
        // still to become current (a moment after the jump).
        keyClick(Qt.Key_Escape)
        tryCompare(model(), "playingSegId", 0)
        p.segList.currentIndex = 3
        p.forceActiveFocus()
        wait(400)
        compare(p.segList.currentIndex, 3)
        keySequence("Ctrl+Shift+Space")
        compare(model().playingSegId, row(3).segid)
        tryVerify(function () {
            return !model().playingPreparing
        }, 60000)
        keyClick(Qt.Key_Escape)
        tryCompare(model(), "playingSegId", 0)
    }

    function test_shortcuts() {
        var p = openProject(longTexts(2))
        var bar = item("controlBar", p)
        compare(item("settingsButton", bar).tooltip, "The project settings (Ctrl+,)")
        tryVerify(function () {
            return editor(0).activeFocus
        })
        // In a text, Space types.
        keyClick(Qt.Key_Space)
        compare(editor(0).text.charAt(0), " ")
        wait(100)
        verify(!model().isConverting)
        // Escape leaves the text; then Space plays, pauses and resumes, and Escape stops.
        keyClick(Qt.Key_Escape)
        verify(!editor(0).activeFocus)
        keyClick(Qt.Key_Space)
        tryVerify(function () {
            return model().playingSegId !== 0
        }, 60000)
        compare(storedTexts()[0], longTexts(1)[0])
        keyClick(Qt.Key_Space)
        verify(model().playingPaused)
        keyClick(Qt.Key_Space)
        verify(!model().playingPaused)
        keyClick(Qt.Key_Escape)
        compare(model().playingSegId, 0)
        // Export waits until the stopped conversion has wound down (its button is off until then).
        tryVerify(function () {
            return p.canExport
        }, 30000)
        keyClick(Qt.Key_E, Qt.ControlModifier)
        tryVerify(function () {
            return p.exportDialog !== null
        })
        p.exportDialog.folderRejected()
        tryCompare(p, "exportDialog", null)
        // The folder chooser had a window of its own.
        win.requestActivate()
        tryVerify(function () {
            return win.active
        })
        keyClick(Qt.Key_Comma, Qt.ControlModifier)
        tryVerify(function () {
            return p.projSettingDialog !== null
        })
        // In a dialog the page's keys stay quiet: Escape closes the dialog only.
        keyClick(Qt.Key_Escape)
        tryCompare(p, "projSettingDialog", null)
        mouseClick(item("segVoiceName", row(0)))
        tryVerify(function () {
            return p.segSettingDialog !== null
        })
        keyClick(Qt.Key_Escape)
        tryCompare(p, "segSettingDialog", null)
        // The keyboard is back in the row the dialog was opened from.
        verify(editor(0).activeFocus)
        keyClick(Qt.Key_Escape)
        verify(!editor(0).activeFocus)
        verify(p.keysForPage)
        verify(win.active)
        keyClick(Qt.Key_Space)
        tryVerify(function () {
            return model().isConverting || model().playingSegId !== 0
        })
        keyClick(Qt.Key_Escape)
        tryVerify(function () {
            return !model().isConverting && model().playingSegId === 0
        }, 30000)
    }

    // Without the mouse: back into the row after Escape, the row's actions and its menu from the keys,
    // and play-all that leaves the keyboard where it was, so Space after Stop plays again.
    function test_everyRowActionFromTheKeyboard() {
        var p = openProject(longTexts(2))
        tryVerify(function () {
            return editor(0).activeFocus
        })
        keyClick(Qt.Key_Escape)
        verify(!editor(0).activeFocus)
        keyClick(Qt.Key_Down)
        verify(editor(0).activeFocus)
        compare(editor(0).text, longTexts(1)[0])
        keyClick(Qt.Key_Tab)
        verify(editor(1).activeFocus)
        compare(item("segBadgeTip", row(1)).text, "Play (Ctrl+P)")

        keyClick(Qt.Key_P, Qt.ControlModifier)
        tryCompare(model(), "previewingSegId", row(1).segid, 60000)
        verify(editor(1).activeFocus)
        keyClick(Qt.Key_P, Qt.ControlModifier)
        tryCompare(model(), "previewingSegId", 0)

        keyClick(Qt.Key_V, Qt.ControlModifier | Qt.ShiftModifier)
        tryVerify(function () {
            return p.segSettingDialog !== null
        })
        keyClick(Qt.Key_Escape)
        tryCompare(p, "segSettingDialog", null)
        verify(editor(1).activeFocus)

        keyClick(Qt.Key_F10, Qt.ShiftModifier)
        tryVerify(function () {
            return row(1).menu !== null && row(1).menu.opened
        })
        keyClick(Qt.Key_Escape)
        tryCompare(row(1), "menu", null)
        tryVerify(function () {
            return editor(1).activeFocus
        })
        keyClick(Qt.Key_Menu)
        tryVerify(function () {
            return row(1).menu !== null && row(1).menu.opened
        })
        keyClick(Qt.Key_Up) // the last entry: Delete
        keyClick(Qt.Key_Return)
        tryCompare(win.msgPresenter.boxes, "length", 1)
        compare(win.msgPresenter.boxes[0].request.msg, "Confirm to delete this text segment?")
        keyClick(Qt.Key_Escape) // No
        tryCompare(win.msgPresenter.boxes, "length", 0)
        compare(p.segList.count, 2)

        keyClick(Qt.Key_Escape)
        keyClick(Qt.Key_Space)
        tryVerify(function () {
            return model().playingSegId !== 0
        }, 60000)
        wait(1200)
        verify(!editor(0).activeFocus && !editor(1).activeFocus)
        keyClick(Qt.Key_Escape)
        compare(model().playingSegId, 0)
        keyClick(Qt.Key_Space)
        tryVerify(function () {
            return model().isConverting || model().playingSegId !== 0
        })
        compare(texts(), longTexts(2))
        keyClick(Qt.Key_Escape)
    }

    // Leaving the page closes the model first; typing within its half second is stored.
    function test_leavingStoresTheLastTyping() {
        var p = openProject(["one"])
        var e = clickEditor(0)
        e.cursorPosition = e.length
        keyClick(Qt.Key_S)
        win.navUtil.nav("home.qml")
        tryCompare(win.navUtil, "currentSource", "home.qml", 10000)
        compare(storedTexts(), ["ones"])
    }

    function test_aProjectThatCannotBeOpenedGoesToTheList() {
        win.navUtil.nav("Project.qml", {
                            "projectPath": fixture.makeFolder("not a project").toString().substring(7) + "/missing"
                        })
        tryCompare(win.navUtil, "currentSource", "Projects.qml", 10000)
        compare(win.msgPresenter.boxes.length, 1)
        compare(win.leftNav.current, "projects")
    }
}
