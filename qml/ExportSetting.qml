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
    property var folderChooser: null
    property bool closing: false
    readonly property var textTypes: [".txt", ".pdf", ".html", "readalong"]
    readonly property var audioTypes: ["WAV", "MP3", "AAC", "M4B"]
    readonly property var subtitleTypes: ["", "srt", "vtt"]
    readonly property var loudnessTypes: ["off", "audiobook", "podcast"]
    // The options of the project's last export and its pauses (ProjectModel.exportChoices), or an empty
    // map; applied as they arrive.
    property var choices: ({})
    // Subtitles, loudness and pauses belong to one-file and per-chapter exports (and to M4B).
    readonly property bool audiobookPath: audioType.currentIndex === 3 || (segId === 0 && audioMerge.currentIndex !== 0)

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

    function options() {
        return {
            "seg_id": segId,
            "save_url": saveUrl.toString(),
            "audio_type": audioType.currentText,
            "audio_merge": segId === 0 ? Math.min(audioMerge.currentIndex, 1) : 1,
            "per_chapter": segId === 0 && audioMerge.currentIndex === 2,
            "with_text": withText.checked,
            "text_type": textTypes[textType.currentIndex],
            "with_speaker": withSpeaker.checked,
            "subtitles": subtitleTypes[subtitles.currentIndex],
            "loudness": loudnessTypes[loudness.currentIndex],
            "pause_sentence": Math.round(pauseSentence.value * 1000),
            "pause_segment": Math.round(pauseSegment.value * 1000),
            "pause_chapter": Math.round(pauseChapter.value * 1000)
        }
    }

    function applyChoices() {
        var c = choices || {}
        function pick(list, value, combo) {
            var i = list.indexOf(value)
            if (i >= 0)
                combo.currentIndex = i
        }
        pick(audioTypes, c.audio_type, audioType)
        if (c.per_chapter === "true" || c.per_chapter === true)
            audioMerge.currentIndex = 2
        else if (c.audio_merge !== undefined)
            audioMerge.currentIndex = Number(c.audio_merge) ? 1 : 0
        pick(subtitleTypes, c.subtitles, subtitles)
        pick(loudnessTypes, c.loudness, loudness)
        pick(textTypes, c.text_type, textType)
        if (c.with_text !== undefined)
            withText.checked = c.with_text === "true" || c.with_text === true
        if (c.with_speaker !== undefined)
            withSpeaker.checked = c.with_speaker === "true" || c.with_speaker === true
        if (c.pause_sentence !== undefined)
            pauseSentence.value = c.pause_sentence / 1000
        if (c.pause_segment !== undefined)
            pauseSegment.value = c.pause_segment / 1000
        if (c.pause_chapter !== undefined)
            pauseChapter.value = c.pause_chapter / 1000
    }

    onChoicesChanged: applyChoices()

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
    winSize: Qt.size(580, 580)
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
                    model: dialog.audioTypes
                }
                MyComboBox {
                    id: audioMerge

                    objectName: "audioMerge"
                    width: 250
                    visible: dialog.segId === 0
                    model: [qsTr("Separated audio files"), qsTr("Combine into one audio"),
                        qsTr("One audio file per chapter")]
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
                    width: 230
                    enabled: withText.checked
                    opacity: enabled ? 1 : 0.5
                    model: [qsTr("Text Files(*.txt)"), qsTr("PDF Files(*.pdf)"), qsTr("HTML Files(*.html)"),
                        qsTr("Read-along page (*.html)")]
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
            MySettingForm_Item {
            objectName: "subtitlesRow"
            width: parent.width
            title: qsTr("Subtitles:")
            visible: dialog.audiobookPath

            MyComboBox {
                id: subtitles

                objectName: "subtitles"
                width: 250
                model: [qsTr("None"), qsTr("SRT, one cue per sentence"), qsTr("WebVTT, one cue per sentence")]
            }
        }
        MySettingForm_Item {
            objectName: "loudnessRow"
            width: parent.width
            visible: dialog.audiobookPath
            title: qsTr("Loudness:")

            MyComboBox {
                id: loudness

                objectName: "loudness"
                width: 250
                model: [qsTr("Off"), qsTr("Audiobook (\u221218 LUFS, \u22123 dBTP)"),
                    qsTr("Podcast (\u221216 LUFS, \u22121 dBTP)")]
            }
        }
        MySettingForm_Item {
            objectName: "pauseSentenceRow"
            width: parent.width
            visible: dialog.audiobookPath
            titleWidth: 200
            title: qsTr("Pause after a sentence:")

            Row {
                spacing: 10

                ScaleSlider {
                    id: pauseSentence

                    objectName: "pauseSentence"
                    width: 200
                    anchors.verticalCenter: parent.verticalCenter
                    from: 0
                    to: 3
                    stepSize: 0.05
                    snapMode: Slider.SnapAlways
                    value: 0.3
                }
                Text {
                    width: 50
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("%1 s").arg(pauseSentence.value.toFixed(2))
                    color: TEXTCOLOR_MAIN2
                    font.family: FONTFAMILY_MAIN
                    font.pixelSize: FONTSIZE_DEF
                }
            }
        }
        MySettingForm_Item {
            objectName: "pauseSegmentRow"
            width: parent.width
            visible: dialog.audiobookPath
            titleWidth: 200
            title: qsTr("Pause after a paragraph:")

            Row {
                spacing: 10

                ScaleSlider {
                    id: pauseSegment

                    objectName: "pauseSegment"
                    width: 200
                    anchors.verticalCenter: parent.verticalCenter
                    from: 0
                    to: 3
                    stepSize: 0.05
                    snapMode: Slider.SnapAlways
                    value: 0.7
                }
                Text {
                    width: 50
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("%1 s").arg(pauseSegment.value.toFixed(2))
                    color: TEXTCOLOR_MAIN2
                    font.family: FONTFAMILY_MAIN
                    font.pixelSize: FONTSIZE_DEF
                }
            }
        }
        MySettingForm_Item {
            objectName: "pauseChapterRow"
            width: parent.width
            visible: dialog.audiobookPath
            titleWidth: 200
            title: qsTr("Pause around a chapter title:")

            Row {
                spacing: 10

                ScaleSlider {
                    id: pauseChapter

                    objectName: "pauseChapter"
                    width: 200
                    anchors.verticalCenter: parent.verticalCenter
                    from: 0
                    to: 5
                    stepSize: 0.05
                    snapMode: Slider.SnapAlways
                    value: 2.0
                }
                Text {
                    width: 50
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("%1 s").arg(pauseChapter.value.toFixed(2))
                    color: TEXTCOLOR_MAIN2
                    font.family: FONTFAMILY_MAIN
                    font.pixelSize: FONTSIZE_DEF
                }
            }
        }
    }
}
