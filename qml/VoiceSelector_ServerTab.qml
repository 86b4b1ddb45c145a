import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12
import VoiceSelectorModel 1.0

// The catalogue of both screens: the search bar, a sortable header and one row per speaker of the
// chosen language. While an installation runs, its progress hides the list.
Item {
    id: tab

    property QtObject dmodel: null
    // The screen can add a voice from files (the voices page; the dialog cannot).
    property bool canAddFiles: false
    readonly property alias search: search
    // The voice collection could not be reached and there is no saved copy of its list.
    readonly property bool offline: dmodel.loadServerLangsError.length > 0
    readonly property alias list: list
    // Where the installation's progress text ends, in the tab's coordinates: its Cancel button goes below.
    readonly property real progressBottom: listArea.y + listArea.height / 2 + 40

    signal addFilesRequested
    signal builtinRequested

    // Puts the keyboard where it is of use: the voices once a language is chosen, else the language
    // list when it is open, or the language field.
    function takeKeyboard() {
        if (tab.offline)
            offlineRetry.forceActiveFocus()
        else if (search.hasLanguage)
            list.forceActiveFocus()
        else if (search.langPopup.visible)
            search.languageList.forceActiveFocus()
        else
            search.languageField.forceActiveFocus()
    }

    // Whether the keyboard is in this tab (its language list included).
    function holdsKeyboard() {
        for (var it = Window.activeFocusItem; it; it = it.parent) {
            if (it === tab || it === search.languageList)
                return true
        }
        return false
    }

    // The offline panel covers the controls that held the keyboard: it goes to Retry (once the language
    // list, which closes on the failure, has given it back).
    onOfflineChanged: Qt.callLater(function () {
        if (tab.offline && tab.visible && tab.holdsKeyboard())
            offlineRetry.forceActiveFocus()
    })

    VoiceSelector_ServerTab_Search {
        id: search

        width: parent.width
        dmodel: tab.dmodel
    }
    // The lists come from the saved copy of the collection's index: say so, and offer to try again.
    Rectangle {
        id: notice

        objectName: "catalogNotice"
        anchors.top: search.bottom
        anchors.topMargin: visible ? 8 : 0
        width: parent.width
        height: visible ? noticeText.implicitHeight + 12 : 0
        visible: tab.dmodel.catalogNotice.length > 0
        radius: 4
        color: "#FFF6E0"
        border.width: 1
        border.color: "#F2D48A"

        Text {
            id: noticeText

            objectName: "catalogNoticeText"
            anchors.left: parent.left
            anchors.right: retry.left
            anchors.margins: 8
            anchors.verticalCenter: parent.verticalCenter
            text: tab.dmodel.catalogNotice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: TEXTCOLOR_MAIN2
            font.family: FONTFAMILY_MAIN
            font.pixelSize: FONTSIZE_SUB2
        }
        LinkButton {
            id: retry

            objectName: "catalogRetry"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Retry")
            normalColor: MAIN_COLOR
            font.pixelSize: FONTSIZE_SUB
            onPressed: tab.dmodel.refreshCatalog()
        }
    }
    Item {
        id: listArea

        anchors.top: notice.bottom
        anchors.topMargin: 10
        anchors.bottom: parent.bottom
        width: parent.width

        Rectangle {
            id: header

            objectName: "serverHeader"
            width: parent.width
            height: 40
            color: "#F6F8FD"

            Row {
                anchors.fill: parent

                VoiceSelector_SortTitle {
                    id: nameTitle

                    objectName: "sortName"
                    width: Math.max(header.width * 0.35, fullWidth)
                    text: qsTr("Name")
                    ascending: VoiceSelectorModel.NameAsc
                    descending: VoiceSelectorModel.NameDesc
                    current: tab.dmodel.serverSortBy
                    onSortRequested: tab.dmodel.resortServerVoices(order)
                }
                VoiceSelector_SortTitle {
                    id: genderTitle

                    objectName: "sortGender"
                    // The public collection names no genders: the column would only say "--".
                    visible: tab.dmodel.serverHasGenders
                    width: visible ? Math.max(header.width * 0.15, fullWidth) : 0
                    text: qsTr("Gender")
                    ascending: VoiceSelectorModel.SexAsc
                    descending: VoiceSelectorModel.SexDesc
                    current: tab.dmodel.serverSortBy
                    onSortRequested: tab.dmodel.resortServerVoices(order)
                }
                VoiceSelector_SortTitle {
                    id: qualityTitle

                    objectName: "sortQuality"
                    width: Math.max(90, fullWidth)
                    text: qsTr("Quality")
                    ascending: VoiceSelectorModel.QualityAsc
                    descending: VoiceSelectorModel.QualityDesc
                    current: tab.dmodel.serverSortBy
                    onSortRequested: tab.dmodel.resortServerVoices(order)
                }
            }
        }
        ListView {
            id: list

            objectName: "serverList"
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: tab.dmodel.serverVoicesModel()
            // As the installed list: Return, Enter or Space installs the current row, Ctrl+P plays it.
            activeFocusOnTab: true
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            Keys.onPressed: listKeys.handle(event)
            delegate: VoiceSelector_ServerRow {
                width: list.width
                current: ListView.isCurrentItem && list.activeFocus
                voiceName: model.name
                speakerName: model.user_name
                uid: model.uid
                sex: model.sex
                quality: model.quality
                installed: model.installed
                modelInstalled: model.model_installed
                sizeText: model.size_text
                notice: model.notice
                nameWidth: nameTitle.width
                genderWidth: genderTitle.width
                qualityWidth: qualityTitle.width
                playing: tab.dmodel.playingSampleUid === model.uid && tab.dmodel.playingSampleSpk === model.spk
                onPlayRequested: tab.dmodel.playSample(model.uid, model.spk)
                onInstallRequested: tab.dmodel.installVoice(model.voice)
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
                var rows = list.model
                if (!rows.value(index, "installed") && !tab.dmodel.isInstallingVoice)
                    tab.dmodel.installVoice(rows.value(index, "voice"))
            }
            onPlayRequested: tab.dmodel.playSample(list.model.value(index, "uid"), list.model.value(index, "spk"))
        }
        TextSub {
            objectName: "serverEmpty"
            anchors.centerIn: list
            visible: list.count === 0 && !tab.dmodel.isLoadingServerVoices && !tab.dmodel.isLoadingServerLangs
                     && tab.dmodel.loadServerVoicesError.length === 0
            text: search.hasLanguage ? qsTr("No voice found.") : qsTr("Choose a language to see its voices.")
            font.pixelSize: FONTSIZE_DEF
        }
        BusyMask {
            objectName: "serverBusy"
            visible: tab.dmodel.isLoadingServerVoices || tab.dmodel.isInstallingVoice
            // An installation hides the list behind its progress.
            maskColor: tab.dmodel.isInstallingVoice ? "white" : "transparent"
            maskOpacity: tab.dmodel.isInstallingVoice ? 1 : 0.4
            text: tab.dmodel.isInstallingVoice ? tab.dmodel.voiceInstallProgress : ""
        }
        VoiceSelector_ErrorPanel {
            objectName: "serverError"
            text: tab.dmodel.loadServerVoicesError
        }
    }
    // Nothing to browse: say so plainly and offer what works without the collection. The technical
    // reason is in the log.
    Rectangle {
        objectName: "offlinePanel"
        anchors.fill: parent
        z: 999
        visible: tab.offline
        color: "white"

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
        }
        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 40, 460)
            spacing: 14

            TextTitle {
                objectName: "offlineTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("The voice collection could not be reached.")
            }
            TextSub {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("Check the internet connection and press Retry. Meanwhile, the built-in voices speak every language without a download, and a Piper voice you have as files can be added.")
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10

                SimpleButton {
                    id: offlineRetry

                    objectName: "offlineRetry"
                    tabStop: true
                    fixHeight: 32
                    hPadding: 15
                    text: qsTr("Retry")
                    onPressed: {
                        tab.dmodel.loadServerLangs()
                        search.langPopup.open()
                    }
                }
                SimpleButton {
                    objectName: "offlineBuiltin"
                    tabStop: true
                    fixHeight: 32
                    hPadding: 15
                    secondary: true
                    text: qsTr("Use a built-in voice")
                    onPressed: tab.builtinRequested()
                }
                SimpleButton {
                    objectName: "offlineAddFiles"
                    tabStop: true
                    visible: tab.canAddFiles
                    fixHeight: 32
                    hPadding: 15
                    secondary: true
                    text: qsTr("Add voice from files…")
                    onPressed: tab.addFilesRequested()
                }
            }
        }
    }
}
