/*
 * Drives the transformation panel the way a user does, through its spin boxes, buttons and keys,
 * and compares four things: the part's world placement, the view's transformation records, the
 * undo stack and what the fields show. Each test starts with one part at the origin, selected
 * while tool 1 is active. An edit moves the part at once, but its record may come later, from a
 * timer, an explicit commit or another button, so the checks before a wait and those after it mean
 * different things. The gizmo follows the part when frames are drawn and the fields follow the
 * gizmo, so events and frames must run before the fields are read back.
 */
#include "kydTransformationFixture.h"

#include "viewer/illustrate/IllustrateToolInterface.h"
#include "viewer/illustrate/ToolBarWidget.h"
#include "viewer/transformation/TransformationConstraint.h"
#include "viewer/transformation/TransformationParameters.h"
#include "viewer/widgets/EditionFrameWidget.h"

#include "glview/widgets/oxNumberSpinBox.h"

#include "kernel/illustrate/IllustrateData.h"
#include "kernel/tools/FeatureManager.h"
#include "kernel/tools/SetPivotCommand.h"

#include <QtCore/QLocale>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QUndoStack>

#include <gtest/gtest.h>

#include <cmath>

namespace kyd {
namespace {

using Transform = ox::oxGenericTransformation<float>;
using Vec3 = Wm4::Vector3<float>;

// Googletest builds a new fixture object for each test, so part is set anew by SetUp and no test
// may count on an id from another one.
class GuiTransformationPanel : public test::TransformationTest {
protected:
    void SetUp() override
    {
        TransformationTest::SetUp();
        // A fatal assertion in the base SetUp leaves just that function. Without this check the
        // lines below would run on a setup that is not complete.
        if (HasFatalFailure())
            return;
        part = add(Vec3(0.0f, 0.0f, 0.0f));
        // The tool is turned on before the selection is made, so the panel and the manager are
        // already active when the part is selected.
        toolBar().setActiveTool(1);
        ASSERT_TRUE(manager->isActive());
        select({part});
        settle();
    }
    TransformationParameters& panel()
    {
        // The cast is unchecked: it relies on tool 1 being the transformation tool, the same index
        // that SetUp activates. If the order of the tools changes, both places must change
        // together.
        return *static_cast<TransformationParameters*>(toolBar().getTool(1)->getWidget());
    }
    // Searches the panel's whole widget tree by object name and type, so renaming a widget in the
    // form breaks the tests at run time, not at build time. The check is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value; it logs the name before the null
    // pointer goes back to the caller.
    template <class Widget = QWidget>
    Widget* widget(const char* name)
    {
        auto* found = panel().findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QDoubleSpinBox* field(const char* name) { return widget<QDoubleSpinBox>(name); }
    QPushButton* button(const char* name) { return widget<QPushButton>(name); }
    // The queued refreshes of the panel.
    void settle()
    {
        QCoreApplication::processEvents();
        // The second pass picks up what the handlers of the first one may have queued in their
        // turn.
        QCoreApplication::processEvents();
    }
    // Needs at least one record, as back() on an empty container is undefined. The tests assert
    // the number of records before they call it.
    const IllustrateData::Transformation& last() { return view().getTransformations().back(); }

    // The part at the origin, selected when the test body begins.
    oxDMInstanceId part;
};

TEST_F(GuiTransformationPanel, SteppedLocationsMoveAtOnceAndCommitOneRecordAfterTheLastStep)
{
    ASSERT_TRUE(panel().isVisibleTo(&toolBar()));
    field("doubleXSpinBox")->stepBy(10);
    EXPECT_EQ(world(part).GetTranslate(), Vec3(10.0f, 0.0f, 0.0f)) << "moved at once";
    // The waits tell a restarted delay from one that runs on. The second step comes at 200 ms, and
    // the first check at 500 ms, when a delay counted from the first step would be over but only
    // 300 ms have passed since the second. The last check comes 700 ms after the second step, well
    // past the 500.
    QTest::qWait(200);
    field("doubleXSpinBox")->stepBy(10);
    QTest::qWait(300);
    EXPECT_EQ(view().getNbTransformations(), 0u) << "500 ms after the second change, not the first";
    QTest::qWait(400);
    ASSERT_EQ(view().getNbTransformations(), 1u);
    EXPECT_EQ(last().mode, 0);
    // The record holds the sum of both steps, 10 + 10 = 20, not just the last one.
    EXPECT_LT((last().transformation.GetTranslate() - Vec3(20.0f, 0.0f, 0.0f)).Length(), 1e-4f);
    EXPECT_LT((world(part).GetTranslate() - Vec3(20.0f, 0.0f, 0.0f)).Length(), 1e-4f);
}

// However fast the next one comes, a typed value is taken as one edit: one
// record, one undo step, and undo takes each back alone.
TEST_F(GuiTransformationPanel, EachTypedValueIsAnUndoStepOfItsOwn)
{
    QDoubleSpinBox* x = field("doubleXSpinBox");
    // Counted from here on, so commands that the setup may have pushed do not matter.
    const int steps = stack().count();
    for (const char* typed : {"10", "20"}) {
        // The selection makes the keys replace the old number; without it they would be inserted
        // into the text already there.
        x->selectAll();
        QTest::keyClicks(x, QString::fromLatin1(typed));
        QTest::keyClick(x, Qt::Key_Return);
        // The one frame the viewer draws between two keys at the least.
        frame(1);
    }
    EXPECT_EQ(view().getNbTransformations(), 2u) << "one record for each value, with no pause between them";
    ASSERT_EQ(stack().count(), steps + 2);
    // A typed value is a location, not an offset: 20 after 10 leaves the part at 20, not at 30.
    EXPECT_LT((world(part).GetTranslate() - Vec3(20.0f, 0.0f, 0.0f)).Length(), 1e-4f);
    stack().undo();
    frame(1);
    EXPECT_LT((world(part).GetTranslate() - Vec3(10.0f, 0.0f, 0.0f)).Length(), 1e-4f) << "the second value undone alone";
    stack().undo();
    frame(1);
    EXPECT_LT(world(part).GetTranslate().Length(), 1e-4f) << "then the first";
}

// Typed as the user types them into the shown panel: the decimal sign of
// the field's locale and the point are read, an exponent too; what is no
// number, or what the part's single precision placement cannot keep as the
// field shows it, is refused: the part stays and the field says why.
TEST_F(GuiTransformationPanel, TypedNumbersAreReadInTheLocaleOrRefusedWithTheReason)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The refusals follow from the 24 significant bits of a float. Near 200000 neighbouring floats
    // are 1/64 apart, so 200000.25 is kept. Near 1234567 they are 0.125 apart, so .89 falls to
    // .875, shown as 88 with two decimals. 16777217 is 2^24 + 1 and falls to 2^24. Near 1e16 the
    // gap is 2^30, which is why the nearest value is so far off. In rows with a reason, x is not
    // used.
    const struct {
        const char* name;
        QLocale locale;
        const char* typed;
        double x;           // when taken
        const char* reason; // the refusal, or null when taken
    } rows[] = {
        {"a point", english, "1.5", 1.5, nullptr},
        {"an exponent", english, "1e3", 1000.0, nullptr},
        {"a negative exponent", english, "-25e-1", -2.5, nullptr},
        {"the comma of a locale of decimal commas", german, "1,5", 1.5, nullptr},
        {"the point in that locale", german, "2.5", 2.5, nullptr},
        {"a far location a float keeps", german, "200000,25", 200000.25, nullptr},
        {"a comma where it groups digits", english, "1,5", 0.0, "1,5 is not a number"},
        {"two decimal signs", english, "1.2.3", 0.0, "1.2.3 is not a number"},
        {"letters", english, "12abc", 0.0, "12abc is not a number"},
        {"an exponent without digits", english, "1e", 0.0, "1e is not a number"},
        {"past a double", english, "1e400", 0.0, "1e400 is out of range"},
        {"finer than a float keeps", german, "1234567,89", 0.0,
         "1234567,89 is not kept exactly: the nearest value kept is 1234567,88 mm"},
        {"the first whole number a float loses", german, "16777217", 0.0,
         "16777217 is not kept exactly: the nearest value kept is 16777216,00 mm"},
        {"a far location a float moves", german, "1e16", 0.0,
         "1e16 is not kept exactly: the nearest value kept is 10000000272564224,00 mm"},
    };
    // The cast is needed for getRefusal(), which is called on the derived type; the other calls
    // would work on a plain QDoubleSpinBox.
    ox::oxNumberSpinBox* x = qobject_cast<ox::oxNumberSpinBox*>(field("doubleXSpinBox"));
    ASSERT_NE(x, nullptr);
    auto* text = x->findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        x->setLocale(row.locale);
        // Each row starts from 0. A value left by an accepted row, such as 1000, would otherwise
        // spoil the "keeps its value" checks of a refused one.
        x->setValue(0.0);
        settle();
        ASSERT_EQ(world(part).GetTranslate(), Vec3(0.0f, 0.0f, 0.0f));
        x->selectAll();
        QTest::keyClicks(x, QString::fromLatin1(row.typed));
        // Contains, not equals: selectAll() of a spin box leaves out the prefix and suffix, so
        // they remain around the typed keys.
        EXPECT_TRUE(text->text().contains(QString::fromLatin1(row.typed))) << "no key is dropped while typing";
        QTest::keyClick(x, Qt::Key_Return);
        // Taken, the value is recorded at once; the fields read the gizmo
        // again once the frames have placed it.
        frame(2);
        if (!row.reason) {
            // Exact comparison is right here: the accepted numbers, 1.5, 1000, -2.5, 2.5 and
            // 200000.25, are all held by a float without rounding.
            EXPECT_DOUBLE_EQ(x->value(), row.x);
            EXPECT_EQ(double(world(part).GetTranslate().X()), row.x) << "the part stands where the field says";
            EXPECT_TRUE(x->getRefusal().isEmpty());
        } else {
            EXPECT_DOUBLE_EQ(x->value(), 0.0) << "the field keeps its value";
            EXPECT_EQ(world(part).GetTranslate(), Vec3(0.0f, 0.0f, 0.0f)) << "the part stays";
            // The refused typing must be gone from the editor too, replaced by the formatted old
            // value; checking value() alone would not show that.
            EXPECT_EQ(text->text(), x->prefix() + x->textFromValue(0.0) + x->suffix());
            EXPECT_EQ(x->getRefusal().toStdString(), row.reason);
            EXPECT_EQ(x->toolTip(), x->getRefusal()) << "the field says why";
            EXPECT_TRUE(QToolTip::isVisible());
        }
    }
    // The last row of the table is a refusal, so its reason is still set here. A row added at the
    // end must be a refusal as well, or this part proves nothing.
    x->selectAll();
    QTest::keyClicks(x, QStringLiteral("4"));
    QTest::keyClick(x, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(x->value(), 4.0);
    EXPECT_TRUE(x->toolTip().isEmpty()) << "a number taken takes the reason away";
    // QToolTip hides after a short delay, so its disappearance is polled for up to 2 s instead of
    // being checked at once.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000)) << "nor does it stay beside the field";
    x->setLocale(english);
}

// In the main window the arrows walk the scene tree through window
// shortcuts, which took them from the field with the caret; and a typing
// dropped with Escape was still applied when the focus went to the view.
TEST_F(GuiTransformationPanel, ArrowsStepTheLocationWithTheCaretAndEscapeAppliesNothing)
{
    QWidget* window = app().getMainWidget();
    // A widget gets the keyboard focus only in an active window, and the rest of the test depends
    // on hasFocus().
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QDoubleSpinBox* x = field("doubleXSpinBox");
    // Fixes the decimal sign, because the text is compared with "1.00 mm" further down.
    x->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    x->setFocus();
    ASSERT_TRUE(x->hasFocus());
    // The expected numbers rest on this step: two up make 2, one down makes 1.
    ASSERT_EQ(x->singleStep(), 1.0);
    QTest::keyClick(x, Qt::Key_Up);
    QTest::keyClick(x, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(x->value(), 2.0);
    EXPECT_EQ(world(part).GetTranslate(), Vec3(2.0f, 0.0f, 0.0f)) << "the part follows at once";
    QTest::keyClick(x, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(x->value(), 1.0);
    // The steps gather into one record once the field rests.
    QTest::qWait(700);
    frame(2);
    ASSERT_EQ(view().getNbTransformations(), 1u);
    // Taken after the steps were recorded, so any later growth can come only from the dropped
    // typing.
    const int steps = stack().count();

    auto* text = x->findChild<QLineEdit*>();
    x->selectAll();
    QTest::keyClicks(x, QStringLiteral("77"));
    QTest::keyClick(x, Qt::Key_Escape);
    EXPECT_EQ(text->text(), QStringLiteral("1.00 mm")) << "the value is put back";
    // The focus goes to the view, as a click into it gives it.
    view3D().setFocus(Qt::MouseFocusReason);
    press(QPoint(5, 5));
    release(QPoint(5, 5));
    frame(2);
    // A spin box interprets its text when it loses the focus, so a 77 still in the editor would be
    // applied at this point. The value of 1 shows that Escape really removed it.
    EXPECT_FALSE(x->hasFocus());
    EXPECT_DOUBLE_EQ(x->value(), 1.0);
    EXPECT_EQ(world(part).GetTranslate(), Vec3(1.0f, 0.0f, 0.0f)) << "nothing is applied";
    EXPECT_EQ(view().getNbTransformations(), 1u);
    EXPECT_EQ(stack().count(), steps);
}

// Covers the change of selection from one part to another, where the fields must not keep the
// location of the first.
TEST_F(GuiTransformationPanel, TheFieldsShowWhereTheGizmoStandsOnANewSelection)
{
    // Selected while the gizmo stands on the first part: it reaches the
    // second only when a frame is drawn.
    const oxDMInstanceId other = add(Vec3(5.0f, 3.0f, 2.0f));
    select({other});
    settle();
    frame(3);
    EXPECT_DOUBLE_EQ(field("doubleXSpinBox")->value(), 5.0);
    EXPECT_DOUBLE_EQ(field("doubleYSpinBox")->value(), 3.0);
    EXPECT_DOUBLE_EQ(field("doubleZSpinBox")->value(), 2.0);
    EXPECT_DOUBLE_EQ(field("doubleDistanceSpinBox")->value(), 0.0) << "no drag yet";
    // A Y and Z left over from the first part, both 0, could show up here as (20, 0, 0) instead of
    // (20, 3, 2).
    field("doubleXSpinBox")->setValue(20.0);
    EXPECT_EQ(world(other).GetTranslate(), Vec3(20.0f, 3.0f, 2.0f)) << "only X changes";
}

// A selection emptied (a project closed), in the tool or while it was off,
// left the disabled fields on where the part before stood (X 31 mm).
TEST_F(GuiTransformationPanel, WithNothingSelectedTheFieldsShowNoLocationOfBefore)
{
    const oxDMInstanceId other = add(Vec3(31.0f, 4.0f, 2.0f));
    const struct {
        const char* name;
        bool toolOff;
    } rows[] = {{"emptied in the tool", false}, {"emptied while the tool was off", true}};
    // Both cases select the same part again, so the fields are filled with 31, 4 and 2 anew and
    // the second case cannot pass on zeros left by the first.
    for (const auto& row : rows) {
        select({other});
        settle();
        frame(3);
        // Without this the zeros checked at the end would mean nothing, as the fields might never
        // have held a location.
        ASSERT_DOUBLE_EQ(field("doubleXSpinBox")->value(), 31.0) << "case " << row.name;
        // The order matters: the tool goes off, the selection is emptied, then the tool comes
        // back. The panel has to catch up with a change made while its tool was inactive.
        if (row.toolOff)
            toolBar().setActiveTool(0);
        select({});
        settle();
        if (row.toolOff) {
            toolBar().setActiveTool(1);
            settle();
        }
        frame(2);
        EXPECT_FALSE(widget("locationFrame")->isEnabled()) << "case " << row.name;
        for (const char* name : {"doubleXSpinBox", "doubleYSpinBox", "doubleZSpinBox", "doubleDistanceSpinBox"})
            EXPECT_DOUBLE_EQ(field(name)->value(), 0.0) << "case " << row.name << ": " << name;
    }
}

// Whatever moves the part, the fields show where it stands once the gizmo
// has followed it, and the next typed value starts from there.
TEST_F(GuiTransformationPanel, TheLocationFollowsThePartAfterUndoRedoHistoryAndAlign)
{
    // Shortcuts need an active window; no window manager gives one here.
    QWidget* window = app().getMainWidget();
    QApplication::setActiveWindow(window);
    // What the fields say, kept apart from at(), where the part really stands; most checks below
    // compare the two.
    auto shown = [&] {
        return Vec3(float(field("doubleXSpinBox")->value()), float(field("doubleYSpinBox")->value()),
                    float(field("doubleZSpinBox")->value()));
    };
    auto at = [&] { return world(part).GetTranslate(); };
    auto drawn = [&] {
        // Events, frames, events: the frames let the gizmo reach the part, and the second settle()
        // runs refreshes that drawing may have queued.
        settle();
        frame(3);
        settle();
    };
    auto key = [&](QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(target, key, modifiers);
        drawn();
    };

    field("doubleXSpinBox")->setValue(10.0);
    // Commits now instead of waiting for the timer, so that Ctrl+Z below finds the move on the
    // undo stack.
    panel().commitPendingEdit();
    drawn();
    ASSERT_EQ(view().getNbTransformations(), 1u);
    EXPECT_EQ(shown(), Vec3(10.0f, 0.0f, 0.0f));

    key(window, Qt::Key_Z);
    ASSERT_LT(at().Length(), 1e-4f) << "Ctrl+Z undid the move";
    EXPECT_EQ(shown(), Vec3(0.0f, 0.0f, 0.0f)) << "after Ctrl+Z";
    // If the X field had kept its 10 through the undo, this edit could bring it back as (10, 5,
    // 0).
    field("doubleYSpinBox")->setValue(5.0);
    EXPECT_LT((at() - Vec3(0.0f, 5.0f, 0.0f)).Length(), 1e-4f) << "only Y changes, from where the part stands";
    panel().commitPendingEdit();
    drawn();

    TransformationHistoryWidget* history = app().getMainWidget()->getTransformationHistoryWidget();
    ASSERT_NE(history, nullptr);
    // The jump is a step of its own: undo returns to (0, 5, 0), redo goes to the origin again, and
    // the last undo leaves the part at (0, 5, 0), where the align starts.
    history->getInitialButton()->click();
    drawn();
    ASSERT_LT(at().Length(), 1e-4f);
    EXPECT_EQ(shown(), Vec3(0.0f, 0.0f, 0.0f)) << "after the jump to ORIGINAL";
    key(window, Qt::Key_Z);
    EXPECT_EQ(shown(), Vec3(0.0f, 5.0f, 0.0f)) << "after Ctrl+Z of the jump";
    key(window, Qt::Key_Y);
    EXPECT_EQ(shown(), Vec3(0.0f, 0.0f, 0.0f)) << "after Ctrl+Y";
    key(window, Qt::Key_Z);
    ASSERT_LT((at() - Vec3(0.0f, 5.0f, 0.0f)).Length(), 1e-4f);

    // An align, kept, then back to translating.
    const oxDMInstanceId plate = add(Vec3(0.0f, 0.0f, -5.0f));
    QTest::mouseClick(button("constraintButton"), Qt::LeftButton);
    settle();
    FeatureManager& features = *app().getFeatureManager();
    // The picked points are in world coordinates: the part stands at Y 5, so its face point is (0,
    // 5, 1). Its origin lies 1 below that point; turned over onto the plate's point (2, 1, -4) it
    // lies 1 above, at (2, 1, -3).
    features.updateFeatureToPoint(part, Vec3(0.0f, 5.0f, 1.0f), Vec3::UNIT_Z);
    features.updateFeatureToPoint(plate, Vec3(2.0f, 1.0f, -4.0f), Vec3::UNIT_Z);
    ASSERT_TRUE(button("validConstaintButton")->isEnabled());
    QTest::mouseClick(button("validConstaintButton"), Qt::LeftButton);
    select({part});
    QTest::mouseClick(button("translationModeButton"), Qt::LeftButton);
    drawn();
    const Vec3 aligned = at();
    // Makes sure the align moved the part visibly; otherwise the later checks of its undo and redo
    // could not fail.
    ASSERT_GT((aligned - Vec3(0.0f, 5.0f, 0.0f)).Length(), 1.0f);
    EXPECT_LT((shown() - aligned).Length(), 1e-3f) << "after the align";

    // The caret in a field: typing is undone first, then the align.
    QLineEdit* text = field("doubleXSpinBox")->findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);
    field("doubleXSpinBox")->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->hasFocus(); }));
    // The index, not the count: undo moves the index back while the undone command stays in the
    // count.
    const int steps = stack().index();
    text->selectAll();
    QTest::keyClicks(text, QStringLiteral("7"));
    QDoubleSpinBox& x = *field("doubleXSpinBox");
    // The text the field shows for its value with no typing pending, built the same way the spin
    // box builds it.
    const QString taken = x.prefix() + x.textFromValue(x.value()) + x.suffix();
    // The keys go where the keyboard sends them: to the focused field.
    QWidget* focused = QApplication::focusWidget();
    // The line edit of a spin box hands its focus to the spin box, so either widget may be
    // reported.
    ASSERT_TRUE(focused == &x || focused == text);
    // How many undos the typing takes depends on how the line edit groups the replaced selection
    // and the key. The loop stops as soon as the text is back, since one more Ctrl+Z would reach
    // the model, and gives up after 5.
    for (int i = 0; i < 5 && text->text() != taken; ++i)
        key(focused, Qt::Key_Z);
    EXPECT_EQ(text->text(), taken) << "the typing undone";
    EXPECT_EQ(stack().index(), steps) << "the typing, not the model";
    // With no typing left to undo, the same key in the same field now goes to the application's
    // undo stack.
    key(focused, Qt::Key_Z);
    EXPECT_EQ(stack().index(), steps - 1) << "then the model";
    EXPECT_LT((at() - Vec3(0.0f, 5.0f, 0.0f)).Length(), 1e-4f) << "the align undone";
    EXPECT_EQ(shown(), Vec3(0.0f, 5.0f, 0.0f));
    key(focused, Qt::Key_Y);
    EXPECT_LT((shown() - aligned).Length(), 1e-3f) << "and redone from the field";
}

