import QtQuick 2.12

// The voices page's installed voices: a hovered row's menu deletes the speaker (after confirming).
VoiceSelector_LocalList {
    deletable: true

    Component.onCompleted: dmodel.loadLocalVoices()
}
