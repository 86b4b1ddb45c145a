import QtQuick 2.12
import QtQuick.Controls 2.12

// A thin grey bar filled in MAIN_COLOR.
ProgressBar {
    id: bar

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 6
        radius: 3
        color: "#e6e6e6"
    }
    contentItem: Item {
        implicitWidth: 200
        implicitHeight: 6

        Rectangle {
            width: bar.visualPosition * parent.width
            height: parent.height
            radius: 3
            color: MAIN_COLOR
        }
    }
}
