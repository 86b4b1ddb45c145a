import QtQuick 2.12

// A short grey notice that fades in, stays and fades out, then removes itself.
Rectangle {
    id: toast

    property bool showing: false
    property int shownFor: 1000

    // Ignored while this toast is already showing.
    function show(text, milliseconds) {
        if (showing)
            return
        showing = true
        label.text = text
        shownFor = milliseconds > 0 ? milliseconds : 1000
        life.start()
    }

    width: label.implicitWidth + 50
    height: 30
    radius: 10
    color: "#7A7D85"
    opacity: 0

    Text {
        id: label

        anchors.centerIn: parent
        color: "white"
        font.family: FONTFAMILY_MAIN
        font.pixelSize: 12
        textFormat: Text.PlainText
    }

    SequentialAnimation {
        id: life

        NumberAnimation {
            target: toast
            property: "opacity"
            to: 1
            duration: toast.shownFor / 3
        }
        PauseAnimation {
            duration: toast.shownFor - toast.shownFor / 3 - toast.shownFor / 5
        }
        NumberAnimation {
            target: toast
            property: "opacity"
            to: 0
            duration: toast.shownFor / 5
        }
        ScriptAction {
            script: toast.destroy()
        }
    }
}
