import QtQuick 2.12
import QtQuick.Controls 2.12

// An on/off switch: a 48 x 26 track in MAIN_COLOR when on, white with a grey border when off.
Switch {
    id: control

    padding: 0
    spacing: 8
    font.family: FONTFAMILY_MAIN
    font.pixelSize: FONTSIZE_DEF

    indicator: Rectangle {
        x: control.leftPadding
        y: (control.height - height) / 2
        implicitWidth: 48
        implicitHeight: 26
        radius: 13
        color: control.checked ? MAIN_COLOR : "white"
        border.width: control.checked ? 0 : 1
        border.color: "#cccccc"
        opacity: control.enabled ? 1 : 0.5

        Rectangle {
            x: control.checked ? parent.width - width : 0
            width: 26
            height: 26
            radius: 13
            color: "white"
            border.width: 1
            border.color: control.checked ? MAIN_COLOR : "#cccccc"

            Behavior on x {
                NumberAnimation {
                    duration: 120
                }
            }
        }
    }
    contentItem: Text {
        leftPadding: control.indicator.width + (control.text.length > 0 ? control.spacing : 0)
        text: control.text
        font: control.font
        color: TEXTCOLOR_MAIN
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }
}
