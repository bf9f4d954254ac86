#pragma once

#include "glview/oxGlViewApi.h"

#include <QtCore/QString>
#include <QtGui/QValidator>

class QAbstractSpinBox;
class QEvent;
class QKeyEvent;
class QLineEdit;

namespace ox {

// What the number fields of the program share (oxNumberSpinBox for decimals,
// oxIntegerSpinBox for counts): typing is read by oxNumberText whole or not at
// all and taken on Return or when the focus leaves; a typing that cannot be
// taken is refused, the field shows its value again and says why beside it.
// Up and Down (and the page keys) step the field that has the focus even
// where a window's shortcut claims them; Escape puts the value back and
// applies nothing, and passes on when nothing is typed.
class OX_GLVIEW_API oxNumberField {
public:
    virtual ~oxNumberField() = default;
    oxNumberField(const oxNumberField&) = delete;
    oxNumberField& operator=(const oxNumberField&) = delete;

    // Why the last typing was refused; empty once a value is taken.
    const QString& getRefusal() const { return mRefusal; }

protected:
    explicit oxNumberField(QAbstractSpinBox& box) : mBox(box) {}

    // The field's text, its prefix and suffix, and its value as shown.
    virtual QLineEdit* editor() const = 0;
    virtual QString prefixText() const = 0;
    virtual QString suffixText() const = 0;
    virtual QString shownValue() const = 0;
    // Why a typed number cannot be the field's value; empty when it can.
    virtual QString refusalOf(const QString& typed, double value) const = 0;

    // The typed text without the prefix and suffix the field shows.
    QString typedNumber(const QString& shown) const;
    // Never Invalid: a key the field refused would vanish from the text
    // without a word, and the rest be read as another number.
    QValidator::State validateTyping(const QString& input) const;
    // Whether the text differs from the value the field holds.
    bool isTypingPending() const;
    // The hooks of the field's event(), keyPressEvent() and focusOutEvent():
    // true when the event is taken here.
    bool takeShortcutOverride(QKeyEvent* event) const;
    bool takeKeyPress(QKeyEvent* event);
    void takeFocusOut();

    // Refuses the typing that cannot be taken and shows the value again;
    // false when it did.
    bool checkTyping();

    static QString reasonText(const char* text);

private:
    void showValueAgain();

    QAbstractSpinBox& mBox;
    QString mRefusal;
    QString mOwnToolTip;
};

} // namespace ox
