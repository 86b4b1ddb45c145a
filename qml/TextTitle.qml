import QtQuick 2.12

Text {
    color: TEXTCOLOR_MAIN
    font.family: FONTFAMILY_MAIN
    font.pixelSize: FONTSIZE_TITLE
    font.bold: true
}
