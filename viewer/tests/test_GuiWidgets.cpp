// The shared widgets: the action button, the flow layout, the deferred
// scroll refresh and the manipulator frame bars.

#include "kydGuiFixture.h"
#include "kydViewerLook.h"

#include "viewer/widgets/ActionButton.h"
#include "viewer/widgets/EditionFrameWidget.h"
#include "viewer/widgets/FlowLayout.h"
#include "viewer/widgets/oxScrollInterface.h"

#include "kernel/application/kydAction.h"
#include "kernel/tools/GizmoManager.h"

#include "glview/widgets/oxComboBox.h"
#include "glview/widgets/oxNumberSpinBox.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cfloat>
#include <memory>

namespace kyd::test {
namespace {

QIcon filled(Qt::GlobalColor colour)
{
    // A QPixmap needs the Qt application to exist, so a test calls ensureWindowSystem before it
    // uses this helper.
    QPixmap pixmap(8, 8);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

QRgb colourOf(const QIcon& icon)
{
    // A missing icon reads as 0, fully transparent, which differs from the opaque colours compared
    // here. The pixmap is asked for at the size it was made in, so no scaling blurs the pixel in
    // the middle.
    return icon.isNull() ? 0u : icon.pixmap(8, 8).toImage().pixel(4, 4);
}

TEST(GuiWidgets, AnActionButtonsIconFollowsTriggersOnly)
{
    ensureWindowSystem();
    kydAction action("Toggle", "Toggle");
    action.setCheckable(true);
    action.setToolTip("Tip");
    // The keys are the checked state as a number, 0 for off and 1 for on; each entry pairs a text
    // with the icon to show.
    ASSERT_TRUE(action.setStateVisualizationMap(
        {{0, qMakePair(QString("Off"), filled(Qt::red))}, {1, qMakePair(QString("On"), filled(Qt::green))}}));
    ActionButton button(&action, nullptr);
    EXPECT_EQ(colourOf(button.icon()), QColor(Qt::red).rgb());
    EXPECT_EQ(button.toolTip(), "Tip");
    EXPECT_EQ(button.size(), QSize(32, 32));
    // The checked state lives in the action alone; a checkable button would keep a second one of
    // its own.
    EXPECT_FALSE(button.isCheckable());

    // QAction::setChecked emits toggled but not triggered, and the button listens for triggers.
    // The icon therefore stays red although the action is now on.
    action.setChecked(true);
    EXPECT_EQ(colourOf(button.icon()), QColor(Qt::red).rgb()) << "a state set without a trigger is not shown";
    // The click turns the action from on to off, so red is now the right icon again; the trigger
    // that follows turns it on and shows green.
    button.click();
    EXPECT_FALSE(action.isChecked()) << "the click triggers the action";
    EXPECT_EQ(colourOf(button.icon()), QColor(Qt::red).rgb());
    action.trigger();
    EXPECT_EQ(colourOf(button.icon()), QColor(Qt::green).rgb());

    // The new map has an entry for on alone. The trigger switches the action off, finds no entry
    // for 0 and leaves the icon that was shown last, the green one from the old map.
    ASSERT_TRUE(action.setStateVisualizationMap({{1, qMakePair(QString("On"), filled(Qt::blue))}}));
    action.trigger();
    EXPECT_EQ(colourOf(button.icon()), QColor(Qt::green).rgb()) << "no entry for the state: the icon stays";
}

// A fixed-size widget for layout tests.
QWidget* block(QWidget* parent, int width, int height)
{
    auto* widget = new QLabel(parent);
    // A fixed size leaves the layout no freedom to stretch or shrink the widget, so the expected
    // rectangles can be computed exactly. The parent owns the widget.
    widget->setFixedSize(width, height);
    return widget;
}

TEST(GuiWidgets, FlowLayoutWrapsLikeTextAndKeepsAWideItemOnTheFirstLine)
{
    ensureWindowSystem();
    QWidget host;
    auto* layout = new FlowLayout;
    host.setLayout(layout);
    // Left, top, right, bottom. Four different values make a mixed-up margin visible in the
    // results.
    layout->setContentsMargins(4, 5, 6, 7);
    QWidget* wide = block(&host, 300, 20);
    QWidget* small = block(&host, 40, 30);
    QWidget* next = block(&host, 40, 10);
    layout->addWidget(wide);
    layout->addWidget(small);
    layout->addWidget(next);
    // The spacings were not set and depend on the platform's style, so they are read back and used
    // in the expectations instead of fixed numbers. A value of -1 would mean that there is none.
    const int spaceX = layout->itemSpacingX();
    const int spaceY = layout->itemSpacingY();
    ASSERT_GE(spaceX, 0);
    ASSERT_GE(spaceY, 0);

    // Called directly because the host is not shown. Of the width of 110, the side margins of 4
    // and 6 leave 100 for the items.
    layout->setGeometry(QRect(0, 0, 100 + 10, 400));
    EXPECT_EQ(wide->geometry(), QRect(4, 5, 300, 20)) << "wider than the rectangle, still on the first line";
    // The second item no longer fits after the wide one and starts a new line below its 20 pixels.
    // The third still fits beside it: 40, the spacing and 40 stay within 100.
    EXPECT_EQ(small->pos(), QPoint(4, 5 + 20 + spaceY));
    EXPECT_EQ(next->pos(), QPoint(4 + 40 + spaceX, 5 + 20 + spaceY));
    // The top margin, a first line of 20, the spacing, a second line as high as its tallest item,
    // 30, and the bottom margin. At a width of 1000 one line of height 30 remains, 42 in all.
    EXPECT_EQ(layout->heightForWidth(110), 5 + 20 + spaceY + 30 + 7);
    EXPECT_EQ(layout->heightForWidth(1000), 5 + 30 + 7) << "one line";
    EXPECT_TRUE(layout->hasHeightForWidth());
}

TEST(GuiWidgets, FlowLayoutEdgesAndInsertion)
{
    ensureWindowSystem();
    QWidget host;
    auto* layout = new FlowLayout;
    host.setLayout(layout);
    layout->setContentsMargins(3, 5, 7, 11);
    // The top margin of 5 and the bottom margin of 11.
    EXPECT_EQ(layout->heightForWidth(100), 16) << "an empty layout needs its margins only";

    QWidget* a = block(&host, 10, 10);
    QWidget* b = block(&host, 10, 10);
    QWidget* c = block(&host, 10, 10);
    QWidget* d = block(&host, 10, 10);
    layout->addWidget(a);
    layout->addWidget(b);
    // Inserting at 0 turns a, b into c, a, b; the plain add that follows has to put d at the end
    // and not at the place of the last insertion.
    layout->addWidgetAt(c, 0);
    layout->addWidget(d);
    ASSERT_EQ(layout->count(), 4);
    EXPECT_EQ(layout->itemAt(0)->widget(), c);
    EXPECT_EQ(layout->itemAt(1)->widget(), a);
    EXPECT_EQ(layout->itemAt(3)->widget(), d) << "a plain add appends again";

    // QLayout requires null for an index out of range, since callers walk a layout until they get
    // null. Taking at such an index must not remove anything either, so the count is checked
    // again.
    EXPECT_EQ(layout->itemAt(-1), nullptr);
    EXPECT_EQ(layout->itemAt(4), nullptr);
    EXPECT_EQ(layout->takeAt(4), nullptr);
    EXPECT_EQ(layout->takeAt(-1), nullptr);
    EXPECT_EQ(layout->count(), 4);

    // Without a parent there is no style to ask for a default spacing, so the answer is -1.
    FlowLayout parentless;
    EXPECT_EQ(parentless.itemSpacingX(), -1);
    EXPECT_EQ(parentless.itemSpacingY(), -1);
}

// A number field is as wide as the values a panel shows with its unit, not
// as its limits: an unbounded coordinate field asked for eighteen digits.
TEST(GuiWidgets, ANumberFieldIsSizedForFiveDigitValuesWithItsUnit)
{
    ensureWindowSystem();
    struct Row {
        const char* name;
        double minimum, maximum;
        int decimals;
        double widest; // the value whose text the field must show whole
    };
    // For the angle the widest text is the lower limit itself, since the minus sign makes it
    // longer than 1080. The other two ranges are far wider than five digits, and the field must
    // not be sized for them.
    const Row rows[] = {
        {"unbounded coordinate", -DBL_MAX, DBL_MAX, 2, -99999.99},
        {"length from zero", 0.0, DBL_MAX, 4, 99999.9999},
        {"angle", -1080.0, 1080.0, 0, -1080.0},
    };
    for (const Row& row : rows) {
        ox::oxNumberSpinBox field;
        // Range and decimals are set before the value because a Qt spin box clamps and rounds a
        // value to them when it is set.
        field.setRange(row.minimum, row.maximum);
        field.setDecimals(row.decimals);
        field.setSuffix(QStringLiteral(" mm"));
        field.setValue(row.widest);
        // The field gets exactly the width it asks for, so a hint that is too small shows up as
        // text that does not fit.
        field.resize(field.sizeHint());
        field.show();
        // The line edit inside gets its final geometry when the field is shown, so the measurement
        // has to wait for that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&field)) << "case " << row.name;
        const QLineEdit* text = field.findChild<QLineEdit*>();
        ASSERT_NE(text, nullptr);
        EXPECT_LE(text->fontMetrics().horizontalAdvance(text->text()), text->contentsRect().width())
            << "case " << row.name << ": " << text->text().toStdString();
        EXPECT_LE(field.minimumSizeHint().width(), field.sizeHint().width()) << "case " << row.name;
        // The upper bound guards the other direction: a field sized for the digits of its limits
        // would fit the text as well, but would be far too wide.
        EXPECT_LT(field.sizeHint().width(), 200) << "case " << row.name << ": room for three in a panel";
    }
}

// Replaces the real refresh by a counter and a time stamp, so a test can tell how many refreshes
// came and when. The test must start the clock before it sends the first event.
class CountingScroll : public ox::oxScrollInterface {
public:
    CountingScroll() : oxScrollInterface(nullptr, {}) {}
    void updateNow() override
    {
        ++updates;
        elapsedAtUpdate = clock.elapsed();
    }
    int updates = 0;
    // Stays at -1 until the first refresh.
    qint64 elapsedAtUpdate = -1;
    QElapsedTimer clock;
};

TEST(GuiWidgets, ABurstOfScrollEventsGivesOneRefreshAfterItsLastEvent)
{
    ensureWindowSystem();
    CountingScroll scroll;
    scroll.clock.start();
    qint64 last = 0;
    for (int i = 0; i < 10; ++i) {
        scroll.onScroll(i);
        // Overwritten in each round, so after the loop it holds the time of the tenth event.
        last = scroll.clock.elapsed();
        // The waits let the event loop run between the events, and the whole burst takes longer
        // than 10 ms. A delay of 10 ms counted from the first event would therefore run out in the
        // middle of it.
        QTest::qWait(2);
    }
    // Long enough for the pending refresh to come, and for a second one to show up in the count if
    // there were any.
    QTest::qWait(60);
    EXPECT_EQ(scroll.updates, 1);
    EXPECT_GE(scroll.elapsedAtUpdate - last, 10);
}

// Provides an application whose gizmo manager is in place before a test makes its first frame bar.
class GuiFrameBars : public ox::test::oxTestFullStart {
protected:
    GuiFrameBars()
    {
        ensureWindowSystem();
        application.setGizmoManager(new GizmoManager(&application));
    }
    GizmoManager& gizmo() { return *application.getGizmoManager(); }

    RecordingApplication application;
};

TEST_F(GuiFrameBars, TwoBarsStayInStepWithTheGizmoManager)
{
    EditionFrameWidget first(&application);
    EditionFrameWidget second(&application);
    EXPECT_EQ(first.comboBox()->count(), 5);
    EXPECT_EQ(first.comboBox()->itemText(4), "Feature");

    // Qt emits currentIndexChanged for a change made by code too, so this acts like a choice by
    // the user. It goes from the first bar to the manager and from there to the second bar; the
    // index equals the value of the mode.
    first.comboBox()->setCurrentIndex(GizmoManager::World);
    EXPECT_EQ(gizmo().getCurrentFrameMode(), GizmoManager::World);
    EXPECT_EQ(second.comboBox()->currentIndex(), int(GizmoManager::World));

    // The lock is tried from the second bar, so both directions between the two bars are covered.
    second.lockButton()->setChecked(true);
    EXPECT_TRUE(gizmo().currentFrameLocked());
    EXPECT_TRUE(first.lockButton()->isChecked());
    second.lockButton()->setChecked(false);
    EXPECT_FALSE(gizmo().currentFrameLocked());
    EXPECT_FALSE(first.lockButton()->isChecked());
}

TEST_F(GuiFrameBars, ANewBarResetsTheModeToAutoInEveryBar)
{
    EditionFrameWidget first(&application);
    first.comboBox()->setCurrentIndex(GizmoManager::World);
    // Makes sure that the mode had really left Auto, or the check after the second bar would prove
    // nothing.
    ASSERT_EQ(gizmo().getCurrentFrameMode(), GizmoManager::World);
    EditionFrameWidget second(&application);
    EXPECT_EQ(gizmo().getCurrentFrameMode(), GizmoManager::Auto);
    EXPECT_EQ(first.comboBox()->currentIndex(), int(GizmoManager::Auto));
    EXPECT_EQ(second.comboBox()->currentIndex(), int(GizmoManager::Auto));
}

TEST_F(GuiFrameBars, AModeSetElsewhereShowsInEveryBarWithoutCallingBack)
{
    EditionFrameWidget first(&application);
    EditionFrameWidget second(&application);
    // The spies come after the bars, since making a bar resets the mode and could be counted here.
    QSignalSpy changes(&gizmo(), &GizmoManager::frameModeChanged);
    QSignalSpy firstCombo(first.comboBox(), qOverload<int>(&QComboBox::currentIndexChanged));
    QSignalSpy secondLock(second.lockButton(), &QPushButton::toggled);
    gizmo().setCurrentFrameMode(GizmoManager::Feature);
    gizmo().setCurrentFrameLocked(true, true);
    EXPECT_EQ(first.comboBox()->currentIndex(), int(GizmoManager::Feature));
    EXPECT_EQ(second.comboBox()->currentIndex(), int(GizmoManager::Feature));
    EXPECT_TRUE(first.lockButton()->isChecked());
    EXPECT_TRUE(second.lockButton()->isChecked());
    // One signal for the mode and one for the lock. A bar that passed the change back to the
    // manager could raise the count; the silent combo box and lock button below show that the bars
    // were updated without emitting signals.
    EXPECT_EQ(changes.count(), 2) << "the bars asked nothing of the gizmo manager";
    EXPECT_EQ(firstCombo.count(), 0);
    EXPECT_EQ(secondLock.count(), 0);
}

// The bar on the accent colour of the headers that hold it, free in "Auto"
// and then locked in "World": its white arrow and both lock pictures.
TEST_F(GuiFrameBars, TheBarLooksAsReviewedFreeAndLocked)
{
    const ViewerLook look;
    ASSERT_TRUE(look.ready());
    QWidget host;
    host.setObjectName(QStringLiteral("frameBarHost"));
    // The selector names the host, so the background colour does not spread to the widgets of the
    // bar inside it.
    host.setStyleSheet(QStringLiteral("#frameBarHost { background-color: #1226AA; }"));
    host.setAttribute(Qt::WA_StyledBackground);
    host.setWindowFlags(Qt::FramelessWindowHint);
    auto* layout = new QHBoxLayout(&host);
    layout->setContentsMargins(8, 12, 8, 12);
    auto* bar = new EditionFrameWidget(&application, &host);
    layout->addWidget(bar);
    // A fixed size, so that the picture has the same dimensions in each run.
    host.resize(252, 56);
    ASSERT_TRUE(ox::test::ShowAndWait(&host));
    EXPECT_TRUE(LooksAsReviewed(host.grab().toImage(), "frame_bar_free.png"));

    // Changed through the manager and not the bar, so the second picture also depends on the bar
    // following it.
    gizmo().setCurrentFrameMode(GizmoManager::World);
    gizmo().setCurrentFrameLocked(true, true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(LooksAsReviewed(host.grab().toImage(), "frame_bar_locked.png"));
}

// The sheet's pictures drawn where the user sees them: toggles on and off,
// enabled and not, the classic check box and the combo boxes' arrows.
TEST(GuiStyledControls, TogglesCheckBoxesAndComboArrowsLookAsReviewed)
{
    ensureWindowSystem();
    const ViewerLook look;
    ASSERT_TRUE(look.ready());
    QWidget page;
    // The style sheet selects by this property, so it is set before the page is shown and its
    // style is worked out.
    page.setProperty("class", QStringLiteral("background"));
    page.setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(&page);
    // Gives four toggles from top to bottom: enabled off, enabled on, disabled off, disabled on.
    // The reviewed picture depends on this order.
    for (const bool enabled : {true, false}) {
        for (const bool checked : {false, true}) {
            auto* toggle = new QCheckBox(QStringLiteral("Toggle"), &page);
            toggle->setChecked(checked);
            toggle->setEnabled(enabled);
            layout->addWidget(toggle);
        }
    }
    for (const bool checked : {false, true}) {
        auto* box = new QCheckBox(QStringLiteral("Check box"), &page);
        box->setProperty("class", QStringLiteral("classicCheckBox"));
        box->setChecked(checked);
        layout->addWidget(box);
    }
    for (const bool enabled : {true, false}) {
        auto* combo = new QComboBox(&page);
        combo->addItem(QStringLiteral("Choice"));
        combo->setEnabled(enabled);
        layout->addWidget(combo);
    }
    page.resize(200, 330);
    ASSERT_TRUE(ox::test::ShowAndWait(&page));
    EXPECT_TRUE(LooksAsReviewed(page.grab().toImage(), "styled_controls.png"));
}

} // namespace
} // namespace kyd::test
