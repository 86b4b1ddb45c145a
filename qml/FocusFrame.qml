import QtQuick 2.12

// The keyboard's place: a ring around its parent while `shown`. Darker than the brand blue, so that it
// stands out on white and on the light blue of a current row.
Rectangle {
    property bool shown: parent ? parent.activeFocus : false
    // Negative: the ring lies outside the parent (buttons, fields); positive: inside (rows of a list,
    // which clips).
    property real inset: -3

    anchors.fill: parent
    anchors.margins: inset
    z: 10
    visible: shown
    color: "transparent"
    radius: 4
    border.width: 2
    border.color: "#1769C2"
}
