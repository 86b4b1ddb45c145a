import QtQuick 2.12

// A stand-alone close cross, red under the mouse.
WinGlyphButton {
    kind: "close"
}
