import QtQuick 2.12
import QtQuick.Controls 2.12
import "qrc:/qml"

// Every shared control in its usual states, for looking at them side by side (scene "controls").
Item {
    id: gallery

    Component.onCompleted: leftNav.current = ""

    Flow {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 18

        TextTitle {
            width: parent.width
            text: "Shared controls"
        }
        SimpleButton {
            text: "Save"
        }
        SimpleButton {
            text: "Cancel"
            secondary: true
        }
        SimpleButton {
            text: "Export"
            iconSource: "qrc:/res/export2.png"
            hPadding: 10
            vPadding: 8
            iconSpacing: 10
        }
        SimpleButton {
            text: "Disabled"
            enabled: false
        }
        SimpleButton {
            text: "Install"
            iconSource: "qrc:/res/download.png"
        }
        CheckButton {
            text: "Checked"
            checked: true
        }
        CheckButton {
            text: "Unchecked"
        }
        LinkButton {
            text: "A link button"
        }
        ControlBarIconBtn {
            source: "qrc:/res/btn_settings.png"
            tooltip: "Settings"
        }
        WinCloseBtn {
        }
        MyCheckbox {
            text: "Checked"
            checked: true
        }
        MyCheckbox {
            text: "Unchecked"
        }
        ButtonGroup {
            id: group
        }
        MyRadioButton {
            text: "WAV"
            group: group
            checked: true
        }
        MyRadioButton {
            text: "MP3"
            group: group
        }
        MySwitch {
            checked: true
        }
        MySwitch {
        }
        MyComboBox {
            width: 160
            model: ["WAV", "MP3", "AAC"]
        }
        ScaleSlider {
            width: 180
            from: 0.1
            to: 2
            value: 1.2
        }
        MyProgressBar {
            width: 180
            value: 0.4
        }
        MyRectangle {
            width: 80
            height: 40
            color: MAIN_COLOR
            radiusLeftTop: false
            radiusRightBottom: false
        }
        Line {
            width: 120
        }
        Column {
            spacing: 4

            TextTitle {
                text: "TextTitle"
            }
            TextMain {
                text: "TextMain"
            }
            TextSub {
                text: "TextSub"
            }
        }
        MyText {
            maxWidth: 180
            text: "MyText wraps at its maxWidth when the text is long."
        }
        Rectangle {
            width: 230
            height: textEdit.height + 10
            border.color: "#E9ECEF"

            MyTextEdit {
                id: textEdit

                x: 5
                y: 5
                maxWidth: 200
                text: "MyTextEdit grows with its longest line\u2028and wraps at maxWidth."
            }
        }
        Rectangle {
            width: 180
            height: 130
            color: "white"
            border.color: "#E9ECEF"

            Column {
                anchors.fill: parent
                anchors.margins: 5

                MyMenuItem {
                    width: parent.width
                    iconSource: "qrc:/res/btn_delete.png"
                    text: "Delete"
                }
                MyMenuItem {
                    width: parent.width
                    iconSource: "qrc:/res/voices.png"
                    text: "Voice"
                }
                MyContextMenuBtn {
                    text: "Context menu button"
                }
            }
        }
        Rectangle {
            width: 160
            height: 130
            color: "white"
            border.color: "#E9ECEF"

            BusyMask {
                text: "Loading..."
            }
        }
        Rectangle {
            width: 260
            height: 130
            color: "white"

            ProgressMask {
                Component.onCompleted: updateProgress("Exporting", "3 / 10", "audio3.mp3")
            }
        }
        MySettingForm_Item {
            width: 420
            title: "Save Path:"
            detail: "/home/user/Documents/Parlona exports"

            SimpleButton {
                text: "Change"
                secondary: true
            }
        }
    }
}
