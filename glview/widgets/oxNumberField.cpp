/*
 * Holds the typing rules shared by number fields: text is read strictly, and what cannot be taken
 * is replaced by the current value with the reason in a tool tip. Return, step keys and loss of
 * focus all lead to checkTyping, which is where text is refused. The take functions answer true
 * when the key is used up and false when the spin box should go on with it.
 */
#include "glview/widgets/oxNumberField.h"

#include "glview/widgets/oxNumberText.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolTip>

namespace ox {

namespace {

bool isStepKey(const QKeyEvent* event)
{
    // Keys of the number pad carry the keypad modifier, which must not count as a modifier held
    // down. Shift or Ctrl with an arrow is not a step.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;
    default: return false;
    }
}

bool isEscape(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

QString oxNumberField::reasonText(const char* text)
{
    return QCoreApplication::translate("ox::oxNumberField", text);
}

QString oxNumberField::typedNumber(const QString& shown) const
{
    QString typed = shown;
    const QString prefix = prefixText();
    const QString suffix = suffixText();
    if (!prefix.isEmpty() && typed.startsWith(prefix))
        typed.remove(0, prefix.size());
    if (!suffix.isEmpty() && typed.endsWith(suffix))
        typed.chop(suffix.size());
    return typed.trimmed();
}

// Never answers Invalid, since that would make the editor swallow the keystroke. Half-typed or
// wrong text stays visible until checkTyping judges it.
QValidator::State oxNumberField::validateTyping(const QString& input) const
{
    const QString typed = typedNumber(input);
    double value = 0.0;
    if (oxNumberText::read(typed, mBox.locale(), value) == oxNumberReading::Number && refusalOf(typed, value).isEmpty())
        return QValidator::Acceptable;
    return QValidator::Intermediate;
}

bool oxNumberField::isTypingPending() const
{
    const QLineEdit* text = editor();
    // Compares against the full text the value would show, so typing the same number in another
    // form also counts as pending.
    return text && text->text() != prefixText() + shownValue() + suffixText();
}

bool oxNumberField::takeShortcutOverride(QKeyEvent* event) const
{
    if (mBox.isReadOnly())
        return false;
    // The viewer's window shortcuts claim the arrows and Escape for the
    // scene tree and the tools: the field that has the focus keeps them.
    if (isStepKey(event) || (isEscape(event) && isTypingPending())) {
        // Accepting the override makes Qt deliver the key to the field as an ordinary key press
        // instead of triggering the shortcut. Escape is claimed only while there is typing to
        // undo; otherwise it stays free for others.
        event->accept();
        return true;
    }
    return false;
}

bool oxNumberField::takeKeyPress(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepted typing returns false, so the spin box still handles Return itself and takes the
        // value.
        if (checkTyping())
            return false;
        // A refused number is no answer: the dialog around the field stays.
        event->accept();
        return true;
    }
    if (isStepKey(event)) {
        // A step starts from a value: typing that is none is refused first.
        checkTyping();
        return false;
    }
    if (!isEscape(event) || !isTypingPending())
        return false;
    showValueAgain();
    editor()->selectAll();
    event->accept();
    return true;
}

void oxNumberField::takeFocusOut()
{
    checkTyping();
}

bool oxNumberField::checkTyping()
{
    QLineEdit* text = editor();
    if (!text)
        return true;
    const QString typed = typedNumber(text->text());
    // An emptied field is not an error: the value comes back without a reason, and the caller
    // carries on.
    if (typed.isEmpty()) {
        showValueAgain();
        return true;
    }
    double read = 0.0;
    QString reason;
    switch (oxNumberText::read(typed, mBox.locale(), read)) {
    case oxNumberReading::NotANumber: reason = reasonText("%1 is not a number").arg(typed); break;
    case oxNumberReading::OutOfRange: reason = reasonText("%1 is out of range").arg(typed); break;
    case oxNumberReading::Number: reason = refusalOf(typed, read); break;
    }
    if (reason.isEmpty()) {
        // The first accepted typing after a refusal gives the field its own tool tip back.
        if (!mRefusal.isEmpty()) {
            mRefusal.clear();
            mBox.setToolTip(mOwnToolTip);
            QToolTip::hideText();
        }
        return true;
    }
    showValueAgain();
    // Saved only at the first of several refusals in a row; a second one would otherwise store the
    // previous reason as the field's own tool tip.
    if (mRefusal.isEmpty())
        mOwnToolTip = mBox.toolTip();
    mRefusal = reason;
    mBox.setToolTip(reason);
    QToolTip::showText(mBox.mapToGlobal(QPoint(0, mBox.height())), reason, &mBox);
    return false;
}

void oxNumberField::showValueAgain()
{
    // The value stays; the text goes back to it.
    if (QLineEdit* text = editor())
        text->setText(prefixText() + shownValue() + suffixText());
}

} // namespace ox
