// The measurement panel and its feature rows on the running viewer: the
// tool bar's measurement tool, features picked through the 3D window on a
// generated model, the computation modes offered, storing and deleting
// measurements with undo, and a whole distance measured as a user does.

#include "kydFitChecks.h"
#include "kydMeasurementFixture.h"
#include "kydViewerLook.h"

#include "viewer/measurement/MeasurementFeatureWidget.h"
#include "viewer/scenetree/SceneGraphTreeWidget.h"

#include "kernel/illustrate/IllustrateData.h"

#include <QtTest/QSignalSpy>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include <algorithm>
#include <cmath>

namespace kyd::test {
namespace {

using Vec3 = Wm4::Vector3<float>;
using Mode = ox::oxMeasurementObject::COMPUTATION_MODE;

// Pick points in scene coordinates at the model's default placement. The plate's top is at z = 4,
// with an edge along x = 20 that ends in this corner; kPlateTop lies on the face, away from that
// edge.
const Vec3 kCorner(20.0f, -10.0f, 4.0f);
const Vec3 kEdge(20.0f, -5.0f, 4.0f);
const Vec3 kPlateTop(30.0f, 0.0f, 4.0f);
const Vec3 kBoxEdge(-27.5f, 0.0f, 10.0f);
// About 4.997 from the axis at x = y = 0, so just inside the rim of radius 5. kBottom is the
// opposite point on the lower rim, and kLying uses the same two offsets in y and z, on a rim in
// the plane x = 30.
const Vec3 kTop(2.354759f, 4.407756f, 10.0f);
const Vec3 kBottom(-2.354759f, -4.407756f, 0.0f);
const Vec3 kLying(30.0f, 32.354759f, 9.407756f);

class GuiMeasurementPanel : public MeasurementTest {
protected:
    void SetUp() override
    {
        MeasurementTest::SetUp();
        // A failed ASSERT in the base SetUp() returns only from that function, so this one has to
        // stop by itself before using the tool bar.
        if (HasFatalFailure())
            return;
        // Activating the tool brings up the panel. Every test here starts from its choice between
        // measuring one item and measuring between two.
        toolBar().setActiveTool(IllustrateToolMeasurements);
        ASSERT_TRUE(panel().isVisible());
        ASSERT_TRUE(panel().isChoosingType());
    }

