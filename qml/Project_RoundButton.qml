import QtQuick 2.12

// A round play-all button of the control bar: a white glyph on MAIN_COLOR, with a tooltip.
Rectangle {
    id: button

    property url iconSource: ""
    property string tooltip: ""
    readonly property bool hovered: mouseArea.containsMouse

    signal pressed

    implicitWidth: 32
    implicitHeight: 32
    radius: width / 2
    color: MAIN_COLOR
    opacity: !enabled ? 0.5 : hovered ? 0.8 : 1

    Image {
        anchors.centerIn: parent
        width: Math.round(parent.width * 0.45)
        height: width
        source: button.iconSource
        smooth: true
    }
    MouseArea {
        id: mouseArea

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPressed: button.pressed()

        // Inside the button's area, so that both see the mouse.
        MyToolTip {
            text: button.tooltip
        }
    }
}
