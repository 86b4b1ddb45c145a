import QtQuick 2.12
import QtTest 1.12
import ParlonaTest 1.0
import "qrc:/qml"

// The voice selector dialog as the project settings form embeds it, over its real model, the real
// catalogue server on loopback and generated installed voices: picking an installed voice, installing
// one, closing (also during an installation), and the language list of a hidden dialog.
Item {
    id: root

    width: 1000
    height: 700

    VoiceFixture {
        id: fixture
    }
    Component {
        id: formComponent

        ProjectSettingForm {
        }
    }
    SignalSpy {
        id: boxes

        target: msgboxctx
        signalName: "msgbox"
    }

    TestCase {
        name: "VoiceSelector"
        when: windowShown

        property var form: null
        property var selector: null

        function initTestCase() {
            verify(fixture.useCatalogue(), "the catalogue server did not start")
        }

        function init() {
            fixture.stallInstalls(false)
            fixture.removeInstalledVoices()
            boxes.clear()
        }

        // The settings form with its real selector, built after the voices are in place.
        function makeForm() {
            form = createTemporaryObject(formComponent, root)
            verify(form)
            selector = form.voiceSelector
            verify(selector, "the form has no voice selector")
            compare(selector.objectName, "voiceSelector")
            tryVerify(function () {
                return !selector.dmodel.isLoadingLocalVoices
            }, 10000)
            wait(50)
            return form
        }

        function showSelector() {
            mouseClick(item("voiceField", form))
            verify(selector.visible)
            wait(50)
        }

        function item(name, parentItem) {
            var found = findChild(parentItem, name)
            verify(found, "no item " + name)
            return found
        }

        function rowOf(list, i) {
            tryVerify(function () {
                return list.count > i
            }, 10000)
            list.positionViewAtIndex(i, ListView.Contain)
            var row = list.itemAtIndex(i)
            verify(row, "no row " + i)
            return row
        }

        function languagePopup() {
            return item("serverTab", selector).search.langPopup
        }

        function chooseLanguage(lang) {
            var popup = languagePopup()
            tryVerify(function () {
                return popup.opened
            })
            var list = item("languageList", popup.contentItem)
            tryVerify(function () {
                return list.count > 0
            }, 10000)
            for (var i = 0; i < list.count; ++i) {
                if (rowOf(list, i).objectName === "language_" + lang) {
                    mouseClick(rowOf(list, i))
                    break
                }
            }
            var voices = item("serverTab", selector).list
            tryVerify(function () {
                return !popup.visible && !selector.dmodel.isLoadingServerVoices && voices.count > 0
            }, 10000)
            return voices
        }

        function test_aDialogOfItsOwnSizeWithTwoTabs() {
            verify(fixture.installVoices([{"uid": "v-zoe", "name": "zoe"}]))
            makeForm()
            showSelector()
            compare(selector.panel.width, 550)
            compare(selector.panel.height, 550)
            compare(selector.contentArea.width, 450)
            compare(selector.contentArea.height, 450)
            var tabs = item("tabBar", selector)
            compare(item("tabLabel", item("tabLocal", tabs)).text, "Available")
            compare(item("tabLabel", item("tabServer", tabs)).text, "Download a voice")
            compare(String(item("tabServer", tabs).color), "#eeeeee")
            compare(String(item("tabLocal", tabs).color), "#00000000")
            compare(selector.currentTab, 0)
            verify(item("localTab", selector).visible)
        }

        function test_aPickedInstalledVoiceFillsTheFormAndTheDialogCloses() {
            verify(fixture.installVoices([{"uid": "v-adam", "name": "adam", "native": "Deutsch"},
                                          {"uid": "v-zoe", "name": "zoe", "native": "English"}]))
            makeForm()
            var field = item("voiceField", form)
            compare(field.text, "")
            showSelector()
            var list = item("localTab", selector).list
            tryCompare(list, "count", 2)
            var row = rowOf(list, 1)
            compare(row.voiceName, "adam")
            // The row, not its sample button.
            mouseClick(row, 15, row.height / 2)
            tryVerify(function () {
                return !selector.visible
            })
            verify(form.dmodel.voice)
            compare(field.text, "adam · English (United States) · medium quality")
            compare(field.text, selector.voiceDisplay(form.dmodel.voice))
            compare(boxes.count, 0)

            // Shown again, it still offers both voices and keeps its model.
            showSelector()
            compare(list.count, 2)
            mouseClick(rowOf(list, 0), 15, 20)
            tryVerify(function () {
                return !selector.visible
            })
            compare(field.text, "zoe · English (United States) · medium quality")
        }

        function test_theCloseButtonOnlyCloses() {
            verify(fixture.installVoices([{"uid": "v-zoe", "name": "zoe"}]))
            makeForm()
            showSelector()
            var voiceSelected = 0
            selector.voiceSelected.connect(function () {
                voiceSelected += 1
            })
            mouseClick(item("closeButton", selector))
            tryVerify(function () {
                return !selector.visible
            })
            compare(voiceSelected, 0)
            compare(item("voiceField", form).text, "")
        }

        function currentRowOf(list) {
            tryVerify(function () {
                return list.currentItem !== null
            })
            return list.currentItem
        }

        // Where the keyboard is shows at a glance: the current row of the list that holds it is
        // highlighted and ringed, and no other row is.
        function verifyKeyboardOn(list) {
            tryVerify(function () {
                return list.activeFocus
            })
            var row = currentRowOf(list)
            verify(row.current)
            verify(item("rowFocus", row).visible)
            for (var i = 0; i < list.count; ++i) {
                var other = list.itemAtIndex(i)
                if (other && other !== row)
                    verify(!other.current, "row " + i + " is highlighted too")
            }
        }

        // Without the mouse: Space on the field opens the dialog on the installed list with the
        // keyboard on the voice in use; the arrows, Home, End and the start of a name move the current
        // row; Return picks it and the keyboard goes back to the field.
        function test_pickingAnInstalledVoiceFromTheKeyboard() {
            verify(fixture.installVoices([{"uid": "v-adam", "name": "adam"}, {"uid": "v-bea", "name": "bea"},
                                          {"uid": "v-carl", "name": "carl"}, {"uid": "v-cleo", "name": "cleo"}]))
            makeForm()
            var field = item("voiceField", form)
            field.forceActiveFocus()
            keyClick(Qt.Key_Space)
            verify(selector.visible)
            var list = item("localTab", selector).list
            tryCompare(list, "count", 4)
            verifyKeyboardOn(list)
            var rows = list.model
            var name = function () {
                return rows.value(list.currentIndex, "name")
            }
            var names = []
            for (var i = 0; i < list.count; ++i)
                names.push(rows.value(i, "name"))
            keyClick(Qt.Key_End)
            compare(name(), names[3])
            keyClick(Qt.Key_Home)
            compare(name(), names[0])
            keyClick(Qt.Key_Down)
            compare(name(), names[1])
            verifyKeyboardOn(list)
            // Letters typed together find a name by its start; the same letter again goes on to the next.
            keyClick(Qt.Key_C)
            keyClick(Qt.Key_L)
            compare(name(), "cleo")
            wait(1100)
            keyClick(Qt.Key_B)
            compare(name(), "bea")
            keyClick(Qt.Key_Return)
            tryVerify(function () {
                return !selector.visible
            })
            compare(field.text, "bea · English (United States) · medium quality")
            verify(field.activeFocus)

            // Shown again, the keyboard is on the voice in use; Space picks too.
            keyClick(Qt.Key_F4)
            verify(selector.visible)
            verifyKeyboardOn(list)
            compare(name(), "bea")
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Space)
            tryVerify(function () {
                return !selector.visible
            })
            compare(field.text, names[names.indexOf("bea") - 1] + " · English (United States) · medium quality")
            verify(field.activeFocus)
            compare(boxes.count, 0)
        }

        // Opened before its installed voices are read, the dialog has the keyboard on the voice in use
        // once they are, not on the first row.
        function test_openedAtOnceTheKeyboardIsOnTheVoiceInUse() {
            verify(fixture.installVoices([{"uid": "v-adam", "name": "adam"}, {"uid": "v-bea", "name": "bea"},
                                          {"uid": "v-carl", "name": "carl"}]))
            makeForm()
            var list = item("localTab", selector).list
            tryCompare(list, "count", 3)
            mouseClick(item("voiceField", form))
            for (var i = 0; i < list.count; ++i) {
                if (list.model.value(i, "name") === "bea")
                    list.currentIndex = i
            }
            keyClick(Qt.Key_Return)
            tryVerify(function () {
                return !selector.visible
            })
            var bea = form.dmodel.voice

            form = createTemporaryObject(formComponent, root)
            form.dmodel.voice = bea
            selector = form.voiceSelector
            verify(selector.dmodel.isLoadingLocalVoices)
            item("voiceField", form).forceActiveFocus()
            keyClick(Qt.Key_F4)
            verify(selector.visible)
            list = item("localTab", selector).list
            tryVerify(function () {
                return !selector.dmodel.isLoadingLocalVoices && list.count === 3
            }, 10000)
            verifyKeyboardOn(list)
            compare(list.model.value(list.currentIndex, "name"), "bea")
        }

        // Tab goes round within the dialog (tabs, list, Close), Left and Right on the tabs and
        // Ctrl+Tab anywhere change the tab, and Escape (or Space on Close) closes it without a choice.
        function test_theDialogsControlsFromTheKeyboard() {
            verify(fixture.installVoices([{"uid": "v-zoe", "name": "zoe"}]))
            makeForm()
            var field = item("voiceField", form)
            field.forceActiveFocus()
            keyClick(Qt.Key_Space)
            var list = item("localTab", selector).list
            verifyKeyboardOn(list)
            var tabs = item("tabBar", selector)
            var close = item("closeButton", selector)
            keyClick(Qt.Key_Tab)
            verify(close.activeFocus)
            verify(item("focusFrame", close).visible)
            verify(!list.currentItem.current)
            keyClick(Qt.Key_Tab)
            verify(tabs.activeFocus)
            verify(item("tabFocus", item("tabLocal", tabs)).visible)
            keyClick(Qt.Key_Backtab)
            verify(close.activeFocus)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Right)
            compare(selector.currentTab, 1)
            // The catalogue's language list takes the keyboard as it opens by itself; Escape closes
            // it and the keyboard goes to the language field.
            var popup = languagePopup()
            tryVerify(function () {
                return popup.opened
            })
            var langs = item("languageList", popup.contentItem)
            tryVerify(function () {
                return langs.activeFocus
            })
            keyClick(Qt.Key_Escape)
            tryVerify(function () {
                return !popup.visible
            })
            verify(selector.visible)
            var languageField = item("languageField", selector)
            tryVerify(function () {
                return languageField.activeFocus
            })
            keyClick(Qt.Key_Tab, Qt.ControlModifier)
            compare(selector.currentTab, 2)
            var builtin = item("builtinTab", selector).list
            tryVerify(function () {
                return builtin.activeFocus
            })
            keyClick(Qt.Key_Backtab, Qt.ControlModifier | Qt.ShiftModifier)
            compare(selector.currentTab, 1)
            keyClick(Qt.Key_Backtab, Qt.ControlModifier | Qt.ShiftModifier)
            compare(selector.currentTab, 0)
            verifyKeyboardOn(list)

            var voiceSelected = 0
            selector.voiceSelected.connect(function () {
                voiceSelected += 1
            })
            keyClick(Qt.Key_Escape)
            tryVerify(function () {
                return !selector.visible
            })
            verify(field.activeFocus)
            keyClick(Qt.Key_Space)
            verifyKeyboardOn(list)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Space)
            tryVerify(function () {
                return !selector.visible
            })
            verify(field.activeFocus)
            compare(voiceSelected, 0)
            compare(field.text, "")
        }

        // The catalogue without the mouse: in the language list letters find a language and Return
        // chooses it, the keyboard back on the field; Tab reaches the voices, where Return installs the
        // current one and the form shows it.
        function test_installingFromTheKeyboard() {
            makeForm()
            var field = item("voiceField", form)
            field.forceActiveFocus()
            keyClick(Qt.Key_Space)
            verify(selector.visible)
            var popup = languagePopup()
            tryVerify(function () {
                return popup.opened
            })
            var langs = item("languageList", popup.contentItem)
            tryVerify(function () {
                return langs.activeFocus && langs.count === 2
            }, 10000)
            var lang = function () {
                return langs.model.value(langs.currentIndex, "lang")
            }
            keyClick(Qt.Key_G)
            keyClick(Qt.Key_E)
            compare(lang(), "de_DE")
            verify(langs.currentItem.current)
            wait(1100)
            keyClick(Qt.Key_E)
            compare(lang(), "en_US")
            keyClick(Qt.Key_Return)
            var voices = item("serverTab", selector).list
            tryVerify(function () {
                return !popup.visible && !selector.dmodel.isLoadingServerVoices && voices.count > 0
            }, 10000)
            compare(selector.dmodel.curLang, "en_US")
            var languageField = item("languageField", selector)
            verify(languageField.activeFocus)
            // Down opens the list again on the chosen language; Escape leaves it as it was.
            keyClick(Qt.Key_Down)
            tryVerify(function () {
                return popup.opened && langs.activeFocus
            })
            compare(lang(), "en_US")
            keyClick(Qt.Key_Escape)
            tryVerify(function () {
                return !popup.visible && languageField.activeFocus
            })

            keyClick(Qt.Key_Tab)
            verify(item("keywordField", selector).activeFocus)
            keyClick(Qt.Key_Tab)
            verify(item("searchButton", selector).activeFocus)
            keyClick(Qt.Key_Tab)
            verifyKeyboardOn(voices)
            compare(voices.currentIndex, 0)
            keyClick(Qt.Key_L)
            compare(voices.model.value(voices.currentIndex, "name"), "lessac")
            verifyKeyboardOn(voices)
            // Ctrl+P plays the current row's sample.
            var uid = voices.model.value(voices.currentIndex, "uid")
            var played = []
            var notePlayed = function () {
                played.push(selector.dmodel.playingSampleUid)
            }
            selector.dmodel.playingSampleChanged.connect(notePlayed)
            keyClick(Qt.Key_P, Qt.ControlModifier)
            tryVerify(function () {
                return played.indexOf(uid) >= 0
            }, 15000)
            selector.dmodel.playingSampleChanged.disconnect(notePlayed)
            verifyKeyboardOn(voices)
            keyClick(Qt.Key_Return)
            tryVerify(function () {
                return !selector.visible
            }, 15000)
            compare(field.text, "lessac · English (United States) · high quality")
            verify(field.activeFocus)
            verify(fixture.isInstalled("en_US-a1-high"))
            compare(boxes.count, 0)
        }

        // Offline, the panel that says so covers the catalogue's controls: the keyboard goes to its
        // Retry, and Tab reaches the built-in voices' button.
        function test_offlineTheKeyboardGoesToRetry() {
            verify(fixture.useCollection())
            fixture.setCollectionUp(false)
            verify(fixture.installVoices([{"uid": "v-zoe", "name": "zoe"}]))
            makeForm()
            var field = item("voiceField", form)
            field.forceActiveFocus()
            keyClick(Qt.Key_Space)
            verifyKeyboardOn(item("localTab", selector).list)
            keyClick(Qt.Key_Tab, Qt.ControlModifier)
            compare(selector.currentTab, 1)
            var retry = item("offlineRetry", selector)
            tryVerify(function () {
                return retry.visible && retry.activeFocus
            }, 10000)
            verify(item("focusFrame", retry).visible)
            keyClick(Qt.Key_Tab)
            verify(item("offlineBuiltin", selector).activeFocus)
            keyClick(Qt.Key_Space)
            compare(selector.currentTab, 2)
            fixture.setCollectionUp(true)
            verify(fixture.useCatalogue())
        }

        function test_withNoVoiceTheHiddenDialogOpensNoLanguageList() {
            makeForm()
            // The selector read the installed voices with the form: none, so it is on the catalogue.
            tryCompare(selector, "currentTab", 1)
            verify(!selector.visible)
            var popup = languagePopup()
            wait(300)
            verify(!popup.visible, "a hidden dialog opened its language list")
            showSelector()
            tryVerify(function () {
                return popup.opened
            })
        }

        function test_anInstalledVoiceIsPickedAndListedNextTime() {
            makeForm()
            showSelector()
            var voices = chooseLanguage("en_US")
            var row = rowOf(voices, 1)
            compare(row.voiceName, "lessac")
            mouseClick(item("rowInstall", row))
            tryVerify(function () {
                return !selector.visible
            }, 15000)
            compare(item("voiceField", form).text, "lessac · English (United States) · high quality")
            compare(boxes.count, 0)
            verify(fixture.isInstalled("en_US-a1-high"))

            // The voice installed here is on the installed tab when the dialog is shown again.
            showSelector()
            compare(selector.currentTab, 0)
            var list = item("localTab", selector).list
            tryCompare(list, "count", 1, 10000)
            compare(rowOf(list, 0).voiceName, "lessac")
        }

        function test_closingDuringAnInstallCancelsItQuietly() {
            fixture.stallInstalls(true)
            makeForm()
            showSelector()
            var voices = chooseLanguage("en_US")
            var installs = fixture.hits("/voice_path.php") + 1
            mouseClick(item("rowInstall", rowOf(voices, 1)))
            var mask = item("serverBusy", selector)
            tryVerify(function () {
                return / of /.test(mask.text) && fixture.hits("/voice_path.php") === installs
            }, 10000)
            verify(item("installShield", selector).visible)
            mouseClick(item("tabLocal", selector))
            compare(selector.currentTab, 1)

            var closes = 0
            selector.cancelClose.connect(function () {
                closes += 1
            })
            // Close stays usable while the tabs are shielded.
            mouseClick(item("closeButton", selector))
            tryVerify(function () {
                return !selector.visible
            }, 5000)
            wait(300)
            compare(closes, 1)
            compare(item("voiceField", form).text, "")
            compare(boxes.count, 0)
            verify(!fixture.isInstalled("en_US-a1-high"))
            verify(!selector.dmodel.isInstallingVoice)
        }
    }
}
