#pragma once

#include "viewer/KydViewerApi.h"

#include <QtWidgets/QDoubleSpinBox>

class QLocale;

namespace kyd {

// A decimal field of the panels that reads what the user types as a number
// or not at all. The stock field drops what it cannot read as the keys come
// ("1e3" becomes 13) and takes the comma of "1,5" for a group separator (15).
// Here the decimal sign of the field's locale and the point are both read,
// an exponent too; a text that is no number, or a number past the field's
// range, is refused when the typing is taken (Return or the focus leaving):
// the field shows its value again and says why beside it.
class KYD_VIEWER_API NumberSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit NumberSpinBox(QWidget* parent = nullptr);

    // Reads a typed number: white space around it, the locale's decimal sign
    // or '.', an optional sign and exponent; no group separators. False for
    // anything else.
    static bool ReadNumber(const QString& text, const QLocale& locale, double& value);

    // Why the last typing was refused; empty once a value is taken.
    const QString& getRefusal() const { return mRefusal; }

    // Wide enough for the numbers a panel shows (five digits before the
    // decimals, with sign and unit), not for the text of unbounded limits.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QValidator::State validate(QString& input, int& pos) const override;
    double valueFromText(const QString& text) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QSize sizeFor(const QString& fixedContent) const;
    // The typed text without the prefix and suffix the field shows.
    QString typedNumber(const QString& shown) const;
    // Refuses the typing that cannot be taken and shows the value again.
    void checkTyping();

    QString mRefusal;
    QString mOwnToolTip;
};

} // namespace kyd
