import QtQuick 2.12

// The About box: the application image, name and version, the maker's web site and OK.
MyPopup {
    id: about

    signal updatePageRequested
    signal webSiteRequested

    objectName: "aboutForm"
    winSize: Qt.size(400, 250)

    Keys.onReturnPressed: about.destroy()
    Keys.onEscapePressed: about.destroy()

    Row {
        width: parent.width
        spacing: 16

        Image {
            width: 76
            height: 76
            source: "qrc:/res/icon76.png"
            smooth: true
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 76 - parent.spacing
            spacing: 12

            LinkButton {
                objectName: "aboutVersion"
                width: parent.width
                wrapMode: Text.Wrap
                text: PROD_NAME + " v" + PROD_VER
                font.bold: true
                font.underline: enabled
                enabled: PROD_UPDATE_PAGE.length > 0
                onPressed: about.updatePageRequested()
            }
            LinkButton {
                objectName: "aboutWebSite"
                visible: PROD_WEB_URL.length > 0
                text: PROD_WEB_URL
                normalColor: "#0606FF"
                font.underline: true
                onPressed: about.webSiteRequested()
            }
        }
    }
    SimpleButton {
        objectName: "aboutOk"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        fixWidth: 100
        fixHeight: 35
        fontSize: FONTSIZE_DEF
        text: qsTr("OK")
        onPressed: about.destroy()
    }
}
