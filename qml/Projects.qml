import QtQuick 2.12

// Placeholder for the Projects page until its screen lands. It shows the close protocol every real
// page follows: the window calls nav(continuation) before leaving, the page closes its model and
// calls the continuation once the model reports that it has closed.
Item {
    id: page

    function nav(continuation) {
        continuation()
    }

    Component.onCompleted: leftNav.current = "projects"

    TextTitle {
        anchors.centerIn: parent
        text: qsTr("Projects")
        font.pixelSize: FONTSIZE_TITLE1
    }
}
