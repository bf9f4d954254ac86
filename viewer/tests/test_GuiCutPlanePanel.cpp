// The cut-plane tool's panel on the running viewer: creation from the type
// chooser, the scene-plane limit, the frames and axis buttons of each type,
// units, the excluded-objects list and the way back to the chooser.

#include "kydCutPlaneToolFixture.h"

#include "kernel/tools/GizmoManager.h"

#include "manipulation/gizmo/oxGizmoNode.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QUndoStack>

#include <cfloat>
#include <cmath>
#include <optional>

namespace kyd::test {
namespace {

using Vec3 = Wm4::Vector3<float>;
using Mat3 = Wm4::Matrix3<float>;

using GuiCutPlanePanel = CutPlaneToolTest;

// Compares component by component without stopping, so one failure report names each component
// that is off.
void expectNearVector(const Vec3& actual, const Vec3& expected, float tolerance, const std::string& what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " component " << i;
}

// The entries of a rotation matrix lie between -1 and 1, so one fixed tolerance fits them all.
void expectNearMatrix(const Mat3& actual, const Mat3& expected, const std::string& what)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_NEAR(actual[row][column], expected[row][column], 1e-5f) << what << " (" << row << ", " << column << ")";
}

TEST_F(GuiCutPlanePanel, SingleSitsAtTheModelCentreOrAtTheSelectionsWithTheGizmoOrientation)
{
    const oxDMInstanceId a = box(Vec3(0.0f, 0.0f, 0.0f));
    const oxDMInstanceId b = box(Vec3(10.0f, 4.0f, 0.0f));
    (void)box(Vec3(-50.0f, 2.0f, 6.0f));

    const CutPlaneId whole = create("singleButton");
    ASSERT_NE(whole, 0);
    EXPECT_EQ(object(whole).getType(), CUTPLANE_SINGLE);
    // The middle of the joint bounds and not the mean of the three centres: x runs from -50 to 10,
    // which gives -20, where the mean would be about -13.3. The boxes are all the same size, so
    // their half widths cancel out.
    expectNearVector(object(whole).getPositionWorld(), Vec3(-20.0f, 2.0f, 3.0f), 1e-4f, "centre of all leaves");
    expectNearMatrix(object(whole).getOrientationWorld(), Mat3::IDENTITY, "orientation");
    EXPECT_EQ(panel->getEditingCutPlane(), &object(whole)) << "the new plane comes into the panel";

    // With a selection both the position and the orientation come from elsewhere: the centre of a
    // and b, (0 + 10) / 2 = 5 along x, and the gizmo's orientation in place of the identity.
    select({a, b});
    const CutPlaneId atSelection = create("singleButton");
    ASSERT_NE(atSelection, 0);
    expectNearVector(object(atSelection).getPositionWorld(), Vec3(5.0f, 2.0f, 0.0f), 1e-4f, "selection centre");
    expectNearMatrix(object(atSelection).getOrientationWorld(), app().getGizmoManager()->getCurrentOrientation(),
                     "gizmo orientation");
}

// On the side of each of the box's planes that its centre is on.
bool insideBox(const CutPlaneObject& box, const Vec3& point)
{
    // The centre serves as the reference for the inner side, so the check does not depend on the
    // sign convention of the plane equations.
    const Vec3 centre = box.getPositionWorld();
    for (const auto& plane : box.getCutPlanes()) {
        const Wm4::Vector4<float> e = plane->getPlaneEquation();
        const auto value = [&e](const Vec3& p) { return e[0] * p.X() + e[1] * p.Y() + e[2] * p.Z() + e[3]; };
        // Equal signs give a positive product: -2 for the point and -5 for the centre give 10,
        // inside. A point exactly on a plane gives 0 and counts as outside, so a box has to be
        // slightly larger than what it holds to pass.
        if (value(point) * value(centre) <= 0.0f)
            return false;
    }
    return true;
}

TEST_F(GuiCutPlanePanel, BoxingStartsAroundTheModelOrTheSelectionAndAsTheUnitBoxOnAnEmptyModel)
{
    // Runs before any part exists. Once the boxes below are added, the model is no longer empty
    // and this case could not be reached.
    const CutPlaneId empty = create("boxButton");
    ASSERT_NE(empty, 0);
    expectNearVector(object(empty).getExtent(), Vec3(1.001f, 1.001f, 1.001f), 1e-6f, "empty model");
    expectNearVector(object(empty).getPositionWorld(), Vec3::ZERO, 1e-6f, "empty model");

    // A thin plate with a small part standing on it: the middle of their
    // bounds is empty space, and a tenth of their radius is smaller than the
    // part.
    struct Part {
        Vec3 centre;
        Vec3 half;
    };
    const Part plate{Vec3(0.0f, 0.0f, 0.0f), Vec3(60.0f, 40.0f, 0.8f)};
    // Its z range is 8 - 7.2 = 0.8 to 15.2, so it stands exactly on the plate's upper face.
    // Together they reach from -0.8 to 15.2, with the middle at (0, 0, 7.2), clear of both parts.
    const Part chip{Vec3(20.0f, 10.0f, 8.0f), Vec3(5.0f, 2.0f, 7.2f)};
    const oxDMInstanceId plateId = box(plate.centre, plate.half);
    const oxDMInstanceId chipId = box(chip.centre, chip.half);
    struct Row {
        const char* name;
        std::vector<oxDMInstanceId> selected;
        std::vector<Part> around;
    };
    // An empty selection stands for the whole model. The last row selects the plate alone, so its
    // box must not grow to take in the chip.
    const Row rows[] = {
        {"the whole model", {}, {plate, chip}},
        {"the selection", {chipId}, {chip}},
        {"a plate, selected", {plateId}, {plate}},
    };
    for (const Row& row : rows) {
        // Set for each row, the empty one included, because the selection at the moment of
        // creation decides what the box goes around.
        select(row.selected);
        const CutPlaneId id = create("boxButton");
        ASSERT_NE(id, 0) << "case " << row.name;
        const CutPlaneObject& made = object(id);
        Vec3 low(FLT_MAX, FLT_MAX, FLT_MAX);
        Vec3 high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (const Part& part : row.around)
            for (int corner = 0; corner < 8; ++corner) {
                Vec3 p;
                for (int axis = 0; axis < 3; ++axis) {
                    // Bit "axis" of the corner number picks the high or the low side. Corner 5 is
                    // binary 101: high in x, low in y, high in z.
                    p[axis] = part.centre[axis] + ((corner >> axis) & 1 ? part.half[axis] : -part.half[axis]);
                    low[axis] = std::min(low[axis], p[axis]);
                    high[axis] = std::max(high[axis], p[axis]);
                }
                EXPECT_TRUE(insideBox(made, p)) << "case " << row.name << " corner " << corner;
            }
        // The corner check alone would accept a box of any size, so this bounds it from above. The
        // chip is 14.4 high, so up to 15.12 is allowed. The floor of 1 is there for very thin
        // parts; the thinnest here is the plate with 1.6.
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_LE(made.getExtent()[axis], 1.05f * std::max(high[axis] - low[axis], 1.0f))
                << "case " << row.name << ": no wider than what it holds, axis " << axis;
        // Makes room for the next row. The box from the empty model holds 6 planes and this one 6
        // more, so without the removal a third would need 18 and be refused at the limit of 16.
        planes->removeCutPlane(id);
    }
}

TEST_F(GuiCutPlanePanel, AFullViewRefusesWithTheToastAndSpendsNothing)
{
    // Set up before the first creation, so an unexpected toast from the two boxes that fit would
    // be counted as well.
    QSignalSpy toasts(app().getMainWidget(), &MainWidget::toastRequested);
    ASSERT_NE(create("boxButton"), 0);
    const CutPlaneId second = create("boxButton");
    ASSERT_NE(second, 0);
    // The creations above may have marked the project as changed. Clearing the flag here makes the
    // check below speak for the refused box alone.
    app().editProject()->setModified(false);
    const int steps = stack().count();

    EXPECT_EQ(create("boxButton"), 0) << "12 planes in use, 6 more needed";
    EXPECT_EQ(stack().count(), steps) << "no undo step";
    EXPECT_FALSE(app().editProject()->isModified());
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts.back().at(0).toString(), QStringLiteral("Unable to create more cutplane (limit to 16)."));

