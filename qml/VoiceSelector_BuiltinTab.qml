import QtQuick 2.12

// espeak-ng's own voices, one per language: no download, there from the first start and offline.
// The dialog picks one with a click; the voices page lets the user hear them.
VoiceSelector_LocalList {
    listModel: dmodel.builtinVoicesModel()
    sortable: false
    showsGender: false
    filterable: true
    intro: qsTr("Basic voices that need no download and work offline. The voices under \"Download a voice\" sound far more natural.")
    emptyText: qsTr("No built-in voice matches.")

    Component.onCompleted: dmodel.loadBuiltinVoices()
}
