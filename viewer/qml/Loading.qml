import QtQuick 2.15

Rectangle {
    id: mainLoading
    property double progress: 0.0
    property alias text: statusText.text
    property alias progressState: progressFrame.state
    property alias cancellable: cancelButton.visible
    signal cancelled()

    visible: false
    width: 800
    height: 600
    color: "#AA000000"
    z: 5

    Commons { id: commons }

    onVisibleChanged: {
        if (!visible)
            progress = 0
        else
            progressState = "show"
    }
    onProgressChanged: {
        if (progress < 0)
            indeterminateChunk.state = "end"
    }

    Text {
        id: statusText
        objectName: "statusText"
        text: qsTr("Saving")
        // Status lines carry file names: never markup.
        textFormat: Text.PlainText
        color: "white"
        font.pointSize: 28
        font.bold: false
        font.family: commons.fontFamily
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        style: Text.Outline
        styleColor: "#3cffffff"
        anchors.bottom: progressFrame.top
        anchors.bottomMargin: 9
    }

    Rectangle {
        id: progressFrame
        objectName: "progressFrame"
        anchors.centerIn: parent
        width: Math.max(650, statusText.paintedWidth + 100)
        color: "#bcdbf8"
        clip: true
        state: "show"
        states: [
            State { name: "show"; PropertyChanges { target: progressFrame; height: 5 } },
            State { name: "hide"; PropertyChanges { target: progressFrame; height: 0 } }
        ]

        Rectangle {
            id: progressChunk
            objectName: "progressChunk"
            anchors.left: parent.left
            height: parent.height
            color: "#1226AA"
            width: progressFrame.width * Math.max(0, mainLoading.progress)
            visible: mainLoading.progress >= 0
            Behavior on width { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
        }

        Rectangle {
            id: indeterminateChunk
            objectName: "indeterminateChunk"
            anchors.left: parent.left
            height: parent.height
            color: "#1226AA"
            width: progressFrame.width * 0.3
            visible: mainLoading.progress < 0
            state: "begin"
            states: [
                State { name: "begin"; PropertyChanges { target: indeterminateChunk; anchors.leftMargin: -indeterminateChunk.width } },
                State { name: "end"; PropertyChanges { target: indeterminateChunk; anchors.leftMargin: progressFrame.width } }
            ]
            transitions: Transition {
                to: "end"
                NumberAnimation { property: "anchors.leftMargin"; duration: 2250; easing.type: Easing.Linear }
            }
            function sweep() {
                state = "begin"
                state = "end"
            }
            onVisibleChanged: if (visible) sweep()

            Timer {
                interval: 2250
                repeat: true
                running: indeterminateChunk.visible
                onTriggered: indeterminateChunk.sweep()
            }
        }
    }

    Item {
        id: cancelButton
        objectName: "cancelButton"
        width: 36
        height: 36
        z: 1
        anchors.top: progressFrame.bottom
        anchors.topMargin: 32
        anchors.horizontalCenter: progressFrame.horizontalCenter

        Rectangle {
            id: disc
            anchors.fill: parent
            color: "#303030"
            radius: width / 2
            Behavior on scale { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
            Image {
                anchors.centerIn: parent
                width: 20
                height: 20
                source: commons.srcTr("close_white.png")
            }
        }
        MouseArea {
            objectName: "cancelArea"
            anchors.fill: parent
            hoverEnabled: true
            onEntered: disc.scale = 1.15
            onExited: disc.scale = 1
            onClicked: {
                mainLoading.cancelled()
                progressFrame.state = "hide"
                mainLoading.progress = 0
            }
        }
    }
}
