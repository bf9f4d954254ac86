/*
 * Lets the user edit one colour, mNewColor, through spin boxes, sliders, a spectrum area and
 * preset buttons. Each of these builds a complete colour from the current one or from the pick and
 * passes it to setNewColor, which stores it and brings all the other controls, the preview and the
 * spectrum cursor into line. Signals are blocked meanwhile, so that the controls do not answer
 * each other. GetColor wraps the dialog in one modal call.
 */
#include "glview/widgets/ColorDialog.h"

#include "glview/widgets/oxMovableObject.h"
#include "glview/widgets/oxQtUtils.h"

#include "ui_ColorDialog.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>

#include <array>

namespace ox {

namespace {

// Resolved by QColor's named-colour lookup; button N takes entry N - 1.
constexpr std::array<const char*, 16> kBasicColors = {
    "black",  "navy",   "blue",      "DeepSkyBlue", "Green",      "Chartreuse", "MediumTurquoise", "Maroon",
    "Purple", "LightGreen", "Orchid", "SandyBrown", "Red", "Orange", "Yellow", "white"};

// Style sheet form of a colour, with alpha from 0 to 255: opaque red gives rgba(255,0,0,255).
QString rgba(const QColor& color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QString opaque(const QColor& color)
{
    return QStringLiteral("rgba(%1,%2,%3,255)").arg(color.red()).arg(color.green()).arg(color.blue());
}

// Works on a copy, since setNewColor has to compare the result with an unchanged mNewColor.
QColor withChannel(QColor color, void (QColor::*set)(int), int value)
{
    (color.*set)(value);
    return color;
}

} // namespace

ColorDialog::ColorDialog(bool showAlpha, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint), mForm(std::make_unique<Ui::ColorDialog>())
{
    // The form's setup connects slots such as on_redSpinBox_valueChanged by object name: renaming
    // a widget or its slot cuts the connection without a compile error.
    mForm->setupUi(this);
    mMovable = std::make_unique<oxMovableObject>(this);
    mMovable->setAnchorObject(mForm->headerFrame, this);
    mMovable->setExpandOnDlbClick(false);
    // Outside the frame's layout: it is placed by hand over the spectrum.
    mCursor = std::make_unique<QLabel>(mForm->spectreFrame);
    mCursor->setPixmap(QPixmap(QStringLiteral(":/resources/rounded_border.png")));
    mCursor->setScaledContents(true);
    mCursor->setMaximumSize(16, 16);
    // Only the controls are hidden: the alpha of the initial colour is kept through channel and
    // luminance edits.
    mForm->alphaFrame->setVisible(showAlpha);
    mForm->opacitySliderBackground->setVisible(showAlpha);
    mForm->spectreFrame->installEventFilter(this);
    initializeBasicColors();
}

ColorDialog::~ColorDialog()
{
    // The cursor goes before the form's widgets that it lives on.
    mMovable.reset();
    mCursor.reset();
}

// Cancelling returns the initial colour, so a caller cannot tell it from accepting an unchanged
// one.
QColor ColorDialog::GetColor(const QColor& initial, bool showAlpha, QWidget* parent)
{
    ColorDialog dialog(showAlpha, parent, Qt::WindowFlags());
    dialog.setInitialColor(initial);
    if (dialog.exec() == QDialog::Accepted)
        return dialog.getNewColor();
    return initial;
}

void ColorDialog::initializeBasicColors()
{
    const QList<QPushButton*> buttons = findChildren<QPushButton*>(QRegularExpression(QStringLiteral("colorButton_*")));
    for (int i = 0; i < int(kBasicColors.size()) && i < buttons.size(); ++i) {
        QPushButton* button = buttons[i];
        const QColor color = QColor(QString::fromLatin1(kBasicColors[size_t(i)]));
        QString name = color.name();
        // Puts the alpha after the # sign, so navy turns from #000080 into #ff000080.
        // onBasicColorButtonsClicked reads the property back.
        name.insert(1, QStringLiteral("%1").arg(color.alpha(), 2, 16, QLatin1Char('0')));
        button->setProperty("color", name);
        button->setStyleSheet(QStringLiteral("background-color:%1;").arg(rgba(color)));
        connect(button, &QPushButton::clicked, this, &ColorDialog::onBasicColorButtonsClicked);
    }
}

void ColorDialog::setNewColor(const QColor& color)
{
    if (color == mNewColor)
        return;
    mNewColor = color;
    const std::array<QWidget*, 6> inputs = {mForm->redSpinBox,    mForm->greenSpinBox,  mForm->blueSpinBox,
                                            mForm->alphaSpinBox,  mForm->opacitySlider, mForm->luminanceSlider};
    // Without the block, setting the luminance slider would run its slot, which rebuilds the
    // colour from rounded HSL values and enters this method again.
    for (QWidget* input : inputs)
        input->blockSignals(true);
    mForm->redSpinBox->setValue(color.red());
    mForm->greenSpinBox->setValue(color.green());
    mForm->blueSpinBox->setValue(color.blue());
    mForm->alphaSpinBox->setValue(color.alpha());
    mForm->opacitySlider->setValue(color.alpha());
    mForm->luminanceSlider->setValue(color.lightness());
    updateCursorPosition();
    for (QWidget* input : inputs)
        input->blockSignals(false);

    mForm->newColor->setStyleSheet(QStringLiteral(" background-color: %1;").arg(rgba(color)));
    // The groove runs from transparent to the full colour, so the colour's own alpha is left out.
    mForm->opacitySlider->setStyleSheet(
        QStringLiteral("#opacitySlider::groove:horizontal{ background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                       "stop:0 rgba(0,0,0,0), stop:1 %1);}")
            .arg(opaque(color)));
    const QColor pure = QColor::fromHsl(color.hslHue(), color.hslSaturation(), 128, 255);
    mForm->luminanceSlider->setStyleSheet(
        QStringLiteral("#luminanceSlider::groove:horizontal {background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                       "stop:0 #000000,stop:0.5 %1 stop:1 #FFFFFF);}")
            .arg(opaque(pure)));
}

QColor ColorDialog::getNewColor() const
{
    return mNewColor;
}

void ColorDialog::setInitialColor(const QColor& color)
{
    mForm->initialColor->setStyleSheet(QStringLiteral("background-color:%1;").arg(rgba(color)));
    mInitialColor = color;
    setNewColor(color);
}

// Turns a press, drag or release on the spectrum into a colour. It returns false throughout, so
// the frame still gets its events.
bool ColorDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != mForm->spectreFrame)
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
    const QPoint position = static_cast<QMouseEvent*>(event)->pos();
    const QWidget* frame = mForm->spectreFrame;
    // A drag keeps reporting positions after it leaves the frame; those are ignored. An empty
    // frame contains no point, so the divisions below never see a zero size.
    if (!frame->rect().contains(position))
        return false;
    // Hue falls from left to right and saturation from top to bottom. In a frame of 200 by 100, a
    // click at (50, 25) gives hue 0.75 and saturation 0.75. Lightness returns to one half,
    // whatever the luminance slider showed.
    QColor picked = QColor::fromHslF(1.0 - double(position.x()) / frame->width(),
                                     1.0 - double(position.y()) / frame->height(), 0.5);
    // A picked colour is opaque, whatever the opacity was.
    picked.setAlpha(255);
    setNewColor(picked);
    return false;
}

void ColorDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The cursor's place is in pixels of the frame, so it has to be worked out again although the
    // colour is the same.
    updateCursorPosition();
}

// Reverses the mapping of eventFilter: hue 0.75 and saturation 0.75 in a frame of 200 by 100 give
// (50, 25). Half the cursor's extent is then taken off to centre it, so one of 16 by 16 moves to
// (43, 18).
void ColorDialog::updateCursorPosition()
{
    if (!mCursor)
        return;
    const QWidget* frame = mForm->spectreFrame;
    // Greys report hue -1: the cursor goes past the right edge, out of sight.
    const int x = int((1.0 - mNewColor.hslHueF()) * frame->width());
    const int y = int((1.0 - mNewColor.hslSaturationF()) * frame->height());
    const QRect own = mCursor->rect();
    mCursor->move(x - (own.left() + own.right()) / 2, y - (own.top() + own.bottom()) / 2);
}

void ColorDialog::on_redSpinBox_valueChanged(int value)
{
    setNewColor(withChannel(mNewColor, &QColor::setRed, value));
}

void ColorDialog::on_greenSpinBox_valueChanged(int value)
{
    setNewColor(withChannel(mNewColor, &QColor::setGreen, value));
}

void ColorDialog::on_blueSpinBox_valueChanged(int value)
{
    setNewColor(withChannel(mNewColor, &QColor::setBlue, value));
}

void ColorDialog::on_alphaSpinBox_valueChanged(int value)
{
    setNewColor(withChannel(mNewColor, &QColor::setAlpha, value));
}

void ColorDialog::on_opacitySlider_valueChanged(int value)
{
    // Slider and spin box edit the same alpha, and setNewColor updates whichever of them was not
    // touched.
    on_alphaSpinBox_valueChanged(value);
}

void ColorDialog::on_luminanceSlider_valueChanged(int value)
{
    QColor color = mNewColor;
    // The colour stays in HSL form, so its hue and saturation survive a trip to black or white and
    // come back with the slider. A grey passes hue -1, which setHsl accepts.
    color.setHsl(color.hslHue(), color.hslSaturation(), value, color.alpha());
    setNewColor(color);
}

void ColorDialog::on_validButton_clicked()
{
    accept();
}

void ColorDialog::on_cancelButton_clicked()
{
    reject();
}

void ColorDialog::on_closeButton_clicked()
{
    // Closing counts as cancelling: GetColor returns the initial colour.
    reject();
}

void ColorDialog::onBasicColorButtonsClicked()
{
    // sender() is set only while a signal is being delivered, so this slot cannot be called
    // directly. The stored text includes the alpha, and text that gives no valid colour changes
    // nothing.
    const QColor color = oxQtUtils::GetColorFromHex(sender()->property("color").toString());
    if (color.isValid())
        setNewColor(color);
}

} // namespace ox
