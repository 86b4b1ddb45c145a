import QtQuick 2.12

// The dialog's installed voices: a click on a row picks that voice.
VoiceSelector_LocalList {
    selectable: true

    Component.onCompleted: dmodel.loadLocalVoices()
}
