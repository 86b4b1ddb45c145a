import QtQuick 2.12
import QtQuick.Controls 2.12

// A one-line text field of the project settings form: grey border, a blue ring while it holds the
// keyboard.
TextField {
    id: field

    implicitWidth: 330
    implicitHeight: 30
    leftPadding: 8
    rightPadding: 8
    topPadding: 0
    bottomPadding: 0
    verticalAlignment: TextInput.AlignVCenter
    selectByMouse: !readOnly
    color: "#404040"
    placeholderTextColor: "#9A9EA7"
    font.family: FONTFAMILY_MAIN
    font.pixelSize: FONTSIZE_DEF

    background: Rectangle {
        radius: 2
        color: "white"
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? "#1769C2" : "#C8CBD1"
    }
}
