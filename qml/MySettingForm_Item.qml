import QtQuick 2.12
import QtQuick.Controls 2.12

// One row of a settings dialog: an italic title, a read-only detail text and an optional control on
// the right, with a separator below.
Item {
    id: row

    property string title: ""
    property string detail: ""
    property int titleWidth: 100
    default property alias control: controlArea.data

    implicitWidth: 400
    implicitHeight: Math.max(40, controlArea.childrenRect.height + 10)

    Text {
        id: titleText

        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: row.titleWidth
        text: row.title
        elide: Text.ElideRight
        color: TEXTCOLOR_MAIN
        font.family: FONTFAMILY_MAIN
        font.pixelSize: FONTSIZE_DEF
        font.italic: true
        textFormat: Text.PlainText

        MyToolTip {
            text: row.title
        }
    }
    ScrollView {
        anchors.left: titleText.right
        anchors.leftMargin: 10
        anchors.right: controlArea.left
        anchors.rightMargin: controlArea.width > 0 ? 10 : 0
        anchors.verticalCenter: parent.verticalCenter
        height: Math.min(row.height - 4, detailText.implicitHeight)
        visible: row.detail.length > 0
        clip: true

        TextArea {
            id: detailText

            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            padding: 0
            text: row.detail
            color: TEXTCOLOR_MAIN2
            font.family: FONTFAMILY_MAIN
            font.pixelSize: FONTSIZE_DEF
            textFormat: TextEdit.PlainText
            background: null
        }
    }
    Item {
        id: controlArea

        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
    Line {
        anchors.bottom: parent.bottom
        width: parent.width
        color: "#E9ECEF"
    }
}
