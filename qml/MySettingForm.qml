import QtQuick 2.12

// A settings dialog: a title, the settings and the buttons Cancel and OK.
MyPopup {
    id: form

    property string title: ""
    property string okText: qsTr("OK")
    property string cancelText: qsTr("Cancel")
    property bool okEnabled: true
    default property alias settings: settingsArea.data

    signal closePressed
    signal okPressed

    winSize: Qt.size(500, 400)

    Text {
        id: titleText

        width: parent.width
        text: form.title
        elide: Text.ElideRight
        color: TEXTCOLOR_MAIN
        font.family: FONTFAMILY_MAIN
        font.pixelSize: FONTSIZE_TITLE
        font.bold: true
        font.italic: true
    }
    Item {
        id: settingsArea

        anchors.top: titleText.bottom
        anchors.topMargin: 20
        anchors.bottom: buttons.top
        anchors.bottomMargin: 20
        width: parent.width
    }
    Row {
        id: buttons

        anchors.right: parent.right
        anchors.bottom: parent.bottom
        spacing: 10

        SimpleButton {
            objectName: "formCancel"
            fixWidth: 80
            fixHeight: 30
            secondary: true
            text: form.cancelText
            onPressed: form.closePressed()
        }
        SimpleButton {
            objectName: "formOk"
            fixWidth: 80
            fixHeight: 30
            enabled: form.okEnabled
            text: form.okText
            onPressed: form.okPressed()
        }
    }
}
