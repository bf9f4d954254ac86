/*
 * Draws widgets and dialogs under one fixed look and compares the pictures with reference files by
 * name. The fixture pins fonts, style and style sheet before a test builds its widget, and
 * afterwards puts the former style back and clears the sheet for the other tests of the program.
 * Ordinary widgets go through expectReference, which shows and grabs them. Modal dialogs and the
 * combo box popup are grabbed by the test itself, and the image goes straight to expectPicture.
 */
#include "glview/testsupport/oxTestGlViewEngine.h"
#include "glview/testsupport/oxTestWidgets.h"
#include "glview/widgets/ColorDialog.h"
#include "glview/widgets/oxRatioLayout.h"
#include "glview/widgets/oxCalendarWidget.h"
#include "glview/widgets/oxComboBox.h"
#include "glview/widgets/oxDropShadowWidget.h"
#include "glview/widgets/oxFlowLayout.h"
#include "glview/widgets/oxMessageBox.h"
#include "glview/widgets/oxResizableDialog.h"

#include <QtGui/QFont>
#include <QtGui/QFontInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <string>

namespace {

// Selects the object names and style classes that the application's style
// sheet relies on, in colours that tell them apart.
const char* const kTestStyleSheet = R"(
QWidget { font-family: "DejaVu Sans"; font-size: 12px; }
.background { background-color: #f2f3f7; border: 1px solid #9aa0b4; }
.defaultBack, #oxMessageBox { background-color: #ffffff; }
#headerFrame { background-color: #e4e8f2; }
#titleLabel { font-size: 15px; font-weight: bold; color: #1c2340; }
#closeButton { background-color: #c8ccd8; border: none; }
.textButton { background-color: #dde3f0; border: 1px solid #7080a8; padding: 4px; color: #1c2340; }
.dangerButton { background-color: #b02020; color: white; border: none; padding: 4px; }
.raisedButton { background-color: #1226AA; color: white; border-radius: 4px; padding: 6px; }
.colorButton { border: 1px solid #646670; }
.tinyColorButton { border-radius: 3px; }
.oxComboBox { background-color: #ffffff; border: 1px solid #8a8a96; }
.comboBoxItem { text-align: left; padding-left: 12px; border: none; background-color: #ffffff; color: #202020; }
.comboBoxItem:checked { background-color: #d0d8f4; }
.dayNameItem { color: #7a7a86; }
.iconButton { border: none; background-color: #c8ccd8; }
#page { background-color: #e8e8ec; }
#ratioHost { background-color: #303038; }
#card { background-color: #ffffff; }
.flowItem { background-color: #5070c0; color: white; }
#ratioView { background-color: #40a060; }
)";

class GLWidgetScreenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come first, since fonts and styles need a running application.
        QApplication& application = ox::test::oxTestApplication();
        // Pinned: the styled families fall back through fontconfig, which
        // must resolve to DejaVu for the reviewed pictures to hold.
        for (const char* family : {"Roboto Medium", "Euclid Flex B Medium"})
            QFont::insertSubstitution(QString::fromLatin1(family), QStringLiteral("DejaVu Sans"));
        for (const char* family : {"DejaVu Sans", "Roboto Medium", "Euclid Flex B Medium"}) {
            // QFontInfo names the font really used, not the one asked for. On a machine without
            // DejaVu the pictures can't match, so the test is skipped and doesn't fail.
            if (!QFontInfo(QFont(QString::fromLatin1(family))).family().startsWith(QStringLiteral("DejaVu")))
                GTEST_SKIP() << family << " resolves to another font than DejaVu";
        }
        // Read before Fusion replaces it; the style's object name is also the key that
        // QStyleFactory needs to make it again.
        mStyle = application.style()->objectName();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        application.setStyleSheet(QString::fromLatin1(kTestStyleSheet));
    }

    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        // TearDown also runs after a skip in SetUp, when no style was saved or changed. The font
        // substitutions stay for the rest of the run.
        if (!mStyle.isEmpty())
            QApplication::setStyle(QStyleFactory::create(mStyle));
    }

    void expectReference(QWidget* widget, const std::string& name)
    {
        // Shows the whole window but grabs only the given widget. A failed ASSERT leaves this
        // helper alone; the calling test goes on.
        ASSERT_TRUE(ox::test::ShowAndWait(widget->window()));
        expectPicture(widget->grab().toImage(), name);
    }

    void expectPicture(const QImage& picture, const std::string& name)
    {
        // Set when the call stored a new reference, so the console tells which pictures still need
        // a look.
        bool written = false;
        EXPECT_TRUE(ox::test::MatchesReference(picture, OX_GLVIEW_TEST_REFERENCE_DIR, name, written));
        if (written)
            std::printf("reference written: %s\n", name.c_str());
    }

    // Empty until SetUp has passed its font check.
    QString mStyle;
};

// Makes configureForMonth callable from the test, so the picture shows a fixed month and not the
// current one.
class CalendarAtAMonth : public ox::oxCalendarWidget {
public:
    using oxCalendarWidget::configureForMonth;
};

TEST_F(GLWidgetScreenshots, ResizableDialog)
{
    ox::oxResizableDialog dialog;
    // The layout goes on the central widget, not on the dialog, whose own frame and header stay
    // around it.
    auto* layout = new QVBoxLayout(dialog.getCentralWidget());
    layout->addWidget(new QLabel(QStringLiteral("Content")));
    dialog.resize(220, 140);
    expectReference(&dialog, "widget_resizable_dialog.png");
}

TEST_F(GLWidgetScreenshots, MessageBox)
{
    QImage picture;
    // Registered before ShowMessage, which returns only when the box is closed. The callback takes
    // the picture while the box is up and then closes it; without that the test would wait for a
    // click.
    ox::test::WhenModalShown([&](QWidget* box) {
        picture = box->grab().toImage();
        box->close();
    });
    (void)ox::oxMessageBox::ShowMessage(QStringLiteral("Save project?"),
                                        QStringLiteral("The project has changes that are not saved."),
                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, nullptr,
                                        QStringLiteral("textButton"), false, {},
                                        {{QMessageBox::No, QStringLiteral("dangerButton")}});
    expectPicture(picture, "widget_message_box.png");
}

TEST_F(GLWidgetScreenshots, ColorDialog)
{
    QImage picture;
    // The same order as for the message box: grab first, then close, for the picture can only be
    // taken while the dialog is open.
    ox::test::WhenModalShown([&](QWidget* dialog) {
        picture = dialog->grab().toImage();
        dialog->close();
    });
    (void)ox::ColorDialog::GetColor(QColor(40, 120, 200, 180), true, nullptr);
    expectPicture(picture, "widget_color_dialog.png");
}

TEST_F(GLWidgetScreenshots, ComboBoxPopup)
{
    ox::oxComboBox combo;
    combo.setWindowFlags(Qt::FramelessWindowHint);
    combo.setFixedSize(180, 30);
    // The last entry is much longer than the others, to show how the popup treats a long name.
    for (const char* entry : {"Local", "World", "Auto", "View", "Feature & part with a long name"})
        combo.addItem(QString::fromLatin1(entry));
    combo.setCurrentIndex(2);
    combo.move(200, 300);
    ASSERT_TRUE(ox::test::ShowAndWait(&combo));
    combo.showPopup();
    // Lets the popup's pending layout and paint events run before it is looked for and grabbed.
    QApplication::processEvents();
    QWidget* popup = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The popup is a top-level window of its own, so it is found by object name. The
        // visibility check passes over a hidden one.
        if (window->objectName() == QStringLiteral("oxComboBoxPopup") && window->isVisible())
            popup = window;
    }
    ASSERT_NE(popup, nullptr);
    expectPicture(popup->grab().toImage(), "widget_combo_popup.png");
    combo.hidePopup();
}

TEST_F(GLWidgetScreenshots, DropShadowAndFlowLayout)
{
    QWidget page;
    page.setObjectName(QStringLiteral("page"));
    page.resize(260, 170);
    auto* shadow = new ox::oxDropShadowWidget(&page);
    shadow->setGeometry(0, 0, 260, 170);
    shadow->setElevationLevel(1);
    auto* card = new QWidget(shadow);
    card->setObjectName(QStringLiteral("card"));
    // Leaves 20 pixels left, above and right and 30 below (170 - 20 - 120), where the shadow can
    // show.
    card->setGeometry(20, 20, 220, 120);
    auto* flow = new ox::oxFlowLayout(8, card);
    for (const char* word : {"Gear", "Shaft", "Housing", "Bearing", "Cover", "Bolt M8"}) {
        auto* label = new QLabel(QString::fromLatin1(word), card);
        // The style sheet's .flowItem selector matches this property, so it is set before the
        // label is first shown.
        label->setProperty("class", QStringLiteral("flowItem"));
        flow->addWidget(label);
    }
    // Places the labels now, in the card's own coordinates, without waiting for a resize event.
    flow->setGeometry(card->rect());
    expectReference(&page, "widget_shadow_flow.png");
}

TEST_F(GLWidgetScreenshots, AspectRatioLayout)
{
    QWidget host;
    host.setObjectName(QStringLiteral("ratioHost"));
    host.resize(240, 100);
    // The host is 2.4 to 1, wider than 16 to 9, so the height sets the limit: 100 pixels allow a
    // width of at most about 178 of the 240.
    auto* layout = new ox::oxAspectRatioLayout(16.0f / 9.0f, 6, &host);
    auto* view = new QWidget(&host);
    view->setObjectName(QStringLiteral("ratioView"));
    layout->addWidget(view);
    expectReference(&host, "widget_ratio_layout.png");
}

TEST_F(GLWidgetScreenshots, CalendarInBothThemes)
{
    for (const char* theme : {"lightTheme", "darkTheme"}) {
        CalendarAtAMonth calendar;
        calendar.setProperty("class", QString::fromLatin1(theme));
        // Qt doesn't match selectors again when a property changes; setting the same sheet once
        // more makes the new class count.
        calendar.setStyleSheet(calendar.styleSheet());
        calendar.configureForMonth(QDate(2021, 2, 1));
        // Puts the 1st and 2nd before the minimum, so one picture holds days out of range, days in
        // range and a selected day.
        calendar.setMinimumDate(QDate(2021, 2, 3));
        calendar.setSelectedDate(QDate(2021, 2, 10));
        // Gives one reference per theme, such as widget_calendar_lightTheme.png.
        expectReference(&calendar, std::string("widget_calendar_") + theme + ".png");
    }
}

} // namespace
