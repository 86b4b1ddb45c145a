import QtQuick 2.12

// A speaker's name in a voice list, with the speaker's own name below it when the voice model has
// several speakers (they share the model's name), or else a notice about the voice (in orange).
Item {
    id: cell

    property string voiceName: ""
    property string speakerName: ""
    property string notice: ""
    property int alignment: Text.AlignLeft
    readonly property bool showsSpeaker: speakerName.length > 0
                                         && speakerName.toLowerCase() !== voiceName.toLowerCase()

    Column {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width

        Text {
            objectName: "rowName"
            width: parent.width
            leftPadding: cell.alignment === Text.AlignLeft ? 5 : 0
            horizontalAlignment: cell.alignment
            text: cell.voiceName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: TEXTCOLOR_MAIN2
            font.family: FONTFAMILY_MAIN
            font.pixelSize: FONTSIZE_DEF
        }
        TextSub {
            objectName: "rowNotice"
            width: parent.width
            visible: cell.notice.length > 0 && !cell.showsSpeaker
            leftPadding: cell.alignment === Text.AlignLeft ? 5 : 0
            horizontalAlignment: cell.alignment
            text: cell.notice
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "#C0661A"

            MyToolTip {
                text: cell.notice
            }
        }
        TextSub {
            objectName: "rowSpeaker"
            width: parent.width
            visible: cell.showsSpeaker
            leftPadding: cell.alignment === Text.AlignLeft ? 5 : 0
            horizontalAlignment: cell.alignment
            text: cell.speakerName
            textFormat: Text.PlainText
            elide: Text.ElideRight
        }
    }
}
