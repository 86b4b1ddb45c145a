import QtQuick 2.12
import QtQuick.Window 2.12
import QtTest 1.12
import ParlonaTest 1.0
import "qrc:/qml"

// The home page in the main window: each tile does its action, cancelling leaves nothing behind, an
// import ends on the project or the projects list, and leaving during an import navigates once.
TestCase {
    id: test

    name: "Home"
    when: windowShown

    property var win: null

    ProjectFixture {
        id: fixture
    }
    SignalSpy {
        id: pagesLoaded

        signalName: "pageLoaded"
    }
    SignalSpy {
        id: busyChanges

        signalName: "isLoadingChanged"
    }

    function init() {
        fixture.removeAllProjects()
        var component = Qt.createComponent("qrc:/qml/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        win = createTemporaryObject(component, null)
        verify(win)
        waitForRendering(win.contentItem)
        compare(win.navUtil.currentSource, "home.qml")
        pagesLoaded.target = win.navUtil
        pagesLoaded.clear()
        busyChanges.target = home().dmodel
        busyChanges.clear()
    }

    function home() {
        return win.navUtil.currentPage
    }

    function item(name, root) {
        var found = findChild(root || win.contentItem, name)
        verify(found, "no item " + name)
        return found
    }

    // The settings form the page opened, filled with a voice and accepted.
    function acceptForm(name) {
        var form = home().settingForm
        verify(form, "no settings form")
        if (name)
            form.dmodel.projectName = name
        form.dmodel.voice = fixture.voice()
        mouseClick(item("formOk", form))
        compare(home().settingForm, null)
    }

    function test_tilesShowTheirTexts() {
        var titles = ["Text to Speech", "File Converter", "Voice Cloning"]
        var tiles = ["tileTextToSpeech", "tileFileConverter", "tileVoiceCloning"]
        for (var i = 0; i < tiles.length; ++i) {
            compare(item("tileTitle", item(tiles[i])).text, titles[i])
            compare(item(tiles[i]).width, 200)
            compare(item(tiles[i]).height, 280)
        }
        compare(item("tileDesc", item("tileFileConverter")).text,
                "Effortlessly batch convert text from txt, html, and other files into audio (MP3, WAV, AAC)")
    }

    function test_textToSpeechCreatesTheProjectAndOpensIt() {
        mouseClick(item("tileTextToSpeech"))
        var form = home().settingForm
        verify(item("nameRow", form).visible)
        // Its messages show above it: the newer popup of the same layer.
        mouseClick(item("formOk", form))
        compare(win.msgPresenter.boxes.length, 1)
        var box = win.msgPresenter.boxes[0]
        compare(box.request.msg, "Choose a default voice.")
        compare(box.parent, form.parent)
        verify(form.z <= box.z)
        mouseClick(item("messageButton0", box))
        // A popup goes when the event loop has turned; until then it still covers the window.
        tryVerify(function () {
            return findChild(win.contentItem, "messageBox") === null
        })
        compare(busyChanges.count, 0)
        acceptForm("Story")
        tryCompare(win.navUtil, "currentSource", "Project.qml", 10000)
        compare(pagesLoaded.count, 1)
        var path = win.navUtil.currentPage.projectPath
        verify(/\/Story$/.test(path), path)
        verify(fixture.exists(path))
        compare(fixture.projectNames(), ["Story"])
        compare(win.leftNav.current, "projects")
    }

    // Each way out before the model is asked leaves no call behind: no busy state, no project, no page.
    function test_cancellingLeavesNoModelCall_data() {
        return [{"tag": "settings form of a new project"},
                {"tag": "settings form of the file converter"},
                {"tag": "file dialog rejected"},
                {"tag": "file dialog accepted without files"}]
    }

    function test_cancellingLeavesNoModelCall(data) {
        var page = home()
        if (data.tag === "settings form of a new project") {
            mouseClick(item("tileTextToSpeech"))
            mouseClick(item("formCancel", page.settingForm))
        } else if (data.tag === "settings form of the file converter") {
            page.convertFiles([fixture.writeFile("cancelled.txt", "text")])
            verify(!item("nameRow", page.settingForm).visible)
            mouseClick(item("formCancel", page.settingForm))
        } else {
            mouseClick(item("tileFileConverter"))
            var dialog = page.fileDialog
            verify(dialog, "no file dialog")
            compare(dialog.title, "Select the files to convert")
            verify(dialog.selectMultiple)
            verify(dialog.selectExisting)
            verify(!dialog.selectFolder)
            // Every supported type in one selection first; the dialog starts in the home folder.
            compare(dialog.nameFilters,
                    ["Documents (*.txt *.text *.md *.markdown *.html *.htm *.xhtml *.epub *.docx *.odt *.pdf)",
                     "All files (*)"])
            compare(dialog.folder, dialog.shortcuts.home)
            if (data.tag === "file dialog rejected")
                dialog.reject()
            else
                dialog.accept()
            compare(page.fileDialog, null)
        }
        compare(page.settingForm, null)
        tryVerify(function () {
            return findChild(win.contentItem, "projectSettingForm") === null
        })
        wait(100)
        compare(busyChanges.count, 0)
        compare(fixture.projectNames(), [])
        compare(pagesLoaded.count, 0)
        compare(win.navUtil.currentSource, "home.qml")
    }

    function test_fileConverterOpensTheProjectOrTheList_data() {
        return [{"tag": "one file", "files": ["notes.txt"], "page": "Project.qml"},
                {"tag": "two files", "files": ["first.txt", "second.html"], "page": "Projects.qml"}]
    }

    function test_fileConverterOpensTheProjectOrTheList(data) {
        fixture.createProject("older", 1000)
        var urls = data.files.map(function (name) {
            return fixture.writeFile(name, "Line one\n\n<b>Line</b> two\n")
        })
        home().convertFiles(urls)
        acceptForm()
        verify(home().dmodel.isLoading)
        verify(item("homeBusy").visible)
        tryCompare(win.navUtil, "currentSource", data.page, 10000)
        compare(pagesLoaded.count, 1)
        if (data.page === "Project.qml") {
            verify(/\/notes\.txt$/.test(win.navUtil.currentPage.projectPath), win.navUtil.currentPage.projectPath)
        } else {
            var list = win.navUtil.currentPage.list
            tryCompare(list, "count", 3)
            compare(list.itemAtIndex(2).projectName, "older")
            var newest = [list.itemAtIndex(0).projectName, list.itemAtIndex(1).projectName].sort()
            compare(newest, ["first.txt", "second.html"])
        }
    }

    // Files handed over by a later start of the program go to the File Converter from any page.
    function test_filesHandedOverByALaterStartAreConverted() {
        win.navUtil.nav("Projects.qml")
        tryCompare(win.navUtil, "currentSource", "Projects.qml")
        win.importFiles([fixture.writeFile("handed.txt", "A line\n")])
        tryCompare(win.navUtil, "currentSource", "home.qml")
        compare(win.leftNav.current, "home")
        tryVerify(function () {
            return home().settingForm !== null
        })
        acceptForm()
        tryCompare(win.navUtil, "currentSource", "Project.qml", 10000)
        verify(/\/handed\.txt$/.test(win.navUtil.currentPage.projectPath), win.navUtil.currentPage.projectPath)
    }

    function test_aFailedFileIsNamedAndTheOthersAreImported() {
        home().convertFiles(["file:///nonexistent-folder/missing.txt", fixture.writeFile("kept.txt", "x")])
        acceptForm()
        tryVerify(function () {
            return win.msgPresenter.boxes.length === 1
        }, 10000)
        verify(win.msgPresenter.boxes[0].request.msg.indexOf("missing.txt") >= 0, win.msgPresenter.boxes[0].request.msg)
        tryCompare(win.navUtil, "currentSource", "Projects.qml", 10000)
        compare(fixture.projectNames(), ["kept.txt"])
    }

    function test_aFailedSingleFileShowsItsErrorAndStays() {
        home().convertFiles(["file:///nonexistent-folder/missing.txt"])
        acceptForm()
        tryVerify(function () {
            return win.msgPresenter.boxes.length === 1
        }, 10000)
        verify(!home().dmodel.isLoading)
        verify(!item("homeBusy").visible)
        compare(win.navUtil.currentSource, "home.qml")
        compare(pagesLoaded.count, 0)
        compare(fixture.projectNames(), [])
    }

    function test_theFormShowsEachFileWithItsEncodingAndLineChoice() {
        var page = home()
        page.convertFiles([fixture.writeFile("plain.txt", "one line\nanother line\n"), fixture.writeFile("page.html", "<p>x</p>")])
        var form = page.settingForm
        var list = item("importFileList", form)
        tryCompare(list, "count", 2, 10000)
        var panel = item("importFiles", form).item
        compare(panel.files[0].encoding, "UTF-8")
        compare(panel.files[0].format, "Text")
        // Not hard-wrapped: line by line unless switched off.
        compare(panel.files[0].lines, true)
        panel.setFile(0, "lines", false)
        panel.setFile(1, "encoding", "windows-1252")
        var choices = panel.choices()
        compare(choices.length, 2)
        compare(choices[0].lines, false)
        compare(choices[1].encoding, "windows-1252")
        verify(choices[1].lines === undefined)
        mouseClick(item("formCancel", form))
    }

    function test_leavingDuringAnImportWaitsAndNavigatesOnce() {
        var page = home()
        page.convertFiles([fixture.writeFile("book.txt", "One\nTwo\nThree\n")])
        var form = page.settingForm
        form.dmodel.voice = fixture.voice()
        // Accepted and left in one go: the import cannot have reported back yet.
        form.dmodel.ok()
        verify(page.dmodel.isLoading)
        win.navUtil.nav("Voices.qml")
        // Still here, busy, until the model reports that it closed.
        compare(win.navUtil.currentPage, page)
        verify(item("homeBusy").visible)
        tryCompare(win.navUtil, "currentSource", "Voices.qml", 10000)
        wait(200)
        compare(pagesLoaded.count, 1)
        compare(pagesLoaded.signalArguments[0][0], "Voices.qml")
        compare(win.navUtil.currentSource, "Voices.qml")
        compare(fixture.projectNames(), ["book.txt"])
    }

    function test_voiceCloningShowsTheNoticeAndMinimises() {
        mouseClick(item("tileVoiceCloning"))
        compare(win.msgPresenter.boxes.length, 1)
        compare(win.msgPresenter.boxes[0].buttonNames, ["OK"])
        tryCompare(win, "visibility", Window.Minimized)
        compare(win.navUtil.currentSource, "home.qml")
        compare(busyChanges.count, 0)
    }
}
