#pragma once

#include "glview/oxGlViewApi.h"

#include <QtCore/QObject>

class QApplication;
class QWidget;

namespace ox {

// Keeps the wheel for scrolling: over a combo box, a number field or a
// slider that does not have the focus, the wheel passes on to the widget
// under it (the scroll area it sits in) and the value stays; once the user
// has given it the focus (a click, the Tab key) the wheel steps it as usual.
// The wheel itself never gives them the focus. One filter for the whole
// application, so that every panel and dialog behaves alike.
class OX_GLVIEW_API oxWheelFocusFilter : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the application once; later calls do nothing.
    // It lives as long as the application.
    static void Install(QApplication& application);
    // Whether the wheel steps the value of this widget.
    [[nodiscard]] static bool IsValueWidget(const QObject* object);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit oxWheelFocusFilter(QObject* parent);
    static void TakeWheelFocusAway(QWidget& widget);
};

} // namespace ox
