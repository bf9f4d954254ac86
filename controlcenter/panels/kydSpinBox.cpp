/*
 * Keeps number fields from reacting to the wheel and to mouse moves until they have the focus.
 * Each box filters its own events and uses its focus policy as the flag: the focus handlers switch
 * between StrongFocus and WheelFocus, and passesToParent reads it.
 */
#include "controlcenter/panels/kydSpinBox.h"

#include <QtCore/QEvent>

namespace kyd {

namespace {

// True when the event is to be dropped here and passed on to the parent.
bool passesToParent(const QWidget* box, QEvent* event)
{
    if (event->type() != QEvent::Wheel && event->type() != QEvent::MouseMove)
        return false;
    if (box->focusPolicy() == Qt::WheelFocus) {
        event->accept();
        return false;
    }
    // Returning true keeps the event from the box, and ignoring it lets Qt offer a wheel event to
    // the parent widget.
    event->ignore();
    return true;
}

} // namespace

kydSpinBox::kydSpinBox(QWidget* parent) : ox::oxIntegerSpinBox(parent)
{
    // Qt's spin boxes start with WheelFocus, which would let the wheel take the focus and switch
    // the flag on.
    setFocusPolicy(Qt::StrongFocus);
    installEventFilter(this);
}

kydSpinBox::~kydSpinBox()
{
    removeEventFilter(this);
}

bool kydSpinBox::eventFilter(QObject* watched, QEvent* event)
{
    return passesToParent(this, event) || ox::oxIntegerSpinBox::eventFilter(watched, event);
}

void kydSpinBox::focusInEvent(QFocusEvent* event)
{
    // From here until focusOutEvent the filter lets wheel and mouse moves through to the box.
    setFocusPolicy(Qt::WheelFocus);
    ox::oxIntegerSpinBox::focusInEvent(event);
}

void kydSpinBox::focusOutEvent(QFocusEvent* event)
{
    setFocusPolicy(Qt::StrongFocus);
    ox::oxIntegerSpinBox::focusOutEvent(event);
}

kydDoubleSpinBox::kydDoubleSpinBox(QWidget* parent) : ox::oxNumberSpinBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    installEventFilter(this);
}

kydDoubleSpinBox::~kydDoubleSpinBox()
{
    removeEventFilter(this);
}

bool kydDoubleSpinBox::eventFilter(QObject* watched, QEvent* event)
{
    return passesToParent(this, event) || ox::oxNumberSpinBox::eventFilter(watched, event);
}

void kydDoubleSpinBox::focusInEvent(QFocusEvent* event)
{
    setFocusPolicy(Qt::WheelFocus);
    ox::oxNumberSpinBox::focusInEvent(event);
}

void kydDoubleSpinBox::focusOutEvent(QFocusEvent* event)
{
    setFocusPolicy(Qt::StrongFocus);
    ox::oxNumberSpinBox::focusOutEvent(event);
}

} // namespace kyd
