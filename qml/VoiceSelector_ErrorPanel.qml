import QtQuick 2.12

// A white panel over a list that shows why the list could not be loaded.
Rectangle {
    property alias text: message.text

    anchors.fill: parent
    z: 998
    color: "white"
    visible: text.length > 0

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
    }
    Text {
        id: message

        objectName: "errorText"
        anchors.centerIn: parent
        width: parent.width - 40
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        // The model's texts are escaped, with "<br/>" between the message and the reason.
        textFormat: Text.StyledText
        color: TEXTCOLOR_MAIN2
        font.family: FONTFAMILY_MAIN
        font.pixelSize: FONTSIZE_DEF
    }
}
