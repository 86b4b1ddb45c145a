import QtQuick 2.12
import QtQuick.Controls 2.12

// A slider with a thin grey track filled in MAIN_COLOR up to its round handle.
Slider {
    id: slider

    background: Rectangle {
        x: slider.leftPadding
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        implicitWidth: 200
        implicitHeight: 4
        width: slider.availableWidth
        height: implicitHeight
        radius: 2
        color: "#bdbebf"

        Rectangle {
            width: slider.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: MAIN_COLOR
        }
    }
    handle: Rectangle {
        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        implicitWidth: 14
        implicitHeight: 14
        radius: 7
        color: MAIN_COLOR
        border.width: 2
        border.color: "white"

        FocusFrame {
            objectName: "sliderFocus"
            shown: slider.activeFocus
            radius: width / 2
        }
    }
}