    std::vector<CutPlaneId> singles;
    for (int i = 0; i < 4; ++i)
        singles.push_back(create("singleButton"));
    // Consecutive ids right after the second box show that the refusal did not take one. The four
    // singles also bring the count from 12 to 16, which is exactly full.
    EXPECT_EQ(singles, (std::vector<CutPlaneId>{second + 1, second + 2, second + 3, second + 4}))
        << "the refused box spent no id";
    EXPECT_EQ(create("sectionButton"), 0);
    EXPECT_EQ(create("singleButton"), 0);
    // One toast for the box and one for each of the two refusals just above: each refused attempt
    // tells the user again.
    EXPECT_EQ(toasts.count(), 3);
    // Two boxes and four singles. This counts objects, while the limit counts the planes inside
    // them.
    EXPECT_EQ(planes->getCutPlaneObjects()->size(), 6u);
}

TEST_F(GuiCutPlanePanel, CreateUndoRedoKeepsTheId)
{
    const CutPlaneId id = create("sectionButton");
    ASSERT_NE(id, 0);
    // Undo has to take the plane out of the panel as well, or the panel would go on editing an
    // object that no longer exists.
    stack().undo();
    EXPECT_EQ(planes->getCutPlaneObject(id), nullptr);
    EXPECT_EQ(panel->getEditingCutPlane(), nullptr);
    stack().redo();
    ASSERT_NE(planes->getCutPlaneObject(id), nullptr);
    EXPECT_EQ(object(id).getType(), CUTPLANE_SECTION);
    // The redo brought the plane back under its old id without drawing a new one, so the next
    // creation gets the number right after it.
    EXPECT_EQ(create("singleButton"), id + 1);
}

