import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Dialogs 1.2
import LexiconModel 1.0

// The pronunciation lexicon: the entries on the left (searchable), the chosen one in the form on the
// right. Opened from the editor (the project's entries and the user's own) or from the home page (the
// user's own only). closePressed asks whoever opened it to destroy it.
MyPopup {
    id: dialog

    // The editor's ProjectModel, or null.
    property QtObject projectModel: null
    property QtObject dmodel: LexiconModel {
        project: dialog.projectModel
    }
    // Key of the entry in the form; -1: a new one.
    property int editingKey: -1
    readonly property bool withProject: projectModel !== null
    property var fileDialog: null

    signal closePressed

    function edit(entry) {
        editingKey = entry ? entry.key : -1
        wordField.text = entry ? entry.word : ""
        replacementField.text = entry ? entry.replacement : ""
        wholeWordBox.checked = entry ? entry.wholeWord : true
        matchCaseBox.checked = entry ? entry.matchCase : false
        langField.text = entry ? entry.lang : ""
        scopeBox.currentIndex = entry && entry.user ? 1 : 0
        wordField.forceActiveFocus()
    }

    function fields() {
        return {
            "word": wordField.text,
            "replacement": replacementField.text,
            "wholeWord": wholeWordBox.checked,
            "matchCase": matchCaseBox.checked,
            "lang": langField.text,
            "user": !withProject || scopeBox.currentIndex === 1
        }
    }

    function openFile(importing) {
        if (fileDialog)
            return
        fileDialog = fileDialogComponent.createObject(dialog, {
                                                          "selectExisting": importing
                                                      })
        fileDialog.open()
    }

    objectName: "lexiconDialog"
    // As large as it can be, up to 900 by 600, in whatever holds it.
    winSize: Qt.size(Math.min(900, width - 20), Math.min(600, height - 20))
    Component.onCompleted: dmodel.load()
    Keys.onEscapePressed: closePressed()

    Connections {
        target: dialog.dmodel

        function onPhonemesShown(phonemes) {
            replacementField.text = "[[ " + phonemes + " ]]"
        }
    }

    Text {
        id: titleText

        text: qsTr("Pronunciation")
        color: TEXTCOLOR_MAIN
        font.family: FONTFAMILY_MAIN
        font.pixelSize: FONTSIZE_TITLE
        font.bold: true
        font.italic: true
    }
    WinCloseBtn {
        objectName: "lexiconClose"
        anchors.right: parent.right
        anchors.verticalCenter: titleText.verticalCenter
        onPressed: dialog.closePressed()
    }
    Text {
        id: hint

        anchors.top: titleText.bottom
        anchors.topMargin: 6
        width: parent.width
        text: dialog.withProject
              ? qsTr("Words and phrases to say differently. The project's entries come first and win over your own, which every project uses.")
              : qsTr("Words and phrases to say differently in every project. A project's own entries win over these.")
        wrapMode: Text.WordWrap
        color: TEXTCOLOR_MAIN2
        font.family: FONTFAMILY_MAIN
        font.pixelSize: FONTSIZE_SUB
    }

    // The list.
    Item {
        id: listSide

        anchors.top: hint.bottom
        anchors.topMargin: 14
        anchors.bottom: statusText.top
        anchors.bottomMargin: 10
        width: Math.round((parent.width - 24) * 0.58)

        ProjectSettingForm_Field {
            id: searchField

            objectName: "lexiconSearch"
            width: parent.width
            placeholderText: qsTr("Search")
            onTextChanged: dialog.dmodel.search = text
        }
        Rectangle {
            id: listFrame

            anchors.top: searchField.bottom
            anchors.topMargin: 8
            anchors.bottom: listButtons.top
            anchors.bottomMargin: 8
            width: parent.width
            radius: 2
            border.width: 1
            border.color: "#C8CBD1"

            ListView {
                id: entryList

                objectName: "lexiconList"
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                model: dialog.dmodel.entries
                ScrollBar.vertical: ScrollBar {
                }
                header: Rectangle {
                    width: entryList.width
                    height: 28
                    color: "#F4F5F7"

                    Row {
                        anchors.fill: parent
                        anchors.leftMargin: 8

                        Repeater {
                            model: [[qsTr("Word"), 0.28], [qsTr("Say instead"), 0.37], [qsTr("Segments"), 0.19], [qsTr("Lexicon"), 0.16]]

                            Text {
                                width: (entryList.width - 16) * modelData[1]
                                elide: Text.ElideRight
                                height: 28
                                verticalAlignment: Text.AlignVCenter
                                text: modelData[0]
                                color: TEXTCOLOR_MAIN2
                                font.family: FONTFAMILY_MAIN
                                font.pixelSize: FONTSIZE_SUB
                                font.bold: true
                            }
                        }
                    }
                }
                delegate: Rectangle {
                    width: entryList.width
                    height: 32
                    color: modelData.key === dialog.editingKey ? "#E6F0FF" : rowMouse.containsMouse ? "#F7F8FA" : "white"

                    Row {
                        anchors.fill: parent
                        anchors.leftMargin: 8

                        Text {
                            width: (entryList.width - 16) * 0.28
                            height: parent.height
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            text: modelData.word
                            textFormat: Text.PlainText
                            color: TEXTCOLOR_MAIN
                            font.family: FONTFAMILY_MAIN
                            font.pixelSize: FONTSIZE_DEF
                        }
                        Text {
                            width: (entryList.width - 16) * 0.37
                            height: parent.height
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            text: modelData.replacement
                            textFormat: Text.PlainText
                            color: modelData.phonemes ? MAIN_COLOR : TEXTCOLOR_MAIN
                            font.family: FONTFAMILY_MAIN
                            font.pixelSize: FONTSIZE_DEF
                        }
                        Text {
                            width: (entryList.width - 16) * 0.19
                            height: parent.height
                            verticalAlignment: Text.AlignVCenter
                            text: modelData.segs >= 0 ? modelData.segs : "–"
                            color: TEXTCOLOR_MAIN2
                            font.family: FONTFAMILY_MAIN
                            font.pixelSize: FONTSIZE_DEF
                        }
                        Text {
                            width: (entryList.width - 16) * 0.16
                            height: parent.height
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                            text: modelData.user ? qsTr("Mine") : qsTr("Project")
                            color: TEXTCOLOR_MAIN2
                            font.family: FONTFAMILY_MAIN
                            font.pixelSize: FONTSIZE_SUB
                        }
                    }
                    MouseArea {
                        id: rowMouse

                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: dialog.edit(modelData)
                    }
                }
            }
            Text {
                anchors.centerIn: parent
                visible: entryList.count === 0
                text: dialog.dmodel.search.length > 0 ? qsTr("No entry matches the search.") : qsTr("No entries yet.")
                color: TEXTCOLOR_MAIN2
                font.family: FONTFAMILY_MAIN
                font.pixelSize: FONTSIZE_DEF
            }
        }
        Row {
            id: listButtons

            anchors.bottom: parent.bottom
            spacing: 10

            SimpleButton {
                objectName: "lexiconNew"
                fixHeight: 30
                text: qsTr("New entry")
                onPressed: dialog.edit(null)
            }
            SimpleButton {
                objectName: "lexiconImport"
                fixHeight: 30
                secondary: true
                text: qsTr("Import TSV...")
                onClicked: dialog.openFile(true)
            }
            SimpleButton {
                objectName: "lexiconExport"
                fixHeight: 30
                secondary: true
                text: qsTr("Export TSV...")
                onClicked: dialog.openFile(false)
            }
        }
    }

    // The form.
    Column {
        id: form

        anchors.top: hint.bottom
        anchors.topMargin: 14
        anchors.left: listSide.right
        anchors.leftMargin: 24
        anchors.right: parent.right
        spacing: 8

        TextSub {
            text: qsTr("Word or phrase")
        }
        ProjectSettingForm_Field {
            id: wordField

            objectName: "lexiconWord"
            width: parent.width
        }
        TextSub {
            text: qsTr("Say instead: text, or phonemes in [[ ]]")
        }
        ProjectSettingForm_Field {
            id: replacementField

            objectName: "lexiconReplacement"
            width: parent.width
        }
        Row {
            spacing: 16

            MyCheckbox {
                id: wholeWordBox

                objectName: "lexiconWholeWord"
                text: qsTr("Whole word")
                checked: true
            }
            MyCheckbox {
                id: matchCaseBox

                objectName: "lexiconMatchCase"
                text: qsTr("Match case")
            }
        }
        Row {
            spacing: 10

            Column {
                spacing: 4

                TextSub {
                    text: qsTr("Language")
                }
                ProjectSettingForm_Field {
                    id: langField

                    objectName: "lexiconLang"
                    width: 120
                    placeholderText: qsTr("all")
                }
            }
            Column {
                spacing: 4
                visible: dialog.withProject

                TextSub {
                    text: qsTr("Lexicon")
                }
                MyComboBox {
                    id: scopeBox

                    objectName: "lexiconScope"
                    width: 150
                    model: [qsTr("This project"), qsTr("Mine (all projects)")]
                }
            }
        }
        TextSub {
            text: qsTr("Voice for Listen and Show phonemes")
        }
        MyComboBox {
            id: voiceBox

            objectName: "lexiconVoice"
            width: parent.width
            model: dialog.dmodel.voices
            textRole: "name"
        }
        Row {
            spacing: 10

            SimpleButton {
                objectName: "lexiconShowPhonemes"
                fixHeight: 30
                secondary: true
                text: qsTr("Show phonemes")
                onPressed: dialog.dmodel.showPhonemes(wordField.text, voiceBox.currentIndex)
            }
            SimpleButton {
                objectName: "lexiconListen"
                fixHeight: 30
                secondary: true
                text: qsTr("Listen")
                onPressed: dialog.dmodel.listen(dialog.fields(), voiceBox.currentIndex)
            }
        }
        Item {
            width: 1
            height: 8
        }
        Row {
            spacing: 10

            SimpleButton {
                objectName: "lexiconSave"
                fixWidth: 80
                fixHeight: 30
                enabled: wordField.text.trim().length > 0
                text: qsTr("Save")
                onPressed: dialog.dmodel.saveEntry(dialog.editingKey, dialog.fields())
            }
            SimpleButton {
                objectName: "lexiconDelete"
                fixWidth: 80
                fixHeight: 30
                secondary: true
                enabled: dialog.editingKey >= 0
                text: qsTr("Delete")
                onPressed: {
                    dialog.dmodel.removeEntry(dialog.editingKey)
                    dialog.edit(null)
                }
            }
        }
    }
    Text {
        id: statusText

        objectName: "lexiconStatus"
        anchors.bottom: parent.bottom
        width: parent.width
        text: dialog.dmodel.status
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        maximumLineCount: 3
        elide: Text.ElideRight
        color: TEXTCOLOR_MAIN2
        font.family: FONTFAMILY_MAIN
        font.pixelSize: FONTSIZE_SUB
    }
    BusyMask {
        visible: dialog.dmodel.isLoading
    }

    Component {
        id: fileDialogComponent

        FileDialog {
            title: selectExisting ? qsTr("Import a lexicon") : qsTr("Export the lexicon")
            selectFolder: false
            selectMultiple: false
            folder: shortcuts.home
            nameFilters: [qsTr("Lexicons (*.tsv *.txt)")]
            onAccepted: {
                var url = fileUrl
                var importing = selectExisting
                dialog.fileDialog.destroy()
                dialog.fileDialog = null
                var user = !dialog.withProject || scopeBox.currentIndex === 1
                if (importing)
                    dialog.dmodel.importFile(url, user)
                else
                    dialog.dmodel.exportFile(url, user)
            }
            onRejected: {
                dialog.fileDialog.destroy()
                dialog.fileDialog = null
            }
        }
    }
}
