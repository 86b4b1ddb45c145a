import QtQuick 2.12

// One installed speaker: name, language, gender, its sample, and the screen's action.
Rectangle {
    id: row

    property string voiceName: ""
    property string speakerName: ""
    property string nativeName: ""
    property string uid: ""
    property int sex: 0
    property bool playing: false
    property bool selectable: false
    property bool deletable: false
    readonly property bool hovered: mouseArea.containsMouse
    // The open row menu, if any.
    property var menu: null

    signal playRequested
    signal chosen
    signal removeRequested

    function openMenu() {
        if (!menu)
            menu = menuComponent.createObject(menuButton)
        menu.open()
        return menu
    }

    height: 40
    color: hovered || menu !== null ? "#ECEEF3" : "white"

    MouseArea {
        id: mouseArea

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: row.selectable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: {
            if (row.selectable)
                row.chosen()
        }

        Row {
            anchors.fill: parent

            VoiceSelector_NameCell {
                width: row.width * 0.25
                height: row.height
                alignment: Text.AlignHCenter
                voiceName: row.voiceName
                speakerName: row.speakerName
            }
            Text {
                objectName: "rowLanguage"
                width: row.width * 0.45
                height: row.height
                leftPadding: 5
                verticalAlignment: Text.AlignVCenter
                text: row.nativeName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: TEXTCOLOR_MAIN2
                font.family: FONTFAMILY_MAIN
                font.pixelSize: FONTSIZE_DEF
            }
            VoiceSelector_Gender {
                objectName: "rowGender"
                width: 60
                height: row.height
                leftPadding: 5
                sex: row.sex
            }
            Item {
                width: row.width * 0.30 - 60
                height: row.height

                VoiceSelector_SampleButton {
                    objectName: "rowSample"
                    anchors.verticalCenter: parent.verticalCenter
                    x: 10
                    uid: row.uid
                    playing: row.playing
                    onPlayRequested: row.playRequested()
                }
                SimpleButton {
                    id: menuButton

                    objectName: "rowMenuButton"
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    visible: row.deletable && (row.hovered || row.menu !== null)
                    fixWidth: 24
                    fixHeight: 24
                    color: "transparent"
                    border.width: 0
                    iconSource: "qrc:/res/ellipsis.png"
                    iconWidth: 14
                    onPressed: row.openMenu()
                }
            }
        }
    }
    Line {
        anchors.bottom: parent.bottom
        width: parent.width
    }
    Component {
        id: menuComponent

        MyContextMenu {
            id: rowMenu

            objectName: "rowMenu"
            // Below the button, its right edge at the button's: it stays inside the window.
            x: menuButton.width - width
            y: menuButton.height
            onClosed: row.menu = null

            MyContextMenuBtn {
                objectName: "rowDelete"
                text: qsTr("Delete")
                iconSource: "qrc:/res/btn_delete.png"
                iconWidth: 14
                onPressed: {
                    rowMenu.close()
                    row.removeRequested()
                }
            }
        }
    }
}
