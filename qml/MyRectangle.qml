import QtQuick 2.12

// A rectangle whose corners can each be rounded (true) or left square (false).
Item {
    id: shape

    property color color: "white"
    property real radius: 10
    property bool radiusLeftTop: true
    property bool radiusLeftBottom: true
    property bool radiusRightTop: true
    property bool radiusRightBottom: true

    Rectangle {
        anchors.fill: parent
        radius: shape.radius
        color: shape.color
    }
    Rectangle {
        visible: !shape.radiusLeftTop
        x: 0
        y: 0
        width: shape.radius
        height: shape.radius
        color: shape.color
    }
    Rectangle {
        visible: !shape.radiusRightTop
        x: shape.width - width
        y: 0
        width: shape.radius
        height: shape.radius
        color: shape.color
    }
    Rectangle {
        visible: !shape.radiusLeftBottom
        x: 0
        y: shape.height - height
        width: shape.radius
        height: shape.radius
        color: shape.color
    }
    Rectangle {
        visible: !shape.radiusRightBottom
        x: shape.width - width
        y: shape.height - height
        width: shape.radius
        height: shape.radius
        color: shape.color
    }
}