// Checks who commits a pending angle besides the timer: a click on another axis at once, a change
// of reference frame at the next frame update.
TEST_F(GuiTransformationPanel, AnAngleIsCommittedAboutTheReferenceAxisByTheNextAxisButton)
{
    QTest::mouseClick(button("rotationModeButton"), Qt::LeftButton);
    ASSERT_EQ(manager->getTransformationMode(), TransformationManager::Rotate);
    app().onFrameUpdate();
    field("doubleAngleSpinBox")->setValue(30.0);
    // The angle is pending here; the timer is running and the record comes with the click below.
    EXPECT_TRUE(panel().getCommitTimer().isActive());
    QTest::mouseClick(button("axeYButton"), Qt::LeftButton);
    ASSERT_EQ(view().getNbTransformations(), 1u) << "at once";
    EXPECT_EQ(last().mode, 1);
    // The 30 degrees belong to X, the axis in force when they were entered. A commit made after
    // the switch would record them about Y.
    EXPECT_LT(test::distance(last().transformation, test::rotation(Vec3::UNIT_X, 30.0f)), 1e-5f);

    // A change of reference frame commits at the next frame and zeroes the angle.
    field("doubleAngleSpinBox")->setValue(45.0);
    gizmos().setCurrentFrameMode(GizmoManager::Local);
    // Still one record: changing the frame mode does not commit by itself, the frame update after
    // it does.
    EXPECT_EQ(view().getNbTransformations(), 1u);
    app().onFrameUpdate();
    EXPECT_EQ(view().getNbTransformations(), 2u);
    EXPECT_EQ(field("doubleAngleSpinBox")->value(), 0.0);
}

