import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Dialogs 1.2
import QtQuick.Window 2.12

// The export dialog. It first asks for the folder to save into and shows itself only once one is
// chosen; Save hands the options to next and the dialog goes. segId 0 exports the whole project, which
// may be one combined file or one file per segment; a single segment is always one file. The choices
// of the project's last export come preselected, and the folder chooser starts in its folder.
MySettingForm {
    id: dialog

    property int segId: 0
    property url saveUrl: ""
    // The options map of the last export, or an empty map.
    property var choices: ({})
    property var folderChooser: null
    property bool closing: false
    readonly property var textTypes: [".txt", ".pdf", ".html"]

    signal next(var settings)
    // The dialog goes (after Save, Cancel or a folder chooser left without a folder).
    signal finished

    function chooseFolder() {
        if (folderChooser)
            return
        folderChooser = chooserComponent.createObject(dialog)
        folderChooser.open()
    }

    function closeChooser() {
        if (!folderChooser)
            return
        // Hidden at once: until it is destroyed its window would keep the main window blocked.
        folderChooser.close()
        folderChooser.destroy()
        folderChooser = null
    }

    // The folder chooser's answers. Without a folder the dialog has nothing to do and goes.
    function folderChosen(url) {
        closeChooser()
        if (url.toString().length === 0) {
            folderRejected()
            return
        }
        saveUrl = url
        show()
    }

    function folderRejected() {
        closeChooser()
        if (saveUrl.toString().length > 0)
            show()
        else
            close()
    }

    function show() {
        visible = true
        // The folder chooser may have had a window of its own.
        if (Window.window)
            Window.window.requestActivate()
        forceActiveFocus()
    }

    function close() {
        if (closing)
            return
        closing = true
        closeChooser()
        visible = false
        finished()
        destroy()
    }

    function applyChoices() {
        var audio = audioType.model.indexOf(choices.audio_type)
        if (audio >= 0)
            audioType.currentIndex = audio
        if (choices.audio_merge === 0 || choices.audio_merge === 1)
            audioMerge.currentIndex = choices.audio_merge
        if (typeof choices.with_text === "boolean")
            withText.checked = choices.with_text
        var text = textTypes.indexOf(choices.text_type)
        if (text >= 0)
            textType.currentIndex = text
        if (typeof choices.with_speaker === "boolean")
            withSpeaker.checked = choices.with_speaker
    }

    function options() {
        return {
            "seg_id": segId,
            "save_url": saveUrl.toString(),
            "audio_type": audioType.currentText,
            "audio_merge": segId === 0 ? audioMerge.currentIndex : 1,
            "with_text": withText.checked,
            "text_type": textTypes[textType.currentIndex],
            "with_speaker": withSpeaker.checked
        }
    }

    function save() {
        if (!visible || closing)
            return
        next(options())
        close()
    }

    // The folder as the user knows it, not as an address.
    function folderText(url) {
        var text = url.toString()
        if (text.indexOf("file://") !== 0)
            return text
        return decodeURIComponent(text.substring(7))
    }

    objectName: "exportSetting"
    title: qsTr("IDS_TITLE_EXPORT_SETTING")
    okText: qsTr("Save")
    winSize: Qt.size(520, 500)
    visible: false
    onClosePressed: close()
    onOkPressed: save()
    Component.onCompleted: {
        applyChoices()
        chooseFolder()
    }

    Keys.onEscapePressed: close()
    Keys.onReturnPressed: save()
    Keys.onEnterPressed: save()

    Component {
        id: chooserComponent

        FileDialog {
            title: qsTr("IDS_SELECT_EXPORT_SAVE_PATH")
            selectExisting: true
            selectFolder: true
            selectMultiple: false
            folder: dialog.choices.save_url ? dialog.choices.save_url : shortcuts.home
            onAccepted: dialog.folderChosen(fileUrls.length > 0 ? fileUrls[0] : fileUrl)
            onRejected: dialog.folderRejected()
        }
    }

    Column {
        width: parent.width

        MySettingForm_Item {
            objectName: "savePathRow"
            width: parent.width
            title: qsTr("Save Path:")
            detail: dialog.folderText(dialog.saveUrl)

            SimpleButton {
                objectName: "browseButton"
                secondary: true
                fixHeight: 30
                hPadding: 10
                text: qsTr("Change...")
                onPressed: dialog.chooseFolder()
            }
        }
        MySettingForm_Item {
            objectName: "audioRow"
            width: parent.width
            title: qsTr("Audio Files:")

            Row {
                spacing: 10

                MyComboBox {
                    id: audioType

                    objectName: "audioType"
                    width: 90
                    model: ["WAV", "MP3", "AAC"]
                }
                MyComboBox {
                    id: audioMerge

                    objectName: "audioMerge"
                    width: 210
                    visible: dialog.segId === 0
                    model: [qsTr("Separated audio files"), qsTr("Combine into one audio")]
                    currentIndex: 1
                }
            }
        }
        MySettingForm_Item {
            objectName: "textRow"
            width: parent.width
            title: qsTr("Text Files:")

            Row {
                spacing: 10

                MySwitch {
                    id: withText

                    objectName: "withText"
                    anchors.verticalCenter: parent.verticalCenter
                }
                MyComboBox {
                    id: textType

                    objectName: "textType"
                    width: 200
                    enabled: withText.checked
                    opacity: enabled ? 1 : 0.5
                    model: [qsTr("Text Files(*.txt)"), qsTr("PDF Files(*.pdf)"), qsTr("HTML Files(*.html)")]
                }
            }
        }
        MySettingForm_Item {
            objectName: "speakerRow"
            width: parent.width
            title: qsTr("Show Speaker:")
            visible: withText.checked

            MySwitch {
                id: withSpeaker

                objectName: "withSpeaker"
                checked: true
            }
        }
    }
}
