import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12
import ProjectModel 1.0
import ProjectSettingFormModel 1.0

// The project editor: the project's name and creation time, Export, the segment rows (or the
// placeholder of an empty project), the control bar, the busy mask and the dialogs, all over one
// ProjectModel. The page is left only once the model has closed (closeTodo).
FocusScope {
    id: page

    property string projectPath: ""
    // What closeTodo runs; by default the projects list (a project that cannot be opened goes there).
    property var toClose: function () {
        navUtil.nav("Projects.qml")
    }
    readonly property alias dmodel: projectModel
    readonly property alias segList: segList
    readonly property alias controlBar: controlBar
    readonly property Item placeholder: placeholderLoader.item ? placeholderLoader.item.seg : null
    property bool modelClosed: false
    property bool placeholderShown: false
    // The open dialogs, if any.
    property Item segSettingDialog: null
    property Item projSettingDialog: null
    property Item exportDialog: null
    property var focusBeforeDialog: null
    readonly property bool dialogOpen: segSettingDialog !== null || projSettingDialog !== null
                                       || exportDialog !== null
    // Dialogs cover the whole window, in the layer of the message boxes.
    readonly property Item overlayHost: ApplicationWindow.contentItem ? ApplicationWindow.contentItem : page
    readonly property bool playingAll: projectModel.playingSegId !== 0
    readonly property bool canExport: projectModel.isOpened && segList.count > 0 && !projectModel.isConverting
                                      && !projectModel.isLoading && !projectModel.isClosing
    // Page shortcuts apply while the keyboard is on the page, not in a dialog or a message box.
    readonly property bool keysForPage: {
        var item = Window.activeFocusItem
        for (var it = item; it; it = it.parent) {
            if (it === page)
                return true
        }
        return (item === null || item === overlayHost) && !dialogOpen
    }

    // The pronunciation lexicon of this project and the user's own.
    function openLexicon() {
        return lexiconComponent.createObject(page, {
                                                 "projectModel": projectModel
                                             })
    }

    function nav(continuation) {
        toClose = continuation
        if (modelClosed)
            runToClose()
        else
            projectModel.close()
    }

    function runToClose() {
        var then = toClose
        toClose = null
        if (then)
            then()
    }

    function exportSegs(segId) {
        if (exportDialog || !canExport)
            return
        rememberFocus()
        exportDialog = exportComponent.createObject(overlayHost, {
                                                        "segId": segId,
                                                        "choices": projectModel.exportChoices
                                                    })
        exportDialog.choices = Qt.binding(function () {
            return projectModel.exportChoices
        })
        projectModel.loadExportChoices()
        exportDialog.next.connect(function (settings) {
            projectModel.exportSegs(settings)
        })
        exportDialog.finished.connect(function () {
            exportDialog = null
            restoreFocus()
        })
    }

    // The row of a segment id, searched outwards from the current row (usually its neighbour).
    function rowOfSeg(segId) {
        var m = segList.model
        var n = segList.count
        var start = Math.max(0, Math.min(segList.currentIndex, n - 1))
        for (var d = 0; d < n; ++d) {
            var candidates = d === 0 ? [start] : [start + d, start - d]
            for (var i = 0; i < candidates.length; ++i) {
                var r = candidates[i]
                if (r >= 0 && r < n && m.data(m.index(r, 0), 1) === segId)
                    return r
            }
            if (start + d >= n - 1 && start - d <= 0)
                break
        }
        return -1
    }

    function rowItem(row) {
        var item = segList.itemAtIndex(row)
        if (!item) {
            segList.forceLayout()
            item = segList.itemAtIndex(row)
        }
        return item
    }

    // Puts the keyboard into a row's editor and scrolls to it (centred, or just into view). A row that
    // is wholly in view already is not scrolled to the centre: the text does not jump at every Enter,
    // and no rows need to be made for the scroll. While a dialog or a message box has the keyboard it
    // keeps it; the row gets it when the dialog goes.
    function focusRow(row, cursor, centred) {
        if (row < 0 || row >= segList.count)
            return
        // Rows the model has just added are laid out first, so the row is the one meant (before that,
        // the view still has the former row at that place).
        var segId = segList.model.data(segList.model.index(row, 0), 1)
        var item = segList.itemAtIndex(row)
        if (!item || item.segid !== segId)
            segList.forceLayout()
        segList.currentIndex = row
        item = segList.itemAtIndex(row)
        var inView = item && item.y >= segList.contentY && item.y + item.height <= segList.contentY + segList.height
        segList.positionViewAtIndex(row, centred && !inView ? ListView.Center : ListView.Contain)
        item = rowItem(row)
        if (!item)
            return
        if (keysForPage)
            item.takeFocus(cursor)
        else if (dialogOpen)
            focusBeforeDialog = item.editor
    }

    function focusNeighbour(row, step, atEnd) {
        var target = row + step
        if (target < 0 || target >= segList.count)
            return
        focusRow(target, atEnd ? 2147483647 : 0, false)
    }

    function followFocusRequest() {
        var segId = projectModel.focusSegId
        if (segId === 0 && placeholder) {
            placeholder.takeFocus(0)
            return
        }
        // During play-all the highlight follows the row heard (followPlaying); the keyboard stays.
        if (segId <= 0 || playingAll)
            return
        focusRow(rowOfSeg(segId), projectModel.focusSegTextCursor, true)
    }

    // Back from the page's keys into the current row (the first when none is current).
    function returnToRow() {
        if (segList.count === 0)
            return
        focusRow(Math.max(0, Math.min(segList.currentIndex, segList.count - 1)), 2147483647, false)
    }

    function followPlaying() {
        var segId = projectModel.playingSegId
        if (segId === 0)
            return
        var row = rowOfSeg(segId)
        if (row < 0)
            return
        segList.currentIndex = row
        segList.positionViewAtIndex(row, ListView.Center)
    }

    // The placeholder goes once the first rows exist; typing in it continues at the end of the last of
    // them, on a new line when the placeholder's text ended with a line break.
    function updatePlaceholder() {
        var show = segList.count === 0 && projectModel.isOpened
        if (show === placeholderShown)
            return
        if (!show && placeholder && placeholder.editor.activeFocus) {
            var newLine = /[\r\n]$/.test(placeholder.editor.text)
            var last = segList.count - 1
            focusRow(last, 2147483647, true)
            var row = rowItem(last)
            if (newLine && row && row.editor.activeFocus)
                row.editor.insert(row.editor.length, "\n")
        }
        placeholderShown = show
    }

    function syncSegSetting() {
        var open = !!projectModel.currentSettingSeg.id
        if (open && !segSettingDialog) {
            rememberFocus()
            segSettingDialog = segSettingComponent.createObject(overlayHost, {
                                                                   "dmodel": projectModel
                                                               })
            segSettingDialog.forceActiveFocus()
        } else if (!open && segSettingDialog) {
            dropDialog(segSettingDialog)
            segSettingDialog = null
            restoreFocus()
        }
    }

    function syncProjSetting() {
        var info = projectModel.projSettingInfo
        if (info.setting && !projSettingDialog) {
            rememberFocus()
            var formModel = formModelComponent.createObject(page, {
                                                                "projectName": info.projectName,
                                                                "srate": info.srate,
                                                                "voice": info.voice
                                                            })
            var form = projSettingComponent.createObject(overlayHost, {
                                                             "dmodel": formModel
                                                         })
            form.next.connect(function (name, voice, srate) {
                projectModel.openProjSettingResult(true, name, srate, voice)
            })
            form.closePressed.connect(function () {
                projectModel.openProjSettingResult(false, "", 0, null)
            })
            projSettingDialog = form
            form.forceActiveFocus()
        } else if (!info.setting && projSettingDialog) {
            var formModelToDrop = projSettingDialog.dmodel
            dropDialog(projSettingDialog)
            formModelToDrop.destroy()
            projSettingDialog = null
            restoreFocus()
        }
    }

    function dropDialog(dialog) {
        // Destruction waits for the event loop; hidden, the dialog takes no more input meanwhile.
        dialog.visible = false
        dialog.destroy()
    }

    function rememberFocus() {
        if (!dialogOpen)
            focusBeforeDialog = Window.activeFocusItem
    }

    function restoreFocus() {
        if (dialogOpen)
            return
        if (focusBeforeDialog)
            focusBeforeDialog.forceActiveFocus()
        else
            page.forceActiveFocus()
        focusBeforeDialog = null
    }

    function togglePlay() {
        if ((projectModel.isConverting && !playingAll) || !projectModel.isOpened)
            return
        if (!playingAll)
            projectModel.playAll()
        else
            projectModel.playPauseResume(!projectModel.playingPaused)
    }

    function stop() {
        if (playingAll)
            projectModel.stopPlayingAll()
        else if (projectModel.previewingSegId !== 0)
            projectModel.stopPreview()
        else if (projectModel.isConverting)
            projectModel.cancelConvert()
    }

    focus: true
    Component.onCompleted: {
        leftNav.current = "projects"
        projectModel.open(projectPath)
    }
    // The dialogs live on the window: they go with the page.
    Component.onDestruction: {
        if (segSettingDialog)
            dropDialog(segSettingDialog)
        if (projSettingDialog)
            dropDialog(projSettingDialog)
        if (exportDialog)
            exportDialog.close()
    }

    ProjectModel {
        id: projectModel

        onCloseTodo: {
            page.modelClosed = true
            page.runToClose()
        }
        onIsOpenedChanged: page.updatePlaceholder()
        // Right after the change has been handled (the view lays the new rows out then), before any key.
        onFocusSegIdChanged: Qt.callLater(page.followFocusRequest)
        onPlayingSegIdChanged: page.followPlaying()
        onCurrentSettingSegChanged: page.syncSegSetting()
        onProjSettingInfoChanged: page.syncProjSetting()
    }

    // A refreshed row shows its stored text even when that equals what the row had before.
    Connections {
        target: segList.model

        function onDataChanged(topLeft, bottomRight) {
            for (var r = topLeft.row; r <= bottomRight.row; ++r) {
                var item = segList.itemAtIndex(r)
                if (item)
                    item.showStored()
            }
        }
    }

    Shortcut {
        id: playShortcut

        sequence: "Space"
        enabled: page.keysForPage && segList.count > 0 && (!projectModel.isConverting || page.playingAll)
        onActivated: page.togglePlay()
    }
    // Play All from the current row; while playing, a jump there.
    Shortcut {
        id: playFromShortcut

        sequence: "Ctrl+Shift+Space"
        enabled: page.keysForPage && segList.count > 0 && (!projectModel.isConverting || page.playingAll)
        onActivated: projectModel.playAllFrom(Math.max(0, segList.currentIndex))
    }
    Shortcut {
        id: stopShortcut

        sequence: "Escape"
        enabled: page.keysForPage && (page.playingAll || projectModel.isConverting
                                      || projectModel.previewingSegId !== 0)
        onActivated: page.stop()
    }
    Shortcut {
        id: exportShortcut

        sequence: "Ctrl+E"
        enabled: page.keysForPage && page.canExport
        onActivated: page.exportSegs(0)
    }
    Shortcut {
        id: settingsShortcut

        sequence: "Ctrl+,"
        enabled: page.keysForPage && projectModel.isOpened
        onActivated: projectModel.openProjSetting()
    }

    // Holds the keyboard when it is in no text: the page's shortcuts apply.
    Item {
        id: keySink

        objectName: "pageKeys"
        focus: true
        // After Escape these keys go back into the text; Space and the shortcuts stay the page's.
        Keys.onPressed: {
            switch (event.key) {
            case Qt.Key_Tab:
            case Qt.Key_Down:
            case Qt.Key_Return:
            case Qt.Key_Enter:
                event.accepted = true
                page.returnToRow()
                break
            }
        }
    }
    // A press on the page outside the texts takes the keyboard out of them.
    MouseArea {
        anchors.fill: parent
        onPressed: {
            keySink.forceActiveFocus()
            mouse.accepted = false
        }
    }

    Column {
        anchors.fill: parent
        anchors.leftMargin: 30
        anchors.rightMargin: 30
        anchors.topMargin: 30
        anchors.bottomMargin: 10

        Item {
            id: header

            width: parent.width
            height: Math.max(titleColumn.height, exportButton.height)

            Column {
                id: titleColumn

                width: parent.width - exportButton.width - lexiconButton.width - 30
                spacing: 10

                TextTitle {
                    objectName: "projectTitle"
                    width: parent.width
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: projectModel.projectName
                }
                TextSub {
                    objectName: "projectCreated"
                    width: parent.width
                    textFormat: Text.PlainText
                    text: Qt.formatDateTime(projectModel.created, "yyyy-MM-dd hh:mm:ss")
                }
            }
            SimpleButton {
                id: lexiconButton

                objectName: "lexiconButton"
                anchors.right: exportButton.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                enabled: projectModel.isOpened
                secondary: true
                text: qsTr("Pronunciation")
                hPadding: 10
                vPadding: 8
                onClicked: page.openLexicon()
            }
            SimpleButton {
                id: exportButton

                objectName: "exportButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                enabled: page.canExport
                text: qsTr("Export")
                iconSource: "qrc:/res/export2.png"
                iconWidth: 12
                iconSpacing: 10
                hPadding: 10
                vPadding: 8
                // On the click: the folder chooser that opens must not take the button's release.
                onClicked: page.exportSegs(0)
                ToolTip.visible: hovered
                ToolTip.text: qsTr("%1 (%2)").arg(qsTr("Export")).arg(exportShortcut.nativeText)
                ToolTip.delay: 500
            }
        }
        Item {
            width: parent.width
            height: 41

            Line {
                y: 20
                width: parent.width
            }
        }
        Item {
            width: parent.width
            height: parent.height - header.height - 41 - controlBar.height

            ListView {
                id: segList

                objectName: "segList"
                anchors.fill: parent
                spacing: 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                keyNavigationEnabled: false
                highlightFollowsCurrentItem: true
                highlightMoveDuration: 0
                highlightResizeDuration: 0
                model: projectModel.segsItemModel()
                onCountChanged: page.updatePlaceholder()
                delegate: ProjectSeg {
                    width: segList.width
                    dmodel: projectModel
                    // The view's own index stays right when rows are added or removed above.
                    idx: index
                    segid: model.segid
                    spkcolor: model.spkcolor
                    spkname: model.spkname
                    segtext: model.segtext
                    chapter: model.chapter
                    chaptertitle: model.chaptertitle
                    onExportRequested: page.exportSegs(segId)
                    onNeighbourRequested: page.focusNeighbour(index, step, atEnd)
                    onLeaveRequested: keySink.forceActiveFocus()
                }

                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AsNeeded
                    snapMode: ScrollBar.SnapOnRelease
                }
            }
            Loader {
                id: placeholderLoader

                objectName: "placeholderView"
                anchors.fill: parent
                active: page.placeholderShown
                sourceComponent: ScrollView {
                    id: placeholderView

                    readonly property alias seg: placeholderSeg

                    clip: true

                    ProjectSeg {
                        id: placeholderSeg

                        objectName: "placeholderSeg"
                        width: placeholderView.availableWidth
                        dmodel: projectModel
                        idx: -1
                        segid: 0
                        spkcolor: projectModel.defaultVoice.color || ""
                        spkname: projectModel.defaultVoice.name || ""
                        segtext: ""
                        fillWidth: true
                        minSegTextHeight: 100
                        onLeaveRequested: keySink.forceActiveFocus()
                    }
                }
            }
        }
        Project_ControlBar {
            id: controlBar

            objectName: "controlBar"
            width: parent.width
            dmodel: projectModel
            canPlay: segList.count > 0
            playShortcut: playShortcut.nativeText
            stopShortcut: stopShortcut.nativeText
            settingsShortcut: settingsShortcut.nativeText
            onSeekRequested: projectModel.movePlayingProgress(progress)
        }
    }

    BusyMask {
        id: busyMask

        // Short stores come and go unseen; the spinner shows once work lasts.
        property bool shown: false

        objectName: "pageBusy"
        visible: projectModel.isOpening || projectModel.isClosing || projectModel.isLoading
        opacity: shown || projectModel.isOpening ? 1 : 0
        maskColor: projectModel.isOpening ? "#FBFBFE" : "transparent"
        maskOpacity: projectModel.isOpening ? 1 : 0.4
        onVisibleChanged: {
            shown = false
            if (visible)
                spinnerDelay.restart()
        }

        Timer {
            id: spinnerDelay

            interval: 300
            onTriggered: busyMask.shown = busyMask.visible
        }
    }

    Component {
        id: exportComponent

        ExportSetting {
        }
    }
    Component {
        id: segSettingComponent

        ProjectSegSetting {
        }
    }
    Component {
        id: projSettingComponent

        ProjectSettingForm {
        }
    }
    Component {
        id: formModelComponent

        ProjectSettingFormModel {
        }
    }
    Component {
        id: lexiconComponent

        LexiconDialog {
            onClosePressed: destroy()
        }
    }
}