TEST_F(GuiCutPlanePanel, EachTypeShowsItsFrames)
{
    struct Row {
        const char* name;
        const char* button;
        bool orientation;
        bool flip;
        bool gap;
        bool extents;
    };
    const Row rows[] = {
        {"single", "singleButton", true, true, false, false},
        {"section", "sectionButton", true, false, true, false},
        {"quarter", "quarterButton", true, false, false, false},
        {"boxing", "boxButton", false, false, false, true},
    };
    for (const Row& row : rows) {
        // Goes back to the chooser, where the creation buttons are. In the first round no plane is
        // being edited and the chooser is simply still there.
        click("backButton");
        EXPECT_TRUE(child("noActiveCutPlaneFrame")->isVisibleTo(panel)) << row.name;
        ASSERT_NE(create(row.button), 0) << row.name;
        EXPECT_FALSE(child("noActiveCutPlaneFrame")->isVisibleTo(panel)) << row.name;
        EXPECT_TRUE(child("scrollArea")->isVisibleTo(panel)) << row.name;
        // isVisibleTo asks whether the widget would show if the panel did, so the result does not
        // depend on the panel being on the screen.
        EXPECT_EQ(child("orientationFrame")->isVisibleTo(panel), row.orientation) << row.name;
        EXPECT_EQ(child("flipFrame")->isVisibleTo(panel), row.flip) << row.name;
        // This frame is expected whenever the gap or the extents are, which leaves it hidden for
        // the single and the quarter.
        EXPECT_EQ(child("extraParameterFrame")->isVisibleTo(panel), row.gap || row.extents) << row.name;
        EXPECT_EQ(child("gapSizeFrame")->isVisibleTo(panel), row.gap) << row.name;
        EXPECT_EQ(child("boxSizeFrame")->isVisibleTo(panel), row.extents) << row.name;
    }
}

