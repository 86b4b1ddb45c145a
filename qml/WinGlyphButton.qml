import QtQuick 2.12

// One drawn window button, 25 x 30: "menu", "minimize", "maximize" (with a second square behind it
// while maximised) or "close".
Rectangle {
    id: button

    property string kind: "close"
    property bool maximized: false
    readonly property bool hovered: mouseArea.containsMouse
    readonly property bool danger: kind === "close"
    readonly property color strokeColor: danger && hovered ? "white" : "black"

    signal pressed(var mouse)

    width: 25
    height: 30
    color: !hovered ? "transparent" : danger ? "#C42B1D" : "#F5F5F5"

    MouseArea {
        id: mouseArea

        anchors.fill: parent
        hoverEnabled: true
        onPressed: button.pressed(mouse)
    }

    // Three lines, 48 % of the width, in the middle of the height.
    Repeater {
        model: button.kind === "menu" ? 3 : 0

        Rectangle {
            x: Math.round((button.width - width) / 2)
            y: Math.round(button.height / 2) - 4 + index * 4
            width: Math.round(button.width * 0.48)
            height: 1
            color: button.strokeColor
        }
    }
    Rectangle {
        visible: button.kind === "minimize"
        x: Math.round((button.width - width) / 2)
        y: Math.round(button.height / 2)
        width: Math.round(button.width * 0.4)
        height: 1
        color: button.strokeColor
    }
    Item {
        id: square

        visible: button.kind === "maximize"
        width: Math.round(button.width * 0.4)
        height: width
        x: Math.round((button.width - width) / 2) - (button.maximized ? 1 : 0)
        y: Math.round((button.height - height) / 2) + (button.maximized ? 1 : 0)

        // The window behind, drawn as the top and right edges of a second square.
        Rectangle {
            visible: button.maximized
            x: 2
            y: -2
            width: parent.width
            height: 1
            color: button.strokeColor
        }
        Rectangle {
            visible: button.maximized
            x: parent.width + 1
            y: -2
            width: 1
            height: parent.height
            color: button.strokeColor
        }
        Rectangle {
            anchors.fill: parent
            color: button.maximized ? button.color : "transparent"
            border.width: 1
            border.color: button.strokeColor
        }
    }
    Repeater {
        model: button.kind === "close" ? 2 : 0

        Rectangle {
            anchors.centerIn: parent
            width: Math.round(button.width * 0.5 * Math.SQRT2)
            height: 1
            rotation: index === 0 ? 45 : -45
            antialiasing: true
            color: button.strokeColor
        }
    }
}
