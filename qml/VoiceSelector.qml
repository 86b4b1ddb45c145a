import QtQuick 2.12
import VoiceSelectorModel 1.0

// The voice selector dialog that the project forms embed: installed voices and the catalogue. Picking
// an installed voice, or installing one, hands it over through voiceSelected; the dialog then closes
// its model and reports cancelClose, on which the embedding form hides it.
MyPopup {
    id: selector

    property QtObject dmodel: VoiceSelectorModel {
    }
    property int currentTab: 0
    // An installation made here is not in the installed list yet: it is read again on the next show.
    property bool localListStale: false

    signal voiceSelected(var voice)
    signal cancelClose

    function voiceDisplay(voice) {
        return dmodel.voiceDisplay(voice)
    }

    function selectVoice(voice) {
        voiceSelected(voice)
        dmodel.close()
    }

    // Shows a tab, unless an installation holds them.
    function switchTab(index) {
        if (dmodel.isInstallingVoice || index < 0 || index > 2)
            return
        currentTab = index
    }

    function stepTab(step) {
        var search = serverTab.search
        if (search.langPopup.visible)
            search.langPopup.close()
        switchTab((currentTab + step + 3) % 3)
        takeKeyboard(null)
    }

    // Puts the keyboard into the current tab: on the row of `voice` (the one in use) when that tab
    // lists it.
    function takeKeyboard(voice) {
        if (currentTab === 0)
            localTab.takeKeyboard(voice)
        else if (currentTab === 1)
            serverTab.takeKeyboard()
        else
            builtinTab.takeKeyboard(voice)
    }

    objectName: "voiceSelector"
    winSize: Qt.size(550, 550)

    Keys.onEscapePressed: dmodel.close()
    // Ctrl+Tab and Ctrl+Shift+Tab go through the tabs, as in other tabbed dialogs (the language list
    // passes them on).
    Shortcut {
        sequences: [StandardKey.NextChild]
        enabled: selector.visible
        onActivated: selector.stepTab(1)
    }
    Shortcut {
        sequences: [StandardKey.PreviousChild]
        enabled: selector.visible
        onActivated: selector.stepTab(-1)
    }
    onVisibleChanged: {
        if (visible && localListStale) {
            localListStale = false
            currentTab = 0
            dmodel.loadLocalVoices()
        }
    }

    Connections {
        target: serverTab.search

        function onTabStepRequested(step) {
            selector.stepTab(step)
        }
    }
    Connections {
        target: selector.dmodel

        function onToClose() {
            selector.cancelClose()
        }
        function onLocalVoicesLoaded(count) {
            if (count === 0)
                selector.currentTab = 1
        }
        function onVoiceInstalled(voice) {
            selector.localListStale = true
            selector.selectVoice(voice)
        }
    }

    Item {
        anchors.fill: parent

        Item {
            id: tabs

            anchors.top: parent.top
            anchors.bottom: closeButton.top
            anchors.bottomMargin: 15
            width: parent.width

            VoiceSelector_TabBar {
                id: tabBar

                objectName: "tabBar"
                labels: [qsTr("Avaiable"), qsTr("Download a voice"), qsTr("Built-in")]
                currentIndex: selector.currentTab
                inactiveColor: "#eeeeee"
                activeColor: "transparent"
                onTabPressed: selector.switchTab(index)
                // Tab goes round within the dialog.
                KeyNavigation.backtab: closeButton
            }
            Line {
                id: tabLine

                anchors.top: tabBar.bottom
                width: parent.width
            }
            VoiceSelector_LocalTab {
                id: localTab

                objectName: "localTab"
                anchors.top: tabLine.bottom
                anchors.topMargin: 10
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 15
                anchors.rightMargin: 15
                visible: selector.currentTab === 0
                dmodel: selector.dmodel
                onVoiceChosen: selector.selectVoice(voice)
            }
            VoiceSelector_ServerTab {
                id: serverTab

                objectName: "serverTab"
                anchors.top: tabLine.bottom
                anchors.topMargin: 10
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 15
                anchors.rightMargin: 15
                visible: selector.currentTab === 1
                dmodel: selector.dmodel
                onBuiltinRequested: selector.currentTab = 2
            }
            VoiceSelector_BuiltinTab {
                id: builtinTab

                objectName: "builtinTab"
                anchors.top: tabLine.bottom
                anchors.topMargin: 10
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 15
                anchors.rightMargin: 15
                visible: selector.currentTab === 2
                dmodel: selector.dmodel
                selectable: true
                onVoiceChosen: selector.selectVoice(voice)
            }
            VoiceSelector_InstallShield {
                visible: selector.dmodel.isInstallingVoice
                dmodel: selector.dmodel
                cancelY: serverTab.y + serverTab.progressBottom
            }
        }
        SimpleButton {
            id: closeButton

            objectName: "closeButton"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            fixWidth: 80
            fixHeight: 30
            secondary: true
            tabStop: true
            text: qsTr("Close")
            onPressed: selector.dmodel.close()
            KeyNavigation.tab: tabBar
        }
    }
}
