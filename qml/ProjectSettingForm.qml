import QtQuick 2.12
import QtQuick.Controls 2.12
import ProjectSettingFormModel 1.0

// A project's name, default voice and default speed. OK asks the model to check them; the accepted
// values come out through next. Cancel is closePressed, handled by whoever opened the form.
MySettingForm {
    id: form

    // False hides the name row (the proposed name stays and passes the check).
    property bool withProjectName: true
    // The File Converter's files and the home model that reads them; empty for a new project.
    property var importUrls: []
    property QtObject homeModel: null
    readonly property bool importing: importUrls.length > 0

    // The File Converter's choices per file ({url, encoding, lines}).
    function importChoices() {
        return filesLoader.item ? filesLoader.item.choices() : []
    }
    property QtObject dmodel: ProjectSettingFormModel {
    }
    // The voice selector dialog the form embeds (signals voiceSelected and cancelClose, voiceDisplay).
    property url voiceSelectorSource: Qt.resolvedUrl("VoiceSelector.qml")
    readonly property alias voiceSelector: selectorLoader.item

    signal next(string projectName, var voice, real srate)

    function voiceText(voice) {
        if (!voice || !selectorLoader.item)
            return ""
        return selectorLoader.item.voiceDisplay(voice)
    }

    function showVoiceSelector() {
        if (!selectorLoader.item)
            return
        selectorLoader.visible = true
        selectorLoader.item.takeKeyboard(dmodel.voice)
    }

    objectName: "projectSettingForm"
    title: qsTr("IDS_TITLE_PROJECT_SETTING")
    winSize: importing ? Qt.size(660, 640) : Qt.size(550, 500)
    onOkPressed: dmodel.ok()

    Keys.onEscapePressed: closePressed()
    Keys.onReturnPressed: dmodel.ok()
    Keys.onEnterPressed: dmodel.ok()

    Connections {
        target: form.dmodel

        function onOkTodo() {
            form.next(form.dmodel.projectName, form.dmodel.voice, form.dmodel.srate)
        }
        // A name set from elsewhere shows; the field's own trimmed text coming back leaves the typing alone.
        function onProjectNameChanged() {
            if (nameField.text.trim() !== form.dmodel.projectName)
                nameField.text = form.dmodel.projectName
        }
    }

    Column {
        width: parent.width

        MySettingForm_Item {
            objectName: "nameRow"
            width: parent.width
            visible: form.withProjectName
            title: qsTr("Name:")

            ProjectSettingForm_Field {
                id: nameField

                objectName: "nameField"
                maximumLength: 200
                Component.onCompleted: text = form.dmodel.projectName
                onTextChanged: form.dmodel.projectName = text.trim()
            }
        }
        MySettingForm_Item {
            objectName: "voiceRow"
            width: parent.width
            title: qsTr("Voice:")

            ProjectSettingForm_Field {
                id: voiceField

                objectName: "voiceField"
                readOnly: true
                text: form.dmodel ? form.voiceText(form.dmodel.voice) : ""
                placeholderText: qsTr("IDS_SELECT_A_VOICE")
                // Space or F4 opens the selector, as a click does.
                Keys.onPressed: {
                    if (event.key === Qt.Key_Space || event.key === Qt.Key_F4) {
                        event.accepted = true
                        form.showVoiceSelector()
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onPressed: form.showVoiceSelector()
                }
            }
        }
        Loader {
            id: filesLoader

            objectName: "importFiles"
            width: parent.width
            active: form.importing
            sourceComponent: ImportFilesPanel {
                width: filesLoader.width
                homeModel: form.homeModel
                urls: form.importUrls
                onVoiceProposed: form.dmodel.voice = voice
            }
        }
        MySettingForm_Item {
            objectName: "speedRow"
            width: parent.width
            title: qsTr("Speed:")

            Row {
                spacing: 10

                Text {
                    objectName: "speedText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    horizontalAlignment: Text.AlignRight
                    text: qsTr("%1x").arg(speedSlider.value.toFixed(1))
                    color: TEXTCOLOR_MAIN2
                    font.family: FONTFAMILY_MAIN
                    font.pixelSize: FONTSIZE_DEF
                }
                ScaleSlider {
                    id: speedSlider

                    objectName: "speedSlider"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 280
                    from: 0.1
                    to: 2.0
                    stepSize: 0.1
                    snapMode: Slider.SnapAlways
                    value: form.dmodel ? form.dmodel.srate : 1.0
                }
            }
        }
    }
    Binding {
        target: form.dmodel
        property: "srate"
        value: speedSlider.value
        delayed: true
    }

    // The voice selector covers the form while it is shown; it is made with the form, so its list of
    // installed voices is read once, when the form opens.
    Loader {
        id: selectorLoader

        parent: form
        anchors.fill: parent
        z: 1
        visible: false
        source: form.voiceSelectorSource
        // Hidden, it must not hold the keyboard within the form (Escape and Return are the form's).
        onLoaded: item.focus = false
    }
    Connections {
        target: selectorLoader.item
        ignoreUnknownSignals: true

        function onVoiceSelected(voice) {
            form.dmodel.voice = voice
        }
        function onCancelClose() {
            selectorLoader.visible = false
            selectorLoader.item.focus = false
            // Back on the field that opened it.
            voiceField.forceActiveFocus()
        }
    }
}
