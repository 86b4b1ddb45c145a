import QtQuick 2.12

// One catalogue speaker: name, gender, quality, its sample, its download size and "Install", or a mark
// when it is installed. The list gives the column
// widths, which follow its header.
Rectangle {
    id: row

    property string voiceName: ""
    property string speakerName: ""
    property string uid: ""
    property int sex: 0
    property int quality: 0
    property bool playing: false
    property bool installed: false
    // Another speaker of the same model is installed: installing this one downloads nothing.
    property bool modelInstalled: false
    property string sizeText: ""
    property string notice: ""
    property real nameWidth: width * 0.35
    property real genderWidth: width * 0.15
    property real qualityWidth: 90
    // The list's current row while the list holds the keyboard.
    property bool current: false

    signal playRequested
    signal installRequested

    height: 40
    color: current ? "#E4EDFE" : mouseArea.containsMouse ? "#ECEEF3" : "white"

    MouseArea {
        id: mouseArea

        anchors.fill: parent
        hoverEnabled: true

        Row {
            anchors.fill: parent

            VoiceSelector_NameCell {
                width: row.nameWidth
                height: row.height
                voiceName: row.voiceName
                speakerName: row.speakerName
                notice: row.notice
            }
            VoiceSelector_Gender {
                objectName: "rowGender"
                visible: row.genderWidth > 0
                width: row.genderWidth
                height: row.height
                leftPadding: 5
                sex: row.sex
            }
            Item {
                width: row.qualityWidth
                height: row.height

                VoiceSelector_Quality {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 5
                    quality: row.quality
                }
            }
            Item {
                width: row.width - row.nameWidth - row.genderWidth - row.qualityWidth
                height: row.height

                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    spacing: 15

                    VoiceSelector_SampleButton {
                        objectName: "rowSample"
                        anchors.verticalCenter: parent.verticalCenter
                        uid: row.uid
                        playing: row.playing
                        onPlayRequested: row.playRequested()
                    }
                    // Fixed widths keep the play buttons of all rows in one column.
                    TextSub {
                        objectName: "rowSize"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 70
                        horizontalAlignment: Text.AlignRight
                        text: row.installed ? "" : row.modelInstalled ? qsTr("no download") : row.sizeText
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                    }
                    Item {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 90
                        height: 28

                        Text {
                            objectName: "rowInstalled"
                            anchors.centerIn: parent
                            visible: row.installed
                            text: "✓ " + qsTr("Installed")
                            textFormat: Text.PlainText
                            color: "#2E9D5B"
                            font.family: FONTFAMILY_MAIN
                            font.pixelSize: FONTSIZE_DEF
                        }
                        SimpleButton {
                            objectName: "rowInstall"
                            anchors.centerIn: parent
                            visible: !row.installed
                            fixHeight: 28
                            hPadding: 10
                            text: qsTr("Install")
                            iconSource: "qrc:/res/download.png"
                            onPressed: row.installRequested()
                        }
                    }
                }
            }
        }
    }
    Line {
        anchors.bottom: parent.bottom
        width: parent.width
    }
    FocusFrame {
        objectName: "rowFocus"
        shown: row.current
        inset: 1
        radius: 2
    }
}
