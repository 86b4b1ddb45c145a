import QtQuick 2.12

// A button that stays down: a MAIN_COLOR border while checked.
Rectangle {
    id: button

    property alias text: label.text
    property bool checked: false
    property int hPadding: 12
    property int vPadding: 6
    property int fontSize: FONTSIZE_SUB

    signal pressed(var mouse)

    implicitWidth: label.implicitWidth + 2 * hPadding
    implicitHeight: label.implicitHeight + 2 * vPadding
    radius: 4
    color: "white"
    border.width: checked ? 2 : 1
    border.color: checked ? MAIN_COLOR : "#DDDFE3"
    opacity: enabled ? 1 : 0.6

    Text {
        id: label

        anchors.centerIn: parent
        color: "#171A22"
        font.family: FONTFAMILY_MAIN
        font.pixelSize: button.fontSize
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onPressed: {
            button.checked = !button.checked
            button.pressed(mouse)
        }
    }
}
