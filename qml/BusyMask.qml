import QtQuick 2.12

// Covers its parent while work runs: a spinner of six dots and, when given, a text below it.
Item {
    id: mask

    property bool acceptMouse: true
    property int busyWidth: 0
    property color maskColor: "transparent"
    property real maskOpacity: 0.4
    property string text: ""
    readonly property int spinnerWidth: busyWidth > 0 ? busyWidth : Math.min(64, mask.width)

    anchors.fill: parent
    z: 999

    Rectangle {
        anchors.fill: parent
        color: mask.maskColor
        opacity: mask.maskOpacity
    }
    MouseArea {
        anchors.fill: parent
        enabled: mask.acceptMouse && mask.visible
        hoverEnabled: enabled
        acceptedButtons: Qt.AllButtons
        onWheel: wheel.accepted = true
    }
    Column {
        anchors.centerIn: parent
        spacing: 10

        Item {
            id: spinner

            anchors.horizontalCenter: parent.horizontalCenter
            width: mask.spinnerWidth
            height: width

            Repeater {
                model: 6

                Rectangle {
                    readonly property real angle: index * Math.PI / 3
                    x: spinner.width / 2 + (spinner.width / 2 - 5) * Math.cos(angle) - 5
                    y: spinner.height / 2 + (spinner.height / 2 - 5) * Math.sin(angle) - 5
                    width: 10
                    height: 10
                    radius: 5
                    color: MAIN_COLOR
                    opacity: 0.35 + index * 0.13
                }
            }
            RotationAnimation on rotation {
                from: 0
                to: 360
                duration: 1250
                loops: Animation.Infinite
                running: mask.visible
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: mask.text.length > 0
            text: mask.text
            horizontalAlignment: Text.AlignHCenter
            color: TEXTCOLOR_MAIN2
            font.family: FONTFAMILY_MAIN
            font.pixelSize: FONTSIZE_DEF
            textFormat: Text.StyledText
        }
    }
}
