import QtQuick 2.12
import QtQuick.Window 2.12
import QtTest 1.12
import ParlonaTest 1.0
import "qrc:/qml"

// The voices page in the main window, over its real model, the real catalogue server on loopback
// with generated voices, and generated installed voices: the tab it opens on, the language list, the
// "custom_" rule, the sort arrows, installing (masks, leaving mid-way), deleting, voices from files
// and the notice of the collection's saved index.
TestCase {
    id: test

    name: "Voices"
    when: windowShown

    property var win: null
    property var page: null

    VoiceFixture {
        id: fixture
    }
    SignalSpy {
        id: pagesLoaded

        signalName: "pageLoaded"
    }

    function initTestCase() {
        verify(fixture.useCatalogue(), "the catalogue server did not start")
    }

    function init() {
        verify(fixture.useCatalogue())
        fixture.stallInstalls(false)
        fixture.setCollectionUp(true)
        fixture.removeInstalledVoices()
        var component = Qt.createComponent("qrc:/qml/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        win = createTemporaryObject(component, null)
        verify(win)
        waitForRendering(win.contentItem)
        pagesLoaded.target = win.navUtil
    }

    function openVoices() {
        win.navUtil.nav("Voices.qml")
        tryCompare(win.navUtil, "currentSource", "Voices.qml", 10000)
        page = win.navUtil.currentPage
        tryVerify(function () {
            return !page.dmodel.isLoadingLocalVoices
        }, 10000)
        pagesLoaded.clear()
        return page
    }

    function item(name, root) {
        var found = findChild(root || win.contentItem, name)
        verify(found, "no item " + name)
        return found
    }

    function languagePopup() {
        return page.serverTab.search.langPopup
    }

    // Row i of a list view, scrolled into view.
    function rowOf(list, i) {
        tryVerify(function () {
            return list.count > i
        }, 10000)
        list.positionViewAtIndex(i, ListView.Contain)
        var row = list.itemAtIndex(i)
        verify(row, "no row " + i)
        return row
    }

    function names(list) {
        var out = []
        for (var i = 0; i < list.count; ++i)
            out.push(rowOf(list, i).voiceName)
        return out
    }

    function chooseLanguage(lang) {
        var popup = languagePopup()
        if (!popup.opened)
            mouseClick(item("languageField", page.serverTab))
        tryVerify(function () {
            return popup.opened
        })
        var list = item("languageList", popup.contentItem)
        tryVerify(function () {
            return list.count > 0
        }, 10000)
        var row = null
        for (var i = 0; i < list.count && !row; ++i) {
            list.positionViewAtIndex(i, ListView.Contain)
            if (list.itemAtIndex(i).objectName === "language_" + lang)
                row = list.itemAtIndex(i)
        }
        verify(row, "no language " + lang)
        mouseClick(row)
        tryVerify(function () {
            return !popup.visible
        })
        tryVerify(function () {
            return !page.dmodel.isLoadingServerVoices && page.serverTab.list.count > 0
        }, 10000)
    }

    function showTab(index) {
        mouseClick(item(index === 0 ? "tabLocal" : "tabServer", page))
        compare(page.currentTab, index)
        // The page's buttons move when the tab changes: let the layout follow.
        wait(50)
    }

    function test_withNoVoiceTheCatalogueOpensWithItsLanguageList() {
        openVoices()
        compare(page.currentTab, 1)
        verify(page.serverTab.visible)
        verify(!page.localTab.visible)
        var popup = languagePopup()
        tryVerify(function () {
            return popup.opened
        })
        compare(popup.width, page.serverTab.search.width)
        compare(popup.height, 270)
        var langs = item("languageList", popup.contentItem)
        tryCompare(langs, "count", 2, 10000)

        // Nothing to search in before a language is chosen.
        var keyword = item("keywordField", page.serverTab)
        var search = item("searchButton", page.serverTab)
        compare(item("languageField", page.serverTab).placeholderText, "Select a language")
        compare(keyword.placeholderText, "Search a voice")
        verify(keyword.readOnly)
        verify(!search.enabled)
        var fetches = fixture.hits("/voices.php")
        keyClick(Qt.Key_Escape)
        tryVerify(function () {
            return !popup.visible
        })
        mouseClick(keyword)
        keyClick(Qt.Key_A)
        compare(keyword.text, "")
        mouseClick(search)
        keyClick(Qt.Key_Return)
        wait(200)
        compare(fixture.hits("/voices.php"), fetches)
        compare(page.serverTab.list.count, 0)
        compare(item("serverEmpty", page.serverTab).text, "Choose a language to see its voices.")

        chooseLanguage("en_US")
        compare(item("languageField", page.serverTab).text, "English (United States)")
        compare(names(page.serverTab.list), ["clone", "lessac", "amy", "amy", "Amy"])
        verify(!keyword.readOnly)
        verify(search.enabled)
        mouseClick(keyword)
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_M)
        keyClick(Qt.Key_Y)
        keyClick(Qt.Key_Return)
        tryVerify(function () {
            return !page.dmodel.isLoadingServerLangs && page.serverTab.list.count === 3
        }, 10000)
        compare(names(page.serverTab.list), ["amy", "amy", "Amy"])
    }

    function test_customVoicesShowDashesInsteadOfASample() {
        verify(fixture.installVoices([{"uid": "custom_mine", "name": "Mine", "sex": 0},
                                      {"uid": "v-zoe", "name": "zoe", "sex": 2}]))
        openVoices()
        compare(page.currentTab, 0)
        var local = page.localTab.list
        tryCompare(local, "count", 2)
        var expected = [{"name": "zoe", "sample": true, "gender": "Female"},
                        {"name": "Mine", "sample": false, "gender": "--"}]
        for (var i = 0; i < expected.length; ++i) {
            var row = rowOf(local, i)
            compare(row.voiceName, expected[i].name)
            compare(item("sampleButton", row).visible, expected[i].sample, expected[i].name)
            compare(item("noSample", row).visible, !expected[i].sample, expected[i].name)
            compare(item("rowGender", row).text, expected[i].gender)
        }

        showTab(1)
        chooseLanguage("en_US")
        var server = page.serverTab.list
        for (var j = 0; j < server.count; ++j) {
            var serverRow = rowOf(server, j)
            var custom = serverRow.uid === "custom_clone"
            compare(item("sampleButton", serverRow).visible, !custom, serverRow.uid)
            compare(item("noSample", serverRow).visible, custom, serverRow.uid)
        }
    }

    function test_pressingATitleSortsAscendingThenDescending_data() {
        return [{"tag": "installed by name", "tab": 0, "title": "sortName", "label": "Name",
                 "ascending": ["adam", "ben", "zoe"], "descending": ["zoe", "ben", "adam"]},
                // English (United States), German (Germany), Spanish (Spain)
                {"tag": "installed by language", "tab": 0, "title": "sortLanguage", "label": "Language",
                 "ascending": ["zoe", "adam", "ben"], "descending": ["ben", "adam", "zoe"]},
                {"tag": "catalogue by name", "tab": 1, "title": "sortName", "label": "Name",
                 "ascending": ["Amy", "amy", "amy", "clone", "lessac"],
                 "descending": ["lessac", "clone", "amy", "amy", "Amy"]},
                {"tag": "catalogue by quality", "tab": 1, "title": "sortQuality", "label": "Quality",
                 "ascending": ["amy", "amy", "clone", "Amy", "lessac"],
                 "descending": ["lessac", "clone", "Amy", "amy", "amy"]}]
    }

    function test_pressingATitleSortsAscendingThenDescending(data) {
        verify(fixture.installVoices([{"uid": "v-zoe", "name": "zoe", "lang": "en_US"},
                                      {"uid": "v-adam", "name": "adam", "lang": "de_DE"},
                                      {"uid": "v-ben", "name": "ben", "lang": "es_ES"}]))
        openVoices()
        var tab = data.tab === 0 ? page.localTab : page.serverTab
        if (data.tab === 1) {
            showTab(1)
            chooseLanguage("en_US")
        }
        var title = item(data.title, tab)
        var text = item("sortTitleText", title)
        compare(text.text, data.label)
        // The titles are laid out and drawn before the first press.
        waitForRendering(tab)
        var busy = function () {
            return page.dmodel.isLoadingLocalVoices || page.dmodel.isLoadingServerLangs
        }
        mouseClick(title)
        tryVerify(function () {
            return !busy()
        })
        tryCompare(text, "text", data.label + " ↑")
        compare(names(tab.list), data.ascending)
        mouseClick(title)
        tryVerify(function () {
            return !busy()
        })
        tryCompare(text, "text", data.label + " ↓")
        compare(names(tab.list), data.descending)
        // Another column takes the arrow.
        mouseClick(item("sortGender", tab))
        tryVerify(function () {
            return !busy()
        })
        compare(text.text, data.label)
        compare(item("sortTitleText", item("sortGender", tab)).text, "Gender ↑")
    }

    function test_duringAnInstallTheListHidesAndNothingElseStarts() {
        fixture.stallInstalls(true)
        openVoices()
        chooseLanguage("en_US")
        var list = page.serverTab.list
        var installs = fixture.hits("/voice_path.php") + 1
        mouseClick(item("rowInstall", rowOf(list, 1)))
        verify(page.dmodel.isInstallingVoice)
        var shield = item("installShield", page)
        verify(shield.visible)
        var mask = item("serverBusy", page.serverTab)
        verify(mask.visible)
        compare(mask.maskColor, Qt.rgba(1, 1, 1, 1))
        compare(mask.maskOpacity, 1)
        // Half of the voice has arrived when the download stalls.
        tryVerify(function () {
            return /^Progress: \d+%<br\/>.* of /.test(mask.text) && fixture.hits("/voice_path.php") === installs
        }, 10000)

        // Neither tab reacts: not the tab bar, not a sample, not another install.
        mouseClick(item("tabLocal", page))
        compare(page.currentTab, 1)
        var samples = fixture.hits("/voice_sample.php")
        mouseClick(item("sampleButton", rowOf(list, 2)))
        mouseClick(item("rowInstall", rowOf(list, 2)))
        wait(200)
        compare(fixture.hits("/voice_sample.php"), samples)
        compare(fixture.hits("/voice_path.php"), installs)
        // The page's own button stays usable: it sits above the shield.
        var clone = item("cloneVoiceButton", page)
        verify(clone.visible && clone.enabled)
        mouseMove(clone, 5, 5)
        tryVerify(function () {
            return clone.hovered
        })

        // Leaving waits for the model, which cancels the installation, then navigates once, however
        // often it was asked.
        win.navUtil.nav("Projects.qml")
        win.navUtil.nav("home.qml")
        compare(win.navUtil.currentPage, page)
        tryCompare(win.navUtil, "currentSource", "home.qml", 10000)
        wait(300)
        compare(pagesLoaded.count, 1, JSON.stringify(pagesLoaded.signalArguments))
        compare(win.msgPresenter.boxes.length, 0)
        verify(!fixture.isInstalled("en_US-a1-high"))
    }

    function test_installingStaysOnTheCatalogueWithAToastAndMarksTheSpeaker() {
        openVoices()
        chooseLanguage("en_US")
        var list = page.serverTab.list
        var first = rowOf(list, 1)
        verify(/\d+(\.\d)? (bytes|kB|MB)$/.test(item("rowSize", first).text), item("rowSize", first).text)
        mouseClick(item("rowInstall", first))
        tryVerify(function () {
            return item("rowInstalled", rowOf(list, 1)).visible
        }, 15000)
        verify(!item("rowInstall", rowOf(list, 1)).visible)
        compare(page.currentTab, 1)
        var toast = item("voicesToast", page)
        verify(toast && /^lessac · English \(United States\) · high quality is installed\.$/.test(toast.children[0].text),
               toast ? toast.children[0].text : "no toast")
        // A second one, still from the catalogue.
        mouseClick(item("rowInstall", rowOf(list, 2)))
        tryVerify(function () {
            return item("rowInstalled", rowOf(list, 2)).visible
        }, 15000)
        compare(page.currentTab, 1)
        showTab(0)
        tryCompare(page.localTab.list, "count", 2, 10000)
        verify(!item("installShield", page).visible)
        compare(win.msgPresenter.boxes.length, 0)
    }

    function test_cancelStopsTheInstallQuietlyAndInstallWorksAgain() {
        fixture.stallInstalls(true)
        openVoices()
        chooseLanguage("en_US")
        var list = page.serverTab.list
        mouseClick(item("rowInstall", rowOf(list, 1)))
        var mask = item("serverBusy", page.serverTab)
        tryVerify(function () {
            return /^Progress: \d+%<br\/>.* of /.test(mask.text)
        }, 10000)
        var cancel = item("cancelInstallButton", page)
        verify(cancel.visible)
        // Below the progress text, inside the page.
        var at = cancel.mapToItem(page, 0, 0)
        verify(at.y > mask.mapToItem(page, 0, mask.height / 2).y && at.y + cancel.height < page.height, at.y)
        mouseClick(cancel)
        tryVerify(function () {
            return !page.dmodel.isInstallingVoice
        }, 10000)
        var toast = item("voicesToast", page)
        verify(toast && /was cancelled/.test(toast.children[0].text), toast ? toast.children[0].text : "no toast")
        compare(win.msgPresenter.boxes.length, 0)
        verify(!fixture.isInstalled("en_US-a1-high"))

        fixture.stallInstalls(false)
        mouseClick(item("rowInstall", rowOf(list, 1)))
        tryVerify(function () {
            return item("rowInstalled", rowOf(list, 1)).visible
        }, 15000)
        compare(win.msgPresenter.boxes.length, 0)
    }

    function test_languageListOpensWhenTheTabIsShownAndStaysDismissed() {
        openVoices()
        var popup = languagePopup()
        tryVerify(function () {
            return popup.opened
        })
        keyClick(Qt.Key_Escape)
        tryVerify(function () {
            return !popup.visible
        })
        wait(300)
        verify(!popup.visible, "a dismissed list came back by itself")

        showTab(0)
        verify(!popup.visible)
        showTab(1)
        tryVerify(function () {
            return popup.opened
        })
        chooseLanguage("de_DE")
        showTab(0)
        showTab(1)
        wait(300)
        verify(!popup.visible, "the list opened although a language is chosen")
    }

    function test_deletingAVoiceAsksFirst() {
        verify(fixture.installVoices([{"uid": "v-adam", "name": "adam"}, {"uid": "v-zoe", "name": "zoe"}]))
        openVoices()
        var list = page.localTab.list
        tryCompare(list, "count", 2)
        var row = rowOf(list, 1)
        compare(row.voiceName, "adam")
        var menuButton = item("rowMenuButton", row)
        verify(!menuButton.visible)
        mouseMove(row, row.width / 2, row.height / 2)
        tryVerify(function () {
            return menuButton.visible
        })
        mouseClick(menuButton)
        var menu = row.menu
        verify(menu, "no row menu")
        tryVerify(function () {
            return menu.opened
        })
        mouseClick(item("rowDelete", menu.contentItem))
        // Asked once the projects were looked through for the voice.
        tryVerify(function () {
            return win.msgPresenter.boxes.length === 1
        }, 10000)
        var box = win.msgPresenter.boxes[0]
        compare(box.request.msg, "Confirm to delete voice?")
        compare(box.buttonNames, ["Yes", "No"])
        mouseClick(item("messageButton0", box))
        tryCompare(list, "count", 1)
        compare(rowOf(list, 0).voiceName, "zoe")
        verify(!fixture.isInstalled("v-adam"))
    }

    function test_aVoiceFromFilesJoinsTheInstalledList() {
        openVoices()
        compare(page.currentTab, 1)
        showTab(0)
        var add = item("addVoiceFilesButton", page)
        verify(add.visible)
        mouseClick(add)
        var dialog = page.fileDialog
        verify(dialog, "no file dialog")
        compare(dialog.title, "Select a voice's files")
        verify(dialog.selectMultiple)
        compare(dialog.nameFilters, ["Piper voices (*.onnx *.onnx.json)"])
        dialog.reject()
        compare(page.fileDialog, null)

        var files = fixture.voiceFiles("my-voice")
        page.addVoiceFiles([files])
        tryCompare(page.localTab.list, "count", 1, 10000)
        compare(rowOf(page.localTab.list, 0).voiceName, "my-voice")
        var toast = item("voicesToast", page)
        compare(toast.children[0].text, "Voice my-voice added.")
        compare(win.msgPresenter.boxes.length, 0)

        // The same files again: refused, with the reason.
        page.addVoiceFiles([files])
        tryVerify(function () {
            return win.msgPresenter.boxes.length === 1
        }, 10000)
        compare(win.msgPresenter.boxes[0].request.msg, "A voice named my-voice is already installed.")
        compare(page.localTab.list.count, 1)
    }

    // No network at the first start: the catalogue says so (not inside the language list, which one
    // click would hide) and offers the built-in voices, voice files and Retry.
    function test_firstStartWithoutNetworkSaysSoAndOffersWhatWorks() {
        verify(fixture.useCollection())
        fixture.setCollectionUp(false)
        openVoices()
        compare(page.currentTab, 1)
        var panel = item("offlinePanel", page.serverTab)
        tryVerify(function () {
            return panel.visible
        }, 10000)
        compare(item("offlineTitle", panel).text, "The voice collection could not be reached.")
        verify(!page.serverTab.search.langPopup.opened)
        mouseClick(panel, 10, 10)
        verify(panel.visible)

        mouseClick(item("offlineBuiltin", panel))
        compare(page.currentTab, 2)
        tryVerify(function () {
            return page.builtinTab.list.count > 100
        }, 10000)
        showTab(1)
        mouseClick(item("offlineAddFiles", panel))
        verify(page.fileDialog !== null)
        page.closeFileDialog()

        fixture.setCollectionUp(true)
        mouseClick(item("offlineRetry", panel))
        tryVerify(function () {
            return !panel.visible && page.serverTab.search.langPopup.opened
        }, 10000)
        tryVerify(function () {
            return item("languageList", page.serverTab.search.langPopup.contentItem).count === 38
        }, 10000)
        compare(win.msgPresenter.boxes.length, 0)
    }

    // A catalogue without genders hides the Gender column; one with genders shows it. No column title
    // is cut short, with its arrow.
    function test_genderColumnOnlyWithGendersAndTitlesWhole() {
        verify(fixture.useCollection())
        openVoices()
        chooseLanguage("de_DE")
        var tab = page.serverTab
        verify(!item("sortGender", tab).visible)
        fixture.useCatalogue()
        page.dmodel.curLang = ""
        page.dmodel.reloadServerVoices()
        page.dmodel.curLang = "en_US"
        page.dmodel.reloadServerVoices()
        tryVerify(function () {
            return !page.dmodel.isLoadingServerVoices && tab.list.count > 0 && item("sortGender", tab).visible
        }, 10000)
        var titles = ["sortName", "sortGender", "sortQuality"]
        for (var i = 0; i < titles.length; ++i) {
            var title = item(titles[i], tab)
            mouseClick(title)
            tryVerify(function () {
                return !page.dmodel.isLoadingServerLangs
            })
            var text = item("sortTitleText", title)
            verify(/[↑↓]$/.test(text.text), text.text)
            verify(!text.truncated, titles[i] + ": " + text.text)
        }
    }

    function test_theSavedCollectionIndexIsNamedUntilRetryWorks() {
        verify(fixture.useCollection())
        openVoices()
        chooseLanguage("de_DE")
        var notice = item("catalogNotice", page.serverTab)
        verify(!notice.visible)

        fixture.setCollectionUp(false)
        page.dmodel.refreshCatalog()
        tryVerify(function () {
            return notice.visible
        }, 10000)
        var text = item("catalogNoticeText", notice).text
        verify(/^The voice list could not be refreshed \(CURL: .*\)\. Showing the copy saved on .+\.$/.test(text), text)
        verify(page.serverTab.list.count > 0)

        fixture.setCollectionUp(true)
        mouseClick(item("catalogRetry", notice))
        tryVerify(function () {
            return !notice.visible
        }, 10000)
        tryVerify(function () {
            return !page.dmodel.isLoadingServerVoices && page.serverTab.list.count > 0
        }, 10000)
    }
}
