import QtQuick 2.12

// Text that acts as a link: it turns blue under the mouse.
Text {
    id: link

    property color normalColor: TEXTCOLOR_MAIN
    readonly property bool hovered: mouseArea.containsMouse

    signal pressed(var mouse)

    color: hovered ? "#608DFA" : normalColor
    font.family: FONTFAMILY_MAIN
    font.pixelSize: FONTSIZE_DEF
    textFormat: Text.PlainText

    MouseArea {
        id: mouseArea

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPressed: link.pressed(mouse)
    }
}
