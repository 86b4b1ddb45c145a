import QtQuick 2.12

// A page without a close protocol: the host replaces it at once.
Item {
    property string label: "plain"
}