TEST_F(GuiCutPlanePanel, AxisButtonsCheckTheAxesTheNormalsFollow)
{
    // Writes the three buttons as one string with a star behind each checked one, for example "X
    // Y* Z". One comparison then covers both the labels and the checks, and a failure prints the
    // whole row.
    auto state = [&] {
        QString text;
        for (const char* name : {"axe1Button", "axe2Button", "axe3Button"}) {
            auto* button = child<QPushButton>(name);
            text += button->text() + (button->isChecked() ? "*" : "") + " ";
        }
        return text.trimmed().toStdString();
    };
    struct Row {
        const char* name;
        CutPlaneType type;
        // The planes' local rotation; the type's own layout when absent.
        std::optional<Mat3> rotation;
        const char* expected;
    };
    // Both components of the normal the same float: a tie.
    const float s = std::sqrt(0.5f);
    // A turn of 45 degrees about Z. The first column, the normal, becomes (0.7071, 0.7071, 0),
    // halfway between X and Y, so neither axis wins and both buttons are expected to be checked.
    const Mat3 diagonal(s, -s, 0.0f, s, s, 0.0f, 0.0f, 0.0f, 1.0f);
    const Row rows[] = {
        {"single along Y", CUTPLANE_SINGLE, CutPlaneManager::AlignXTo(Vec3::UNIT_Y), "X Y* Z"},
        {"single along X", CUTPLANE_SINGLE, Mat3::IDENTITY, "X* Y Z"},
        {"section along Z", CUTPLANE_SECTION, CutPlaneManager::AlignXTo(Vec3::UNIT_Z), "X Y Z*"},
        {"single on the XY diagonal", CUTPLANE_SINGLE, diagonal, "X* Y* Z"},
        {"quarter as made", CUTPLANE_QUARTER, std::nullopt, "XY* YZ ZX"},
    };
    for (const Row& row : rows) {
        const CutPlaneId id = planes->acquireNextCutPlaneId();
        // The object's own orientation stays the identity, so what the buttons show comes from the
        // local rotation of its planes alone.
        planes->createCutPlaneWithGivenId(id, Vec3::ZERO, row.type, Mat3::IDENTITY, Vec3(1.0f, 1.0f, 1.0f));
        if (row.rotation)
            planes->setLocalPlanesTransform(id, *row.rotation);
        // Asks for the refresh directly, so the state read next belongs to the rotation just set.
        panel->refreshCutPlaneButtonsUI();
        EXPECT_EQ(state(), row.expected) << row.name;
    }

    // Turning a quarter's pair onto Y and Z checks "YZ" alone.
    click("axe2Button");
    // The click acts on the plane from the last row above, so the quarter has to stay last in that
    // table.
    EXPECT_EQ(state(), "XY YZ* ZX");
}

TEST_F(GuiCutPlanePanel, AnAxisClickUnchecksTheGizmoFrameAndHidesTheGizmo)
{
    const oxDMInstanceId a = box(Vec3(0.0f, 0.0f, 0.0f));
    select({a});
    const CutPlaneId id = create("singleButton");
    ASSERT_NE(id, 0);
    auto* gizmoFrame = child<QCheckBox>("showGizmoFrame");
    // Turned on first, and the gizmo is checked to be showing, so that the hiding after the click
    // is a real change.
    gizmoFrame->setChecked(true);
    EXPECT_TRUE(child("widget_modeSelectorContainer")->isEnabled());
    EXPECT_TRUE(child("alignGizmoOnFrameButton")->isEnabled());
    EXPECT_NE(app().getGizmoManager()->getGizmoNode()->getCullingMode(), ox::oxSpatial::CULLING_HIDDEN);

    const int steps = stack().count();
    click("axe2Button");
    // The click also unchecks the frame and hides the gizmo, but those are states of the view and
    // must not add undo steps of their own.
    EXPECT_EQ(stack().count(), steps + 1) << "the axis change is one step";
    EXPECT_FALSE(gizmoFrame->isChecked());
    EXPECT_FALSE(child("alignGizmoOnFrameButton")->isEnabled());
    EXPECT_EQ(app().getGizmoManager()->getGizmoNode()->getCullingMode(), ox::oxSpatial::CULLING_HIDDEN);
    EXPECT_TRUE(child<QPushButton>("axe2Button")->isChecked());
    EXPECT_FALSE(child<QPushButton>("axe1Button")->isChecked());
}

