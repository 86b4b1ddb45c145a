import QtQuick 2.12
import QtQuick.Controls 2.12

// A check box with a square MAIN_COLOR indicator, filled while checked.
CheckBox {
    id: box

    spacing: 8
    font.family: FONTFAMILY_MAIN
    font.pixelSize: FONTSIZE_DEF

    indicator: Rectangle {
        x: box.leftPadding
        y: (box.height - height) / 2
        implicitWidth: 26
        implicitHeight: 26
        radius: 3
        border.width: 2
        border.color: MAIN_COLOR
        opacity: box.enabled ? 1 : 0.5

        Rectangle {
            anchors.centerIn: parent
            width: 14
            height: 14
            radius: 2
            color: MAIN_COLOR
            visible: box.checked
        }
    }
    contentItem: Text {
        leftPadding: box.indicator.width + box.spacing
        text: box.text
        font: box.font
        color: TEXTCOLOR_MAIN
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }
}
