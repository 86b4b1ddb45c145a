import QtQuick 2.12

// A grey shadow around the item it is anchored to, drawn from a nine-part image so that it looks the
// same with OpenGL and with the software renderer.
BorderImage {
    property Item target: parent

    anchors.fill: target
    anchors.margins: -14
    source: "qrc:/res/shadow.png"
    border.left: 24
    border.top: 24
    border.right: 24
    border.bottom: 24
    horizontalTileMode: BorderImage.Stretch
    verticalTileMode: BorderImage.Stretch
}
