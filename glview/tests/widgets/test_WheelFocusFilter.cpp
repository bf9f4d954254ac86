/*
 * Turns the wheel over value widgets in a scrolled page and checks whether the page or the widget
 * takes it. The filter is installed on the application once, before the loop, and a spin box made
 * earlier shows that existing widgets are covered too. Each row gets a page of its own and goes
 * through two turns: one without the focus, which must scroll the page, and one with it, which
 * must change the value.
 */
#include "glview/testsupport/oxTestGlViewEngine.h"
#include "glview/testsupport/oxTestWidgets.h"
#include "glview/widgets/oxComboBox.h"
#include "glview/widgets/oxWheelFocusFilter.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Every kind of value widget, in a scrolled page taller than its view.
TEST(GLWheelFocusFilter, TheWheelScrollsThePageUntilTheWidgetHasTheFocus)
{
    QApplication* application = &ox::test::oxTestApplication();
    struct Row {
        const char* name;
        // Each row pairs its factory with a reader that casts to the same type, so the two must be
        // changed together.
        std::function<QWidget*()> make;
        std::function<double(QWidget*)> value;
    };
    // Each widget starts with room on both sides, such as index 2 of 4 or 50 of 100. A step that
    // did get through would therefore show and not be lost at an end of the range.
    const Row rows[] = {
        {"styled combo box",
         [] {
             auto* combo = new ox::oxComboBox;
             for (const char* text : {"none", "2X", "4X", "8X"})
                 combo->addItem(QString::fromLatin1(text));
             combo->setCurrentIndex(2);
             return combo;
         },
         [](QWidget* w) { return double(static_cast<QComboBox*>(w)->currentIndex()); }},
        {"spin box",
         [] {
             auto* box = new QSpinBox;
             box->setRange(0, 100);
             box->setValue(50);
             return box;
         },
         [](QWidget* w) { return double(static_cast<QSpinBox*>(w)->value()); }},
        {"decimal field",
         [] {
             auto* box = new QDoubleSpinBox;
             box->setRange(-100.0, 100.0);
             return box;
         },
         [](QWidget* w) { return static_cast<QDoubleSpinBox*>(w)->value(); }},
        {"slider",
         [] {
             auto* slider = new QSlider(Qt::Horizontal);
             slider->setRange(0, 100);
             slider->setValue(50);
             return slider;
         },
         [](QWidget* w) { return double(static_cast<QSlider*>(w)->value()); }},
    };
    // Made before the filter, as the widgets of a window already open.
    QWidget early;
    auto* earlyBox = new QSpinBox(&early);
    // Polished before the filter exists, so the filter can't rely on seeing that event for this
    // box.
    earlyBox->ensurePolished();
    ox::oxWheelFocusFilter::Install(*application);
    // The second call is deliberate: it must not add another filter.
    ox::oxWheelFocusFilter::Install(*application);
    EXPECT_EQ(application->findChildren<ox::oxWheelFocusFilter*>().size(), 1) << "installed once";
    // A spin box starts with Qt::WheelFocus; StrongFocus keeps Tab and click but drops the wheel.
    EXPECT_EQ(earlyBox->focusPolicy(), Qt::StrongFocus) << "the wheel gives no focus to a field made before";

    for (const Row& row : rows) {
        QScrollArea area;
        area.resize(300, 200);
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        // 100 pixels above and 800 below put the widget within the 200 pixel view and leave the
        // page far to scroll.
        layout->addSpacing(100);
        QWidget* widget = row.make();
        layout->addWidget(widget);
        QWidget* other = new QSpinBox;
        layout->addWidget(other);
        layout->addSpacing(800);
        area.setWidget(page);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area)) << "case " << row.name;
        QApplication::setActiveWindow(&area);
        // Another widget holds the focus, so the first turn surely meets an unfocused one.
        other->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); })) << "case " << row.name;

        QScrollBar* bar = area.verticalScrollBar();
        const double before = row.value(widget);
        ox::test::TurnWheelOver(widget, -120);
        EXPECT_GT(bar->value(), 0) << "case " << row.name << ": the page scrolled";
        EXPECT_EQ(row.value(widget), before) << "case " << row.name << ": the value stayed";
        EXPECT_FALSE(widget->hasFocus()) << "case " << row.name << ": the wheel gave no focus";

        widget->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return widget->hasFocus(); })) << "case " << row.name;
        const int scrolled = bar->value();
        // Turned the other way, as the page has already moved down and could scroll back. That it
        // stays shows the widget used up the turn.
        ox::test::TurnWheelOver(widget, 120);
        EXPECT_NE(row.value(widget), before) << "case " << row.name << ": with the focus the wheel steps it";
        EXPECT_EQ(bar->value(), scrolled) << "case " << row.name << ": and the page stays";
    }
    // The other suites of the program run without it.
    delete application->findChild<ox::oxWheelFocusFilter*>();
}

} // namespace
