import QtQuick 2.12

// The tabs of the voice screens: the installed voices, the catalogue and the built-in voices. Each screen gives the
// labels and the colours of its active and inactive tab. Reached with Tab, Left and Right change the tab.
Row {
    id: bar

    property var labels: []
    property int currentIndex: 0
    property color activeColor: "transparent"
    property color activeTextColor: TEXTCOLOR_MAIN
    property color inactiveColor: "#eeeeee"
    property color inactiveTextColor: TEXTCOLOR_MAIN2
    property int tabHeight: 40

    signal tabPressed(int index)

    activeFocusOnTab: true
    Keys.onLeftPressed: {
        if (currentIndex > 0)
            tabPressed(currentIndex - 1)
    }
    Keys.onRightPressed: {
        if (currentIndex < labels.length - 1)
            tabPressed(currentIndex + 1)
    }

    Repeater {
        model: bar.labels

        Rectangle {
            readonly property bool active: index === bar.currentIndex

            objectName: index === 0 ? "tabLocal" : index === 1 ? "tabServer" : "tabBuiltin"
            width: Math.max(120, label.implicitWidth + 40)
            height: bar.tabHeight
            color: active ? bar.activeColor : bar.inactiveColor

            Text {
                id: label

                objectName: "tabLabel"
                anchors.centerIn: parent
                text: modelData
                textFormat: Text.PlainText
                color: parent.active ? bar.activeTextColor : bar.inactiveTextColor
                font.family: FONTFAMILY_MAIN
                font.pixelSize: FONTSIZE_DEF
                font.bold: parent.active
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onPressed: bar.tabPressed(index)
            }
            FocusFrame {
                objectName: "tabFocus"
                shown: parent.active && bar.activeFocus
                inset: 2
                radius: 2
            }
        }
    }
}
