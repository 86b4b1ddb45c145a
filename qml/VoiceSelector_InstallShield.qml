import QtQuick 2.12

// Covers both tabs of a voice screen while a voice installs: every click, hover and wheel turn stops
// here, so that nothing else starts meanwhile, not even another tab.
MouseArea {
    objectName: "installShield"
    anchors.fill: parent
    z: 1000
    hoverEnabled: true
    acceptedButtons: Qt.AllButtons
    onWheel: wheel.accepted = true
}
