import QtQuick 2.12

// One catalogue speaker: name, gender, quality, its sample and "Install".
Rectangle {
    id: row

    property string voiceName: ""
    property string speakerName: ""
    property string uid: ""
    property int sex: 0
    property int quality: 0
    property bool playing: false

    signal playRequested
    signal installRequested

    height: 40
    color: mouseArea.containsMouse ? "#ECEEF3" : "white"

    MouseArea {
        id: mouseArea

        anchors.fill: parent
        hoverEnabled: true

        Row {
            anchors.fill: parent

            VoiceSelector_NameCell {
                width: row.width * 0.30
                height: row.height
                voiceName: row.voiceName
                speakerName: row.speakerName
            }
            VoiceSelector_Gender {
                objectName: "rowGender"
                width: row.width * 0.15
                height: row.height
                leftPadding: 5
                sex: row.sex
            }
            Item {
                width: row.width * 0.15
                height: row.height

                Image {
                    objectName: "rowQuality"
                    anchors.centerIn: parent
                    width: 30
                    height: 30
                    fillMode: Image.PreserveAspectFit
                    source: row.quality < 2 ? "qrc:/res/qlow.png" : row.quality === 2 ? "qrc:/res/qmedium.png"
                                                                                      : "qrc:/res/qhigh.png"
                }
            }
            Item {
                width: row.width * 0.40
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
                    SimpleButton {
                        objectName: "rowInstall"
                        anchors.verticalCenter: parent.verticalCenter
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
    Line {
        anchors.bottom: parent.bottom
        width: parent.width
    }
}
