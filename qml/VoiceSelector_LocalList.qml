import QtQuick 2.12
import QtQuick.Controls 2.12
import VoiceSelectorModel 1.0

// The installed voices of both screens: a sortable header and one row per speaker, a busy mask while
// the list is read and the reason when it could not be. The screens choose the rows' action: a click
// that picks the voice, or a menu that deletes it.
Item {
    id: localList

    property QtObject dmodel: null
    // A click on a row picks its voice.
    property bool selectable: false
    // Hovered rows offer a menu with "Delete".
    property bool deletable: false
    readonly property alias list: list

    signal voiceChosen(var voice)

    Rectangle {
        id: header

        objectName: "localHeader"
        width: parent.width
        height: 40
        color: "#F6F8FD"

        Row {
            anchors.fill: parent

            VoiceSelector_SortTitle {
                objectName: "sortName"
                width: header.width * 0.25
                alignment: Text.AlignHCenter
                text: qsTr("Name")
                ascending: VoiceSelectorModel.NameAsc
                descending: VoiceSelectorModel.NameDesc
                current: localList.dmodel.localSortBy
                onSortRequested: localList.dmodel.resortLocalVoices(order)
            }
            VoiceSelector_SortTitle {
                objectName: "sortLanguage"
                width: header.width * 0.45
                text: qsTr("Language")
                ascending: VoiceSelectorModel.LangAsc
                descending: VoiceSelectorModel.LangDesc
                current: localList.dmodel.localSortBy
                onSortRequested: localList.dmodel.resortLocalVoices(order)
            }
            VoiceSelector_SortTitle {
                objectName: "sortGender"
                width: 60
                text: qsTr("Gender")
                ascending: VoiceSelectorModel.SexAsc
                descending: VoiceSelectorModel.SexDesc
                current: localList.dmodel.localSortBy
                onSortRequested: localList.dmodel.resortLocalVoices(order)
            }
        }
    }
    Item {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        ListView {
            id: list

            objectName: "localList"
            anchors.fill: parent
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: localList.dmodel.localVoicesModel()
            delegate: VoiceSelector_LocalRow {
                width: list.width
                voiceName: model.name
                speakerName: model.user_name
                nativeName: model.native_name
                uid: model.uid
                sex: model.sex
                playing: localList.dmodel.playingSampleUid === model.uid
                         && localList.dmodel.playingSampleSpk === model.spk
                selectable: localList.selectable
                deletable: localList.deletable
                onPlayRequested: localList.dmodel.playSample(model.uid, model.spk)
                onChosen: localList.voiceChosen(model.voice)
                onRemoveRequested: localList.dmodel.removeVoice(model.idx)
            }

            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
            }
        }
        TextSub {
            objectName: "localEmpty"
            anchors.centerIn: parent
            visible: list.count === 0 && !localList.dmodel.isLoadingLocalVoices
                     && localList.dmodel.loadLocalVoicesError.length === 0
            text: qsTr("No voice is installed yet.")
            font.pixelSize: FONTSIZE_DEF
        }
        BusyMask {
            objectName: "localBusy"
            visible: localList.dmodel.isLoadingLocalVoices
        }
        VoiceSelector_ErrorPanel {
            objectName: "localError"
            text: localList.dmodel.loadLocalVoicesError
        }
    }
}
