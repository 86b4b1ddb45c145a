import QtQuick 2.12

// A turning ring in MAIN_COLOR, drawn with a stroke of itemWidth, for work under way in the editor
// (a segment being converted, the conversion in the control bar).
Item {
    id: busy

    property int itemWidth: 4
    property bool running: visible

    implicitWidth: 26
    implicitHeight: 26

    Canvas {
        id: ring

        anchors.fill: parent
        antialiasing: true
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var r = Math.min(width, height) / 2 - busy.itemWidth / 2
            ctx.lineWidth = busy.itemWidth
            ctx.lineCap = "round"
            ctx.strokeStyle = "#D9F3FF"
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
            ctx.stroke()
            ctx.strokeStyle = MAIN_COLOR
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, 1.5 * Math.PI)
            ctx.stroke()
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()

        RotationAnimation on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: busy.running
        }
    }
}
