import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12

// The catalogue's search bar: the language (chosen from a list that opens below the bar), a keyword
// and the search button. The list opens by itself when the bar becomes visible while no language is
// chosen; a user who closes it is not asked again until the bar is shown anew.
Item {
    id: bar

    property QtObject dmodel: null
    readonly property alias langPopup: langPopup
    readonly property alias languageField: langField
    readonly property alias languageList: langList
    readonly property bool hasLanguage: dmodel.curLang.length > 0

    // Ctrl+Tab (1) or Ctrl+Shift+Tab (-1) in the language list: the open list holds the window's
    // shortcuts, so it passes them on to the screen.
    signal tabStepRequested(int step)

    function search() {
        if (hasLanguage)
            dmodel.searchServerVoice(keywordField.text)
    }

    function toggleLanguages() {
        if (langPopup.visible)
            langPopup.close()
        else
            langPopup.open()
    }

    // The row of the chosen language, or the first.
    function languageRow() {
        var rows = dmodel.serverLangModel()
        for (var i = 0; i < langList.count; ++i) {
            if (rows.value(i, "lang") === dmodel.curLang)
                return i
        }
        return langList.count > 0 ? 0 : -1
    }

    function chooseLanguage(lang, engName) {
        dmodel.curLang = lang
        dmodel.curLangDisplay = engName
        keywordField.text = ""
        dmodel.reloadServerVoices()
        langPopup.close()
    }

    // Runs on every change of the bar's visibility (its own or a container's). While the collection
    // cannot be reached, the tab says so instead of the list.
    function visibilityChanged() {
        if (visible && !hasLanguage && dmodel.loadServerLangsError.length === 0)
            langPopup.open()
        else if (!visible)
            langPopup.close()
    }

    height: 30

    onVisibleChanged: visibilityChanged()

    Connections {
        target: bar.dmodel

        function onLoadServerLangsErrorChanged() {
            if (bar.dmodel.loadServerLangsError.length > 0)
                langPopup.close()
        }
    }
    // Shown from the start: opened once the bar is in its window.
    Component.onCompleted: Qt.callLater(function () {
        if (visible && !hasLanguage)
            langPopup.open()
    })

    Row {
        anchors.fill: parent
        spacing: 10

        ProjectSettingForm_Field {
            id: langField

            objectName: "languageField"
            width: bar.width - keywordField.width - searchButton.width - 2 * parent.spacing
            height: 30
            readOnly: true
            text: bar.dmodel.curLangDisplay
            placeholderText: qsTr("IDS_SELECT_LANGUAGE")

            // Like a drop-down: Space, Return, Enter, Down or F4 opens the list.
            Keys.onPressed: {
                switch (event.key) {
                case Qt.Key_Space:
                case Qt.Key_Return:
                case Qt.Key_Enter:
                case Qt.Key_Down:
                case Qt.Key_F4:
                    event.accepted = true
                    langPopup.open()
                    break
                }
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onPressed: bar.toggleLanguages()
            }
        }
        ProjectSettingForm_Field {
            id: keywordField

            objectName: "keywordField"
            // Wide enough for its placeholder and a speaker's name.
            width: 150
            height: 30
            readOnly: !bar.hasLanguage
            placeholderText: qsTr("IDS_SEARCH_VOICE")
            Keys.onReturnPressed: bar.search()
            Keys.onEnterPressed: bar.search()
            onActiveFocusChanged: {
                if (activeFocus)
                    langPopup.close()
            }
        }
        SimpleButton {
            id: searchButton

            objectName: "searchButton"
            tabStop: true
            fixWidth: 30
            fixHeight: 30
            enabled: bar.hasLanguage
            iconSource: "qrc:/res/search.png"
            iconWidth: 16
            onPressed: bar.search()
        }
    }

    Popup {
        id: langPopup

        objectName: "languagePopup"
        y: bar.height + 4
        width: bar.width
        height: 270
        padding: 1
        focus: true
        // A press elsewhere closes the list and still does what it meant (a tab, a button); presses
        // on the bar are the bar's own.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        // The list takes the keyboard while open and gives it back to the field when it closes
        // (unless the user went on to another control); the chosen language is the current row.
        property bool hadKeyboard: false

        // Fetched once per model; after a failure, opening again tries again.
        onOpened: {
            bar.dmodel.loadServerLangs()
            langList.currentIndex = bar.languageRow()
            if (langList.currentIndex >= 0)
                langList.positionViewAtIndex(langList.currentIndex, ListView.Contain)
            langList.forceActiveFocus()
        }
        // Closing hands the keyboard back to the window, which gives it to whatever held it last in
        // the window (a hidden list, or the window itself); it comes back to the field unless the user
        // went on to another control that is shown.
        onClosed: {
            var item = bar.Window.activeFocusItem
            var wentUp = item === null || !item.visible
            for (var it = bar; it && !wentUp; it = it.parent)
                wentUp = it === item
            if (hadKeyboard && bar.visible && wentUp)
                langField.forceActiveFocus()
            hadKeyboard = false
        }

        background: Rectangle {
            color: "white"
            radius: 4
            border.width: 1
            border.color: "#C8CBD1"
        }
        contentItem: Item {
            ListView {
                id: langList

                objectName: "languageList"
                anchors.fill: parent
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: bar.dmodel.serverLangModel()
                focus: true
                keyNavigationEnabled: true
                highlightMoveDuration: 0
                Keys.onPressed: {
                    if ((event.modifiers & Qt.ControlModifier)
                            && (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)) {
                        event.accepted = true
                        bar.tabStepRequested(event.key === Qt.Key_Backtab ? -1 : 1)
                        return
                    }
                    langKeys.handle(event)
                }
                onActiveFocusChanged: {
                    if (activeFocus)
                        langPopup.hadKeyboard = true
                }
                delegate: Rectangle {
                    readonly property bool current: ListView.isCurrentItem && langList.activeFocus

                    objectName: "language_" + model.lang
                    width: langList.width
                    height: 46
                    color: current ? "#E4EDFE" : rowArea.containsMouse ? "#ECEEF3"
                                                       : model.lang === bar.dmodel.curLang ? "#E4EDFE" : "white"

                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 12
                        width: parent.width - 24
                        spacing: 2

                        TextMain {
                            width: parent.width
                            horizontalAlignment: Text.AlignLeft
                            text: model.eng_name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                        }
                        TextSub {
                            width: parent.width
                            horizontalAlignment: Text.AlignLeft
                            text: model.native_name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                        }
                    }
                    MouseArea {
                        id: rowArea

                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: bar.chooseLanguage(model.lang, model.eng_name)
                    }
                    FocusFrame {
                        shown: parent.current
                        inset: 1
                        radius: 2
                    }
                }

                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AsNeeded
                }
            }
            ListKeys {
                id: langKeys

                list: langList
                nameRole: "eng_name"
                onActivated: bar.chooseLanguage(langList.model.value(index, "lang"),
                                                langList.model.value(index, "eng_name"))
            }
            BusyMask {
                objectName: "languageBusy"
                visible: bar.dmodel.isLoadingServerLangs
            }
            VoiceSelector_ErrorPanel {
                objectName: "languageError"
                text: bar.dmodel.loadServerLangsError
            }
        }
    }
}
