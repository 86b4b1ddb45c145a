import QtQuick 2.12

// Darkens its parent and shows three lines of progress; close() removes it.
Rectangle {
    id: mask

    property bool acceptMouse: true

    function updateProgress(title, status, subStatus) {
        titleText.text = title
        statusText.text = status
        subStatusText.text = subStatus
    }

    function close() {
        mask.destroy()
    }

    anchors.fill: parent
    z: 999
    color: Qt.rgba(0, 0, 0, 0.5)

    MouseArea {
        anchors.fill: parent
        enabled: mask.acceptMouse
        hoverEnabled: enabled
        acceptedButtons: Qt.AllButtons
        onWheel: wheel.accepted = true
    }
    Column {
        anchors.centerIn: parent
        width: parent.width - 80
        spacing: 12

        Text {
            id: titleText

            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: "white"
            font.family: FONTFAMILY_MAIN
            font.pixelSize: 27
            font.bold: true
            textFormat: Text.PlainText
        }
        Text {
            id: statusText

            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: "white"
            font.family: FONTFAMILY_MAIN
            font.pixelSize: 24
            textFormat: Text.PlainText
        }
        Text {
            id: subStatusText

            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: "white"
            font.family: FONTFAMILY_MAIN
            font.pixelSize: 22
            textFormat: Text.PlainText
        }
    }
}
