import QtQuick 2.12
import QtQuick.Controls 2.12

// The window's header: application icon and name, the main menu and the window buttons.
Item {
    id: header

    property alias menu: mainMenu

    signal projectsRequested
    signal helpRequested
    signal aboutRequested
    signal updatePageRequested
    signal closeRequested

    function openMenu() {
        mainMenu.open()
    }

    implicitHeight: 30

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            source: "qrc:/res/icon64.png"
            smooth: true
            mipmap: true
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: PROD_NAME
            color: TEXTCOLOR_MAIN
            font.family: FONTFAMILY_MAIN
            font.pixelSize: FONTSIZE_DEF
            textFormat: Text.PlainText
        }
    }

    Row {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 2
            height: 20
            color: "#E4E6EA"
        }
        WinControlBar {
            id: controls

            menu: mainMenu
            onCloseRequested: header.closeRequested()
        }
    }

    Popup {
        id: mainMenu

        objectName: "mainMenu"
        x: header.width - width - 5
        y: header.height
        width: 180
        padding: 0
        topPadding: 6
        bottomPadding: 6

        background: Rectangle {
            color: "white"
            radius: 4
            border.width: 2
            border.color: "#CECFD2"
        }
        contentItem: Column {
            MyMenuItem {
                objectName: "menuProjects"
                width: parent.width
                iconSource: "qrc:/res/menuitem_projects.png"
                text: qsTr("Projects")
                onPressed: {
                    mainMenu.close()
                    header.projectsRequested()
                }
            }
            MyMenuItem {
                objectName: "menuHelp"
                width: parent.width
                visible: PROD_HELP_URL.length > 0
                iconSource: "qrc:/res/menuitem_help.png"
                text: qsTr("Help")
                onPressed: {
                    mainMenu.close()
                    header.helpRequested()
                }
            }
            Item {
                width: parent.width
                height: 9

                Line {
                    anchors.centerIn: parent
                    width: parent.width - 20
                }
            }
            MyMenuItem {
                id: aboutItem

                objectName: "menuAbout"
                width: parent.width
                iconSource: "qrc:/res/menuitem_about.png"
                onPressed: {
                    mainMenu.close()
                    header.aboutRequested()
                }
                textContentItem: Item {
                    Text {
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("About")
                        color: TEXTCOLOR_MAIN2
                        font.family: FONTFAMILY_MAIN
                        font.pixelSize: FONTSIZE_DEF
                    }
                    LinkButton {
                        objectName: "menuVersion"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: PROD_VER
                        normalColor: PROD_UPDATE_PAGE.length > 0 ? MAIN_COLOR : "grey"
                        enabled: PROD_UPDATE_PAGE.length > 0
                        font.pixelSize: FONTSIZE_SUB
                        onPressed: {
                            mainMenu.close()
                            header.updatePageRequested()
                        }
                    }
                }
            }
        }
    }
}
