import QtQuick 2.12

// The left navigation column; current names the highlighted entry ("home", "projects", "voices").
MyRectangle {
    id: left

    property string current: "home"

    signal pageRequested(string page)
    signal voiceCloneRequested

    color: "#F6F8FD"
    radius: 10
    radiusLeftTop: false
    radiusRightTop: false
    radiusRightBottom: false

    Column {
        anchors.top: parent.top
        anchors.topMargin: 40
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 1

        MainBtn {
            objectName: "navHome"
            text: qsTr("Home")
            iconSource: "qrc:/res/home-1.png"
            currentIconSource: "qrc:/res/home-2.png"
            current: left.current === "home"
            onPressed: {
                left.current = "home"
                left.pageRequested("home.qml")
            }
        }
        MainBtn {
            objectName: "navProjects"
            text: qsTr("Projects")
            iconSource: "qrc:/res/project-1.png"
            currentIconSource: "qrc:/res/project-2.png"
            current: left.current === "projects"
            onPressed: {
                left.current = "projects"
                left.pageRequested("Projects.qml")
            }
        }
        MainBtn {
            objectName: "navVoices"
            text: qsTr("Voices")
            iconSource: "qrc:/res/voices.png"
            currentIconSource: "qrc:/res/voices-1.png"
            current: left.current === "voices"
            onPressed: {
                left.current = "voices"
                left.pageRequested("Voices.qml")
            }
        }
        MainBtn {
            objectName: "navClone"
            text: qsTr("Voice Cloning")
            iconSource: "qrc:/res/recordings.png"
            currentIconSource: "qrc:/res/recordings-1.png"
            current: left.current === "clone"
            onPressed: left.voiceCloneRequested()
        }
    }
}