    // Searches the whole tree below the parent by object name and class; a widget of another class
    // than T is not found. A miss is recorded as a failure and returned as null.
    template <class T = QLabel>
    T* child(QWidget& parent, const char* name)
    {
        T* found = parent.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(QWidget& parent, const char* name) { return child(parent, name)->text(); }
    // Expected texts go through the application's own formatting, so they follow the unit and
    // decimals set at the time of the call.
    QString units(float value) { return application().getSceneUnitsString(value, true); }
    void click(const char* button) { QTest::mouseClick(child<QPushButton>(panel(), button), Qt::LeftButton); }
    // Ids in the order the view lists them, which the comparisons with {1, 2} rely on.
    std::vector<MeasurementId> stored()
    {
        std::vector<MeasurementId> ids;
        for (const auto& measurement : view().getMeasurementObjects())
            ids.push_back(measurement->getId());
        return ids;
    }
    // Row A, then row B, filled from two picks.
    void pickPair(oxDMInstanceId a, const Vec3& at, oxDMInstanceId b, const Vec3& bt)
    {
        selector().setPickingFeatureA(true);
        pickOn(a, at);
        selector().setPickingFeatureA(false);
        pickOn(b, bt);
        ASSERT_TRUE(settle());
    }
    // Replaces translation and scale instead of adding to them, so a translation of zero and a
    // scale of 1 undo earlier calls. UpdateGS() comes last so that it covers both edits.
    void setPlacement(const char* name, const Vec3& translation, float scale)
    {
        ox::oxSpatial* spatial = application().getDMManager()->getInstanceSpatial(instance(name));
        ox::oxGenericTransformation<float>& local = spatial->editLocalTransform(true);
        local.SetTranslate(translation);
        local.SetUniformScale(scale);
        spatial->UpdateGS(true);
    }
};

TEST_F(GuiMeasurementPanel, RowsShowTheirFeatureKindInDisplayUnits)
{
    struct Row {
        const char* name;
        const char* instance;
        Vec3 at;
        // Runs after the pick and before the row is filled. The feature is thus taken at the old
        // placement and must be shown at the new one: z = 4 moved by 5 reads 9, and a length of 10
        // scaled by 2 reads 20.
        std::function<void()> before;
        const char* shown;
        std::vector<std::pair<const char*, float>> values;
        // Set only for the whole geometry. There, nothing is picked after the selection, and the
        // name is checked instead of numbers.
        const char* text;
    };
    const Row rows[] = {
        {"a point",
         "Plate",
         kCorner,
         [] {},
         "PointWidget",
         {{"PointPositionXField", 20.0f}, {"PointPositionYField", -10.0f}, {"PointPositionZField", 4.0f}},
         nullptr},
        {"a moved point",
         "Plate",
         kCorner,
         [&] { setPlacement("Plate", Vec3(0, 0, 5), 1.0f); },
         "PointWidget",
         {{"PointPositionXField", 20.0f}, {"PointPositionYField", -10.0f}, {"PointPositionZField", 9.0f}},
         nullptr},
        {"a line", "Box", kBoxEdge, [] {}, "LineWidget", {{"LineLengthField", 10.0f}}, nullptr},
        {"a line scaled by 2",
         "Box",
         kBoxEdge,
         [&] { setPlacement("Box", Vec3(0, 0, 0), 2.0f); },
         "LineWidget",
         {{"LineLengthField", 20.0f}},
         nullptr},
        {"an arc of radius 5", "Cylinder", kTop, [] {}, "CircleWidget", {{"CircleDiameterField", 10.0f}}, nullptr},
        {"a whole geometry", "Plate", Vec3(), [] {}, "GeometryWidget", {}, "Plate"},
    };
    const char* widgets[] = {"LineWidget", "CircleWidget", "PointWidget", "GeometryWidget", "EmptyWidget"};
    selector().setActive(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new widget for each case, so that the empty page is seen before any feature is set.
        MeasurementFeatureWidget widget(&application());
        EXPECT_FALSE(child<QWidget>(widget, "EmptyWidget")->isHidden());
        EXPECT_EQ(text(widget, "label_10"), QStringLiteral("no measure item selected"));
        // Undoes the previous case's move or scale before picking, since the pick points hold for
        // the default placement only.
        setPlacement("Plate", Vec3(0, 0, 0), 1.0f);
        setPlacement("Box", Vec3(0, 0, 0), 1.0f);
        select({instance(row.instance)});
        ASSERT_TRUE(settle());
        if (row.text == nullptr)
            pickOn(instance(row.instance), row.at);
        row.before();
        const FeatureManager::SelectedFeature picked = features().getSelectedFeatures().front();
        widget.setFeature(picked.feature.get(), picked.instanceId);
        // Exactly one page may be open. The widget is never put on screen, so isVisible() would be
        // false for every page, while isHidden() reads the page's own state.
        for (const char* name : widgets)
            EXPECT_EQ(child<QWidget>(widget, name)->isHidden(), std::string(name) != row.shown) << name;
        for (const auto& [field, value] : row.values)
            EXPECT_EQ(text(widget, field), units(value)) << field;
        if (row.text) {
            EXPECT_EQ(text(widget, "GeometryNameField"), QString::fromLatin1(row.text));
            // With plain text, a name containing angle brackets is shown as it is typed.
            EXPECT_EQ(child(widget, "GeometryNameField")->textFormat(), Qt::PlainText) << "names are not markup";
        }
    }
    setPlacement("Plate", Vec3(0, 0, 0), 1.0f);
    setPlacement("Box", Vec3(0, 0, 0), 1.0f);
}

TEST_F(GuiMeasurementPanel, CheckingARowSelectsItsInstanceOnlyWithAFeature)
{
    const oxDMInstanceId plate = instance("Plate");
    selector().setActive(true);
    pickOn(plate, kEdge);
    MeasurementFeatureWidget row(&application());
    row.setFeature(features().getSelectedFeatures().front().feature.get(), plate);
    select({instance("Box")});
    // Unchecking a row must leave the selection as it is: the box stays selected although the
    // row's feature belongs to the plate.
    row.setSelected(false);
    EXPECT_EQ(application().getSelection().getInstances(), std::vector<oxDMInstanceId>{instance("Box")});
    EXPECT_FALSE(row.isSelected());
    row.setSelected(true);
    EXPECT_TRUE(row.isSelected());
    EXPECT_EQ(application().getSelection().getInstances(), std::vector<oxDMInstanceId>{plate});

    // A row without a feature has no instance to select, so checking it must not clear or change
    // the selection.
    MeasurementFeatureWidget empty(&application());
    select({instance("Box")});
    empty.setSelected(true);
    EXPECT_EQ(application().getSelection().getInstances(), std::vector<oxDMInstanceId>{instance("Box")});
}

TEST_F(GuiMeasurementPanel, TheModesOfferedFitTheTwoFeatures)
{
    struct Row {
        const char* name;
        const char* a;
        Vec3 at;
        const char* b;
        Vec3 bt;
        std::vector<int> modes;
        QStringList texts;
    };
    // The numbers are the item data of the list entries, compared in the order shown. Both rims of
    // one cylinder have parallel planes and a common axis, so axis and plane modes are offered;
    // the rim of the lying cylinder is at a right angle to them and leaves only two modes.
    const Row rows[] = {
        {"parallel rims",
         "Cylinder",
         kTop,
         "Cylinder",
         kBottom,
         {0, 3, 4, 2},
         {"Circle/Circle", "Center/Center", "Axis/Axis", "Plane/Plane"}},
        {"tilted rims", "Cylinder", kTop, "Lying", kLying, {0, 3}, {"Circle/Circle", "Center/Center"}},
        {"a point and a line", "Plate", kCorner, "Box", kBoxEdge, {0}, {"Minimun"}},
    };
    click("betweenMeasureButton");
    ASSERT_FALSE(panel().isChoosingType());
    auto* combo = child<QComboBox>(panel(), "computeMode");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        pickPair(instance(row.a), row.at, instance(row.b), row.bt);
        // pickPair() may have stopped early, and the list would then still describe the previous
        // pair.
        if (HasFatalFailure())
            return;
        std::vector<int> modes;
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i) {
            modes.push_back(combo->itemData(i).toInt());
            texts << combo->itemText(i);
        }
        EXPECT_EQ(modes, row.modes);
        EXPECT_EQ(texts, row.texts);
        EXPECT_FALSE(combo->isHidden());
        // The entry chosen in the list has to be the mode the working measurement really uses.
        EXPECT_EQ(combo->currentData().toInt(), int(selector().getWorkingMeasurement()->getComputationMode()));

