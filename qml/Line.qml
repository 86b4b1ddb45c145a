import QtQuick 2.12

// A 1-pixel separator; set width for a horizontal line, height for a vertical one.
Rectangle {
    implicitWidth: 1
    implicitHeight: 1
    color: "#E9ECEF"
}