TEST_F(GuiTransformationPanel, TheFactorStopsAtOneHundredthAndZeroesAreDropped)
{
    QTest::mouseClick(button("scaleModeButton"), Qt::LeftButton);
    settle();
    field("scaleXSpinBox")->setValue(0.0);
    // A factor of 0 would flatten the part and leave a placement without an inverse, so the field
    // stops at 0.01.
    EXPECT_DOUBLE_EQ(field("scaleXSpinBox")->value(), 0.01);
    panel().commitPendingEdit();
    // Counted after the clamped edit has been committed, so that its record is not taken for one
    // of the next edit.
    const unsigned records = view().getNbTransformations();
    // The property is forced to 0 because the field itself stops at 0.01. The change to 2 that
    // follows must neither start the timer nor leave anything for the explicit commit.
    field("scaleXSpinBox")->setProperty("prev", 0.0);
    field("scaleXSpinBox")->setValue(2.0);
    EXPECT_FALSE(panel().getCommitTimer().isActive()) << "a prev of 0 is dropped";
    panel().commitPendingEdit();
    EXPECT_EQ(view().getNbTransformations(), records);
}

TEST_F(GuiTransformationPanel, TheDistanceOfTheLastDragIsOneUndoStepInTheRootsFrame)
{
    // The root is turned and shifted so that world and root coordinates differ; with an identity
    // root a mix-up of the two would go unnoticed.
    placeModelRoot(test::rotation(Vec3::UNIT_Z, 90.0f, Vec3(2.0f, 0.0f, 0.0f)));
    // The drag is made on screen, so the gizmo has to stand at the part's new place first.
    manager->updateGizmo();
    lookAt(world(part).GetTranslate());
    // The drag is left unfinished, with the button still down, so the distance can be read
    // halfway; release() ends it.
    const QPoint from = dragArrow(QPoint(80, 0), false);
    const double during = field("doubleDistanceSpinBox")->value();
    EXPECT_GT(during, 0.0) << "the distance follows the drag";
    release(from + QPoint(80, 0));
    frame(2);
    ASSERT_EQ(view().getNbTransformations(), 1u);
    const double shown = field("doubleDistanceSpinBox")->value();
    EXPECT_NE(shown, 0.0);
    const QLineEdit* typed = field("doubleDistanceSpinBox")->findChild<QLineEdit*>();
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->selectedText(), field("doubleDistanceSpinBox")->cleanText()) << "ready for typing";
    const Vec3 axis = gizmos().getGizmoController()->getPickedWorldAxe(gizmos().getGizmoNode());
    // Taken after the drag, so the offset measured below is that of the typed distance alone.
    const Transform before = world(part);
    const Vec3 recorded = last().transformation.GetTranslate();
    const int count = stack().count();

    // The field holds the whole distance of the drag, so adding 3 to it must move the part by 3
    // more, not by the new total.
    field("doubleDistanceSpinBox")->setValue(shown + 3.0);
    ASSERT_EQ(stack().count(), count + 1) << "one undo step";
    // The undo stack grows while the number of records stays: the edit amends the drag's record
    // instead of adding one.
    EXPECT_EQ(view().getNbTransformations(), 1u) << "on the drag's own record";
    const Vec3 worldOffset = world(part).GetTranslate() - before.GetTranslate();
    EXPECT_NEAR(worldOffset.Length(), 3.0f, 1e-3f);
    // Records live in the root's frame: the offset turned back a quarter.
    const Vec3 inRoot = manager->getModelRootInverse().ApplyForward(worldOffset, false);
    // The false turns the offset as a direction, without the root's shift of 2. With a
    // counterclockwise quarter turn, a world offset of (0, 3, 0) is (3, 0, 0) in the root's frame.
    EXPECT_LT((last().transformation.GetTranslate() - (recorded + inRoot)).Length(), 1e-3f);
    (void)axis;

    stack().undo();
    EXPECT_LT(test::distance(world(part), before), 1e-5f) << "undo takes the 3 back alone";
    EXPECT_EQ(view().getNbTransformations(), 1u);
}

