import QtQuick 2.12
import QtQuick.Controls 2.12

// A round radio indicator with a dot while checked; buttons sharing a group exclude each other.
RadioButton {
    id: radio

    property ButtonGroup group: null

    ButtonGroup.group: group
    spacing: 8
    font.family: FONTFAMILY_MAIN
    font.pixelSize: FONTSIZE_DEF

    indicator: Rectangle {
        x: radio.leftPadding
        y: (radio.height - height) / 2
        implicitWidth: 16
        implicitHeight: 16
        radius: 8
        border.width: 1
        border.color: radio.checked ? MAIN_COLOR : "#9A9CA3"
        opacity: radio.enabled ? 1 : 0.5

        Rectangle {
            anchors.centerIn: parent
            width: 8
            height: 8
            radius: 4
            color: MAIN_COLOR
            visible: radio.checked
        }
    }
    contentItem: Text {
        leftPadding: radio.indicator.width + radio.spacing
        text: radio.text
        font: radio.font
        color: TEXTCOLOR_MAIN
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }
}
