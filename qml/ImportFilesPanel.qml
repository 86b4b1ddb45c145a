import QtQuick 2.12
import QtQuick.Controls 2.12

// The File Converter's files: each with its type, the encoding a text file is read with (detected,
// changeable) and, for plain text, whether every line is a segment or wrapped lines are joined into
// paragraphs; below, the first lines of the chosen file as they will be read.
Column {
    id: panel

    // The home page's model (inspectFiles, previewFile, encodings).
    property QtObject homeModel: null
    property var urls: []
    // One map per file as the model inspected it, with the user's choices "encoding" and "lines".
    property var files: []
    property int current: 0
    readonly property var encodingNames: homeModel ? homeModel.encodings() : []

    signal voiceProposed(var voice)

    // What the import gets: {url, encoding, lines} per file.
    function choices() {
        var out = []
        for (var i = 0; i < urls.length; ++i) {
            var f = i < files.length ? files[i] : null
            var choice = {
                "url": urls[i]
            }
            if (f && f.textFormat) {
                choice.encoding = f.encoding
                if (f.format === "Text")
                    choice.lines = f.lines
            }
            out.push(choice)
        }
        return out
    }

    function setFile(i, key, value) {
        var copy = files.slice()
        copy[i][key] = value
        files = copy
    }

    spacing: 8
    Component.onCompleted: if (homeModel) homeModel.inspectFiles(urls)

    Connections {
        target: panel.homeModel

        function onFilesInspected(list, voice) {
            for (var i = 0; i < list.length; ++i)
                list[i].lines = !list[i].wrapped
            panel.files = list
            if (voice)
                panel.voiceProposed(voice)
        }
        function onFilePreviewed(url, encoding, text, error) {
            for (var i = 0; i < panel.files.length; ++i) {
                if (panel.files[i].url === url && panel.files[i].encoding === encoding) {
                    panel.setFile(i, "preview", text)
                    panel.setFile(i, "error", error)
                }
            }
        }
    }
    Text {
        objectName: "importFilesTitle"
        text: panel.files.length ? qsTr("Files: %1").arg(panel.urls.length) : qsTr("Reading the files…")
        color: TEXTCOLOR_MAIN
        font.family: FONTFAMILY_MAIN
        font.pixelSize: FONTSIZE_DEF
        font.italic: true
    }
    ListView {
        id: fileList

        objectName: "importFileList"
        width: parent.width
        height: Math.min(contentHeight, 5 * 38)
        clip: true
        model: panel.files
        currentIndex: panel.current
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
        }

        delegate: Rectangle {
            id: fileRow

            readonly property int row: index

            width: fileList.width
            height: 38
            color: index === panel.current ? "#EEF6FD" : "transparent"

            MouseArea {
                anchors.fill: parent
                onPressed: panel.current = index
            }
            Text {
                anchors.left: parent.left
                anchors.leftMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 350
                text: modelData.name
                elide: Text.ElideMiddle
                textFormat: Text.PlainText
                color: modelData.error ? "#C62828" : TEXTCOLOR_MAIN2
                font.family: FONTFAMILY_MAIN
                font.pixelSize: FONTSIZE_DEF
            }
            Text {
                x: parent.width - 340
                anchors.verticalCenter: parent.verticalCenter
                width: 70
                text: modelData.format
                color: "#8A8D93"
                font.family: FONTFAMILY_MAIN
                font.pixelSize: FONTSIZE_SUB
            }
            MyComboBox {
                objectName: "encodingBox"
                x: parent.width - 270
                anchors.verticalCenter: parent.verticalCenter
                width: 140
                visible: modelData.textFormat === true
                model: {
                    var names = panel.encodingNames.slice()
                    if (modelData.encoding && names.indexOf(modelData.encoding) < 0)
                        names.unshift(modelData.encoding)
                    return names
                }
                currentIndex: model.indexOf(modelData.encoding)
                onActivated: {
                    var name = model[index]
                    panel.current = fileRow.row
                    panel.setFile(fileRow.row, "encoding", name)
                    panel.homeModel.previewFile(modelData.url, name)
                }
            }
            MyCheckbox {
                objectName: "linesBox"
                x: parent.width - 122
                anchors.verticalCenter: parent.verticalCenter
                visible: modelData.format === "Text"
                text: qsTr("Line by line")
                checked: modelData.lines === true
                onClicked: panel.setFile(fileRow.row, "lines", checked)

                MyToolTip {
                    text: qsTr("On: every line is a segment. Off: lines wrapped within a paragraph are joined.")
                }
            }
        }
    }
    Rectangle {
        objectName: "importPreview"
        width: parent.width
        height: 110
        radius: 2
        color: "#F7F8FA"
        border.width: 1
        border.color: "#E1E3E8"

        Text {
            anchors.fill: parent
            anchors.margins: 8
            readonly property var file: panel.current < panel.files.length ? panel.files[panel.current] : null
            text: !file ? "" : (file.error ? file.error : file.preview)
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            elide: Text.ElideRight
            maximumLineCount: 6
            color: file && file.error ? "#C62828" : TEXTCOLOR_MAIN2
            font.family: FONTFAMILY_MAIN
            font.pixelSize: FONTSIZE_SUB
        }
    }
}
