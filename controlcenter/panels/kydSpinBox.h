#pragma once

#include "controlcenter/KydControlCenterApi.h"

#include "glview/widgets/oxIntegerSpinBox.h"
#include "glview/widgets/oxNumberSpinBox.h"

namespace kyd {

// Number fields of the settings pages, reading typed numbers as every number
// field does. Until the box has the focus, the wheel and mouse moves pass to
// the page, so that scrolling a long page never changes a value by accident.
class KYD_CONTROLCENTER_API kydSpinBox : public ox::oxIntegerSpinBox {
    Q_OBJECT
public:
    explicit kydSpinBox(QWidget* parent = nullptr);
    ~kydSpinBox() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class KYD_CONTROLCENTER_API kydDoubleSpinBox : public ox::oxNumberSpinBox {
    Q_OBJECT
public:
    explicit kydDoubleSpinBox(QWidget* parent = nullptr);
    ~kydDoubleSpinBox() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace kyd