        // Filling a combo box changes its current entry, which could be taken for a user's choice
        // and start a computation. The spy is created after the pair has settled, so it sees only
        // what refreshUI() causes.
        QSignalSpy computing(selector().getWorkingMeasurement(), &MeasurementObject::computingDistance);
        panel().refreshUI();
        EXPECT_EQ(computing.size(), 0) << "refilling the list computes nothing";
        // The list is replaced, not appended to, by a refresh.
        EXPECT_EQ(combo->count(), int(row.modes.size()));
    }
}

TEST_F(GuiMeasurementPanel, ValuesWaitForTheResultAndFollowTheUnit)
{
    click("betweenMeasureButton");
    selector().setPickingFeatureA(true);
    pickOn(instance("Plate"), kEdge);
    // With only row A filled there is no result: the total shows a placeholder, its components
    // stay empty and nothing can be kept.
    EXPECT_EQ(text(panel(), "distanceValueField"), QStringLiteral("n/a"));
    EXPECT_TRUE(text(panel(), "distanceXValue").isEmpty());
    EXPECT_FALSE(child<QPushButton>(panel(), "keepMeasureButton")->isEnabled()) << "B is missing";

    selector().setPickingFeatureA(false);
    pickOn(instance("Cylinder"), kTop);
    ASSERT_TRUE(settle());
    const MeasurementObject& working = *selector().getWorkingMeasurement();
    // The panel's numbers are compared with the two closest points: the total is the length of
    // their difference, and each component keeps its sign.
    const Vec3 d = working.getComputedDistancePoint(1) - working.getComputedDistancePoint(0);
    EXPECT_EQ(text(panel(), "distanceValueField"), units(d.Length()));
    EXPECT_EQ(text(panel(), "distanceZValue"), units(d.Z()));
    EXPECT_TRUE(child<QPushButton>(panel(), "keepMeasureButton")->isEnabled());

    const QString before = text(*panel().getRowB(), "CircleDiameterField");
    // Switches to whichever unit is not in use, so the text has to change whatever the viewer
    // started with.
    application().updateAppUnits(application().getAppUnits() == UnitMillimeter ? UnitCentimeter : UnitMillimeter, 4);
    EXPECT_NE(text(*panel().getRowB(), "CircleDiameterField"), before);
    // units() now formats in the new unit, so this checks that the row was rewritten and that its
    // value of 10 is still the same length.
    EXPECT_EQ(text(*panel().getRowB(), "CircleDiameterField"), units(10.0f));
    EXPECT_EQ(text(panel(), "distanceValueField"), units(d.Length()));
}

// The ends of an edge, then a distance, in a window of a usual size, in the
// viewer's look and with four decimals: each coordinate shows whole with its
// unit, and the panel never scrolls sideways.
TEST_F(GuiMeasurementPanel, CoordinatesShowWholeWithTheirUnit)
{
    const ViewerLook look;
    ASSERT_TRUE(look.ready());
    // Hides the scene tree, if there is one, before the panel's texts are measured.
    if (auto* tree = application().getMainWidget()->findChild<SceneGraphTreeWidget*>())
        tree->hide();
    // Leaves a maximized or full-screen state first, so that the size set next is the one the
    // window gets.
    application().getMainWidget()->showNormal();
    application().getMainWidget()->resize(1600, 1000);
    application().updateAppUnits(UnitMillimeter, 4);
    click("itemMeasureButton");
    pickOn(instance("Box"), kBoxEdge);
    panel().refreshUI();
    // Gives the layout time to take up the new texts before their widths are checked.
    QTest::qWait(50);
    ASSERT_FALSE(child<QWidget>(panel(), "extra_lineInfo")->isHidden());
    EXPECT_EQ(text(panel(), "pA_z"), units(10.0f));
    EXPECT_TRUE(ShowsEveryTextWhole(panel())) << "an edge's ends";
    EXPECT_TRUE(ScrollsOnlyDownwards(panel())) << "an edge's ends";

    click("betweenMeasureButton");
    selector().setPickingFeatureA(true);
    pickOn(instance("Plate"), kEdge);
    selector().setPickingFeatureA(false);
    pickOn(instance("Cylinder"), kTop);
    // The three components are filled only once the distance is computed, so the widths are
    // checked after that.
    ASSERT_TRUE(settle());
    QTest::qWait(50);
    ASSERT_FALSE(text(panel(), "distanceZValue").isEmpty());
    EXPECT_TRUE(ShowsEveryTextWhole(panel())) << "a distance and its three components";
    EXPECT_TRUE(ScrollsOnlyDownwards(panel())) << "a distance and its three components";
}

TEST_F(GuiMeasurementPanel, OneFeatureDetailsFillOnlyAVisiblePanel)
{
    click("itemMeasureButton");
    EXPECT_FALSE(selector().isBetweenMode());
    panel().hide();
    pickOn(instance("Box"), kBoxEdge);
    EXPECT_EQ(text(panel(), "pA_x"), QStringLiteral("0")) << "a hidden panel fills nothing";
    panel().show();
    // The pick was made while the panel was hidden and left its fields alone, so they are filled
    // by an explicit refresh after showing it.
    panel().refreshUI();
    EXPECT_FALSE(child<QWidget>(panel(), "extra_lineInfo")->isHidden());
    // Either end of the edge may come first. Both lists are sorted as text, so only their contents
    // count: the box's edge runs from x = -30 to x = -20.
    QStringList ends{text(panel(), "pA_x"), text(panel(), "pB_x")};
    ends.sort();
    QStringList expected{units(-30.0f), units(-20.0f)};
    expected.sort();
    EXPECT_EQ(ends, expected);
    EXPECT_EQ(text(panel(), "pA_z"), units(10.0f));
    // Measuring one item has no use for the second row.
    EXPECT_TRUE(child<QWidget>(panel(), "selectedFeatureWidgetB")->isHidden());
}

TEST_F(GuiMeasurementPanel, StoringAndDeletingAreRoundTripsOfTheViewsMeasurements)
{
    // Without a view nothing is stored and no id is used up.
    const IllustrateId original = application().getActiveIllustrateId();
    click("itemMeasureButton");
    pickOn(instance("Plate"), kEdge);
    // Id 0 stands for no active view. The mode is chosen and the edge picked again afterwards, so
    // the click on the keep button has a feature to work with.
    application().setActiveIllustrateId(IllustrateId(0));
    click("itemMeasureButton");
    pickOn(instance("Plate"), kEdge);
    click("keepMeasureButton");
    // Asking for the id does not use it up either: the first measurement stored below still gets
    // 1.
    EXPECT_EQ(selector().acquireNextMeasurementId(), 1u) << "the click took no id";
    // Puts the view back, as everything below stores into it.
    application().setActiveIllustrateId(original);

    // One feature: zero points and the working measurement's own mode.
    click("itemMeasureButton");
    pickOn(instance("Plate"), kEdge);
    click("keepMeasureButton");
    ASSERT_EQ(stored(), std::vector<MeasurementId>{1});
    const MeasurementObject* one = view().getMeasurementObject(1);
    // A single feature has no partner and no distance, so B stays null and both points stay zero.
    EXPECT_EQ(one->getFeatureB(), nullptr);
    EXPECT_EQ(one->getComputedDistancePoint(0), Vec3::ZERO);
    EXPECT_EQ(one->getComputedDistancePoint(1), Vec3::ZERO);
    EXPECT_EQ(one->getComputationMode(), Mode::COMPUTATION_NONE);
    EXPECT_EQ(selector().getSelectedMeasurementId(), 1u) << "the stored one is shown";
    // The buttons change places: a stored measurement can be deleted but not kept a second time.
    EXPECT_FALSE(child<QWidget>(panel(), "deleteButton")->isHidden());
    EXPECT_TRUE(child<QWidget>(panel(), "keepMeasureButton")->isHidden());

    // Two features: the next id and the list's mode.
    click("resetButton");
    click("betweenMeasureButton");
    pickPair(instance("Cylinder"), kTop, instance("Lying"), kLying);
    auto* combo = child<QComboBox>(panel(), "computeMode");
    // For tilted rims the center mode is the current one although Circle/Circle stands first in
    // the list, so the stored mode must come from the entry chosen and not from the first.
    ASSERT_EQ(combo->currentData().toInt(), int(Mode::COMPUTATION_CENTER_CENTER));
    click("keepMeasureButton");
    ASSERT_EQ(stored(), (std::vector<MeasurementId>{1, 2}));
    EXPECT_EQ(view().getMeasurementObject(2)->getComputationMode(), Mode::COMPUTATION_CENTER_CENTER);
    EXPECT_FALSE(combo->isEnabled()) << "a stored measurement is read only";

    QUndoStack& undo = stack();
    undo.undo();
    EXPECT_EQ(stored(), std::vector<MeasurementId>{1});
    // Id 0 means nothing is selected; otherwise the panel would go on showing a measurement the
    // view no longer has.
    EXPECT_EQ(selector().getSelectedMeasurementId(), 0u) << "undo deselects what it removes";
    undo.redo();
    // Redo brings the measurement back under its old id 2 and does not take a new one.
    EXPECT_EQ(stored(), (std::vector<MeasurementId>{1, 2}));
    // The undo above cleared the selection, and the delete button acts on the selected
    // measurement, so it is selected again first.
    selector().setSelectedMeasurement(2);
    click("deleteButton");
    EXPECT_EQ(stored(), std::vector<MeasurementId>{1});
    EXPECT_EQ(selector().getSelectedMeasurementId(), 0u);
    EXPECT_TRUE(panel().isChoosingType()) << "back to the choice";
    undo.undo();
    EXPECT_EQ(stored(), (std::vector<MeasurementId>{1, 2}));
    // Undoing the deletion restores the mode as well as the id.
    EXPECT_EQ(view().getMeasurementObject(2)->getComputationMode(), Mode::COMPUTATION_CENTER_CENTER);
}

// The whole road through the 3D window: an instance clicked, an edge picked
// on it, row B chosen, another instance clicked and a rim picked.
TEST_F(GuiMeasurementPanel, ADistanceBetweenAPlateEdgeAndARimIsTheAnalyticOne)
{
    click("betweenMeasureButton");
    auto* scroll = child<QScrollArea>(panel(), "scrollArea");
    // The scroll area's state right after each announcement reached the panel.
    std::vector<bool> whileExtracting, whileComputing;
    // Qt calls slots in the order they were connected, so these recorders run after the panel's
    // earlier connection and see what it did to the scroll area.
    QObject::connect(&selector(), &MeasurementsSelector::featureProcessing,
                     [&] { whileExtracting.push_back(scroll->isEnabled()); });
    QObject::connect(selector().getWorkingMeasurement(), &MeasurementObject::computingDistance,
                     [&] { whileComputing.push_back(scroll->isEnabled()); });

    // The first click on an instance selects it and starts the extraction of its features. Only
    // once that has settled can the second click pick an edge.
    clickAt(kPlateTop);
    ASSERT_TRUE(waitFor([&] { return whileExtracting.size() == 1; }, 60000, true)) << "the click selected no instance";
    ASSERT_TRUE(settle());
    EXPECT_TRUE(scroll->isEnabled());
    clickAt(kEdge);
    ASSERT_NE(panel().getRowA()->getFeature(), nullptr);
    EXPECT_EQ(panel().getRowA()->getFeature()->getFeatureType(), ox::FEATURE_STRAIGHT_LINE);

    // The button inside row B makes it the row that the next pick fills; without this click the
    // rim would replace the plate's edge in row A.
    QTest::mouseClick(panel().getRowB()->findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
    EXPECT_FALSE(selector().isPickingFeatureA());
    // A point on the cylinder's side at half its height, away from both rims, so the click selects
    // the instance.
    clickAt(Vec3(5.0f, 0.0f, 5.0f));
    ASSERT_TRUE(waitFor([&] { return whileExtracting.size() == 2; }, 60000, true)) << "the click selected no instance";
    ASSERT_TRUE(settle());
    clickAt(kTop);
    ASSERT_NE(panel().getRowB()->getFeature(), nullptr);
    EXPECT_EQ(panel().getRowB()->getFeature()->getFeatureType(), ox::FEATURE_ARC_OF_CIRCLE);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(scroll->isEnabled());
    // One entry for each instance clicked, both taken while the scroll area was disabled.
    EXPECT_EQ(whileExtracting, (std::vector<bool>{false, false}));
    // Without any recorded computation the count of enabled states below would be 0 as well and
    // prove nothing.
    ASSERT_FALSE(whileComputing.empty());
    EXPECT_EQ(std::count(whileComputing.begin(), whileComputing.end(), true), 0) << "disabled while computing";

    const MeasurementObject& working = *selector().getWorkingMeasurement();
    // The edge lies at x = 20, z = 4 and the nearest point of the rim at x = 5, z = 10. That is 15
    // across and 6 up, so sqrt(261), about 16.155.
    const float analytic = std::sqrt(15.0f * 15.0f + 6.0f * 6.0f);
    // The result may be off by the error the measurement itself reports, plus a little for float
    // rounding.
    EXPECT_NEAR(working.getComputedDistanceLength(), analytic, working.getComputedDistanceError() + 1e-3f);
    EXPECT_EQ(text(panel(), "distanceValueField"), units(working.getComputedDistanceLength()));
}

} // namespace
} // namespace kyd::test
