import QtQuick 2.12

// The common push button: filled in MAIN_COLOR, or white with a grey border when secondary.
Rectangle {
    id: button

    property alias text: label.text
    property url iconSource: ""
    property int iconWidth: 12
    property int iconSpacing: 8
    property bool secondary: false
    property int fixWidth: 0
    property int fixHeight: 0
    property int hPadding: 8
    property int vPadding: 5
    property int fontSize: FONTSIZE_SUB
    property bool bold: false
    property color textColor: secondary ? "#444E63" : "#FFFFFF"
    readonly property bool hovered: mouseArea.containsMouse
    // Reached with Tab and pressed with Space, Return or Enter; a ring shows it holds the keyboard.
    property bool tabStop: false

    function press() {
        pressed(null)
        clicked(null)
    }

    signal pressed(var mouse)
    // Press and release on the button. Use it for actions that open a window of their own (a file
    // chooser): opened during the press, that window would take the release and leave the button
    // holding the mouse.
    signal clicked(var mouse)

    implicitWidth: fixWidth > 0 ? fixWidth : content.implicitWidth + 2 * hPadding
    implicitHeight: fixHeight > 0 ? fixHeight : content.implicitHeight + 2 * vPadding
    radius: 4
    border.width: 1
    color: secondary ? "white" : MAIN_COLOR
    border.color: secondary ? "#D7D9DE" : MAIN_COLOR
    opacity: !enabled ? 0.6 : hovered ? 0.8 : 1
    activeFocusOnTab: tabStop && enabled
    Keys.onPressed: {
        if (!tabStop || event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            return
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            press()
        }
    }

    Row {
        id: content

        anchors.centerIn: parent
        spacing: icon.visible && label.text.length > 0 ? button.iconSpacing : 0

        Image {
            id: icon

            anchors.verticalCenter: parent.verticalCenter
            visible: button.iconSource.toString().length > 0
            source: button.iconSource
            width: visible ? button.iconWidth : 0
            height: width
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        Text {
            id: label

            anchors.verticalCenter: parent.verticalCenter
            color: button.textColor
            font.family: FONTFAMILY_MAIN
            font.pixelSize: button.fontSize
            font.bold: button.bold
        }
    }

    FocusFrame {
        objectName: "focusFrame"
        shown: button.activeFocus
        radius: button.radius + 2
    }
    MouseArea {
        id: mouseArea

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPressed: button.pressed(mouse)
        onClicked: button.clicked(mouse)
    }
}
