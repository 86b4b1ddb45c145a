import QtQuick 2.12

// What a list of the voice screens does with keys beyond the view's own Up and Down: Home, End, Page
// Up and Page Down move the current row, Return, Enter and Space activate it, Ctrl+P asks to play it
// (in a `playable` list), and typing the start of a name moves to the next row whose `nameRole` begins
// with it (the typed letters add up for a second).
QtObject {
    property ListView list: null
    // A MyItemModel: its rows are looked through by role name, also those not on screen.
    property var rows: list ? list.model : null
    property string nameRole: "name"
    property bool playable: false
    property string typed: ""
    property double typedAt: 0

    signal activated(int index)
    signal playRequested(int index)

    // A list that holds the keyboard always has a current row, once it has rows (a reset model leaves
    // the view without one).
    function ensureCurrent() {
        if (list && list.activeFocus && list.currentIndex < 0 && list.count > 0)
            list.currentIndex = 0
    }

    property Connections watch: Connections {
        target: list

        function onActiveFocusChanged() {
            ensureCurrent()
        }
        function onCountChanged() {
            ensureCurrent()
        }
    }

    function moveTo(index) {
        if (list.count === 0)
            return
        list.currentIndex = Math.max(0, Math.min(list.count - 1, index))
        list.positionViewAtIndex(list.currentIndex, ListView.Contain)
    }

    function pageRows() {
        var item = list.currentItem
        return Math.max(1, Math.floor(list.height / (item && item.height > 0 ? item.height : 40)) - 1)
    }

    // The next row from `from` (itself included) whose name starts with the typed text, wrapping.
    function findTyped(from) {
        var wanted = typed.toLowerCase()
        for (var n = 0; n < list.count; ++n) {
            var i = (from + n) % list.count
            var name = String(rows.value(i, nameRole) || "")
            if (name.toLowerCase().indexOf(wanted) === 0)
                return i
        }
        return -1
    }

    function typeAhead(text) {
        var now = Date.now()
        var fresh = now - typedAt > 1000
        typedAt = now
        typed = fresh ? text : typed + text
        // A new search starts after the current row, so that typing a letter again goes on to the next.
        var found = findTyped(Math.max(0, list.currentIndex) + (fresh ? 1 : 0))
        if (found >= 0)
            moveTo(found)
    }

    // Call from Keys.onPressed of the list.
    function handle(event) {
        if (!list)
            return
        if (playable && event.key === Qt.Key_P && event.modifiers === Qt.ControlModifier) {
            event.accepted = true
            if (list.currentIndex >= 0)
                playRequested(list.currentIndex)
            return
        }
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            return
        switch (event.key) {
        case Qt.Key_Home:
            moveTo(0)
            break
        case Qt.Key_End:
            moveTo(list.count - 1)
            break
        case Qt.Key_PageUp:
            moveTo(list.currentIndex - pageRows())
            break
        case Qt.Key_PageDown:
            moveTo(list.currentIndex + pageRows())
            break
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space:
            if (list.currentIndex < 0 || list.currentIndex >= list.count)
                return
            activated(list.currentIndex)
            break
        default:
            if (event.text.length !== 1 || event.text <= " ")
                return
            typeAhead(event.text)
            break
        }
        event.accepted = true
    }
}
