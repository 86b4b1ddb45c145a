import QtQuick 2.12

// Covers both tabs of a voice screen while a voice installs: every click, hover and wheel turn stops
// here, so that nothing else starts meanwhile, not even another tab. Only its Cancel button, placed
// under the progress text, reaches the model.
MouseArea {
    id: shield

    property QtObject dmodel: null
    // The Cancel button's top edge, in the shield's coordinates.
    property real cancelY: height / 2 + 40

    objectName: "installShield"
    anchors.fill: parent
    z: 1000
    hoverEnabled: true
    acceptedButtons: Qt.AllButtons
    onWheel: wheel.accepted = true

    SimpleButton {
        objectName: "cancelInstallButton"
        anchors.horizontalCenter: parent.horizontalCenter
        y: shield.cancelY
        fixHeight: 30
        hPadding: 15
        secondary: true
        tabStop: true
        text: qsTr("Cancel")
        onPressed: shield.dmodel.cancelInstall()
    }
}
