import QtQuick 2.12
import QtQuick.Controls 2.12

// One segment row: the voice badge that previews the segment, the voice name that opens its voice
// settings, the text in a speech bubble and, while hovered, a menu. With segid 0 it is the placeholder
// of an empty project, whose text becomes the first segments once it holds a line break or loses the
// focus. Typing goes to the model as it happens; the model stores it and splits or merges rows.
FocusScope {
    id: row

    property QtObject dmodel: null
    property int idx: -1
    property int segid: 0
    property string spkcolor: ""
    property string spkname: ""
    property string segtext: ""
    // The row starts a chapter: its title shows above the row as a heading.
    property bool chapter: false
    property string chaptertitle: ""
    property bool renamingChapter: false
    property bool fillWidth: false
    property int minSegTextHeight: 0
    property int voiceAreaWidth: 80
    readonly property bool hovered: hoverArea.containsMouse
    readonly property bool isSegConverting: dmodel !== null && segid !== 0 && dmodel.isConverting
                                            && dmodel.isSegConverting(idx)
    readonly property bool playingAll: dmodel !== null && dmodel.playingSegId !== 0
    // Editing, previewing and the menu wait while a conversion or play-all runs.
    readonly property bool locked: dmodel !== null && (dmodel.isConverting || playingAll)
    readonly property bool previewing: segid !== 0 && dmodel !== null && dmodel.previewingSegId === segid
    readonly property bool heard: segid !== 0 && dmodel !== null && dmodel.playingSegId === segid
    readonly property alias editor: editor
    // A row without text has nothing to play.
    readonly property bool blank: editor.text.trim().length === 0
    // The open row menu, if any.
    property var menu: null

    signal exportRequested(int segId)
    // Tab, Shift+Tab and the arrows at the first or last line leave the row: step -1 or +1, with the
    // cursor wanted at the end of the neighbour's text or at its start.
    signal neighbourRequested(int step, bool atEnd)
    // Escape: the keyboard leaves the text (the page's keys, such as Space for play, then apply).
    signal leaveRequested

    // Puts the keyboard into the editor; a cursor past the text means its end.
    function takeFocus(cursor) {
        editor.forceActiveFocus()
        editor.cursorPosition = cursor >= editor.length ? editor.length : Math.max(0, cursor)
    }

    function pressBadge() {
        // A preview converts as it plays: its stop button stays live.
        if (segid === 0 || !dmodel || ((dmodel.isConverting || playingAll) && !previewing) || (blank && !previewing))
            return
        row.forceActiveFocus()
        if (previewing)
            dmodel.stopPreview()
        else
            dmodel.previewSeg(idx)
    }

    function openSetting() {
        if (segid === 0 || !dmodel || dmodel.isConverting || playingAll)
            return
        row.forceActiveFocus()
        dmodel.segSetting(idx)
    }

    function openMenu() {
        if (!menu)
            menu = menuComponent.createObject(menuButton, {
                                                  "takesKeyboard": true,
                                                  "returnFocusTo": editor
                                              })
        menu.open()
        return menu
    }

    // Shows the stored text. The model refreshes a row only when none of its typing is still to be
    // stored, so what is replaced here is the typed text the store trimmed or split.
    function showStored() {
        if (editor.text === segtext)
            return
        var cursor = editor.cursorPosition
        editor.text = segtext
        editor.cursorPosition = Math.min(cursor, editor.length)
    }

    function textEdited() {
        if (!dmodel)
            return
        if (segid !== 0)
            dmodel.segTextChanged(idx, editor.cursorPosition, editor.text)
        else if (/[\r\n]/.test(editor.text))
            dmodel.initSegText(editor.text)
    }

    function focusLost() {
        if (!dmodel)
            return
        if (segid !== 0)
            dmodel.updateSegUi(idx)
        else
            dmodel.initSegText(editor.text)
    }

    function onFirstLine() {
        return editor.cursorRectangle.y <= editor.positionToRectangle(0).y
    }

    function onLastLine() {
        return editor.cursorRectangle.y >= editor.positionToRectangle(editor.length).y
    }

    // The row's actions from the keyboard, also named in the tooltips.
    readonly property string previewKeys: "Ctrl+P"
    readonly property string voiceKeys: "Ctrl+Shift+V"
    readonly property string deleteKeys: "Ctrl+Shift+Del"
    readonly property string menuKeys: qsTr("Menu key or Shift+F10")

    function rowActionKey(event) {
        if (segid === 0)
            return false
        var ctrl = (event.modifiers & Qt.ControlModifier) !== 0
        var shift = (event.modifiers & Qt.ShiftModifier) !== 0
        if (ctrl && !shift && event.key === Qt.Key_P) {
            pressBadge()
            editor.forceActiveFocus()
        } else if (ctrl && shift && event.key === Qt.Key_V) {
            openSetting()
        } else if (ctrl && shift && event.key === Qt.Key_Delete) {
            if (!locked)
                dmodel.removeSeg(idx)
        } else if (event.key === Qt.Key_Menu || (shift && event.key === Qt.Key_F10)) {
            if (!locked)
                openMenu()
        } else {
            return false
        }
        return true
    }

    function handleKey(event) {
        var plain = (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) === 0
        if (rowActionKey(event)) {
            event.accepted = true
            return
        }
        switch (event.key) {
        case Qt.Key_Backspace:
            // At the very start, without a selection, the segment joins the one before it.
            if (!plain || segid === 0 || editor.cursorPosition !== 0
                    || editor.selectionStart !== editor.selectionEnd)
                return
            event.accepted = true
            if (!locked)
                dmodel.mergeSeg(idx, editor.text)
            return
        case Qt.Key_Return:
        case Qt.Key_Enter:
            // Shift+Enter would make a line break inside the segment; every break starts a new one.
            if (!(event.modifiers & Qt.ShiftModifier))
                return
            event.accepted = true
            if (!editor.readOnly) {
                editor.remove(editor.selectionStart, editor.selectionEnd)
                editor.insert(editor.cursorPosition, "\n")
            }
            return
        case Qt.Key_Tab:
            event.accepted = true
            if (segid !== 0)
                neighbourRequested(1, true)
            return
        case Qt.Key_Backtab:
            event.accepted = true
            if (segid !== 0)
                neighbourRequested(-1, true)
            return
        case Qt.Key_Escape:
            event.accepted = true
            leaveRequested()
            return
        case Qt.Key_Up:
            if (plain && !(event.modifiers & Qt.ShiftModifier) && segid !== 0 && onFirstLine()) {
                event.accepted = true
                neighbourRequested(-1, true)
            }
            return
        case Qt.Key_Down:
            if (plain && !(event.modifiers & Qt.ShiftModifier) && segid !== 0 && onLastLine()) {
                event.accepted = true
                neighbourRequested(1, false)
            }
            return
        }
    }

    function startChapterRename() {
        renamingChapter = true
        chapterNameField.text = chaptertitle
        chapterNameField.selectAll()
        chapterNameField.forceActiveFocus()
    }

    function finishChapterRename(accept) {
        if (!renamingChapter)
            return
        renamingChapter = false
        if (accept && dmodel && chapterNameField.text.trim() !== "")
            dmodel.setChapter(idx, chapterNameField.text)
    }

    implicitHeight: chapterHeading.height + content.height
    height: implicitHeight
    onSegtextChanged: showStored()
    Component.onCompleted: showStored()

    // Around everything, so that the row counts as hovered over any of its parts; presses go through.
    MouseArea {
        id: hoverArea

        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton

        Item {
            id: chapterHeading

            objectName: "chapterHeading"
            width: parent.width
            height: row.chapter ? 40 : 0
            visible: row.chapter

            Text {
                objectName: "chapterTitle"
                x: row.voiceAreaWidth + 5
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - x - 20
                visible: !row.renamingChapter
                text: row.chaptertitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: TEXTCOLOR_MAIN2
                font.family: FONTFAMILY_MAIN
                font.pixelSize: FONTSIZE_DEF + 4
                font.bold: true

                MouseArea {
                    anchors.fill: parent
                    enabled: !row.locked
                    onDoubleClicked: row.startChapterRename()
                }
            }
            TextField {
                id: chapterNameField

                objectName: "chapterNameField"
                x: row.voiceAreaWidth + 5
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(parent.width - x - 20, 480)
                visible: row.renamingChapter
                selectByMouse: true
                font.family: FONTFAMILY_MAIN
                font.pixelSize: FONTSIZE_DEF + 2
                onAccepted: row.finishChapterRename(true)
                onActiveFocusChanged: {
                    if (!activeFocus)
                        row.finishChapterRename(false)
                }
                Keys.onEscapePressed: row.finishChapterRename(false)
            }
            Rectangle {
                x: row.voiceAreaWidth + 5
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 4
                width: parent.width - x - 20
                height: 1
                color: "#D8DCE3"
            }
        }
        Row {
            id: content

            readonly property real editorMaxWidth: Math.max(0, row.width - row.voiceAreaWidth - 90)

            y: chapterHeading.height
            width: parent.width
            spacing: 5

            Column {
                id: voiceArea

                anchors.verticalCenter: parent.verticalCenter
                width: row.voiceAreaWidth
                spacing: 12

                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 26
                    height: 26

                    Rectangle {
                        id: badge

                        objectName: "segBadge"
                        anchors.fill: parent
                        radius: width / 2
                        color: row.spkcolor
                        visible: !row.isSegConverting || row.previewing
                        opacity: row.blank && row.segid !== 0 ? 0.4 : 1

                        Image {
                            objectName: "segBadgeIcon"
                            anchors.centerIn: parent
                            width: Math.round(parent.width * 0.4)
                            height: width
                            source: row.previewing ? "qrc:/res/btn_stop2.png" : "qrc:/res/btn_play2.png"
                            smooth: true
                        }
                        MouseArea {
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: row.segid !== 0 && !row.blank ? Qt.PointingHandCursor : Qt.ArrowCursor
                            onPressed: row.pressBadge()

                            MyToolTip {
                                objectName: "segBadgeTip"
                                text: row.blank ? qsTr("Nothing to play: the segment has no text")
                                                : qsTr("%1 (%2)").arg(qsTr("IDS_SEG_PLAY")).arg(row.previewKeys)
                            }
                        }
                    }
                    // Made only while the row converts: a canvas in every row would slow down each row
                    // the list makes (a split, a scroll).
                    Loader {
                        objectName: "segBusy"
                        anchors.fill: parent
                        active: row.isSegConverting && !row.previewing
                        sourceComponent: Project_BusyIndicator {}
                    }
                }
                Text {
                    objectName: "segVoiceName"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: row.spkname
                    textFormat: Text.PlainText
                    color: row.spkcolor
                    font.family: FONTFAMILY_MAIN
                    font.pixelSize: FONTSIZE_SUB

                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: row.segid !== 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: row.openSetting()

                        MyToolTip {
                            text: qsTr("%1 (%2)").arg(qsTr("IDS_SEG_VOICE_SETTING")).arg(row.voiceKeys)
                        }
                    }
                }
            }
            BorderImage {
                id: bubble

                objectName: "segBubble"
                width: editor.width + 25 + 11
                height: editor.height + 10 + 10
                border.left: 22
                border.top: 19
                border.right: 8
                border.bottom: 8
                source: row.heard || editor.activeFocus ? "qrc:/res/bb1_2.png" : "qrc:/res/bb1.png"

                MyTextEdit {
                    id: editor

                    objectName: "segEditor"
                    x: 25
                    y: 10
                    focus: true
                    maxWidth: content.editorMaxWidth
                    minWidth: row.fillWidth ? content.editorMaxWidth : 0
                    height: Math.max(implicitHeight, row.minSegTextHeight)
                    textFormat: TextEdit.PlainText
                    color: TEXTCOLOR_MAIN2
                    font.family: FONTFAMILY_MAIN
                    font.pixelSize: FONTSIZE_DEF
                    selectionColor: "#0078D7"
                    selectedTextColor: "#ffffff"
                    readOnly: row.locked
                    onTextChanged: row.textEdited()
                    onActiveFocusChanged: {
                        if (!activeFocus)
                            row.focusLost()
                    }
                    Keys.onPressed: row.handleKey(event)

                    Text {
                        objectName: "placeholderHint"
                        anchors.fill: parent
                        visible: row.segid === 0 && editor.length === 0
                        text: qsTr("Type or paste your text here. Each line becomes a segment.")
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        color: "#9A9EA7"
                        font: editor.font
                    }
                }
                // The whole bubble is the editor's: a click beside a short text still puts the cursor in.
                MouseArea {
                    anchors.fill: parent
                    z: -1
                    cursorShape: Qt.IBeamCursor
                    onPressed: row.takeFocus(editor.positionAt(mouse.x - editor.x, mouse.y - editor.y))
                }
                // While playing all, a click on a segment goes on from there.
                MouseArea {
                    objectName: "segJumpArea"
                    anchors.fill: parent
                    z: 1
                    visible: row.playingAll && row.segid > 0
                    cursorShape: Qt.PointingHandCursor
                    onPressed: row.dmodel.playAllFrom(row.idx)
                }
            }
            SimpleButton {
                id: menuButton

                objectName: "segMenuButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: (row.hovered || row.menu !== null) && row.segid > 0 && !row.locked
                fixWidth: 24
                fixHeight: 24
                color: "transparent"
                border.width: 0
                iconSource: "qrc:/res/ellipsis.png"
                iconWidth: 14
                onPressed: row.openMenu()
                ToolTip.visible: hovered
                ToolTip.text: qsTr("More (%1)").arg(row.menuKeys)
                ToolTip.delay: 500
            }
        }
    }
    Component {
        id: menuComponent

        MyContextMenu {
            id: rowMenu

            objectName: "segMenu"
            x: -40
            y: -10
            onClosed: row.menu = null

            MyContextMenuBtn {
                objectName: "segMenuPlayFrom"
                text: qsTr("Play from here")
                iconSource: "qrc:/res/btn_play2.png"
                iconWidth: 12
                onPressed: {
                    row.dmodel.playAllFrom(row.idx)
                    rowMenu.close()
                }
            }
            MyContextMenuBtn {
                objectName: "segMenuVoice"
                text: qsTr("Voice")
                iconSource: "qrc:/res/voices.png"
                iconWidth: 12
                onPressed: {
                    row.openSetting()
                    rowMenu.close()
                }
            }
            MyContextMenuBtn {
                objectName: "segMenuExport"
                text: qsTr("Export")
                iconSource: "qrc:/res/export.png"
                iconWidth: 12
                // On the click: the folder chooser that opens must not take the release.
                onClicked: {
                    row.exportRequested(row.segid)
                    rowMenu.close()
                }
            }
            MyContextMenuBtn {
                objectName: "segMenuChapter"
                text: row.chapter ? qsTr("Rename chapter") : qsTr("Start a chapter here")
                iconSource: "qrc:/res/menuitem_projects.png"
                iconWidth: 12
                onPressed: {
                    rowMenu.close()
                    if (row.chapter)
                        row.startChapterRename()
                    else
                        row.dmodel.setChapter(row.idx, "")
                }
            }
            MyContextMenuBtn {
                objectName: "segMenuUnchapter"
                visible: row.chapter
                text: qsTr("Remove chapter mark")
                iconSource: "qrc:/res/btn_delete.png"
                iconWidth: 12
                onPressed: {
                    row.dmodel.unsetChapter(row.idx)
                    rowMenu.close()
                }
            }
            MyContextMenuBtn {
                objectName: "segMenuDelete"
                text: qsTr("Delete") + " (" + row.deleteKeys + ")"
                iconSource: "qrc:/res/btn_delete.png"
                iconWidth: 12
                onPressed: {
                    row.dmodel.removeSeg(row.idx)
                    rowMenu.close()
                }
            }
        }
    }
}
