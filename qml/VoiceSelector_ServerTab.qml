import QtQuick 2.12
import QtQuick.Controls 2.12
import VoiceSelectorModel 1.0

// The catalogue of both screens: the search bar, a sortable header and one row per speaker of the
// chosen language. While an installation runs, its progress hides the list.
Item {
    id: tab

    property QtObject dmodel: null
    readonly property alias search: search
    readonly property alias list: list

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
                    objectName: "sortName"
                    width: header.width * 0.30
                    text: qsTr("Name")
                    ascending: VoiceSelectorModel.NameAsc
                    descending: VoiceSelectorModel.NameDesc
                    current: tab.dmodel.serverSortBy
                    onSortRequested: tab.dmodel.resortServerVoices(order)
                }
                VoiceSelector_SortTitle {
                    objectName: "sortGender"
                    width: header.width * 0.15
                    text: qsTr("Gender")
                    ascending: VoiceSelectorModel.SexAsc
                    descending: VoiceSelectorModel.SexDesc
                    current: tab.dmodel.serverSortBy
                    onSortRequested: tab.dmodel.resortServerVoices(order)
                }
                VoiceSelector_SortTitle {
                    objectName: "sortQuality"
                    width: header.width * 0.15
                    alignment: Text.AlignHCenter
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
            delegate: VoiceSelector_ServerRow {
                width: list.width
                voiceName: model.name
                speakerName: model.user_name
                uid: model.uid
                sex: model.sex
                quality: model.quality
                playing: tab.dmodel.playingSampleUid === model.uid && tab.dmodel.playingSampleSpk === model.spk
                onPlayRequested: tab.dmodel.playSample(model.uid, model.spk)
                onInstallRequested: tab.dmodel.installVoice(model.voice)
            }

            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
            }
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
}
