#include "glview/widgets/oxWheelFocusFilter.h"

#include <QtCore/QEvent>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QScrollBar>

namespace ox {

namespace {

const char* const kFilterName = "oxWheelFocusFilter";

} // namespace

oxWheelFocusFilter::oxWheelFocusFilter(QObject* parent) : QObject(parent)
{
    setObjectName(QString::fromLatin1(kFilterName));
}

void oxWheelFocusFilter::Install(QApplication& application)
{
    if (application.findChild<oxWheelFocusFilter*>(QString::fromLatin1(kFilterName), Qt::FindDirectChildrenOnly))
        return;
    application.installEventFilter(new oxWheelFocusFilter(&application));
    // Widgets polished before the filter came keep the policy they were made with.
    for (QWidget* widget : QApplication::allWidgets())
        if (IsValueWidget(widget))
            TakeWheelFocusAway(*widget);
}

bool oxWheelFocusFilter::IsValueWidget(const QObject* object)
{
    // A scroll bar is the scrolling itself.
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object) ||
           (qobject_cast<const QAbstractSlider*>(object) && !qobject_cast<const QScrollBar*>(object));
}

void oxWheelFocusFilter::TakeWheelFocusAway(QWidget& widget)
{
    // The application gives the focus to a widget with the wheel policy
    // before any filter sees the wheel event.
    if (widget.focusPolicy() == Qt::WheelFocus)
        widget.setFocusPolicy(Qt::StrongFocus);
}

bool oxWheelFocusFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Polish:
        if (IsValueWidget(watched))
            TakeWheelFocusAway(*static_cast<QWidget*>(watched));
        break;
    case QEvent::Wheel:
        if (IsValueWidget(watched) && !static_cast<QWidget*>(watched)->hasFocus()) {
            // Handled but not accepted: the application hands the event on
            // to the parent, up to the scroll area.
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ox
