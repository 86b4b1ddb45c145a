import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12

// A small white menu listing its items in a column; it destroys itself once closed. With
// takesKeyboard it takes the keyboard: Up and Down choose an entry, Return or Enter runs it, Escape
// closes the menu and the keyboard goes back to returnFocusTo.
Popup {
    id: menu

    default property alias items: column.data
    property bool takesKeyboard: false
    property Item returnFocusTo: null
    property int current: -1

    function step(delta) {
        var count = column.children.length
        if (count === 0)
            return
        current = current < 0 ? (delta > 0 ? 0 : count - 1) : (current + delta + count) % count
    }

    function activate() {
        var entry = current >= 0 ? column.children[current] : null
        if (!entry)
            return
        entry.pressed(null)
        entry.clicked(null)
    }

    function holdsKeyboard() {
        for (var it = Window.activeFocusItem; it; it = it.parent) {
            if (it === column)
                return true
        }
        return false
    }

    leftPadding: 15
    rightPadding: 15
    topPadding: 10
    bottomPadding: 10
    modal: false
    focus: takesKeyboard
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        color: "white"
        radius: 5
        border.width: 1
        border.color: "#DDDFE3"
    }
    contentItem: Column {
        id: column

        spacing: 10
        focus: menu.takesKeyboard
        Keys.onUpPressed: menu.step(-1)
        Keys.onDownPressed: menu.step(1)
        Keys.onReturnPressed: menu.activate()
        Keys.onEnterPressed: menu.activate()
    }

    onCurrentChanged: {
        for (var i = 0; i < column.children.length; ++i)
            column.children[i].highlighted = i === current
    }
    onAboutToHide: {
        // Closed by Escape or a press outside: the keyboard goes back; an entry that opened a dialog
        // has given it to the dialog already.
        if (returnFocusTo && holdsKeyboard())
            Qt.callLater(returnFocusTo.forceActiveFocus)
    }
    onClosed: menu.destroy()
}
