import QtQuick 2.12

// A small picture button with a tooltip.
Image {
    id: button

    property string tooltip: ""

    signal pressed(var mouse)

    width: 18
    height: 18
    fillMode: Image.PreserveAspectFit
    smooth: true
    opacity: !enabled ? 0.5 : mouseArea.containsMouse ? 0.8 : 1

    MouseArea {
        id: mouseArea

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPressed: button.pressed(mouse)
    }
    MyToolTip {
        text: button.tooltip
    }
}
