import QtQuick 2.12

// A voice's quality as its picture and a word: low, medium or high.
Row {
    id: cell

    property int quality: 0

    spacing: 4

    Image {
        objectName: "rowQuality"
        anchors.verticalCenter: parent.verticalCenter
        width: 24
        height: 24
        fillMode: Image.PreserveAspectFit
        source: cell.quality < 2 ? "qrc:/res/qlow.png" : cell.quality === 2 ? "qrc:/res/qmedium.png"
                                                                           : "qrc:/res/qhigh.png"
    }
    Text {
        objectName: "rowQualityText"
        anchors.verticalCenter: parent.verticalCenter
        text: cell.quality < 2 ? qsTr("low") : cell.quality === 2 ? qsTr("medium") : qsTr("high")
        textFormat: Text.PlainText
        color: TEXTCOLOR_MAIN2
        font.family: FONTFAMILY_MAIN
        font.pixelSize: FONTSIZE_SUB
    }
}
