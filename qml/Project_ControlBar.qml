import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQml 2.15

// The editor's bottom bar: the project settings and play-all with its time and position or, while a
// conversion runs, its progress with Cancel. Play-all converts as it plays, so while it plays the bar
// keeps its controls and says when it waits for audio still being prepared. The position slider
// follows the model; only a move made by the user asks for a seek (seekRequested), never the slider's
// own updates.
Rectangle {
    id: bar

    property QtObject dmodel: null
    // Key sequences, shown in the tooltips (the page owns the shortcuts themselves).
    property string playShortcut: ""
    property string stopShortcut: ""
    property string settingsShortcut: ""
    readonly property bool converting: dmodel !== null && dmodel.isConverting
    readonly property bool playingAll: dmodel !== null && dmodel.playingSegId !== 0
    readonly property bool paused: dmodel !== null && dmodel.playingPaused
    readonly property bool preparing: playingAll && dmodel.playingPreparing
    // Play-all needs something to play.
    property bool canPlay: true

    signal seekRequested(int progress)

    function withShortcut(text, sequence) {
        return sequence.length > 0 ? qsTr("%1 (%2)").arg(text).arg(sequence) : text
    }

    implicitHeight: 70
    radius: 15
    color: "white"
    border.width: 1
    border.color: "#E9ECEF"

    Item {
        objectName: "controlBarPlay"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        visible: !bar.converting || bar.playingAll

        ControlBarIconBtn {
            objectName: "settingsButton"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/res/btn_settings.png"
            tooltip: bar.withShortcut(qsTr("IDS_CTRL_SETTINGS"), bar.settingsShortcut)
            onPressed: bar.dmodel.openProjSetting()
        }
        Column {
            anchors.centerIn: parent
            width: parent.width - 2 * (18 + 20)
            spacing: 4

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 20

                Project_RoundButton {
                    objectName: "playAllButton"
                    visible: !bar.playingAll
                    enabled: bar.canPlay
                    iconSource: "qrc:/res/btn_play2.png"
                    tooltip: bar.withShortcut(qsTr("Play All"), bar.playShortcut)
                    onPressed: bar.dmodel.playAll()
                }
                Project_RoundButton {
                    objectName: "pauseButton"
                    visible: bar.playingAll && !bar.paused
                    iconSource: "qrc:/res/btn_pause2.png"
                    tooltip: bar.withShortcut(qsTr("Pause"), bar.playShortcut)
                    onPressed: bar.dmodel.playPauseResume(true)
                }
                Project_RoundButton {
                    objectName: "resumeButton"
                    visible: bar.playingAll && bar.paused
                    iconSource: "qrc:/res/btn_play2.png"
                    tooltip: bar.withShortcut(qsTr("Resume"), bar.playShortcut)
                    onPressed: bar.dmodel.playPauseResume(false)
                }
                Project_RoundButton {
                    objectName: "stopButton"
                    visible: bar.playingAll
                    iconSource: "qrc:/res/btn_stop2.png"
                    tooltip: bar.withShortcut(qsTr("Stop"), bar.stopShortcut)
                    onPressed: bar.dmodel.stopPlayingAll()
                }
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width * 0.8
                spacing: 20
                visible: bar.playingAll

                Text {
                    id: timeText

                    objectName: "playingTime"
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.dmodel ? bar.dmodel.playingTimeDisplay : ""
                    textFormat: Text.PlainText
                    color: TEXTCOLOR_MAIN2
                    font.family: FONTFAMILY_MAIN
                    font.pixelSize: FONTSIZE_SUB
                }
                ScaleSlider {
                    id: slider

                    objectName: "playingSlider"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - timeText.width - lengthText.width - 2 * parent.spacing
                    height: 16
                    padding: 0
                    from: 0
                    to: 100
                    stepSize: 1
                    // A drag is sought once, where it ends; keys and wheel seek at each step.
                    onMoved: {
                        if (!pressed)
                            bar.seekRequested(Math.round(value))
                    }
                    onPressedChanged: {
                        if (!pressed)
                            bar.seekRequested(Math.round(value))
                    }
                }
                // "~" marks a length that is partly estimated from text not converted yet.
                Text {
                    id: lengthText

                    objectName: "playingLength"
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.preparing ? qsTr("Preparing...") : (bar.dmodel ? bar.dmodel.playingLengthDisplay : "")
                    textFormat: Text.PlainText
                    color: bar.preparing ? MAIN_COLOR : TEXTCOLOR_MAIN2
                    font.family: FONTFAMILY_MAIN
                    font.pixelSize: FONTSIZE_SUB
                }
                // While the handle is held the slider shows the user's position, not the player's.
                Binding {
                    target: slider
                    property: "value"
                    value: bar.dmodel ? bar.dmodel.playingProgress : 0
                    when: !slider.pressed
                    restoreMode: Binding.RestoreNone
                }
            }
        }
    }
    Column {
        objectName: "controlBarConverting"
        anchors.centerIn: parent
        visible: bar.converting && !bar.playingAll
        spacing: 6

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 15

            Project_BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                visible: bar.converting
            }
            Text {
                objectName: "convertingProgress"
                anchors.verticalCenter: parent.verticalCenter
                text: bar.dmodel ? bar.dmodel.convertingProgress : ""
                textFormat: Text.PlainText
                color: TEXTCOLOR_MAIN2
                font.family: FONTFAMILY_MAIN
                font.pixelSize: FONTSIZE_DEF
            }
        }
        SimpleButton {
            objectName: "cancelConvertButton"
            anchors.horizontalCenter: parent.horizontalCenter
            secondary: true
            hPadding: 12
            text: qsTr("Cancel")
            ToolTip.visible: hovered && bar.stopShortcut.length > 0
            ToolTip.text: bar.withShortcut(qsTr("Cancel"), bar.stopShortcut)
            ToolTip.delay: 500
            onPressed: bar.dmodel.cancelConvert()
        }
    }
}
