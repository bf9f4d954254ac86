#pragma once

#include "glview/widgets/oxNumberField.h"

#include <QtWidgets/QDoubleSpinBox>

#include <functional>

namespace ox {

// A decimal field: what is typed is read as a number or not at all (see
// oxNumberField); a number past the field's range, or one that the value's
// destination does not keep as the field shows it, is refused with the
// reason.
class OX_GLVIEW_API oxNumberSpinBox : public QDoubleSpinBox, public oxNumberField {
    Q_OBJECT
public:
    // What the destination of the value keeps of a value: a placement in
    // single precision keeps 16777216 of 16777217.
    using Kept = std::function<double(double)>;

    explicit oxNumberSpinBox(QWidget* parent = nullptr);

    // A value whose kept value shows otherwise than the value itself (at the
    // field's decimals) is refused, with the nearest kept value as the
    // reason. Without it every value in range is taken.
    void setKept(Kept kept) { mKept = std::move(kept); }
    // Single precision, the storage of placements, lengths and angles.
    static double keptInSinglePrecision(double value);

    // Wide enough for the numbers a panel shows (five digits before the
    // decimals, with sign and unit), not for the text of unbounded limits.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QValidator::State validate(QString& input, int& pos) const override;
    double valueFromText(const QString& text) const override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    QLineEdit* editor() const override { return lineEdit(); }
    QString prefixText() const override { return prefix(); }
    QString suffixText() const override { return suffix(); }
    QString shownValue() const override { return textFromValue(value()); }
    QString refusalOf(const QString& typed, double value) const override;

private:
    QSize sizeFor(const QString& fixedContent) const;

    Kept mKept;
};

} // namespace ox
