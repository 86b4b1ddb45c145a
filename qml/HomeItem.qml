import QtQuick 2.12

// A tile of the home page: a picture, a title and a description; the whole tile is one button.
Rectangle {
    id: tile

    property url icon: ""
    property string title: ""
    property string desc: ""
    readonly property bool hovered: mouseArea.containsMouse

    signal pressed

    width: 200
    height: 280
    radius: 20
    color: "white"
    border.width: 2
    border.color: hovered ? MAIN_COLOR : "white"

    Column {
        anchors.fill: parent
        anchors.leftMargin: 15
        anchors.rightMargin: 15
        anchors.topMargin: 30

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 80
            height: 80
            source: tile.icon
            smooth: true
        }
        Item {
            width: 1
            height: 20
        }
        Text {
            objectName: "tileTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: tile.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: TEXTCOLOR_MAIN
            font.family: FONTFAMILY_MAIN
            font.pixelSize: FONTSIZE_TITLE
            font.bold: true
        }
        Item {
            width: 1
            height: 10
        }
        Text {
            objectName: "tileDesc"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: tile.desc
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            lineHeight: 1.5
            color: TEXTCOLOR_MAIN2
            font.family: FONTFAMILY_MAIN
            font.pixelSize: FONTSIZE_DEF
        }
    }
    MouseArea {
        id: mouseArea

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPressed: {
            tile.forceActiveFocus()
            tile.pressed()
        }
    }
}
