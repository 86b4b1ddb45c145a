import QtQuick 2.12

// One entry of the left navigation; the current one is filled with MAIN_COLOR.
Rectangle {
    id: entry

    property alias text: label.text
    property url iconSource: ""
    property url currentIconSource: ""
    property bool current: false
    readonly property bool hovered: mouseArea.containsMouse

    signal pressed(var mouse)

    implicitWidth: 180
    implicitHeight: 40
    radius: 10
    color: current ? MAIN_COLOR : hovered ? "#E4EDFE" : "transparent"

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            source: entry.current ? entry.currentIconSource : entry.iconSource
            smooth: true
        }
        Text {
            id: label

            anchors.verticalCenter: parent.verticalCenter
            color: entry.current ? "white" : TEXTCOLOR_MAIN2
            font.family: FONTFAMILY_MAIN
            font.pixelSize: FONTSIZE_DEF
            font.bold: entry.current
        }
    }

    MouseArea {
        id: mouseArea

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPressed: entry.pressed(mouse)
    }
}
