import QtQuick 2.12

// A flat button for context menus.
SimpleButton {
    // The entry the keyboard chose.
    property bool highlighted: false

    color: highlighted ? "#F4F5F7" : "transparent"
    border.width: 0
    textColor: TEXTCOLOR_MAIN2
    fontSize: FONTSIZE_SUB
    hPadding: 2
    vPadding: 2
}
