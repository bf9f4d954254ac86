#include "glview/testsupport/oxTestGlViewEngine.h"
#include "glview/testsupport/oxTestWidgets.h"
#include "glview/widgets/ColorDialog.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using ox::ColorDialog;

void clickChild(QWidget* dialog, const char* name)
{
    dialog->findChild<QPushButton*>(QString::fromLatin1(name))->click();
}

// The spectrum cursor is the spectrum frame's label outside its layout.
QLabel* spectrumCursor(QWidget* dialog)
{
    for (QLabel* label : dialog->findChild<QWidget*>(QStringLiteral("spectreFrame"))->findChildren<QLabel*>()) {
        if (label->objectName() != QStringLiteral("label_6"))
            return label;
    }
    return nullptr;
}

TEST(GLColorDialog, AnswersTheEditedColourOnOkAndTheInitialOneOtherwise)
{
    ox::test::oxTestApplication();
    const QColor initial(10, 20, 30, 40);
    struct Row {
        const char* name;
        QColor initial;
        std::function<void(QWidget*)> act;
        QColor expected;
    };
    const Row rows[] = {
        {"ok unchanged", initial, [](QWidget* d) { clickChild(d, "validButton"); }, initial},
        {"cancel", initial,
         [](QWidget* d) {
             d->findChild<QSpinBox*>(QStringLiteral("redSpinBox"))->setValue(99);
             clickChild(d, "cancelButton");
         },
         initial},
        {"close", initial, [](QWidget* d) { clickChild(d, "closeButton"); }, initial},
        {"escape", initial, [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }, initial},
        {"red typed", initial,
         [](QWidget* d) {
             d->findChild<QSpinBox*>(QStringLiteral("redSpinBox"))->setValue(200);
             clickChild(d, "validButton");
         },
         QColor(200, 20, 30, 40)},
        {"basic colour", initial,
         [](QWidget* d) {
             clickChild(d, "colorButton_2");
             clickChild(d, "validButton");
         },
         QColor(0, 0, 128, 255)},
        {"invalid stays invalid", QColor(), [](QWidget* d) { clickChild(d, "validButton"); }, QColor()},
    };
    for (const Row& row : rows) {
        ox::test::WhenModalShown(row.act);
        const QColor answer = ColorDialog::GetColor(row.initial, true, nullptr);
        EXPECT_EQ(answer.isValid(), row.expected.isValid()) << "case " << row.name;
        if (row.expected.isValid()) {
            EXPECT_EQ(answer.rgba(), row.expected.rgba()) << "case " << row.name;
        }
    }
}

TEST(GLColorDialog, InvalidInitialColourLeavesTheControlsAtTheirDefaults)
{
    ox::test::oxTestApplication();
    int red = -1, luminance = -1;
    QString previous;
    ox::test::WhenModalShown([&](QWidget* d) {
        red = d->findChild<QSpinBox*>(QStringLiteral("redSpinBox"))->value();
        luminance = d->findChild<QSlider*>(QStringLiteral("luminanceSlider"))->value();
        previous = d->findChild<QWidget*>(QStringLiteral("initialColor"))->styleSheet();
        clickChild(d, "validButton");
    });
    EXPECT_FALSE(ColorDialog::GetColor(QColor(), true, nullptr).isValid());
    EXPECT_EQ(red, 0);
    EXPECT_EQ(luminance, 128);
    EXPECT_EQ(previous, QStringLiteral("background-color:rgba(0,0,0,255);"));
}

TEST(GLColorDialog, SpectrumPickGivesHueAndSaturationAtHalfLightnessOpaque)
{
    ox::test::oxTestApplication();
    struct Row {
        const char* name;
        double fx, fy;
    };
    const Row rows[] = {{"centre", 0.5, 0.5}, {"upper left", 0.1, 0.2}, {"lower right", 0.9, 0.75}};
    for (const Row& row : rows) {
        QPoint pick;
        QSize spectrum;
        bool alphaHidden = false;
        ox::test::WhenModalShown([&](QWidget* d) {
            QWidget* frame = d->findChild<QWidget*>(QStringLiteral("spectreFrame"));
            spectrum = frame->size();
            pick = QPoint(int(row.fx * spectrum.width()), int(row.fy * spectrum.height()));
            alphaHidden = d->findChild<QWidget*>(QStringLiteral("alphaFrame"))->isHidden() &&
                          d->findChild<QWidget*>(QStringLiteral("opacitySliderBackground"))->isHidden();
            ox::test::SendMouse(frame, QEvent::MouseButtonPress, pick);
            // Dragged off the spectrum: the last pick stays.
            ox::test::SendMouse(frame, QEvent::MouseMove, QPoint(-4, pick.y()));
            ox::test::SendMouse(frame, QEvent::MouseMove, QPoint(pick.x(), spectrum.height() + 3));
            ox::test::SendMouse(frame, QEvent::MouseButtonRelease, QPoint(spectrum.width() + 2, 1));
            clickChild(d, "validButton");
        });
        const QColor answer = ColorDialog::GetColor(QColor(0, 0, 0, 60), false, nullptr);
        EXPECT_TRUE(alphaHidden) << "case " << row.name;
        EXPECT_NEAR(answer.hslHueF(), 1.0 - double(pick.x()) / spectrum.width(), 1e-3) << "case " << row.name;
        EXPECT_NEAR(answer.hslSaturationF(), 1.0 - double(pick.y()) / spectrum.height(), 1e-3)
            << "case " << row.name;
        EXPECT_NEAR(answer.lightnessF(), 0.5, 1e-3) << "case " << row.name;
        EXPECT_EQ(answer.alpha(), 255) << "case " << row.name;
    }
}

TEST(GLColorDialog, LuminanceSliderKeepsHueSaturationAndAlpha)
{
    ox::test::oxTestApplication();
    ox::test::WhenModalShown([](QWidget* d) {
        d->findChild<QSlider*>(QStringLiteral("luminanceSlider"))->setValue(200);
        clickChild(d, "validButton");
    });
    const QColor answer = ColorDialog::GetColor(QColor::fromHsl(200, 180, 100, 77), true, nullptr);
    EXPECT_EQ(answer.hslHue(), 200);
    EXPECT_EQ(answer.hslSaturation(), 180);
    EXPECT_EQ(answer.lightness(), 200);
    EXPECT_EQ(answer.alpha(), 77);
}

TEST(GLColorDialog, CursorKeepsItsRelativePlaceAfterAResize)
{
    ox::test::oxTestApplication();
    QPointF before, after;
    ox::test::WhenModalShown([&](QWidget* d) {
        QWidget* frame = d->findChild<QWidget*>(QStringLiteral("spectreFrame"));
        const QLabel* cursor = spectrumCursor(d);
        const auto relative = [&]() {
            const QPoint centre = cursor->geometry().center();
            return QPointF(double(centre.x()) / frame->width(), double(centre.y()) / frame->height());
        };
        ox::test::SendMouse(frame, QEvent::MouseButtonPress, QPoint(frame->width() / 4, frame->height() / 2));
        before = relative();
        d->resize(d->width() + 240, d->height() + 160);
        QApplication::processEvents();
        after = relative();
        clickChild(d, "validButton");
    });
    (void)ColorDialog::GetColor(QColor(Qt::red), true, nullptr);
    EXPECT_NEAR(before.x(), 0.25, 0.01);
    EXPECT_NEAR(before.y(), 0.5, 0.01);
    EXPECT_NEAR(after.x(), before.x(), 0.01);
    EXPECT_NEAR(after.y(), before.y(), 0.01);
}

} // namespace
