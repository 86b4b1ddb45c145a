import QtQuick 2.12
import QtTest 1.12
import ParlonaTest 1.0
import "qrc:/qml"

// The message box presenter fed by the real message box service, wired as the main window wires it.
Item {
    id: root

    width: 1024
    height: 768

    MessageBox {
        id: presenter

        parentItem: root
    }
    Connections {
        target: msgboxctx

        function onMsgbox(request) {
            presenter.show(request)
        }
    }
    MessageBoxProbe {
        id: probe
    }
    UrlCapture {
        id: capture
    }

    TestCase {
        id: test

        name: "MessageBox"
        when: windowShown

        readonly property int ok: 1
        readonly property int cancel: 2
        readonly property int yes: 4
        readonly property int no: 8

        function init() {
            probe.clear()
            capture.clear()
        }

        function cleanup() {
            while (presenter.boxes.length > 0)
                presenter.boxes[0].press(0)
        }

        function topBox() {
            verify(presenter.boxes.length > 0, "no message box")
            return presenter.boxes[presenter.boxes.length - 1]
        }

        function part(box, name) {
            var found = findChild(box, name)
            verify(found, "no " + name)
            return found
        }

        function shownText(box) {
            var edit = part(box, "messageText")
            return edit.getText(0, edit.length)
        }

        function test_textComposition_data() {
            return [{"tag": "message only", "title": "", "msg": "Saved.", "shown": "Saved."},
                    {"tag": "title and message", "title": "Export", "msg": "Done.", "shown": "Export\u2028Done."},
                    {"tag": "title only", "title": "Export", "msg": "", "shown": "Export"}]
        }

        function test_textComposition(data) {
            probe.open(data.title, data.msg, 1, [ok], ["OK"])
            compare(shownText(topBox()), data.shown)
        }

        function test_buttonsInOrderWithTheirKindsAndCaptions() {
            probe.open("", "Choose", 3, [ok, cancel, yes, no], ["Fine", "Stop", "Sure", "Never"])
            var box = topBox()
            var expected = [{"name": "Fine", "quiet": false}, {"name": "Stop", "quiet": true},
                            {"name": "Sure", "quiet": false}, {"name": "Never", "quiet": true}]
            var lastX = -1
            for (var i = 0; i < expected.length; ++i) {
                var button = part(box, "messageButton" + i)
                compare(button.text, expected[i].name)
                compare(button.width, 80)
                verify(button.x > lastX)
                lastX = button.x
                if (expected[i].quiet) {
                    verify(Qt.colorEqual(button.color, "white"))
                    verify(Qt.colorEqual(button.border.color, "#D7D9DE"))
                    verify(Qt.colorEqual(button.textColor, "#444E63"))
                } else {
                    verify(Qt.colorEqual(button.color, MAIN_COLOR))
                    verify(Qt.colorEqual(button.border.color, MAIN_COLOR))
                    verify(Qt.colorEqual(button.textColor, "#FFFFFF"))
                }
            }
            var row = part(box, "messageButton3").parent
            compare(row.spacing, 10)
            compare(row.x + row.width, row.parent.width)
            mouseClick(part(box, "messageButton2"))
            compare(probe.calls, ["Sure"])
            compare(presenter.boxes.length, 0)
        }

        function test_aButtonFiresOnce() {
            probe.open("", "Delete?", 3, [yes, no], ["Yes", "No"])
            var box = topBox()
            var button = part(box, "messageButton0")
            mouseDoubleClickSequence(button)
            box.press(0)
            box.press(1)
            compare(probe.calls, ["Yes"])
        }

        function test_anEmptyCallbackOnlyCloses() {
            probe.open("", "Notice", 1, [ok], ["OK"], false)
            mouseClick(part(topBox(), "messageButton0"))
            compare(presenter.boxes.length, 0)
            compare(probe.calls, [])
        }

        function test_twoRequestsStackAndTheUpperGoesFirst() {
            probe.open("", "lower", 1, [ok], ["lower"])
            probe.open("", "upper", 1, [ok], ["upper"])
            compare(presenter.boxes.length, 2)
            var lower = presenter.boxes[0]
            var upper = presenter.boxes[1]
            verify(upper.activeFocus)
            verify(root.childAt(512, 384) === upper)
            mouseClick(part(upper, "messageButton0"))
            compare(probe.calls, ["upper"])
            compare(presenter.boxes, [lower])
            verify(lower.activeFocus)
            compare(shownText(lower), "lower")
        }

        function test_aLinkOpensOutside() {
            probe.open("", 'See <a href="https://example.org/help?a=1">the help</a>.', 1, [ok], ["OK"])
            var edit = part(topBox(), "messageText")
            var at = null
            for (var x = 0; x < edit.width && !at; x += 2) {
                if (edit.linkAt(x, edit.height / 2) !== "")
                    at = x
            }
            verify(at !== null, "no link shown")
            mouseClick(edit, at + 1, edit.height / 2)
            compare(capture.urls, ["https://example.org/help?a=1"])
            compare(presenter.boxes.length, 1)
        }

        function test_iconByKind_data() {
            return [{"tag": "alert", "icon": 1, "source": "qrc:/res/icon_alert.png"},
                    {"tag": "warning", "icon": 2, "source": "qrc:/res/icon_warning.png"},
                    {"tag": "question", "icon": 3, "source": "qrc:/res/icon_question.png"},
                    {"tag": "error", "icon": 4, "source": "qrc:/res/icon_error.png"},
                    {"tag": "success", "icon": 5, "source": "qrc:/res/icon_suc.png"},
                    {"tag": "unknown", "icon": 9, "source": "qrc:/res/icon_alert.png"}]
        }

        function test_iconByKind(data) {
            probe.open("", "x", data.icon, [ok], ["OK"])
            var icon = part(topBox(), "messageIcon")
            compare(icon.source.toString(), data.source)
            compare(icon.width, 48)
            compare(icon.status, Image.Ready)
        }

        // Also after a click in the text, which takes the focus for selecting and copying.
        function test_keysPressTheFirstOrTheQuietButton_data() {
            return [{"tag": "return", "key": Qt.Key_Return, "call": "Yes"},
                    {"tag": "escape", "key": Qt.Key_Escape, "call": "No"}]
        }

        function test_keysPressTheFirstOrTheQuietButton(data) {
            probe.open("", "Delete?", 3, [yes, no], ["Yes", "No"])
            var text = part(topBox(), "messageText")
            mouseClick(text, 5, 5)
            verify(text.activeFocus)
            keyClick(data.key)
            compare(probe.calls, [data.call])
            compare(presenter.boxes.length, 0)
        }

        function test_escapeDoesNotCloseABoxWithoutAQuietButton() {
            probe.open("", "Notice", 1, [ok], ["OK"])
            keyClick(Qt.Key_Escape)
            compare(presenter.boxes.length, 1)
        }

        function test_panelIsCentredAndLongTextScrolls() {
            var lines = []
            for (var i = 0; i < 80; ++i)
                lines.push("Line " + i)
            probe.open("", lines.join("<br/>"), 1, [ok], ["OK"])
            var box = topBox()
            compare(box.panel.width, 520)
            compare(box.panel.x, Math.round((root.width - 520) / 2))
            var scroller = part(box, "messageScroller")
            compare(scroller.height, 400)
            verify(scroller.interactive)
            verify(box.panel.height < root.height)
        }
    }
}
