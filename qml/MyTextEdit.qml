import QtQuick 2.12

// A selectable, word-wrapping editor as wide as its longest line, between minWidth and maxWidth.
TextEdit {
    id: edit

    property real maxWidth: 0
    property real minWidth: 0
    readonly property real longestLineWidth: {
        var widest = 0
        var lines = text.split(/[\u2028\n]/)
        for (var i = 0; i < lines.length; ++i) {
            widest = Math.max(widest, metrics.advanceWidth(lines[i]))
        }
        return widest
    }

    width: maxWidth > 0 ? Math.max(minWidth, Math.min(longestLineWidth, maxWidth) + 10) : implicitWidth
    wrapMode: TextEdit.Wrap
    selectByMouse: true
    selectByKeyboard: true
    color: TEXTCOLOR_MAIN
    font.family: FONTFAMILY_MAIN
    font.pixelSize: FONTSIZE_DEF

    FontMetrics {
        id: metrics

        font: edit.font
    }
}
