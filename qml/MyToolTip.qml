import QtQuick 2.12
import QtQuick.Controls 2.12

// Shows text as a tooltip while the mouse is over the parent; presses go through to the parent.
MouseArea {
    id: area

    property string text: ""

    anchors.fill: parent
    hoverEnabled: true
    acceptedButtons: Qt.NoButton

    ToolTip.visible: containsMouse && text.length > 0
    ToolTip.text: text
    ToolTip.delay: 500
}