TEST_F(GuiCutPlanePanel, AUnitChangeReshowsExtentsWithoutWritingThemBack)
{
    const CutPlaneId id = create("boxButton");
    ASSERT_NE(id, 0);
    planes->editCutPlaneObject(id)->setExtent(Vec3(1500.0f, 20.0f, 3.0f));
    app().updateAppUnits(UnitMillimeter, 1);
    // Fills the panel's fields again, because the extent was set straight on the object and not
    // through the spin boxes.
    panel->onCutPlaneSelectedIdChanged();
    auto* x = child<QDoubleSpinBox>("boxXSpinBox");
    EXPECT_NEAR(x->value(), double(app().ConvertUnits(1500.0f)), 0.05);
    // Kept to show that the field really changed with the unit. The extent compared at the end
    // would also stay the same if the panel had ignored the change.
    const double shownBefore = x->value();
    const Vec3 before = object(id).getExtent();

    app().updateAppUnits(UnitMeter, 3);
    EXPECT_EQ(x->decimals(), 3);
    EXPECT_EQ(x->suffix(), QStringLiteral(" ") + app().getAppUnitsName());
    EXPECT_NEAR(x->value(), double(app().ConvertUnits(1500.0f)), 1e-3);
    EXPECT_NE(x->value(), shownBefore) << "shown in the new unit";
    // Compared exactly. Changing a spin box's value emits valueChanged, and writing back the
    // number rounded for display would shift the extent slightly.
    EXPECT_EQ(object(id).getExtent(), before) << "nothing written back";
}

TEST_F(GuiCutPlanePanel, AGapOrExtentThatIsNotFiniteInSceneUnitsIsRefused)
{
    const CutPlaneId section = create("sectionButton");
    ASSERT_NE(section, 0);
    auto* gap = child<QDoubleSpinBox>("gapSizeSpinBox");
    gap->setValue(2.5);
    // The gap is kept in the x component of the extent, in scene units, so it is converted before
    // it is compared with the 2.5 that was typed.
    const float written = object(section).getExtent().X();
    EXPECT_NEAR(double(app().ConvertUnits(written)), 2.5, 1e-4);

    // The field's top in a unit larger than the scene's overflows a float.
    app().updateAppUnits(app().getSceneUnits() == UnitMeter ? UnitInch : UnitMeter, 2);
    // The case means something just when the conversion really overflows, so that is asserted
    // before the value is entered. From metres to millimetres, for instance, the largest float
    // would be multiplied by 1000.
    ASSERT_FALSE(std::isfinite(app().ConvertUnits(FLT_MAX, app().getAppUnits(), app().getSceneUnits())));
    gap->setValue(double(FLT_MAX));
    EXPECT_EQ(object(section).getExtent().X(), written);
    EXPECT_TRUE(std::isfinite(object(section).getExtent().X()));
    // The refused number must not stay in the field, or the panel would show a gap that the plane
    // does not have.
    EXPECT_NEAR(gap->value(), double(app().ConvertUnits(written)), 1e-2) << "the field shows the plane's value";

    const CutPlaneId boxing = create("boxButton");
    ASSERT_NE(boxing, 0);
    const Vec3 extent = object(boxing).getExtent();
    child<QDoubleSpinBox>("boxYSpinBox")->setValue(double(FLT_MAX));
    EXPECT_EQ(object(boxing).getExtent(), extent);
    // An ordinary value after the refused one shows that the field still writes to the plane.
    child<QDoubleSpinBox>("boxYSpinBox")->setValue(4.0);
    EXPECT_NEAR(double(app().ConvertUnits(object(boxing).getExtent().Y())), 4.0, 1e-3);
}

