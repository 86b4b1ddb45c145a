import QtQuick 2.12

// One installed speaker: name, language, quality, gender, its sample, and the screen's action. The
// list gives the column widths, which follow its header.
Rectangle {
    id: row

    property string voiceName: ""
    property string speakerName: ""
    property string languageName: ""
    property string notice: ""
    property string uid: ""
    property int sex: 0
    property int quality: 0
    property real nameWidth: width * 0.28
    property real languageWidth: width * 0.3
    property real qualityWidth: 90
    property real genderWidth: 60
    property bool playing: false
    property bool selectable: false
    property bool deletable: false
    // The list's current row while the list holds the keyboard.
    property bool current: false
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
    color: current ? "#E4EDFE" : hovered || menu !== null ? "#ECEEF3" : "white"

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
                width: row.nameWidth
                height: row.height
                alignment: Text.AlignHCenter
                voiceName: row.voiceName
                speakerName: row.speakerName
                notice: row.notice
            }
            Text {
                objectName: "rowLanguage"
                width: row.languageWidth
                height: row.height
                leftPadding: 5
                verticalAlignment: Text.AlignVCenter
                text: row.languageName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: TEXTCOLOR_MAIN2
                font.family: FONTFAMILY_MAIN
                font.pixelSize: FONTSIZE_DEF
            }
            Item {
                width: row.qualityWidth
                height: row.height

                VoiceSelector_Quality {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 5
                    quality: row.quality
                }
            }
            VoiceSelector_Gender {
                objectName: "rowGender"
                visible: row.genderWidth > 0
                width: row.genderWidth
                height: row.height
                leftPadding: 5
                sex: row.sex
            }
            Item {
                width: row.width - row.nameWidth - row.languageWidth - row.qualityWidth - row.genderWidth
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
    FocusFrame {
        objectName: "rowFocus"
        shown: row.current
        inset: 1
        radius: 2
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
