import QtQuick 2.15

// Toasts slide up from the bottom edge one after the other.
Item {
    id: main
    property var toastsMsgList: []
    property bool acknowledged: false
    property bool allowResize: false
    property bool specialTheme: false
    // Shown again from the bottom edge: the message only, not its button.
    property bool recalled: false
    signal toastsButtonClicked()
    signal hoverDragHandle(bool pHover)
    // A toast shown, sliding, queued, or one the bottom edge may call back:
    // without any, the layer draws nothing of its own.
    readonly property bool holdsAnything: invocator.enabled || toastsMsgList.length > 0 ||
                                          toastBar.state !== "hidden" || hideTransition.running

    width: 1280
    height: 1080

    Commons { id: commons }

    // Messages carry file names: they are shown as plain text, never markup.
    function pushToastMessage(msg, btn, duration, allowResize) {
        invocator.enabled = true
        var list = toastsMsgList
        list.push({ "msg": msg, "btn": btn, "duration": duration, "allowResize": allowResize })
        toastsMsgList = list
        // While the bar slides away the queue waits for the end of the slide.
        if (toastBar.state === "hidden" && !hideTransition.running)
            nextToastMessage()
        else if (toastBar.state === "show")
            toastBar.state = "hidden"
    }

    function nextToastMessage() {
        while (toastsMsgList.length > 0) {
            acknowledged = false
            recalled = false
            var list = toastsMsgList
            var record = list.shift()
            toastsMsgList = list
            // A record without a message shows nothing.
            if (!record.msg)
                continue
            messageText.text = record.msg
            if (record.btn)
                buttonText.text = record.btn
            button.visible = record.btn ? true : false
            // The text has been laid out already: a long one keeps its
            // scrollable form whatever the record asks.
            main.allowResize = (record.allowResize ? true : false) || messageText.lineCount > 2
            toastBar.state = "show"
            hideTimer.stop()
            if (record.duration > 0) {
                hideTimer.interval = record.duration
                hideTimer.start()
            }
            return
        }
        if (toastBar.state === "show")
            toastBar.state = "hidden"
    }

    function clearToastMessage() {
        invocator.enabled = false
        toastsMsgList = []
        nextToastMessage()
    }

    onAllowResizeChanged: {
        if (!allowResize)
            toastBar.height = 64
    }

    Item {
        id: layer
        objectName: "toastLayer"
        anchors.fill: parent

        Item {
            id: invocator
            objectName: "invocator"
            height: 9
            width: toastBar.width
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            z: -1
            enabled: false
            MouseArea {
                anchors.fill: parent
                hoverEnabled: invocator.enabled
                acceptedButtons: Qt.NoButton
                onEntered: {
                    if (toastBar.state === "hidden" && !main.acknowledged) {
                        main.recalled = true
                        toastBar.state = "show"
                    }
                }
            }
        }

        Rectangle {
            id: toastBar
            objectName: "toastBar"
            width: Math.min(layer.width, 768)
            height: 64
            radius: 2
            color: main.specialTheme ? "#1226AA" : commons.backgroundColor
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            clip: true
            state: "hidden"

            states: [
                State {
                    name: "hidden"
                    PropertyChanges { target: toastBar; anchors.bottomMargin: -toastBar.height }
                    PropertyChanges { target: messageText; opacity: 0 }
                    PropertyChanges { target: buttonText; opacity: 0 }
                },
                State {
                    name: "show"
                    PropertyChanges { target: toastBar; anchors.bottomMargin: 0 }
                    PropertyChanges { target: messageText; opacity: 1 }
                    PropertyChanges { target: buttonText; opacity: main.recalled ? 0 : 1 }
                }
            ]
            transitions: [
                Transition {
                    from: "hidden"; to: "show"
                    ParallelAnimation {
                        NumberAnimation { target: toastBar; property: "anchors.bottomMargin"; duration: 300; easing.type: Easing.InOutQuad }
                        NumberAnimation { targets: [messageText, buttonText]; property: "opacity"; duration: 300; easing.type: Easing.InQuad }
                    }
                },
                Transition {
                    id: hideTransition
                    from: "show"; to: "hidden"
                    SequentialAnimation {
                        ParallelAnimation {
                            NumberAnimation { target: toastBar; property: "anchors.bottomMargin"; duration: 300; easing.type: Easing.InQuad }
                            NumberAnimation { targets: [messageText, buttonText]; property: "opacity"; duration: 300; easing.type: Easing.InQuad }
                        }
                        ScriptAction { script: main.nextToastMessage() }
                    }
                }
            ]

            Timer {
                id: hideTimer
                objectName: "hideTimer"
                repeat: false
                interval: 500
                onTriggered: toastBar.state = "hidden"
            }

            // A click on the bar dismisses it, except in the blue theme where
            // only the button does.
            MouseArea {
                id: bodyArea
                objectName: "bodyArea"
                anchors.fill: parent
                onClicked: {
                    if (main.specialTheme)
                        return
                    toastBar.state = "hidden"
                    main.acknowledged = true
                }
            }

            Text {
                id: messageText
                textFormat: Text.PlainText
                objectName: "messageText"
                anchors.left: parent.left
                anchors.right: button.left
                anchors.verticalCenter: parent.verticalCenter
                anchors.margins: 18
                font.family: commons.fontFamily
                font.pixelSize: 16
                color: main.specialTheme ? "white" : commons.fontColorPrimary
                wrapMode: Text.Wrap
                visible: !main.allowResize
                onLineCountChanged: main.allowResize = lineCount > 2
            }

            Flickable {
                id: scrollView
                objectName: "scrollView"
                anchors.left: parent.left
                anchors.right: button.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.margins: 18
                visible: main.allowResize
                clip: true
                contentWidth: width
                contentHeight: scrollText.paintedHeight
                maximumFlickVelocity: 650
                Text {
                    id: scrollText
                    textFormat: Text.PlainText
                    width: scrollView.width
                    text: messageText.text
                    font: messageText.font
                    color: messageText.color
                    opacity: messageText.opacity
                    wrapMode: Text.Wrap
                }
            }

            Image {
                id: dragHandle
                objectName: "dragHandle"
                width: 24
                height: 24
                z: 1
                anchors.top: parent.top
                anchors.horizontalCenter: parent.horizontalCenter
                visible: scrollView.visible
                source: commons.srcTr("drag_handle - mini.png")
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.LeftButton
                    property real pressY: 0
                    property real pressHeight: 64
                    onEntered: main.hoverDragHandle(true)
                    onExited: main.hoverDragHandle(false)
                    onPressed: {
                        pressY = mapToItem(layer, mouse.x, mouse.y).y
                        pressHeight = toastBar.height
                    }
                    onPositionChanged: {
                        if (!pressed)
                            return
                        var y = mapToItem(layer, mouse.x, mouse.y).y
                        toastBar.height = Math.max(64, Math.min(layer.height, pressHeight + pressY - y))
                    }
                }
            }

            Item {
                id: scrollBar
                objectName: "scrollBar"
                width: 6
                height: parent.height
                anchors.right: parent.right
                visible: scrollView.visible && scrollView.visibleArea.heightRatio < 1
                Rectangle {
                    color: "#C2C2C2"
                    radius: 2
                    x: 1
                    width: parent.width - 2
                    y: scrollView.visibleArea.yPosition * (scrollBar.height - 2) + 1
                    height: scrollView.visibleArea.heightRatio * (scrollBar.height - 2)
                }
            }

            Rectangle {
                id: button
                objectName: "toastButton"
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                anchors.rightMargin: 32
                width: buttonText.paintedWidth + 18
                height: buttonText.paintedHeight + 10
                radius: 3
                color: "transparent"
                z: 1
                visible: false
                Text {
                    id: buttonText
                    textFormat: Text.PlainText
                    objectName: "buttonText"
                    anchors.centerIn: parent
                    font.family: "Euclid Flex B Medium"
                    font.pixelSize: 16
                    color: main.specialTheme ? "white" : "#1226AA"
                }
                MouseArea {
                    objectName: "buttonArea"
                    anchors.fill: parent
                    hoverEnabled: true
                    onEntered: button.color = main.specialTheme ? "#20FFFFFF" : "#10000000"
                    onExited: button.color = "transparent"
                    onClicked: {
                        toastBar.state = "hidden"
                        main.toastsButtonClicked()
                        main.acknowledged = true
                    }
                }
            }
        }
    }
}
