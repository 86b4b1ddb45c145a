import QtQuick 2.12

// The modal popup frame: covers its parent with a layer that takes every mouse event and centres a
// white rounded panel (winSize, or 520 wide and as high as its content). The top 30 pixels of the
// panel drag it, never out of its parent.
FocusScope {
    id: popup

    property size winSize: Qt.size(0, 0)
    property bool withBorder: true
    default property alias content: contentArea.data
    readonly property alias panel: panel
    readonly property alias contentArea: contentArea

    // True once the panel was dragged; until then it stays centred.
    property bool moved: false

    // Puts a dragged panel back inside the parent after the parent shrank.
    function keepPanelInside() {
        if (!moved)
            return
        panel.x = Math.max(0, Math.min(panel.x, width - panel.width))
        panel.y = Math.max(0, Math.min(panel.y, height - panel.height))
    }

    anchors.fill: parent
    z: 999
    focus: true

    onWidthChanged: keepPanelInside()
    onHeightChanged: keepPanelInside()

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        preventStealing: true
        onWheel: wheel.accepted = true
    }

    Item {
        id: panel

        objectName: "popupPanel"
        width: popup.winSize.width > 0 ? popup.winSize.width : 520
        height: popup.winSize.height > 0 ? popup.winSize.height : contentArea.childrenRect.height + 20
        x: Math.round((popup.width - width) / 2)
        y: Math.round((popup.height - height) / 2)

        SoftShadow {
            target: body
            visible: popup.withBorder
        }
        Rectangle {
            id: body

            anchors.fill: parent
            anchors.margins: 10
            radius: 10
            color: popup.withBorder ? "white" : "transparent"
        }
        MouseArea {
            objectName: "popupDragArea"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 30
            drag.target: panel
            drag.minimumX: 0
            drag.minimumY: 0
            drag.maximumX: Math.max(0, popup.width - panel.width)
            drag.maximumY: Math.max(0, popup.height - panel.height)
            onPressed: popup.moved = true
        }
        Item {
            id: contentArea

            anchors.fill: body
            anchors.margins: popup.winSize.height > 0 ? 40 : 0
        }
    }
}
