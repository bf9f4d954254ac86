import QtQuick 2.15

// Style values shared by the overlay's files.
Item {
    property bool isDebugMode: false
    property string fontFamily: "Euclid Flex B"
    property int fontSize: 12
    property color fontColorPrimary: "#DD000000"
    property color fontColorSecondary: "#89000000"
    property color fontColorHint: "#60000000"
    property color backgroundColor: "#eeeeee"

    function srcTr(src) {
        return (isDebugMode ? "../icons/" : "qrc:/icons/icons/") + src
    }
}
