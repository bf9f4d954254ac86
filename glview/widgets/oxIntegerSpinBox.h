#pragma once

#include "glview/widgets/oxNumberField.h"

#include <QtWidgets/QSpinBox>

namespace ox {

// A field of whole numbers (counts, sizes, percentages): what is typed is
// read as a number or not at all (see oxNumberField), "2e3" as 2000; a
// number that is not whole, or past the field's range, is refused with the
// reason.
class OX_GLVIEW_API oxIntegerSpinBox : public QSpinBox, public oxNumberField {
    Q_OBJECT
public:
    explicit oxIntegerSpinBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    QLineEdit* editor() const override { return lineEdit(); }
    QString prefixText() const override { return prefix(); }
    QString suffixText() const override { return suffix(); }
    QString shownValue() const override { return textFromValue(value()); }
    QString refusalOf(const QString& typed, double value) const override;
};

} // namespace ox
