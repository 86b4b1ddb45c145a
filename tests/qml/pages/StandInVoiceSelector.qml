import QtQuick 2.12
import ParlonaTest 1.0

// Stands in for the voice selector dialog, with its interface: choose() is a user picking a voice,
// dismiss() the dialog's Close button.
Item {
    id: selector

    property QtObject dmodel: null

    signal voiceSelected(var voice)
    signal cancelClose

    function voiceDisplay(voice) {
        return fixture.voiceUid(voice) + " (shown)"
    }

    // The keyboard goes to the dialog; `voice` is the one in use.
    function takeKeyboard(voice) {
        forceActiveFocus()
    }

    function choose(voice) {
        voiceSelected(voice)
        cancelClose()
    }

    function dismiss() {
        cancelClose()
    }

    anchors.fill: parent

    ProjectFixture {
        id: fixture
    }
}