TEST_F(GuiCutPlanePanel, ListRowsAndModelSelectionFollowEachOtherOnce)
{
    const oxDMInstanceId a = box(Vec3(0.0f, 0.0f, 0.0f));
    const oxDMInstanceId b = box(Vec3(4.0f, 0.0f, 0.0f));
    const oxDMInstanceId c = box(Vec3(8.0f, 0.0f, 0.0f));
    const CutPlaneId id = create("singleButton");
    ASSERT_NE(id, 0);
    auto* add = child<QPushButton>("removeButton");
    auto* remove = child<QPushButton>("addButton");
    EXPECT_EQ(add->text(), QStringLiteral("ADD"));
    EXPECT_EQ(remove->text(), QStringLiteral("REMOVE"));

    select({a, b, c});
    EXPECT_TRUE(add->isEnabled());
    EXPECT_TRUE(child("centerButton")->isEnabled());
    int steps = stack().count();
    add->click();
    EXPECT_EQ(stack().count(), steps + 1);
    EXPECT_EQ(object(id).getExcludedInstanceIds(), (std::vector<oxDMInstanceId>{a, b, c}));
    auto* list = child<QListWidget>("excludedObjectList");
    ASSERT_EQ(list->count(), 3);
    // Each row carries its instance id as user data, which ties it to an object whatever its text
    // says. Row 1 is b because the rows follow the order of the exclusion.
    EXPECT_EQ(list->item(1)->data(Qt::UserRole).toUInt(), b.id);

    QSignalSpy selectionChanges(&app().editSelection(), &oxDMSelection::changed);
    select({b});
    // If the rows answered the new selection by writing it again, the signal would come twice, and
    // the two sides could go on triggering each other.
    EXPECT_EQ(selectionChanges.count(), 1) << "the rows follow without writing the selection back";
    EXPECT_FALSE(list->item(0)->isSelected());
    EXPECT_TRUE(list->item(1)->isSelected());
    EXPECT_FALSE(list->item(2)->isSelected());

    selectionChanges.clear();
    list->clearSelection();
    list->item(2)->setSelected(true);
    // The selection takes the rows once its conversion ends, at a frame.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The wait polls, and each try runs one frame by hand, since the conversion finishes
            // in a frame. It gives up after 5000 ms.
            app().onFrameUpdate();
            return app().getSelection().getInstances() == std::vector<oxDMInstanceId>{c};
        },
        5000));
    // Gives a late echo from the selection time to arrive. The rows must still be as they were set
    // once it has passed.
    QTest::qWait(50);
    EXPECT_TRUE(list->item(2)->isSelected());
    EXPECT_FALSE(list->item(1)->isSelected());

    select({a, c});
    steps = stack().count();
    remove->click();
    EXPECT_EQ(stack().count(), steps + 1);
    // Just the selected a and c leave the list, so b stays excluded although the button was
    // pressed with a list of three.
    EXPECT_EQ(object(id).getExcludedInstanceIds(), std::vector<oxDMInstanceId>{b});
    ASSERT_EQ(list->count(), 1);
    stack().undo();
    EXPECT_EQ(list->count(), 3);
}

TEST_F(GuiCutPlanePanel, BackKeepsThePlaneSelectedUntilTheNextManagerSignal)
{
    const CutPlaneId id = create("quarterButton");
    ASSERT_NE(id, 0);
    click("backButton");
    EXPECT_EQ(panel->getEditingCutPlane(), nullptr);
    EXPECT_TRUE(child("noActiveCutPlaneFrame")->isVisibleTo(panel));
    // Going back clears the panel but not the manager's selection, so the two differ on purpose
    // until the manager reports a change.
    EXPECT_EQ(planes->getSelectedId(), id);

    planes->setRenderable(id, false);
    // The change of visibility makes the panel look at the manager again, and it finds the same
    // plane still selected.
    EXPECT_EQ(panel->getEditingCutPlane(), &object(id));
    EXPECT_FALSE(child<QCheckBox>("displayCheckbox")->isChecked());
    // A click from the user's side, not setChecked, which goes the way back: from the checkbox to
    // the plane.
    child<QCheckBox>("displayCheckbox")->click();
    EXPECT_TRUE(object(id).isRenderable());
}

TEST_F(GuiCutPlanePanel, NamesShowAsPlainText)
{
    const oxDMInstanceId a = box(Vec3(0.0f, 0.0f, 0.0f));
    const CutPlaneId id = create("singleButton");
    ASSERT_NE(id, 0);
    planes->editCutPlaneObject(id)->setName(QStringLiteral("<b>Front</b> & back"));
    planes->excludeCutPlane(id, {a}, true);
    // The name and the exclusion were set past the panel, so it is told to read the plane again.
    panel->onCutPlaneSelectedIdChanged();
    auto* name = child<QLabel>("cutplaneNameLabel");
    // Left to its default, a QLabel guesses the format from the text, so the tags would turn into
    // bold type and vanish from view. The format is checked as well as the text, because text()
    // returns the same string either way.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text(), QStringLiteral("<b>Front</b> & back"));
    auto* list = child<QListWidget>("excludedObjectList");
    ASSERT_EQ(list->count(), 1);
    EXPECT_FALSE(list->item(0)->text().contains(QLatin1Char('<'))) << list->item(0)->text().toStdString();
}

} // namespace
} // namespace kyd::test
