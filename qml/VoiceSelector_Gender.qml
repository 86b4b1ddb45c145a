import QtQuick 2.12

// A speaker's gender: 1 male, 2 female, anything else unknown.
Text {
    property int sex: 0

    text: sex === 1 ? qsTr("Male") : sex === 2 ? qsTr("Female") : "--"
    textFormat: Text.PlainText
    elide: Text.ElideRight
    verticalAlignment: Text.AlignVCenter
    color: TEXTCOLOR_MAIN2
    font.family: FONTFAMILY_MAIN
    font.pixelSize: FONTSIZE_DEF
}
