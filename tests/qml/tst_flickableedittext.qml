import QtQuick 2.12
import QtTest 1.12
import "qrc:/qml"

// The general scrolling editor: it follows the cursor just far enough and hands its text over when
// editing is finished.
TestCase {
    id: test

    name: "FlickableEditText"
    when: windowShown
    width: 300
    height: 200

    Component {
        id: editComponent

        FlickableEditText {
            width: 200
            height: 60
        }
    }
    SignalSpy {
        id: finished

        signalName: "editingFinished"
    }

    function test_followsTheCursorAndReportsTheText() {
        var view = createTemporaryObject(editComponent, test, {
                                             "text": "line\n".repeat(30) + "last"
                                         })
        verify(view.editor.activeFocus)
        compare(view.fontSize, FONTSIZE_DEF)
        compare(view.textFormat, TextEdit.PlainText)
        compare(view.contentY, 0)
        view.editor.cursorPosition = view.editor.length
        var r = view.editor.cursorRectangle
        // The cursor's line is the last one shown, not scrolled past.
        compare(view.contentY, r.y + r.height - view.height)
        view.editor.cursorPosition = 0
        compare(view.contentY, 0)
        finished.target = view
        keyClick(Qt.Key_X)
        view.editor.focus = false
        compare(finished.count, 1)
        compare(finished.signalArguments[0][0], "x" + "line\n".repeat(30) + "last")
    }
}
