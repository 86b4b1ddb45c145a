import QtQuick 2.12
import QtQuick.Window 2.12

// The window buttons: an optional menu button, minimise, maximise/restore and close.
Row {
    id: bar

    property Window window: Window.window
    // The menu the first button opens; without one that button is not shown.
    property var menu: null
    readonly property bool maximized: window !== null && window.visibility === Window.Maximized

    signal closeRequested

    WinGlyphButton {
        id: menuButton

        objectName: "winMenu"
        kind: "menu"
        visible: bar.menu !== null
        onPressed: bar.menu.open()
    }
    WinGlyphButton {
        objectName: "winMinimize"
        kind: "minimize"
        onPressed: bar.window.showMinimized()
    }
    WinGlyphButton {
        objectName: "winMaximize"
        kind: "maximize"
        maximized: bar.maximized
        onPressed: bar.maximized ? bar.window.showNormal() : bar.window.showMaximized()
    }
    WinCloseBtn {
        objectName: "winClose"
        onPressed: bar.closeRequested()
    }
}
