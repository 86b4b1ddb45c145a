import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Dialogs 1.2
import VoiceSelectorModel 1.0

// The voices page: the installed voices (with "Add voice from files…") and the catalogue. Leaving the
// page first closes its model, which cancels downloads and installations; the window navigates once
// the model reports that it has closed.
Item {
    id: page

    readonly property alias dmodel: voiceModel
    property int currentTab: 0
    // The window's continuation, waiting for the model to close.
    property var cancelClose: null
    // The open file dialog, if any.
    property var fileDialog: null
    readonly property alias localTab: localTab
    readonly property alias serverTab: serverTab
    readonly property alias builtinTab: builtinTab

    function nav(continuation) {
        cancelClose = continuation
        voiceModel.close()
    }

    function chooseVoiceFiles() {
        if (fileDialog)
            return
        fileDialog = fileDialogComponent.createObject(page)
        fileDialog.open()
    }

    function addVoiceFiles(urls) {
        if (!urls || urls.length === 0)
            return
        var files = []
        for (var i = 0; i < urls.length; ++i)
            files.push(urls[i])
        voiceModel.addVoiceFiles(files)
    }

    function showToast(text) {
        toastComponent.createObject(page).show(text, 3000)
    }

    function closeFileDialog() {
        if (!fileDialog)
            return
        fileDialog.destroy()
        fileDialog = null
    }

    Component.onCompleted: leftNav.current = "voices"

    VoiceSelectorModel {
        id: voiceModel

        onToClose: {
            var continuation = page.cancelClose
            page.cancelClose = null
            if (continuation)
                continuation()
        }
        onLocalVoicesLoaded: {
            if (count === 0)
                page.currentTab = 1
        }
        // The catalogue stays open, so that several voices can be installed one after another.
        onVoiceInstalled: {
            voiceModel.loadLocalVoices()
            var notice = voiceModel.voiceNotice(voice)
            page.showToast(qsTr("%1 is installed.").arg(voiceModel.voiceDisplay(voice)) + (notice ? " " + notice : ""))
        }
        onInstallCancelled: page.showToast(qsTr("Installing %1 was cancelled. Install continues where it stopped.").arg(voice))
        onVoiceFilesAdded: {
            page.currentTab = 0
            page.showToast(qsTr("Voice %1 added.").arg(uid))
        }
    }

    Component {
        id: fileDialogComponent

        FileDialog {
            title: qsTr("Select a voice's files")
            selectExisting: true
            selectFolder: false
            selectMultiple: true
            folder: shortcuts.home
            nameFilters: [qsTr("Piper voices (*.onnx *.onnx.json)")]
            onAccepted: {
                var urls = fileUrls
                page.closeFileDialog()
                page.addVoiceFiles(urls)
            }
            onRejected: page.closeFileDialog()
        }
    }
    Component {
        id: toastComponent

        MyToast {
            objectName: "voicesToast"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 60
            z: 1000
        }
    }

    Item {
        anchors.fill: parent
        anchors.margins: 30

        Item {
            id: tabs

            anchors.fill: parent

            VoiceSelector_TabBar {
                id: tabBar

                objectName: "tabBar"
                labels: [qsTr("Avaiable"), qsTr("Download a voice"), qsTr("Built-in")]
                currentIndex: page.currentTab
                activeColor: "transparent"
                activeTextColor: TEXTCOLOR_MAIN
                inactiveColor: MAIN_COLOR
                inactiveTextColor: "#ffffff"
                onTabPressed: page.currentTab = index
            }
            Rectangle {
                // The tabs' outline: the active one is the open, uncoloured tab.
                anchors.fill: tabBar
                color: "transparent"
                border.width: 1
                border.color: MAIN_COLOR
            }
            Voices_LocalTab {
                id: localTab

                objectName: "localTab"
                anchors.top: tabBar.bottom
                anchors.topMargin: 20
                anchors.bottom: parent.bottom
                width: parent.width
                visible: page.currentTab === 0
                dmodel: voiceModel
                speakable: true
            }
            VoiceSelector_ServerTab {
                id: serverTab

                objectName: "serverTab"
                anchors.top: tabBar.bottom
                anchors.topMargin: 20
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 15
                anchors.rightMargin: 15
                visible: page.currentTab === 1
                dmodel: voiceModel
                canAddFiles: true
                onAddFilesRequested: page.chooseVoiceFiles()
                onBuiltinRequested: page.currentTab = 2
            }
            VoiceSelector_BuiltinTab {
                id: builtinTab

                objectName: "builtinTab"
                anchors.top: tabBar.bottom
                anchors.topMargin: 20
                anchors.bottom: parent.bottom
                width: parent.width
                visible: page.currentTab === 2
                dmodel: voiceModel
                speakable: true
            }
            VoiceSelector_InstallShield {
                visible: voiceModel.isInstallingVoice
                dmodel: voiceModel
                cancelY: serverTab.y + serverTab.progressBottom
            }
        }
        Row {
            anchors.right: parent.right
            anchors.top: parent.top
            spacing: 10
            z: 1001

            SimpleButton {
                objectName: "addVoiceFilesButton"
                visible: page.currentTab === 0
                enabled: !voiceModel.isInstallingVoice && !voiceModel.isLoadingLocalVoices
                fixHeight: 40
                hPadding: 15
                secondary: true
                fontSize: FONTSIZE_DEF
                text: qsTr("Add voice from files…")
                onPressed: page.chooseVoiceFiles()
            }
            SimpleButton {
                objectName: "cloneVoiceButton"
                fixHeight: 40
                hPadding: 15
                fontSize: FONTSIZE_DEF
                text: qsTr("Clone a voice")
                iconSource: "qrc:/res/recordings-1.png"
                iconWidth: 16
                onPressed: winroot.openVoiceClone()
            }
        }
    }
}
