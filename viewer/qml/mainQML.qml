import QtQuick 2.15

// Transparent layer over the 3D window: the loading indicator and the toasts.
// The main window drives it; it keeps no logic beyond its animations.
Rectangle {
    id: main
    property QtObject loading: loadingItem
    property QtObject toastMessage: toastItem
    property bool isBetaMode: true

    width: 1600
    height: 900
    color: "transparent"
    z: 1

    Commons { id: commons }

    Loading {
        id: loadingItem
        anchors.fill: parent
    }

    ToastMessage {
        id: toastItem
        anchors.fill: parent
    }
}
