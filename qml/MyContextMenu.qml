import QtQuick 2.12
import QtQuick.Controls 2.12

// A small white menu listing its items in a column; it destroys itself once closed.
Popup {
    id: menu

    default property alias items: column.data

    leftPadding: 15
    rightPadding: 15
    topPadding: 10
    bottomPadding: 10
    modal: false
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
    }

    onClosed: menu.destroy()
}
