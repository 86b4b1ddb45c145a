import QtQuick 2.12
import QtQuick.Controls 2.12
import ProjectsModel 1.0

// Every project, newest first. A row opens its project; its menu deletes it after the user confirms.
// The list is read anew each time the page is shown.
Item {
    id: page

    readonly property alias dmodel: projectsModel
    readonly property alias list: list
    // The window's continuation, waiting for the model to close.
    property var pendingNav: null

    function nav(continuation) {
        pendingNav = continuation
        projectsModel.close()
    }

    function openProject(path) {
        navUtil.nav("Project.qml", {
                        "projectPath": path
                    })
    }

    Component.onCompleted: leftNav.current = "projects"

    ProjectsModel {
        id: projectsModel

        onToClose: {
            var continuation = page.pendingNav
            page.pendingNav = null
            if (continuation)
                continuation()
        }
    }

    Column {
        anchors.fill: parent
        anchors.margins: 30
        spacing: 15

        TextTitle {
            id: title

            text: qsTr("Projects")
        }
        Line {
            id: separator

            width: parent.width
        }
        Item {
            width: parent.width
            height: parent.height - title.height - separator.height - 2 * parent.spacing

            ListView {
                id: list

                objectName: "projectsList"
                anchors.fill: parent
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: projectsModel.projectsItemModel()
                delegate: Projects_Row {
                    width: list.width
                    projectName: model.name
                    created: model.created
                    onOpenRequested: page.openProject(model.path)
                    onRemoveRequested: projectsModel.removeProject(model.idx)
                }

                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AsNeeded
                }
            }
            TextSub {
                objectName: "projectsEmpty"
                anchors.centerIn: parent
                visible: list.count === 0 && !projectsModel.isLoading
                text: qsTr("No projects yet. Start one from the Home page.")
                font.pixelSize: FONTSIZE_DEF
            }
            BusyMask {
                objectName: "projectsBusy"
                visible: projectsModel.isLoading
            }
        }
    }
}
