#include "glview/widgets/oxNumberSpinBox.h"

#include "glview/widgets/oxNumberText.h"

#include <QtCore/QLocale>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionSpinBox>

#include <algorithm>
#include <cmath>

namespace ox {

namespace {

// The largest magnitude a field is made wide enough for: a coordinate of
// five digits before the decimals, with its sign and unit.
constexpr double kSizedMagnitude = 99999.0;

} // namespace

oxNumberSpinBox::oxNumberSpinBox(QWidget* parent)
    : QDoubleSpinBox(parent), oxNumberField(static_cast<QAbstractSpinBox&>(*this))
{
    // A value is taken when the typing is, so that Escape can still put the
    // old one back.
    setKeyboardTracking(false);
}

double oxNumberSpinBox::keptInSinglePrecision(double value)
{
    return double(float(value));
}

QSize oxNumberSpinBox::sizeHint() const
{
    return sizeFor(prefix() + suffix() + QLatin1Char(' '));
}

QSize oxNumberSpinBox::minimumSizeHint() const
{
    return sizeFor(prefix() + suffix());
}

QSize oxNumberSpinBox::sizeFor(const QString& fixedContent) const
{
    // The stock field sizes itself for the text of its limits: an unbounded
    // field (a coordinate) asked for the width of eighteen digits, more than
    // the panels have, and pushed the unit of its neighbours out of sight.
    ensurePolished();
    const QFontMetrics metrics = fontMetrics();
    int width = 0;
    for (const double limit : {minimum(), maximum()}) {
        const double shown = std::clamp(limit, -kSizedMagnitude, kSizedMagnitude);
        width = std::max(width, metrics.horizontalAdvance(textFromValue(shown) + fixedContent));
    }
    // Room for the caret, as the stock field keeps.
    width += 2;
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QSize content(width, lineEdit()->sizeHint().height());
    return style()
        ->sizeFromContents(QStyle::CT_SpinBox, &option, content, this)
        .expandedTo(QApplication::globalStrut());
}

QString oxNumberSpinBox::refusalOf(const QString& typed, double value) const
{
    if (value < minimum() || value > maximum())
        return reasonText("%1 is not between %2 and %3")
            .arg(typed, textFromValue(minimum()) + suffix(), textFromValue(maximum()) + suffix());
    if (!mKept)
        return QString();
    const double kept = mKept(value);
    if (!std::isfinite(kept))
        return reasonText("%1 is out of range").arg(typed);
    const QString nearest = textFromValue(kept);
    if (nearest == textFromValue(value))
        return QString();
    return reasonText("%1 is not kept exactly: the nearest value kept is %2").arg(typed, nearest + suffix());
}

QValidator::State oxNumberSpinBox::validate(QString& input, int&) const
{
    return validateTyping(input);
}

double oxNumberSpinBox::valueFromText(const QString& text) const
{
    const QString typed = typedNumber(text);
    double read = 0.0;
    if (oxNumberText::read(typed, locale(), read) != oxNumberReading::Number || !refusalOf(typed, read).isEmpty())
        return value();
    return read;
}

bool oxNumberSpinBox::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && takeShortcutOverride(static_cast<QKeyEvent*>(event)))
        return true;
    return QDoubleSpinBox::event(event);
}

void oxNumberSpinBox::keyPressEvent(QKeyEvent* event)
{
    if (!takeKeyPress(event))
        QDoubleSpinBox::keyPressEvent(event);
}

void oxNumberSpinBox::focusOutEvent(QFocusEvent* event)
{
    takeFocusOut();
    QDoubleSpinBox::focusOutEvent(event);
}

} // namespace ox
