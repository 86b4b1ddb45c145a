import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Dialogs 1.2
import Qt.labs.settings 1.0
import HomeModel 1.0

// The start page: a new project from a name, a voice and a speed, the File Converter (one project per
// chosen file) and voice cloning. The page is left only after its model has finished what it is doing.
Item {
    id: page

    readonly property alias dmodel: homeModel
    // The open settings form and file dialog, if any.
    property Item settingForm: null
    property var fileDialog: null
    property Item lexiconDialog: null
    // The window's continuation, waiting for the model to close.
    property var pendingNav: null
    // Files to convert as soon as the page shows (handed over by a later start of the program).
    property var importUrls: []

    function nav(continuation) {
        pendingNav = continuation
        homeModel.close()
    }

    function newProject() {
        openSettingForm(true, function (name, voice, srate) {
            homeModel.createProject(name, voice, srate)
        })
    }

    function chooseFiles() {
        if (fileDialog)
            return
        fileDialog = fileDialogComponent.createObject(page)
        fileDialog.open()
    }

    // The file converter goes on with the files the dialog gave.
    function convertFiles(urls) {
        if (!urls || urls.length === 0)
            return
        var files = []
        for (var i = 0; i < urls.length; ++i)
            files.push(urls[i])
        openSettingForm(false, function (name, voice, srate, choices) {
            homeModel.convertFilesWith(choices, voice, srate)
        }, files)
    }

    function openSettingForm(withProjectName, accepted, importUrls) {
        if (settingForm)
            return
        // Over the whole window, in the layer of the message boxes, so that its own messages show on top.
        var host = ApplicationWindow.contentItem ? ApplicationWindow.contentItem : page
        settingForm = settingFormComponent.createObject(host, {
                                                            "withProjectName": withProjectName,
                                                            "importUrls": importUrls || [],
                                                            "homeModel": homeModel
                                                        })
        settingForm.next.connect(function (name, voice, srate) {
            var choices = settingForm.importChoices()
            closeSettingForm()
            accepted(name, voice, srate, choices)
        })
        settingForm.closePressed.connect(closeSettingForm)
        settingForm.forceActiveFocus()
    }

    function closeSettingForm() {
        if (!settingForm)
            return
        // Destruction waits for the event loop; hidden, the form takes no more input meanwhile.
        settingForm.visible = false
        settingForm.destroy()
        settingForm = null
    }

    function closeFileDialog() {
        if (!fileDialog)
            return
        fileDialog.destroy()
        fileDialog = null
    }

    Component.onCompleted: {
        leftNav.current = "home"
        if (importUrls.length > 0)
            convertFiles(importUrls)
    }
    // The form lives on the window: it goes with the page.
    Component.onDestruction: closeSettingForm()

    HomeModel {
        id: homeModel

        onGotoProject: navUtil.nav("Project.qml", {
                                       "projectPath": path
                                   })
        onGotoProjects: navUtil.nav("Projects.qml")
        onToClose: {
            var continuation = page.pendingNav
            page.pendingNav = null
            if (continuation)
                continuation()
        }
    }

    Component {
        id: settingFormComponent

        ProjectSettingForm {
        }
    }
    Settings {
        id: folders

        category: "fileDialogs"
        property url converter: ""
    }
    Component {
        id: fileDialogComponent

        FileDialog {
            title: qsTr("IDS_SELECT_CONVERT_FILES")
            selectExisting: true
            selectFolder: false
            selectMultiple: true
            // The folder of the last choice, else the home folder (a documents folder may not exist).
            folder: folders.converter.toString().length > 0 ? folders.converter : shortcuts.home
            nameFilters: [qsTr("Documents (*.txt *.text *.md *.markdown *.html *.htm *.xhtml *.epub *.docx *.odt *.pdf)"),
                qsTr("All files (*)")]
            onAccepted: {
                folders.converter = folder
                var urls = fileUrls
                page.closeFileDialog()
                page.convertFiles(urls)
            }
            onRejected: page.closeFileDialog()
        }
    }

    Item {
        id: content

        objectName: "homeContent"
        anchors.centerIn: parent
        width: 600
        height: 500

        Image {
            id: mainIcon

            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            width: 80
            height: 80
            source: "qrc:/res/main-icon.png"
        }
        Text {
            id: title

            anchors.top: mainIcon.bottom
            anchors.topMargin: 5
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Your Powerful & Professional Text-to-Speech Tool")
            textFormat: Text.PlainText
            color: TEXTCOLOR_MAIN
            font.family: FONTFAMILY_MAIN
            font.pixelSize: FONTSIZE_TITLE1
            font.bold: true
        }
        Text {
            id: subtitle

            anchors.top: title.bottom
            anchors.topMargin: 10
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("The fastest & easiest way to convert any written text into spoken words")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: TEXTCOLOR_MAIN2
            font.family: FONTFAMILY_MAIN
            font.pixelSize: FONTSIZE_DEF
        }
        Line {
            id: separator

            anchors.top: subtitle.bottom
            anchors.topMargin: 50
            width: parent.width
        }
        Row {
            id: tiles

            anchors.top: separator.bottom
            anchors.topMargin: 50
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 25

            HomeItem {
                objectName: "tileTextToSpeech"
                icon: "qrc:/res/text to speech.png"
                title: qsTr("Text to Speech")
                desc: qsTr("Transform text into natural-sounding speech with Text-to-Speech solution")
                onPressed: page.newProject()
            }
            HomeItem {
                objectName: "tileFileConverter"
                icon: "qrc:/res/home-convert.png"
                title: qsTr("File Converter")
                desc: qsTr("Effortlessly batch convert text from txt, html, and other files into audio (MP3, WAV, AAC)")
                onPressed: page.chooseFiles()
            }
            HomeItem {
                objectName: "tileVoiceCloning"
                icon: "qrc:/res/voice-clone.png"
                title: qsTr("Voice Cloning")
                desc: qsTr("Easily add a personal touch to every audio creation by cloning your own voice")
                onPressed: winroot.openVoiceClone()
            }
        }
        LinkButton {
            id: lexiconLink

            objectName: "homeLexicon"
            anchors.top: tiles.bottom
            anchors.topMargin: 30
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Pronunciation: words your voices should say differently")
            onPressed: page.lexiconDialog = lexiconComponent.createObject(page)
        }
        BusyMask {
            objectName: "homeBusy"
            visible: homeModel.isLoading
        }
        // While files are imported: which one, how far, and a way to stop.
        Rectangle {
            objectName: "importProgressPanel"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            width: 420
            height: 86
            radius: 6
            color: "white"
            border.color: "#E1E3E8"
            visible: homeModel.importing

            Text {
                id: importFileText

                x: 16
                y: 12
                width: parent.width - 32
                text: qsTr("Importing %1").arg(homeModel.importFile)
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: TEXTCOLOR_MAIN2
                font.family: FONTFAMILY_MAIN
                font.pixelSize: FONTSIZE_DEF
            }
            MyProgressBar {
                x: 16
                anchors.top: importFileText.bottom
                anchors.topMargin: 12
                width: parent.width - 32 - 90
                value: homeModel.importProgress
            }
            SimpleButton {
                objectName: "importCancel"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 12
                fixWidth: 76
                fixHeight: 28
                secondary: true
                text: qsTr("Cancel")
                onPressed: homeModel.cancelImport()
            }
        }
    }

    Component {
        id: lexiconComponent

        LexiconDialog {
            onClosePressed: {
                page.lexiconDialog = null
                destroy()
            }
        }
    }
}
