#pragma once

#include "glview/oxGlViewApi.h"

#include <QtGui/QColor>
#include <QtWidgets/QDialog>

#include <memory>

class QLabel;

namespace Ui {
class ColorDialog;
}

namespace ox {

class oxMovableObject;

// The styled colour picker: a hue and saturation spectrum with a cursor, a
// luminance and an opacity slider, RGBA spin boxes and sixteen basic colours.
class OX_GLVIEW_API ColorDialog : public QDialog {
    Q_OBJECT
public:
    ~ColorDialog() override;

    // Runs the dialog modally: the edited colour when it is accepted, the
    // initial colour as passed otherwise. An invalid initial colour stays
    // invalid unless the user picks one. showAlpha false hides the alpha
    // controls; the alpha still travels with the colour.
    static QColor GetColor(const QColor& initial, bool showAlpha, QWidget* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

    void initializeBasicColors();
    // The only place where the edited colour changes.
    void setNewColor(const QColor& color);
    QColor getNewColor() const;
    void setInitialColor(const QColor& color);

protected slots:
    void on_redSpinBox_valueChanged(int value);
    void on_greenSpinBox_valueChanged(int value);
    void on_blueSpinBox_valueChanged(int value);
    void on_alphaSpinBox_valueChanged(int value);
    void on_opacitySlider_valueChanged(int value);
    void on_luminanceSlider_valueChanged(int value);
    void on_validButton_clicked();
    void on_cancelButton_clicked();
    void on_closeButton_clicked();
    void onBasicColorButtonsClicked();
    void updateCursorPosition();

private:
    ColorDialog(bool showAlpha, QWidget* parent, Qt::WindowFlags flags);

    std::unique_ptr<Ui::ColorDialog> mForm;
    std::unique_ptr<oxMovableObject> mMovable;
    QColor mInitialColor;
    QColor mNewColor;
    std::unique_ptr<QLabel> mCursor;
};

} // namespace ox