// Walks through the modes in one go, so each block starts from the mode the block before it left.
TEST_F(GuiTransformationPanel, ModesSwitchTheFrameSelectorTheConstraintAndThePivot)
{
    QTest::mouseClick(button("constraintButton"), Qt::LeftButton);
    settle();
    TransformationConstraint& align = *manager->getTransformationConstraint();
    EXPECT_FALSE(widget("widget_editionframe")->isEnabled());
    EXPECT_TRUE(align.isEnabled());
    EXPECT_TRUE(widget("constaintFrame")->isVisibleTo(&panel()));
    QTest::mouseClick(button("translationModeButton"), Qt::LeftButton);
    EXPECT_TRUE(widget("widget_editionframe")->isEnabled());
    EXPECT_FALSE(align.isEnabled());

    QTest::mouseClick(button("rotationModeButton"), Qt::LeftButton);
    QTest::mouseClick(button("movePivotButton"), Qt::LeftButton);
    EXPECT_EQ(manager->getTransformationMode(), TransformationManager::Pivot);
    EXPECT_FALSE(widget("angleFrame")->isEnabled());
    int count = stack().count();
    // Stands in for the end of a gizmo drag. In pivot mode it must push a pivot command, not a
    // move of the part.
    manager->onTranslateManipulatorEnd(test::translation(Vec3(1.0f, 0.0f, 0.0f)));
    ASSERT_EQ(stack().count(), count + 1);
    // Commands are numbered from 0, so the old count is the index of the one just pushed.
    EXPECT_NE(dynamic_cast<const SetPivotCommand*>(stack().command(count)), nullptr);
    count = stack().count();
    QTest::mouseClick(button("resetPivotButton"), Qt::LeftButton);
    ASSERT_EQ(stack().count(), count + 1);
    EXPECT_NE(dynamic_cast<const SetPivotCommand*>(stack().command(count)), nullptr);
    // The button works as a toggle: the second click returns to Rotate, the mode that was on
    // before Pivot.
    QTest::mouseClick(button("movePivotButton"), Qt::LeftButton);
    EXPECT_EQ(manager->getTransformationMode(), TransformationManager::Rotate);

    app().updateAppUnits(UnitMeter, 3);
    // The suffix carries its own leading space between number and unit, so a comparison with the
    // bare unit name would fail.
    EXPECT_EQ(field("doubleXSpinBox")->suffix(), QStringLiteral(" ") + app().getAppUnitsName());
    EXPECT_EQ(field("doubleDistanceSpinBox")->decimals(), 3);
    EXPECT_EQ(field("offsetSpinBox")->decimals(), 3);
}

