import QtQuick 2.12

// One row of the projects list: the name and creation time; clicking the row opens the project, and
// the menu button shown while the row is hovered offers "Delete".
Rectangle {
    id: row

    property string projectName: ""
    property string created: ""
    readonly property bool hovered: mouseArea.containsMouse
    // The open row menu, if any.
    property var menu: null

    signal openRequested
    signal removeRequested

    function openMenu() {
        if (!menu)
            menu = menuComponent.createObject(menuButton)
        menu.open()
        return menu
    }

    height: 65
    color: hovered ? "#F3F5FB" : "transparent"

    MouseArea {
        id: mouseArea

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        // A click, not a press: dragging the list to scroll it never opens a project.
        onClicked: row.openRequested()

        Row {
            id: content

            readonly property real textWidth: (width - icon.width - menuButton.width - 3 * spacing) / 2

            anchors.fill: parent
            anchors.margins: 15
            spacing: 15

            Image {
                id: icon

                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                source: "qrc:/res/project-1.png"
                smooth: true
            }
            Text {
                objectName: "rowName"
                anchors.verticalCenter: parent.verticalCenter
                width: content.textWidth
                text: row.projectName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: TEXTCOLOR_MAIN2
                font.family: FONTFAMILY_MAIN
                font.pixelSize: FONTSIZE_DEF
                font.bold: true
            }
            Text {
                objectName: "rowCreated"
                anchors.verticalCenter: parent.verticalCenter
                width: content.textWidth
                text: row.created
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: TEXTCOLOR_MAIN2
                font.family: FONTFAMILY_MAIN
                font.pixelSize: FONTSIZE_SUB
            }
            SimpleButton {
                id: menuButton

                objectName: "rowMenuButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.hovered || row.menu !== null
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
