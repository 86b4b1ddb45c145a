import QtQuick 2.12

// A scrolling, word-wrapping text editor that has the focus. editingFinished(ntext) hands over the
// text when editing is finished; the view follows the cursor just far enough to keep it visible.
Flickable {
    id: view

    property alias text: edit.text
    property int fontSize: FONTSIZE_DEF
    property int textFormat: TextEdit.PlainText
    readonly property alias editor: edit

    signal editingFinished(string ntext)

    function ensureVisible(r) {
        if (contentX >= r.x)
            contentX = r.x
        else if (contentX + width <= r.x + r.width)
            contentX = r.x + r.width - width
        if (contentY >= r.y)
            contentY = r.y
        else if (contentY + height <= r.y + r.height)
            contentY = r.y + r.height - height
    }

    clip: true
    contentWidth: edit.paintedWidth
    contentHeight: edit.paintedHeight
    boundsBehavior: Flickable.StopAtBounds

    TextEdit {
        id: edit

        width: view.width
        focus: true
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        selectByKeyboard: true
        textFormat: view.textFormat
        color: TEXTCOLOR_MAIN
        font.family: FONTFAMILY_MAIN
        font.pixelSize: view.fontSize
        onCursorRectangleChanged: view.ensureVisible(cursorRectangle)
        onEditingFinished: view.editingFinished(text)
    }
}
