import QtQuick 2.12

// Word-wrapped text that is no wider than its content, nor than maxWidth when that is set.
Text {
    property real maxWidth: 0

    width: maxWidth > 0 ? Math.min(implicitWidth, maxWidth) : implicitWidth
    wrapMode: Text.Wrap
    color: TEXTCOLOR_MAIN
    font.family: FONTFAMILY_MAIN
    font.pixelSize: FONTSIZE_DEF
}
