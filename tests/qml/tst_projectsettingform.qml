import QtQuick 2.12
import QtTest 1.12
import ParlonaTest 1.0
import ProjectSettingFormModel 1.0
import "qrc:/qml"

// The project settings form: what it shows, what it refuses and what it hands on.
Item {
    id: root

    width: 1000
    height: 700

    ProjectFixture {
        id: fixture
    }
    Component {
        id: formComponent

        ProjectSettingForm {
            property var accepted: []
            property int cancels: 0

            onNext: accepted.push({
                                      "name": projectName,
                                      "voice": voice,
                                      "srate": srate
                                  })
            onClosePressed: cancels += 1
        }
    }
    Component {
        id: modelComponent

        ProjectSettingFormModel {
        }
    }
    Component {
        id: presenterComponent

        MessageBox {
        }
    }
    SignalSpy {
        id: boxes

        target: msgboxctx
        signalName: "msgbox"
    }

    TestCase {
        name: "ProjectSettingForm"
        when: windowShown

        function init() {
            boxes.clear()
        }

        function makeForm(props) {
            var form = createTemporaryObject(formComponent, root, props || {})
            verify(form)
            waitForRendering(form)
            return form
        }

        function item(form, name) {
            var found = findChild(form, name)
            verify(found, "no item " + name)
            return found
        }

        function typeInto(field, text) {
            mouseClick(field)
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (var i = 0; i < text.length; ++i)
                keyClick(text.charAt(i))
        }

        function test_showsTitleProposedNameAndDefaults() {
            var form = makeForm()
            compare(form.title, "Project Settings")
            compare(form.panel.width, 550)
            compare(form.panel.height, 500)
            verify(/^Project-\d{8}$/.test(form.dmodel.projectName), form.dmodel.projectName)
            compare(item(form, "nameField").text, form.dmodel.projectName)
            compare(item(form, "voiceField").text, "")
            compare(item(form, "voiceField").placeholderText, "Select a voice")
            compare(item(form, "speedText").text, "1.0x")
            compare(item(form, "speedSlider").value, 1.0)
        }

        function test_refusesWhatIsMissing_data() {
            return [{"tag": "blank name", "name": "   ", "voice": true, "message": "The project name is empty."},
                    {"tag": "no voice", "name": "Book", "voice": false, "message": "Choose a default voice."}]
        }

        function test_refusesWhatIsMissing(data) {
            var form = makeForm()
            typeInto(item(form, "nameField"), data.name)
            if (data.voice)
                form.dmodel.voice = fixture.voice()
            mouseClick(item(form, "formOk"))
            compare(boxes.count, 1)
            compare(boxes.signalArguments[0][0].msg, data.message)
            compare(boxes.signalArguments[0][0].buttonNames, ["OK"])
            compare(form.accepted.length, 0)
            verify(form.visible)
        }

        function test_acceptedValuesComeOutTrimmedWithSpacesInside() {
            var form = makeForm()
            typeInto(item(form, "nameField"), "  My Book ")
            compare(item(form, "nameField").text, "  My Book ")
            form.dmodel.voice = fixture.voice()
            mouseClick(item(form, "formOk"))
            compare(boxes.count, 0)
            compare(form.accepted.length, 1)
            compare(form.accepted[0].name, "My Book")
            compare(fixture.voiceUid(form.accepted[0].voice), "fixture-voice")
            fuzzyCompare(form.accepted[0].srate, 1.0, 1e-6)
        }

        function test_withoutTheNameRowTheProposedNamePasses() {
            var form = makeForm({
                                    "withProjectName": false
                                })
            verify(!item(form, "nameRow").visible)
            form.dmodel.voice = fixture.voice()
            form.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(form.accepted.length, 1)
            compare(form.accepted[0].name, form.dmodel.projectName)
            verify(form.accepted[0].name.length > 0)
        }

        function test_sliderShowsItsSpeedAndTheModelFollows_data() {
            return [{"tag": "end", "x": 1.0, "text": "2.0x", "srate": 2.0},
                    {"tag": "start", "x": 0.0, "text": "0.1x", "srate": 0.1}]
        }

        function test_sliderShowsItsSpeedAndTheModelFollows(data) {
            var form = makeForm()
            var slider = item(form, "speedSlider")
            mouseClick(slider, slider.leftPadding + data.x * slider.availableWidth, slider.height / 2)
            compare(item(form, "speedText").text, data.text)
            tryVerify(function () {
                return Math.abs(form.dmodel.srate - data.srate) < 1e-6
            })
        }

        function test_cancelAndEscapeReportCloseAndNothingElse() {
            var form = makeForm()
            form.dmodel.voice = fixture.voice()
            mouseClick(item(form, "formCancel"))
            form.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(form.cancels, 2)
            compare(form.accepted.length, 0)
            compare(boxes.count, 0)
        }

        // After a message the form still answers its keys: Return checks again, Escape cancels.
        function test_keysStillAnswerAfterAMessage() {
            var presenter = createTemporaryObject(presenterComponent, root, {
                                                      "parentItem": root
                                                  })
            var show = function (request) {
                presenter.show(request)
            }
            msgboxctx.msgbox.connect(show)
            try {
                var form = makeForm()
                form.forceActiveFocus()
                keyClick(Qt.Key_Return)
                compare(presenter.boxes.length, 1)
                compare(presenter.boxes[0].request.msg, "Choose a default voice.")
                keyClick(Qt.Key_Return)
                compare(presenter.boxes.length, 0)
                keyClick(Qt.Key_Return)
                compare(presenter.boxes.length, 1)
                keyClick(Qt.Key_Return)
                compare(presenter.boxes.length, 0)
                form.dmodel.voice = fixture.voice()
                keyClick(Qt.Key_Return)
                compare(form.accepted.length, 1)
                keyClick(Qt.Key_Escape)
                compare(form.cancels, 1)
            } finally {
                msgboxctx.msgbox.disconnect(show)
            }
        }

        function test_theVoiceFieldOpensTheSelectorAndShowsItsChoice() {
            var form = makeForm({
                                    "voiceSelectorSource": Qt.resolvedUrl("pages/StandInVoiceSelector.qml")
                                })
            var selector = form.voiceSelector
            verify(selector)
            verify(!selector.visible)
            mouseClick(item(form, "voiceField"))
            verify(selector.visible)
            selector.dismiss()
            verify(!selector.visible)
            compare(item(form, "voiceField").text, "")

            mouseClick(item(form, "voiceField"))
            selector.choose(fixture.voice())
            verify(!selector.visible)
            compare(fixture.voiceUid(form.dmodel.voice), "fixture-voice")
            compare(item(form, "voiceField").text, "fixture-voice (shown)")
            mouseClick(item(form, "formOk"))
            compare(boxes.count, 0)
            compare(form.accepted.length, 1)
        }

        function test_aSuppliedModelShowsItsValues() {
            var model = createTemporaryObject(modelComponent, root, {
                                                  "projectName": "Chapter 1",
                                                  "srate": 1.5
                                              })
            var form = makeForm({
                                    "dmodel": model
                                })
            compare(item(form, "nameField").text, "Chapter 1")
            compare(item(form, "speedText").text, "1.5x")
            // The slider's write-back leaves the supplied speed as it was.
            wait(20)
            fuzzyCompare(model.srate, 1.5, 1e-6)
            model.projectName = "Chapter 2"
            compare(item(form, "nameField").text, "Chapter 2")
        }
    }
}
