import QtQuick 2.12

Text {
    color: "grey"
    font.family: FONTFAMILY_MAIN
    font.pixelSize: FONTSIZE_SUB2
}
