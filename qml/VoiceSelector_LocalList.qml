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
    // The rows: the installed voices, or the built-in ones (which keep their language order).
    property var listModel: dmodel.localVoicesModel()
    property bool sortable: true
    // A field above the list: its text, when there is one, is what the rows' play buttons speak.
    property bool speakable: false
    readonly property alias speakField: speakField
    // Shown above the header (the built-in voices say what they are).
    property string intro: ""
    // No gender is known for any installed speaker: the column would only say "--".
    property bool showsGender: dmodel.localHasGenders
    // The sample button and the row menu always fit; the language column gives way (its text elides).
    readonly property int actionsWidth: 72
    // A field above the list that narrows it to matching languages (the built-in voices).
    property bool filterable: false
    property string emptyText: qsTr("No voice is installed yet.")

    // The voice whose row was asked for while the installed voices were still being read: its row
    // becomes the current one when they are, rather than the first row.
    property var awaitedVoice: null

    signal voiceChosen(var voice)

    // Puts the keyboard on the list, on the row of `voice` when it is there (else on the current row).
    function takeKeyboard(voice) {
        var builtin = listModel === dmodel.builtinVoicesModel()
        var row = voice ? dmodel.rowOfVoice(voice, builtin) : -1
        awaitedVoice = row < 0 && !builtin && dmodel.isLoadingLocalVoices ? voice : null
        showRow(row)
        list.forceActiveFocus()
    }

    function showRow(row) {
        if (row >= 0)
            list.currentIndex = row
        if (list.currentIndex >= 0)
            list.positionViewAtIndex(list.currentIndex, ListView.Contain)
    }

    Connections {
        target: localList.dmodel

        function onLocalVoicesLoaded() {
            var voice = localList.awaitedVoice
            localList.awaitedVoice = null
            if (voice)
                localList.showRow(localList.dmodel.rowOfVoice(voice, false))
        }
    }

    function play(uid, spk) {
        if (speakable && speakField.text.trim().length > 0)
            dmodel.speakText(uid, spk, speakField.text)
        else
            dmodel.playSample(uid, spk)
    }

    Column {
        id: top

        width: parent.width
        spacing: 8

        TextSub {
            objectName: "listIntro"
            width: parent.width
            visible: localList.intro.length > 0
            text: localList.intro
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        ProjectSettingForm_Field {
            objectName: "filterField"
            visible: localList.filterable
            width: parent.width
            height: 30
            placeholderText: qsTr("Find a language")
            onTextChanged: localList.dmodel.filterBuiltinVoices(text)
            // Down goes on into the rows found.
            Keys.onDownPressed: list.forceActiveFocus()
        }
        ProjectSettingForm_Field {
            id: speakField

            objectName: "speakField"
            visible: localList.speakable
            width: parent.width
            height: 30
            placeholderText: qsTr("Type a sentence, then press a voice's play button to hear it")
        }
        Item {
            width: 1
            height: 2
            visible: localList.speakable || localList.filterable || localList.intro.length > 0
        }
    }

    Rectangle {
        id: header

        objectName: "localHeader"
        anchors.top: top.bottom
        width: parent.width
        height: 40
        color: "#F6F8FD"

        Row {
            anchors.fill: parent

            VoiceSelector_SortTitle {
                id: nameTitle

                objectName: "sortName"
                width: Math.max(header.width * 0.24, fullWidth)
                alignment: Text.AlignHCenter
                text: qsTr("Name")
                ascending: VoiceSelectorModel.NameAsc
                descending: VoiceSelectorModel.NameDesc
                current: localList.sortable ? localList.dmodel.localSortBy : 0
                enabled: localList.sortable
                onSortRequested: localList.dmodel.resortLocalVoices(order)
            }
            VoiceSelector_SortTitle {
                id: languageTitle

                objectName: "sortLanguage"
                width: Math.max(60, header.width - nameTitle.width - qualityTitle.width - genderTitle.width
                                - localList.actionsWidth)
                text: qsTr("Language")
                ascending: VoiceSelectorModel.LangAsc
                descending: VoiceSelectorModel.LangDesc
                current: localList.sortable ? localList.dmodel.localSortBy : 0
                enabled: localList.sortable
                onSortRequested: localList.dmodel.resortLocalVoices(order)
            }
            VoiceSelector_SortTitle {
                id: qualityTitle

                objectName: "sortQuality"
                width: Math.max(90, fullWidth)
                text: qsTr("Quality")
                ascending: VoiceSelectorModel.QualityAsc
                descending: VoiceSelectorModel.QualityDesc
                current: localList.sortable ? localList.dmodel.localSortBy : 0
                enabled: localList.sortable
                onSortRequested: localList.dmodel.resortLocalVoices(order)
            }
            VoiceSelector_SortTitle {
                id: genderTitle

                objectName: "sortGender"
                visible: localList.showsGender
                width: visible ? Math.max(60, fullWidth) : 0
                text: qsTr("Gender")
                ascending: VoiceSelectorModel.SexAsc
                descending: VoiceSelectorModel.SexDesc
                current: localList.sortable ? localList.dmodel.localSortBy : 0
                enabled: localList.sortable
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
            model: localList.listModel
            // The keyboard moves the current row (a ring shows it while the list holds the keyboard);
            // Return, Enter or Space picks it, Ctrl+P plays its sample.
            activeFocusOnTab: true
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            Keys.onPressed: listKeys.handle(event)
            delegate: VoiceSelector_LocalRow {
                width: list.width
                current: ListView.isCurrentItem && list.activeFocus
                voiceName: model.name
                speakerName: model.user_name
                languageName: model.eng_name
                uid: model.uid
                sex: model.sex
                quality: model.quality
                notice: model.notice
                nameWidth: nameTitle.width
                languageWidth: languageTitle.width
                qualityWidth: qualityTitle.width
                genderWidth: genderTitle.width
                playing: localList.dmodel.playingSampleUid === model.uid
                         && localList.dmodel.playingSampleSpk === model.spk
                selectable: localList.selectable
                deletable: localList.deletable
                onPlayRequested: localList.play(model.uid, model.spk)
                onChosen: {
                    list.currentIndex = index
                    localList.voiceChosen(model.voice)
                }
                onRemoveRequested: localList.dmodel.removeVoice(model.idx)
            }

            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
            }
        }
        ListKeys {
            id: listKeys

            list: list
            playable: true
            onActivated: {
                if (localList.selectable)
                    localList.voiceChosen(localList.listModel.value(index, "voice"))
            }
            onPlayRequested: localList.play(localList.listModel.value(index, "uid"),
                                            localList.listModel.value(index, "spk"))
        }
        TextSub {
            objectName: "localEmpty"
            anchors.centerIn: parent
            visible: list.count === 0 && !localList.dmodel.isLoadingLocalVoices
                     && localList.dmodel.loadLocalVoicesError.length === 0
            text: localList.emptyText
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