// Align a bracket's top face onto a plate's: the picks a click on each face
// makes, then the panel's buttons.
TEST_F(GuiTransformationPanel, AligningABracketOntoAPlateFlipsAndCancels)
{
    const oxDMInstanceId plate = add(Vec3(0.0f, 0.0f, -5.0f));
    const Transform before = world(part);
    const int count = stack().count();
    QTest::mouseClick(button("constraintButton"), Qt::LeftButton);
    settle();
    FeatureManager& features = *app().getFeatureManager();
    features.updateFeatureToPoint(part, Vec3(0.5f, 0.5f, 1.0f), Vec3::UNIT_Z);
    features.updateFeatureToPoint(plate, Vec3(2.0f, 1.0f, -4.0f), Vec3::UNIT_Z);
    // The align is already applied as soon as both faces are picked; the placement is read next
    // without a click on this button.
    ASSERT_TRUE(button("validConstaintButton")->isEnabled());
    const Transform aligned = world(part);
    // The bracket's face point lies on the plate's, its normal against the plate's.
    const Transform moved = test::product(aligned, [&] {
        // The new placement times the inverse of the old one is the motion itself in world space.
        // It can be applied directly to the picked points, which are world coordinates from before
        // the move.
        Transform inverse;
        before.Inverse(inverse);
        return inverse;
    }());
    EXPECT_LT((moved.ApplyForward(Vec3(0.5f, 0.5f, 1.0f), true) - Vec3(2.0f, 1.0f, -4.0f)).Length(), 1e-4f);
    // A sum of zero means the turned normal is (0, 0, -1), opposite to the plate's. After the flip
    // below the sign changes and the normal is (0, 0, 1) again.
    EXPECT_LT((moved.ApplyForward(Vec3::UNIT_Z, false) + Vec3::UNIT_Z).Length(), 1e-4f);

    QTest::mouseClick(button("flipButton"), Qt::LeftButton);
    const Transform flipped = test::product(world(part), [&] {
        Transform inverse;
        before.Inverse(inverse);
        return inverse;
    }());
    EXPECT_LT((flipped.ApplyForward(Vec3::UNIT_Z, false) - Vec3::UNIT_Z).Length(), 1e-4f) << "turned over";
    // The align and its flip together take one undo step.
    EXPECT_EQ(stack().count(), count + 1);

    QTest::mouseClick(button("cancelConstraintButton"), Qt::LeftButton);
    EXPECT_LT(test::distance(world(part), before), 1e-6f);
    EXPECT_EQ(view().getNbTransformations(), 0u);
    EXPECT_EQ(view().getActiveTransformIndex(), -1);
    // An undone command would still be included in count(), so the old number shows that
    // cancelling leaves no extra step behind, not even one to redo.
    EXPECT_EQ(stack().count(), count);
}

} // namespace
} // namespace kyd
