import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12

// The segment voice dialog over the model's currentSettingSeg: the segment's voice (the project's
// default voice unless one was chosen) and its speed. OK hands both to the model, which closes the
// dialog once they are stored; Reset goes back to the default voice and speed.
MySettingForm {
    id: dialog

    property QtObject dmodel: null
    readonly property var setting: dmodel ? dmodel.currentSettingSeg : ({})
    // The chosen voice (a LocalVoice; undefined while none is installed for the segment).
    property var voice: setting.voice
    property bool isDefaultVoice: setting.voice_id === 0
    // The voice selector dialog the dialog embeds (signals voiceSelected and cancelClose, voiceDisplay).
    property url voiceSelectorSource: Qt.resolvedUrl("VoiceSelector.qml")
    readonly property alias voiceSelector: selectorLoader.item
    readonly property alias speed: speedSlider.value
    // Where the keyboard was when the selector opened: it goes back there when the selector closes.
    property Item focusBeforeSelector: null

    function voiceText() {
        if (voice && selectorLoader.item)
            return selectorLoader.item.voiceDisplay(voice)
        return voice ? "" : (setting.voice_info || "")
    }

    function showVoiceSelector() {
        if (!selectorLoader.item || selectorLoader.visible)
            return
        var item = Window.activeFocusItem
        focusBeforeSelector = item && item !== dialog ? item : voiceField
        selectorLoader.visible = true
        selectorLoader.item.takeKeyboard(voice)
    }

    function hideVoiceSelector() {
        selectorLoader.visible = false
        selectorLoader.item.focus = false
        var item = focusBeforeSelector
        focusBeforeSelector = null
        if (item && item.visible)
            item.forceActiveFocus()
        else
            voiceField.forceActiveFocus()
    }

    function reset() {
        var d = dmodel.defaultVoice
        voice = d.voice
        isDefaultVoice = true
        speedSlider.value = d.srate || 0
    }

    function accept() {
        if (selectorLoader.visible)
            return
        dmodel.okSegSetting(setting.idx, isDefaultVoice, voice === undefined ? null : voice, speedSlider.value)
    }

    objectName: "segSetting"
    title: qsTr("IDS_TITLE_PROJECT_SEG_SETTING")
    winSize: Qt.size(550, 500)
    firstTabStop: voiceField
    onClosePressed: dmodel.cancelSegSetting()
    onOkPressed: accept()

    Keys.onEscapePressed: dmodel.cancelSegSetting()
    Keys.onReturnPressed: accept()
    Keys.onEnterPressed: accept()
    // Without the mouse: Tab goes through the voice field, the speed, Reset, Cancel and OK, Space
    // presses the one that holds the keyboard; F4 (or Alt+Down, or Space on the voice field) opens the
    // voice selector, Ctrl+R resets, + and - change the speed; Return is OK and Escape Cancel.
    Keys.onPressed: {
        if (event.key === Qt.Key_F4 || (event.key === Qt.Key_Down && (event.modifiers & Qt.AltModifier))) {
            showVoiceSelector()
        } else if (event.key === Qt.Key_R && (event.modifiers & Qt.ControlModifier)) {
            reset()
        } else if (event.key === Qt.Key_Plus || event.key === Qt.Key_Equal) {
            speedSlider.increase()
        } else if (event.key === Qt.Key_Minus) {
            speedSlider.decrease()
        } else {
            return
        }
        event.accepted = true
    }

    // After "Invalid voice" the model asks for the selector.
    onSettingChanged: {
        if (setting.select_voice)
            showVoiceSelector()
    }
    Component.onCompleted: {
        if (setting.select_voice)
            showVoiceSelector()
    }

    Column {
        width: parent.width

        MySettingForm_Item {
            objectName: "voiceRow"
            width: parent.width
            title: qsTr("Voice:")

            ProjectSettingForm_Field {
                id: voiceField

                objectName: "voiceField"
                // The keyboard starts here.
                focus: true
                readOnly: true
                text: dialog.voiceText()
                placeholderText: qsTr("IDS_SELECT_A_VOICE")
                KeyNavigation.backtab: dialog.lastTabStop
                Keys.onSpacePressed: dialog.showVoiceSelector()

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    hoverEnabled: true
                    onPressed: dialog.showVoiceSelector()
                    ToolTip.visible: containsMouse
                    ToolTip.text: qsTr("Choose a voice (F4)")
                    ToolTip.delay: 500
                }
            }
        }
        MySettingForm_Item {
            objectName: "speedRow"
            width: parent.width
            title: qsTr("Speed:")
            titleWidth: 100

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
                    // 0 is no speed: the segment follows the default voice's.
                    Component.onCompleted: value = dialog.setting.srate || dialog.dmodel.defaultVoice.srate || 1
                }
            }
        }
        Item {
            width: parent.width
            height: 50

            SimpleButton {
                objectName: "resetButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                fixWidth: 80
                fixHeight: 30
                secondary: true
                tabStop: true
                text: qsTr("Reset")
                onPressed: dialog.reset()
                ToolTip.visible: hovered
                ToolTip.text: qsTr("The default voice and speed (Ctrl+R)")
                ToolTip.delay: 500
            }
        }
    }

    // The voice selector covers the dialog while it is shown.
    Loader {
        id: selectorLoader

        parent: dialog
        anchors.fill: parent
        z: 1
        visible: false
        source: dialog.voiceSelectorSource
        // Hidden, it must not hold the keyboard within the form (Escape and Return are the form's).
        onLoaded: item.focus = false
    }
    Connections {
        target: selectorLoader.item
        ignoreUnknownSignals: true

        function onVoiceSelected(voice) {
            dialog.voice = voice
            dialog.isDefaultVoice = false
        }
        function onCancelClose() {
            dialog.hideVoiceSelector()
        }
    }
}
