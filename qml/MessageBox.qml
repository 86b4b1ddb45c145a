import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12

// Shows the message box service's requests: one modal popup per request, the newest on top. A popup
// goes away only through one of its buttons, and only the first press counts; the keyboard then goes
// back to where it was before the first box, so a form or a text goes on answering its keys.
Item {
    id: presenter

    // Where the popups are created (the window's content).
    property Item parentItem: parent
    // The open popups, oldest first.
    property var boxes: []

    signal answered(int button)

    function composeText(title, msg) {
        if (!msg)
            return title || ""
        return title ? title + "<br/>" + msg : msg
    }

    function iconSource(icon) {
        switch (icon) {
        case 2:
            return "qrc:/res/icon_warning.png"
        case 3:
            return "qrc:/res/icon_question.png"
        case 4:
            return "qrc:/res/icon_error.png"
        case 5:
            return "qrc:/res/icon_suc.png"
        default:
            return "qrc:/res/icon_alert.png"
        }
    }

    // No and Cancel are the quiet buttons.
    function isSecondary(button) {
        return button === 8 || button === 2
    }

    // Where the keyboard was when the first of the open boxes came.
    property Item focusBefore: null

    function show(request) {
        if (boxes.length === 0)
            focusBefore = Window.activeFocusItem
        var box = boxComponent.createObject(parentItem, {
                                                "request": request
                                            })
        var next = boxes.slice()
        next.push(box)
        boxes = next
        box.forceActiveFocus()
        return box
    }

    function remove(box) {
        var next = boxes.filter(function (b) {
            return b !== box
        })
        boxes = next
        if (next.length > 0) {
            next[next.length - 1].forceActiveFocus()
        } else if (focusBefore) {
            var item = focusBefore
            focusBefore = null
            if (item.visible)
                item.forceActiveFocus()
        }
    }

    Component {
        id: boxComponent

        MyPopup {
            id: box

            property var request: ({})
            property bool done: false
            readonly property var buttons: request.buttons || []
            readonly property var buttonNames: request.buttonNames || []
            readonly property var callbacks: request.cbs || []
            readonly property alias text: messageText.text

            function press(index) {
                if (done)
                    return
                done = true
                presenter.remove(box)
                presenter.answered(buttons[index])
                msgboxctx.callBack(callbacks[index])
                box.destroy()
            }

            // Return presses the first button; Escape the quiet one, when there is one.
            function pressByKey(escape) {
                for (var i = 0; i < buttons.length; ++i) {
                    if (presenter.isSecondary(buttons[i]) === escape) {
                        press(i)
                        return
                    }
                }
            }

            objectName: "messageBox"
            Keys.onReturnPressed: pressByKey(false)
            Keys.onEnterPressed: pressByKey(false)
            Keys.onEscapePressed: pressByKey(true)

            Column {
                x: 40
                width: parent.width - 80
                topPadding: 40
                bottomPadding: 40
                spacing: 20

                Row {
                    width: parent.width
                    spacing: 16

                    Image {
                        objectName: "messageIcon"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 48
                        height: 48
                        fillMode: Image.PreserveAspectFit
                        source: presenter.iconSource(box.request.icon)
                        smooth: true
                    }
                    Flickable {
                        id: scroller

                        objectName: "messageScroller"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 48 - parent.spacing
                        height: Math.min(messageText.implicitHeight, 400)
                        contentWidth: width
                        contentHeight: messageText.implicitHeight
                        interactive: contentHeight > height
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds

                        ScrollBar.vertical: ScrollBar {
                            policy: scroller.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
                        }

                        TextEdit {
                            id: messageText

                            objectName: "messageText"
                            width: scroller.width
                            readOnly: true
                            selectByMouse: true
                            selectByKeyboard: true
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.RichText
                            text: presenter.composeText(box.request.title, box.request.msg)
                            color: TEXTCOLOR_MAIN
                            font.family: FONTFAMILY_MAIN
                            font.pixelSize: FONTSIZE_DEF
                            onLinkActivated: Qt.openUrlExternally(link)

                            MouseArea {
                                anchors.fill: parent
                                acceptedButtons: Qt.NoButton
                                cursorShape: messageText.hoveredLink ? Qt.PointingHandCursor : Qt.IBeamCursor
                            }
                        }
                    }
                }
                Row {
                    anchors.right: parent.right
                    spacing: 10

                    Repeater {
                        model: box.buttons.length

                        SimpleButton {
                            objectName: "messageButton" + index
                            fixWidth: 80
                            hPadding: 14
                            vPadding: 8
                            text: box.buttonNames[index] || ""
                            secondary: presenter.isSecondary(box.buttons[index])
                            onPressed: box.press(index)
                        }
                    }
                }
            }
        }
    }
}
