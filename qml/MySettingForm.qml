import QtQuick 2.12

// A settings dialog: a title, the settings and the buttons Cancel and OK.
MyPopup {
    id: form

    property string title: ""
    property string okText: qsTr("OK")
    property string cancelText: qsTr("Cancel")
    property bool okEnabled: true
    default property alias settings: settingsArea.data
    // The form's first control: Tab after the last button goes back to it (and Shift+Tab the other
    // way), so that the keyboard stays within the form.
    property Item firstTabStop: null
    readonly property Item lastTabStop: okEnabled ? okButton : cancelButton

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
            id: cancelButton

            objectName: "formCancel"
            fixWidth: 80
            fixHeight: 30
            secondary: true
            tabStop: form.firstTabStop !== null
            text: form.cancelText
            onPressed: form.closePressed()
            KeyNavigation.tab: form.okEnabled ? okButton : form.firstTabStop
        }
        SimpleButton {
            id: okButton

            objectName: "formOk"
            fixWidth: 80
            fixHeight: 30
            enabled: form.okEnabled
            tabStop: form.firstTabStop !== null
            text: form.okText
            onPressed: form.okPressed()
            KeyNavigation.tab: form.firstTabStop
        }
    }
}
