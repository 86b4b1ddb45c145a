import QtQuick 2.12

// Plays a speaker's sample. Voices whose uid begins with "custom_" have none: "--" stands there.
Item {
    id: sample

    property string uid: ""
    // True while this speaker's sample plays.
    property bool playing: false
    readonly property bool hasSample: !/^custom_/.test(uid)

    signal playRequested

    width: 24
    height: 24

    Image {
        id: icon

        objectName: "sampleButton"
        anchors.fill: parent
        visible: sample.hasSample
        source: "qrc:/res/play-sample.png"
        sourceSize: Qt.size(24, 24)
        smooth: true
        opacity: mouseArea.containsMouse ? 0.8 : 1

        SequentialAnimation on scale {
            running: sample.playing
            loops: Animation.Infinite
            onRunningChanged: if (!running)
                                  icon.scale = 1
            NumberAnimation {
                to: 0.8
                duration: 400
                easing.type: Easing.InOutQuad
            }
            NumberAnimation {
                to: 1
                duration: 400
                easing.type: Easing.InOutQuad
            }
        }
        MouseArea {
            id: mouseArea

            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onPressed: sample.playRequested()
        }
    }
    Text {
        objectName: "noSample"
        anchors.centerIn: parent
        visible: !sample.hasSample
        text: "--"
        color: TEXTCOLOR_MAIN2
        font.family: FONTFAMILY_MAIN
        font.pixelSize: FONTSIZE_DEF
    }
}
