#include "viewer/widgets/NumberSpinBox.h"

#include <QtCore/QLocale>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionSpinBox>
#include <QtWidgets/QToolTip>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace kyd {

namespace {

// The largest magnitude a field is made wide enough for: a coordinate of
// five digits before the decimals, with its sign and unit.
constexpr double kSizedMagnitude = 99999.0;

} // namespace

NumberSpinBox::NumberSpinBox(QWidget* parent) : QDoubleSpinBox(parent)
{}

QSize NumberSpinBox::sizeHint() const
{
    return sizeFor(prefix() + suffix() + QLatin1Char(' '));
}

QSize NumberSpinBox::minimumSizeHint() const
{
    return sizeFor(prefix() + suffix());
}

QSize NumberSpinBox::sizeFor(const QString& fixedContent) const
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
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, content, this).expandedTo(QApplication::globalStrut());
}

bool NumberSpinBox::ReadNumber(const QString& text, const QLocale& locale, double& value)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QChar point = locale.decimalPoint();
    std::string number;
    number.reserve(size_t(trimmed.size()));
    for (const QChar c : trimmed) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            number += char(c.unicode());
        else if (c == QLatin1Char('.') || c == point)
            number += '.';
        else if (c == QLatin1Char('-') || c == locale.negativeSign() || c == QChar(0x2212))
            number += '-';
        else if (c == QLatin1Char('+') || c == locale.positiveSign())
            number += '+';
        else if (c == QLatin1Char('e') || c == QLatin1Char('E') || c == locale.exponential())
            number += 'e';
        else
            return false;
    }
    // The conversion of the standard library reads no leading '+'; its
    // reading does not change with the process's C locale, which the GUI
    // library sets from the user's.
    const char* first = number.data();
    const char* last = number.data() + number.size();
    if (*first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+')
        ++first;
    double read = 0.0;
    const auto [end, error] = std::from_chars(first, last, read);
    if (error != std::errc() || end != last || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

QString NumberSpinBox::typedNumber(const QString& shown) const
{
    QString typed = shown;
    if (!prefix().isEmpty() && typed.startsWith(prefix()))
        typed.remove(0, prefix().size());
    if (!suffix().isEmpty() && typed.endsWith(suffix()))
        typed.chop(suffix().size());
    return typed.trimmed();
}

QValidator::State NumberSpinBox::validate(QString& input, int&) const
{
    // Never Invalid: a key the field refused would vanish from the text
    // without a word, and the rest be read as another number.
    double value = 0.0;
    if (ReadNumber(typedNumber(input), locale(), value) && value >= minimum() && value <= maximum())
        return QValidator::Acceptable;
    return QValidator::Intermediate;
}

double NumberSpinBox::valueFromText(const QString& text) const
{
    double read = 0.0;
    return ReadNumber(typedNumber(text), locale(), read) ? read : value();
}

void NumberSpinBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        checkTyping();
    QDoubleSpinBox::keyPressEvent(event);
}

void NumberSpinBox::focusOutEvent(QFocusEvent* event)
{
    checkTyping();
    QDoubleSpinBox::focusOutEvent(event);
}

void NumberSpinBox::checkTyping()
{
    const QString typed = typedNumber(lineEdit()->text());
    double read = 0.0;
    QString reason;
    if (!typed.isEmpty() && !ReadNumber(typed, locale(), read)) {
        reason = tr("%1 is not a number").arg(typed);
    } else if (!typed.isEmpty() && (read < minimum() || read > maximum())) {
        reason = tr("%1 is not between %2 and %3").arg(typed, textFromValue(minimum()), textFromValue(maximum()));
    } else if (!typed.isEmpty()) {
        if (!mRefusal.isEmpty()) {
            mRefusal.clear();
            setToolTip(mOwnToolTip);
            QToolTip::hideText();
        }
        return;
    }
    // The value stays; the text goes back to it.
    lineEdit()->setText(prefix() + textFromValue(value()) + suffix());
    if (reason.isEmpty())
        return;
    if (mRefusal.isEmpty())
        mOwnToolTip = toolTip();
    mRefusal = reason;
    setToolTip(reason);
    QToolTip::showText(mapToGlobal(QPoint(0, height())), reason, this);
}

} // namespace kyd
