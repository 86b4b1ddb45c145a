import QtQuick 2.12
import QtQuick.Controls 2.12

// A combo box with a grey border (thicker while focused), a grey triangle and its list below.
ComboBox {
    id: combo

    implicitHeight: 30
    font.family: FONTFAMILY_MAIN
    font.pixelSize: FONTSIZE_DEF

    background: Rectangle {
        implicitWidth: 120
        radius: 2
        color: "white"
        border.width: combo.activeFocus || combo.popup.visible ? 2 : 1
        border.color: combo.activeFocus ? "#1769C2" : combo.popup.visible ? "#A0A4AD" : "#C8CBD1"
    }
    contentItem: Text {
        leftPadding: 8
        rightPadding: combo.indicator.width + 8
        text: combo.displayText
        font: combo.font
        color: "#404040"
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
    indicator: Canvas {
        x: combo.width - width - 10
        y: (combo.height - height) / 2
        width: 10
        height: 6
        contextType: "2d"
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.fillStyle = "#8A8D93"
            ctx.beginPath()
            ctx.moveTo(0, 0)
            ctx.lineTo(width, 0)
            ctx.lineTo(width / 2, height)
            ctx.closePath()
            ctx.fill()
        }
    }
    delegate: ItemDelegate {
        width: combo.width
        highlighted: combo.highlightedIndex === index
        contentItem: Text {
            text: combo.textRole ? (Array.isArray(combo.model) ? modelData[combo.textRole] : model[combo.textRole]) : modelData
            font: combo.font
            color: "#404040"
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
        }
        background: Rectangle {
            color: highlighted ? "#F4F5F7" : "white"
        }
    }
    popup: Popup {
        y: combo.height
        width: combo.width
        implicitHeight: Math.min(contentItem.implicitHeight + 2, 300)
        padding: 1

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: combo.popup.visible ? combo.delegateModel : null
            currentIndex: combo.highlightedIndex
            ScrollIndicator.vertical: ScrollIndicator {
            }
        }
        background: Rectangle {
            color: "white"
            border.width: 1
            border.color: "#C8CBD1"
            radius: 2
        }
    }
}
