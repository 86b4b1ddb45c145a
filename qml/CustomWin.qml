import QtQuick 2.12
import QtQuick.Window 2.12

// The frame of the frameless main window: an inset content area with a shadow, moving by dragging
// anything that does not take the mouse itself, double-click in the top 50 pixels to maximise, and
// eight resize handles.
MouseArea {
    id: frame

    property Window window: Window.window
    readonly property bool maximized: window !== null
                                      && (window.visibility === Window.Maximized
                                          || window.visibility === Window.FullScreen)
    readonly property int shadowRadius: 10
    // The body drawn by the window overlaps the content area by this much on every side.
    property int bodyOverlap: 9
    default property alias content: contentArea.data

    property point pressPoint
    property rect pressGeometry

    // The window geometry after dragging the given edges by (dx, dy) from start, keeping the opposite
    // edges in place and neither dimension below the window minimum.
    function resizedGeometry(start, left, top, right, bottom, dx, dy, minWidth, minHeight) {
        var x = start.x
        var y = start.y
        var width = start.width
        var height = start.height
        if (right)
            width = Math.max(minWidth, start.width + dx)
        if (bottom)
            height = Math.max(minHeight, start.height + dy)
        if (left) {
            width = Math.max(minWidth, start.width - dx)
            x = start.x + start.width - width
        }
        if (top) {
            height = Math.max(minHeight, start.height - dy)
            y = start.y + start.height - height
        }
        return Qt.rect(x, y, width, height)
    }

    function toggleMaximized() {
        if (maximized)
            window.showNormal()
        else
            window.showMaximized()
    }

    function beginDrag(area, mouse) {
        pressPoint = area.mapToGlobal(mouse.x, mouse.y)
        pressGeometry = Qt.rect(window.x, window.y, window.width, window.height)
    }

    function dragDelta(area, mouse) {
        var point = area.mapToGlobal(mouse.x, mouse.y)
        return Qt.point(point.x - pressPoint.x, point.y - pressPoint.y)
    }

    anchors.fill: parent
    acceptedButtons: Qt.LeftButton

    onPressed: beginDrag(frame, mouse)
    onPositionChanged: {
        if (!pressed || maximized)
            return
        var delta = dragDelta(frame, mouse)
        window.x = pressGeometry.x + delta.x
        window.y = pressGeometry.y + delta.y
    }
    onDoubleClicked: {
        if (mouse.y < 50)
            toggleMaximized()
    }

    SoftShadow {
        objectName: "frameShadow"
        target: contentArea
        anchors.margins: -14 - frame.bodyOverlap
        visible: !frame.maximized
    }
    Item {
        id: contentArea

        anchors.fill: parent
        anchors.margins: frame.maximized ? 5 : 2 * frame.shadowRadius
    }

    // The handles sit 10 pixels inside the window edge, on the edge of the visible body.
    Repeater {
        model: [
            // left, top, right, bottom, cursor
            [true, false, false, false, Qt.SizeHorCursor],
            [false, true, false, false, Qt.SizeVerCursor],
            [false, false, true, false, Qt.SizeHorCursor],
            [false, false, false, true, Qt.SizeVerCursor],
            [true, true, false, false, Qt.SizeFDiagCursor],
            [false, true, true, false, Qt.SizeBDiagCursor],
            [true, false, false, true, Qt.SizeBDiagCursor],
            [false, false, true, true, Qt.SizeFDiagCursor]
        ]

        MouseArea {
            id: handle

            readonly property bool leftEdge: modelData[0]
            readonly property bool topEdge: modelData[1]
            readonly property bool rightEdge: modelData[2]
            readonly property bool bottomEdge: modelData[3]
            readonly property int edge: 10
            readonly property int thickness: 5

            objectName: "resize" + (topEdge ? "Top" : "") + (bottomEdge ? "Bottom" : "")
                        + (leftEdge ? "Left" : "") + (rightEdge ? "Right" : "")
            visible: !frame.maximized
            hoverEnabled: true
            cursorShape: modelData[4]
            x: leftEdge ? edge : rightEdge ? frame.width - edge - thickness : edge + thickness
            y: topEdge ? edge : bottomEdge ? frame.height - edge - thickness : edge + thickness
            width: leftEdge || rightEdge ? thickness : frame.width - 2 * (edge + thickness)
            height: topEdge || bottomEdge ? thickness : frame.height - 2 * (edge + thickness)

            onPressed: frame.beginDrag(handle, mouse)
            onPositionChanged: {
                if (!pressed)
                    return
                var delta = frame.dragDelta(handle, mouse)
                var g = frame.resizedGeometry(frame.pressGeometry, leftEdge, topEdge, rightEdge, bottomEdge, delta.x,
                                              delta.y,
                                              frame.window.minimumWidth, frame.window.minimumHeight)
                frame.window.setGeometry(g.x, g.y, g.width, g.height)
            }
        }
    }
}
