import QtQuick 2.12
import QtQuick.Window 2.12
import QtQuick.Controls 2.12
import MainModel 1.0

// The main window: frameless, with its own shadow, header, left navigation and the page host.
// Closing it always lets the current page close first.
ApplicationWindow {
    id: winroot

    readonly property alias navUtil: navUtil
    readonly property alias leftNav: leftNav
    readonly property alias mainHeader: mainHeader
    readonly property alias msgPresenter: msgPresenter
    readonly property alias mainmodel: mainmodel
    // True once the current page has closed and the application is ending.
    property bool quitting: false

    // Leaves through the current page's close protocol, then ends the event loop with status.
    function closeWithStatus(status) {
        navUtil.finish(function () {
            quitting = true
            engine.exit(status)
        })
    }

    function openPage(page, props) {
        navUtil.nav(page, props)
    }

    // Files handed over by a later start of the program: the home page's File Converter takes them.
    function importFiles(urls) {
        leftNav.current = "home"
        navUtil.nav("home.qml", {
                        "importUrls": urls
                    })
    }

    function showAbout() {
        var about = aboutComponent.createObject(winroot.contentItem)
        about.forceActiveFocus()
        return about
    }

    function toast(text) {
        var t = toastComponent.createObject(winroot.contentItem)
        t.show(text, 1000)
        return t
    }

    function openVoiceClone() {
        mainmodel.openVoiceClone()
        winroot.showMinimized()
    }

    objectName: "mainWindow"
    width: 1024
    height: 768
    minimumWidth: 1024
    minimumHeight: 650
    visible: true
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "transparent"
    title: PROD_NAME

    onClosing: {
        close.accepted = quitting
        if (!quitting)
            closeWithStatus(0)
    }
    Component.onCompleted: mainmodel.checkUpdate()

    MainModel {
        id: mainmodel

        onExitRequested: winroot.closeWithStatus(status)
    }

    MessageBox {
        id: msgPresenter

        parentItem: winroot.contentItem
    }
    Connections {
        target: msgboxctx

        function onMsgbox(request) {
            msgPresenter.show(request)
        }
    }

    Component {
        id: toastComponent

        MyToast {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 100
            z: 1000
        }
    }
    Component {
        id: aboutComponent

        AboutForm {
            onUpdatePageRequested: Qt.openUrlExternally(PROD_UPDATE_PAGE)
            onWebSiteRequested: Qt.openUrlExternally(PROD_WEB_URL)
        }
    }

    CustomWin {
        id: frame

        objectName: "frame"

        Rectangle {
            id: body

            anchors.fill: parent
            anchors.margins: -frame.bodyOverlap
            radius: 10
            color: "#FBFBFE"

            Column {
                anchors.fill: parent

                Item {
                    id: headerArea

                    width: parent.width
                    height: 30 + 2 * 5

                    MainHeader {
                        id: mainHeader

                        anchors.fill: parent
                        anchors.margins: 5
                        onProjectsRequested: {
                            leftNav.current = "projects"
                            navUtil.nav("Projects.qml")
                        }
                        onHelpRequested: Qt.openUrlExternally(PROD_HELP_URL)
                        onAboutRequested: winroot.showAbout()
                        onUpdatePageRequested: Qt.openUrlExternally(PROD_UPDATE_PAGE)
                        onCloseRequested: winroot.close()
                    }
                }
                Row {
                    width: parent.width
                    height: parent.height - headerArea.height

                    MainLeft {
                        id: leftNav

                        width: 200
                        height: parent.height
                        onPageRequested: navUtil.nav(page)
                        onVoiceCloneRequested: winroot.openVoiceClone()
                    }
                    NavUtil {
                        id: navUtil

                        objectName: "navUtil"
                        width: parent.width - leftNav.width
                        height: parent.height
                        clip: true
                        Component.onCompleted: nav("home.qml")
                    }
                }
            }
        }
    }
}
