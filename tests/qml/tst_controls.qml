import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.12
import "qrc:/qml"

// The shared controls and overlays: the behaviour screens rely on.
Item {
    id: root

    width: 800
    height: 600

    Component {
        id: buttonComponent

        SimpleButton {
            property int presses: 0

            text: "Save"
            onPressed: presses += 1
        }
    }
    Component {
        id: toastComponent

        MyToast {
        }
    }
    Component {
        id: busyComponent

        Item {
            property int clicks: 0
            property alias mask: mask

            anchors.fill: parent

            MouseArea {
                anchors.fill: parent
                onClicked: parent.clicks += 1
            }
            BusyMask {
                id: mask
            }
        }
    }
    Component {
        id: progressComponent

        ProgressMask {
        }
    }
    Component {
        id: editComponent

        MyTextEdit {
            maxWidth: 200
        }
    }
    Component {
        id: radioComponent

        Column {
            property alias first: first
            property alias second: second

            ButtonGroup {
                id: group
            }
            MyRadioButton {
                id: first

                text: "WAV"
                group: group
                checked: true
            }
            MyRadioButton {
                id: second

                text: "MP3"
                group: group
            }
        }
    }
    Component {
        id: popupComponent

        MyPopup {
            Rectangle {
                objectName: "popupContent"
                width: 100
                height: 120
            }
        }
    }
    Component {
        id: formComponent

        MySettingForm {
            property int oks: 0
            property int closes: 0

            title: "Settings"
            onOkPressed: oks += 1
            onClosePressed: closes += 1
        }
    }
    Component {
        id: menuComponent

        MyContextMenu {
            MyContextMenuBtn {
                text: "Delete"
            }
        }
    }
    Component {
        id: tooltipComponent

        Rectangle {
            property int clicks: 0

            width: 50
            height: 50

            MouseArea {
                anchors.fill: parent
                onClicked: parent.clicks += 1
            }
            MyToolTip {
                text: "Play"
            }
        }
    }

    TestCase {
        id: test

        name: "Controls"
        when: windowShown

        function isAlive(item) {
            for (var i = 0; i < root.children.length; ++i) {
                if (root.children[i] === item)
                    return true
            }
            return false
        }

        function test_simpleButtonColoursAndStates() {
            var button = createTemporaryObject(buttonComponent, root)
            verify(Qt.colorEqual(button.color, MAIN_COLOR))
            verify(Qt.colorEqual(button.textColor, "#FFFFFF"))
            compare(button.radius, 4)
            compare(button.opacity, 1)
            mouseMove(button, 5, 5)
            tryCompare(button, "opacity", 0.8)
            mouseClick(button)
            compare(button.presses, 1)
            button.enabled = false
            compare(button.opacity, 0.6)
            mouseClick(button)
            compare(button.presses, 1)
            button.secondary = true
            verify(Qt.colorEqual(button.color, "white"))
            verify(Qt.colorEqual(button.border.color, "#D7D9DE"))
            verify(Qt.colorEqual(button.textColor, "#444E63"))
        }

        function test_simpleButtonSize_data() {
            return [{"tag": "padding", "fixWidth": 0, "fixHeight": 0, "padded": true},
                    {"tag": "fixed", "fixWidth": 80, "fixHeight": 30, "padded": false}]
        }

        function test_simpleButtonSize(data) {
            var button = createTemporaryObject(buttonComponent, root,
                                               {"fixWidth": data.fixWidth, "fixHeight": data.fixHeight})
            var label = button.children[0]
            if (data.padded) {
                compare(button.width, label.implicitWidth + 16)
                compare(button.height, label.implicitHeight + 10)
            } else {
                compare(button.width, 80)
                compare(button.height, 30)
            }
        }

        function test_checkButtonToggles() {
            var check = createTemporaryObject(Qt.createComponent("qrc:/qml/CheckButton.qml"), root, {"text": "x"})
            var presses = 0
            check.pressed.connect(function () {
                presses += 1
            })
            compare(check.border.width, 1)
            mouseClick(check)
            verify(check.checked)
            compare(check.border.width, 2)
            verify(Qt.colorEqual(check.border.color, MAIN_COLOR))
            mouseClick(check)
            verify(!check.checked)
            compare(presses, 2)
        }

        function test_navigationEntryShowsItsCurrentState() {
            var entry = createTemporaryObject(Qt.createComponent("qrc:/qml/MainBtn.qml"), root, {
                                                  "text": "Home",
                                                  "iconSource": "qrc:/res/home-1.png",
                                                  "currentIconSource": "qrc:/res/home-2.png"
                                              })
            var icon = entry.children[0].children[0]
            var label = entry.children[0].children[1]
            compare(icon.source.toString(), "qrc:/res/home-1.png")
            verify(!label.font.bold)
            entry.current = true
            verify(Qt.colorEqual(entry.color, MAIN_COLOR))
            compare(icon.source.toString(), "qrc:/res/home-2.png")
            verify(label.font.bold)
            verify(Qt.colorEqual(label.color, "white"))
        }

        function test_toastShowsOnceThenRemovesItself() {
            var toast = createTemporaryObject(toastComponent, root)
            toast.show("First", 300)
            toast.show("Second", 5000)
            compare(toast.children[0].text, "First")
            compare(toast.width, toast.children[0].implicitWidth + 50)
            tryVerify(function () {
                return !isAlive(toast)
            }, 2000)
        }

        function test_busyMaskTakesTheMouseOnlyWhenAsked() {
            var holder = createTemporaryObject(busyComponent, root)
            mouseClick(holder)
            compare(holder.clicks, 0)
            holder.mask.acceptMouse = false
            mouseClick(holder)
            compare(holder.clicks, 1)
            compare(holder.mask.z, 999)
        }

        function test_progressMaskShowsThreeLinesAndCloses() {
            var mask = createTemporaryObject(progressComponent, root)
            mask.updateProgress("Exporting", "3 of 10", "audio3.mp3")
            var lines = mask.children[1].children
            compare([lines[0].text, lines[1].text, lines[2].text], ["Exporting", "3 of 10", "audio3.mp3"])
            compare([lines[0].font.pixelSize, lines[1].font.pixelSize, lines[2].font.pixelSize], [27, 24, 22])
            mask.close()
            tryVerify(function () {
                return !isAlive(mask)
            })
        }

        function test_textEditIsAsWideAsItsLongestLine() {
            var edit = createTemporaryObject(editComponent, root, {"text": "ab"})
            verify(edit.width < 60, edit.width)
            compare(edit.width, Math.min(edit.longestLineWidth, 200) + 10)
            edit.text = "a rather long first line that has to wrap somewhere\u2028short"
            compare(edit.width, 210)
            verify(edit.lineCount > 2)
            edit.text = "x"
            edit.minWidth = 150
            compare(edit.width, 150)
        }

        function test_radioButtonsOfAGroupExcludeEachOther() {
            var column = createTemporaryObject(radioComponent, root)
            mouseClick(column.second)
            verify(column.second.checked)
            verify(!column.first.checked)
        }

        function test_popupWithoutSizeFitsItsContent() {
            var popup = createTemporaryObject(popupComponent, root)
            compare(popup.panel.width, 520)
            compare(popup.panel.height, 120 + 20)
            compare(popup.z, 999)
            compare(popup.panel.x, (root.width - 520) / 2)
            popup.winSize = Qt.size(400, 300)
            var content = findChild(popup, "popupContent")
            compare(content.mapToItem(popup.panel, 0, 0).x, 10 + 40)
            compare(popup.panel.height, 300)
        }

        function test_settingFormButtons() {
            var form = createTemporaryObject(formComponent, root)
            compare(form.panel.width, 500)
            compare(form.panel.height, 400)
            mouseClick(findChild(form, "formOk"))
            mouseClick(findChild(form, "formCancel"))
            compare([form.oks, form.closes], [1, 1])
        }

        function test_contextMenuRemovesItselfWhenClosed() {
            var menu = menuComponent.createObject(root)
            menu.open()
            tryCompare(menu, "opened", true)
            var destroyed = false
            menu.Component.destruction.connect(function () {
                destroyed = true
            })
            menu.close()
            tryVerify(function () {
                return destroyed
            })
        }

        function test_tooltipLetsPressesThrough() {
            var target = createTemporaryObject(tooltipComponent, root)
            mouseClick(target)
            compare(target.clicks, 1)
        }
    }
}
