import QtQuick 2.12

// A column title of the voice lists: an arrow shows the list's order by this column, and a press
// sorts by it, ascending first, descending when it already is ascending.
Item {
    id: title

    property string text: ""
    property int ascending: 0
    property int descending: 0
    // The order the list is in now.
    property int current: 0
    property int alignment: Text.AlignLeft
    // The narrowest width that shows the whole title with either arrow: columns never go below it.
    readonly property real fullWidth: Math.ceil(arrowMetrics.advanceWidth) + (alignment === Text.AlignLeft ? 10 : 6)

    signal sortRequested(int order)

    height: parent ? parent.height : 40

    TextMetrics {
        id: arrowMetrics

        font: titleText.font
        text: title.text + " ↑"
    }
    Text {
        id: titleText

        objectName: "sortTitleText"
        anchors.fill: parent
        anchors.leftMargin: title.alignment === Text.AlignLeft ? 5 : 0
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: title.alignment
        text: title.text + (title.current === title.ascending ? " ↑" : title.current === title.descending ? " ↓" : "")
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: mouseArea.containsMouse ? "#608DFA" : TEXTCOLOR_MAIN2
        font.family: FONTFAMILY_MAIN
        font.pixelSize: FONTSIZE_SUB
        font.bold: true
    }
    MouseArea {
        id: mouseArea

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPressed: title.sortRequested(title.current === title.ascending ? title.descending : title.ascending)
    }
}
