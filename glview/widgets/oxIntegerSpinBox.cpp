/*
 * Connects QSpinBox to the shared typing rules of oxNumberField: keys, shortcut claims and loss of
 * focus are offered to the field first, and the spin box gets what the field does not take.
 */
#include "glview/widgets/oxIntegerSpinBox.h"

#include "glview/widgets/oxNumberText.h"

#include <QtCore/QLocale>
#include <QtGui/QKeyEvent>

#include <cmath>

namespace ox {

// QSpinBox is the first base, so it is already built when the field receives the reference to it.
oxIntegerSpinBox::oxIntegerSpinBox(QWidget* parent)
    : QSpinBox(parent), oxNumberField(static_cast<QAbstractSpinBox&>(*this))
{
    // A value is taken when the typing is, so that Escape can still put the
    // old one back.
    setKeyboardTracking(false);
}

QString oxIntegerSpinBox::refusalOf(const QString& typed, double value) const
{
    if (value != std::trunc(value))
        return reasonText("%1 is not a whole number").arg(typed);
    // The three-argument form of arg fills its places in one pass, so a percent sign in the typed
    // text or the suffix is not taken for a place marker.
    if (value < double(minimum()) || value > double(maximum()))
        return reasonText("%1 is not between %2 and %3")
            .arg(typed, textFromValue(minimum()) + suffix(), textFromValue(maximum()) + suffix());
    return QString();
}

QValidator::State oxIntegerSpinBox::validate(QString& input, int&) const
{
    return validateTyping(input);
}

int oxIntegerSpinBox::valueFromText(const QString& text) const
{
    const QString typed = typedNumber(text);
    double read = 0.0;
    // Text that cannot be taken yields the current value, leaving it unchanged. Past this check
    // the number is whole and within the range, so the cast to int loses nothing.
    if (oxNumberText::read(typed, locale(), read) != oxNumberReading::Number || !refusalOf(typed, read).isEmpty())
        return value();
    return int(read);
}

bool oxIntegerSpinBox::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && takeShortcutOverride(static_cast<QKeyEvent*>(event)))
        return true;
    return QSpinBox::event(event);
}

void oxIntegerSpinBox::keyPressEvent(QKeyEvent* event)
{
    if (!takeKeyPress(event))
        QSpinBox::keyPressEvent(event);
}

void oxIntegerSpinBox::focusOutEvent(QFocusEvent* event)
{
    // Runs before the base class, so refused text has already been replaced when QSpinBox handles
    // the loss of focus.
    takeFocusOut();
    QSpinBox::focusOutEvent(event);
}

} // namespace ox
