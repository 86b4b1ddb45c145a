import QtQuick 2.12

// A menu entry: an icon and a text (or any content given as textContentItem).
Rectangle {
    id: item

    property alias text: label.text
    property url iconSource: ""
    property Component textContentItem: null
    readonly property bool hovered: mouseArea.containsMouse

    signal pressed(var mouse)

    implicitWidth: 180
    implicitHeight: 40
    color: hovered ? "#F4F5F7" : "transparent"
    opacity: enabled ? 1 : 0.5

    MouseArea {
        id: mouseArea

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPressed: item.pressed(mouse)
    }
    Image {
        id: icon

        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        source: item.iconSource
        visible: item.iconSource.toString().length > 0
        smooth: true
    }
    Item {
        anchors.left: icon.visible ? icon.right : parent.left
        anchors.leftMargin: icon.visible ? 15 : 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        Text {
            id: label

            anchors.verticalCenter: parent.verticalCenter
            visible: !item.textContentItem
            color: TEXTCOLOR_MAIN2
            font.family: FONTFAMILY_MAIN
            font.pixelSize: FONTSIZE_DEF
        }
        Loader {
            anchors.fill: parent
            sourceComponent: item.textContentItem
        }
    }
}
