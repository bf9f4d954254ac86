// The measurement selector on the running viewer: features picked through
// the 3D window on a generated model, the measure cache's worker computing,
// the stored measurements of the active view and the one drawn measurement.

#include "kydMeasurementFixture.h"

#include "viewer/commands/MeasurementCommands.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/widgets/PickingSelectorWidget.h"

#include "kernel/illustrate/IllustrateData.h"
#include "kernel/reports/ActivityReport.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "measure/features/oxArcOfCircleFeature.h"
#include "measure/features/oxPointFeature.h"

#include "scenegraph/nodes/oxNode.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QSignalSpy>

namespace kyd::test {
namespace {

using Vec3 = Wm4::Vector3<float>;
using Mode = ox::oxMeasurementObject::COMPUTATION_MODE;

// World points of the generated model (kydMeasurementFixture.h).
const Vec3 kPlateCorner(20.0f, -10.0f, 4.0f);
// Shares x = 20 and z = 4 with kPlateCorner but lies 5 units along y from it, so a pick here gives
// the plate's straight edge and not its corner point.
const Vec3 kPlateEdge(20.0f, -5.0f, 4.0f);
// Rims between two of their polygon's corners (a corner picks as a point).
const Vec3 kTopRim(2.354759f, 4.407756f, 10.0f);
// kTopRim turned half a circle about the z axis and set at height 0 instead of 10. Both lie about
// 4.997 from that axis.
const Vec3 kBottomRim(-2.354759f, -4.407756f, 0.0f);
// Uses the same two offsets as kTopRim, 2.354759 and 4.407756, added to y = 30 and z = 5 in the
// plane x = 30. The axis of this rim therefore runs along x, at a right angle to the upright
// cylinder's.
const Vec3 kLyingRim(30.0f, 32.354759f, 9.407756f);

class GuiMeasurementSelector : public MeasurementTest {
protected:
    // Counts the selector's three signals from construction on. Where it is created decides what
    // is counted: signals of earlier setup calls do not show up in its sizes.
    struct Spies {
        explicit Spies(MeasurementsSelector& s)
            : selected(&s, &MeasurementsSelector::measurementSelectedChanged),
              processing(&s, &MeasurementsSelector::featureProcessing),
              processed(&s, &MeasurementsSelector::featureProcessed)
        {}
        QSignalSpy selected, processing, processed;
    };

    // The counter lives in the activity report and keeps growing, so a test takes a reading first
    // and compares differences, not absolute values.
    int computedCount()
    {
        return int(
            application().editActivityReport().getMap(true).editValuePath("authoring/measure/computed").toInteger());
    }
    const MeasurementObject& working() const { return *selector().getWorkingMeasurement(); }
    // Gives -1 for a missing feature, so that the tables can write "no feature" and a feature type
    // in the same int column.
    int kindOf(const ox::oxSingleFeature* feature) const { return feature ? int(feature->getFeatureType()) : -1; }

    // Picks into A (true) or B of the working measurement.
    void pickInto(bool a, oxDMInstanceId id, const Vec3& world)
    {
        // The side has to be chosen before the click, because the pick goes to whichever side is
        // current at that moment.
        selector().setPickingFeatureA(a);
        pickOn(id, world);
    }
    // A stored measurement of the active view between two rims, as the
    // panel stores one.
    MeasurementId store(const Vec3& rimA, const Vec3& rimB, oxDMInstanceId b)
    {
        // Returns with the selector inactive again and the measurement in the active view, so a
        // view must be active on entry. Two rims give a centre-to-centre measurement, for
        // instance.
        selector().setActive(true);
        pickInto(true, instance("Cylinder"), rimA);
        pickInto(false, b, rimB);
        // The distance comes from the worker, so it has to be in before the command copies the
        // points and the error. EXPECT is used because gtest's ASSERT macros return without a
        // value and do not compile in a function that returns an id.
        EXPECT_TRUE(settle());
        const MeasurementObject& w = working();
        const MeasurementId id = selector().acquireNextMeasurementId();
        // The command takes features, points, error and mode out of the working measurement. It is
        // pushed before setActive(false), because deactivating clears what was picked.
        application().pushCommand(new CreateMeasurementCommand(
            &application(), application().getActiveIllustrateId(), id, w.getFeatureInstanceIdA(), w.getFeatureA(),
            w.getFeatureInstanceIdB(), w.getFeatureB(), w.getComputedDistancePoint(0), w.getComputedDistancePoint(1),
            w.getComputedDistanceError(), w.getComputationMode()));
        selector().setActive(false);
        return id;
    }
};

// Each row is a scenario run from the same start: selector inactive, between mode on, nothing
// selected. The expected signal counts follow a pattern: selecting geometry alone gives one
// processing and two processed signals, a feature pick gives one and three, so two picks give 2
// and 6.
TEST_F(GuiMeasurementSelector, PickingSequencesGiveTheirSignalsFeaturesAndMode)
{
    struct Row {
        const char* name;
        std::function<void()> run;
        int selected, processing, processed;
        // Compared with kindOf(), so -1 demands that the side holds no feature.
        int kindA, kindB;
        // -1: nothing computed to check.
        int mode;
    };
    const oxDMInstanceId plate = instance("Plate"), cylinder = instance("Cylinder"), lying = instance("Lying");
    const Row rows[] = {
        {"activating twice connects once",
         [&] {
             // If the second activation connected the signals again, the single selection would be
             // handled twice and the counts would go beyond 1 and 2.
             selector().setActive(true);
             selector().setActive(true);
             select({plate});
             ASSERT_TRUE(settle());
         },
         0, 1, 2, ox::FEATURE_GEOMETRY, -1, -1},
        {"deactivating an inactive selector clears nothing", [&] { selector().setActive(false); }, 0, 0, 0, -1, -1, -1},
        {"point and arc compute the minimum distance",
         [&] {
             selector().setActive(true);
             pickInto(true, plate, kPlateCorner);
             pickInto(false, cylinder, kTopRim);
             ASSERT_TRUE(settle());
         },
         0, 2, 6, ox::FEATURE_POINT, ox::FEATURE_ARC_OF_CIRCLE, Mode::COMPUTATION_MINIMUM},
        {"two rims compute centre to centre",
         [&] {
             selector().setActive(true);
             pickInto(true, cylinder, kTopRim);
             pickInto(false, lying, kLyingRim);
             ASSERT_TRUE(settle());
         },
         0, 2, 6, ox::FEATURE_ARC_OF_CIRCLE, ox::FEATURE_ARC_OF_CIRCLE, Mode::COMPUTATION_CENTER_CENTER},
        {"leaving between mode with only B moves it to A",
         [&] {
             selector().setActive(true);
             pickInto(false, cylinder, kTopRim);
             // Extracting made the whole geometry A: only B is to be set.
             const_cast<MeasurementObject&>(working()).clearFeature(true);
             selector().setBetweenMode(false);
         },
         0, 1, 3, ox::FEATURE_ARC_OF_CIRCLE, -1, -1},
        {"leaving between mode with both drops B",
         [&] {
             // Both sides are filled first, the plate's edge as A and the rim as B. Leaving
             // between mode must keep A, hence the straight line, and empty B.
             selector().setActive(true);
             pickInto(true, plate, kPlateEdge);
             pickInto(false, cylinder, kTopRim);
             selector().setBetweenMode(false);
         },
         0, 2, 6, ox::FEATURE_STRAIGHT_LINE, -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Spies spies(selector());
        row.run();
        // An ASSERT inside run() returns from the lambda alone. Without this check the row would
        // go on and compare a state that was never reached.
        if (HasFatalFailure())
            return;
        EXPECT_EQ(spies.selected.size(), row.selected);
        EXPECT_EQ(spies.processing.size(), row.processing);
        EXPECT_EQ(spies.processed.size(), row.processed);
        EXPECT_EQ(kindOf(working().getFeatureA()), row.kindA);
        EXPECT_EQ(kindOf(working().getFeatureB()), row.kindB);
        // Rows with mode -1 skip this part, since they end with fewer than two features and have
        // no distance to look at.
        if (row.mode >= 0) {
            EXPECT_EQ(int(working().getComputationMode()), row.mode);
            EXPECT_GT(working().getComputedDistanceLength(), 0.0f) << "computed on the worker";
        }
        // Back to the start for the next row.
        selector().setActive(false);
        // Two rows leave between mode, so it is switched on again here. Signals caused by this
        // cleanup come after the counts were compared, and settling keeps late worker results out
        // of the spies of the next row.
        selector().setBetweenMode(true);
        select({});
        ASSERT_TRUE(settle());
    }
}

// From straight above the cylinder's bottom rim shows through nowhere: the
// top cap covers it, so the pointer over it aims at the cap, and the click
// takes the cap's point, not the rim behind it.
TEST_F(GuiMeasurementSelector, NoFeatureHiddenBehindTheFaceUnderThePointerIsHighlightedOrPicked)
{
    KydNavigationManager* navigation = application().getNavigationManager();
    // Seen from (0, -1, 40), the line to kBottomRim crosses the height z = 10 at about (-1.77,
    // -3.56). That is 3.97 from the axis and so inside the top cap, whose rim lies near 5: the cap
    // really is in front of the rim.
    navigation->moveToFrame(Vec3(0.0f, -1.0f, 40.0f), Vec3(0.0f, 0.0f, 5.0f), 0);
    ASSERT_TRUE(waitFor([navigation] { return !navigation->isMoving(); }, 20000, true));
    frames(2);
    selector().setActive(true);
    selector().setPickingFeatureA(true);
    const oxDMInstanceId cylinder = instance("Cylinder");
    select({cylinder});
    ASSERT_TRUE(settle());

    QPointF at;
    ASSERT_TRUE(application().projectToScreen(kBottomRim, at));
    mouse(QEvent::MouseMove, at.toPoint(), Qt::NoButton, Qt::NoButton);
    const oxDMRenderer* renderer = application().getDMRenderer();
    // The pick under the pointer is answered later than the mouse event. Checking for a highlight
    // before the answer is in would find nothing in either case and prove nothing.
    ASSERT_TRUE(waitFor([renderer] { return !renderer->isPickPending(); }, 20000, true));
    EXPECT_EQ(renderer->getFeaturesRoot()->getChild(1), nullptr) << "the hidden rim is highlighted";

    clickAt(kBottomRim);
    // Fatal on purpose, since front() on an empty list is undefined behaviour.
    ASSERT_EQ(features().getSelectedFeatures().size(), 1u);
    const auto& picked = features().getSelectedFeatures().front();
    // Also guards the static_cast to oxPointFeature further down, which is valid for a point
    // feature alone. A failure here must end the test.
    ASSERT_EQ(kindOf(picked.feature.get()), ox::FEATURE_POINT) << "the rim behind the cap was taken";
    ox::oxGenericTransformation<float> toWorld;
    // The feature's position is not in world coordinates. Combining the instance's world transform
    // with the feature's getWorldInverse() gives the transform that takes it there.
    toWorld.Product(application().getDMManager()->getInstanceSpatial(cylinder)->getWorldTransform(),
                    picked.feature->getWorldInverse());
    const Vec3 point =
        toWorld.ApplyForward(static_cast<const ox::oxPointFeature&>(*picked.feature).getPointData().position, true);
    // The cap lies at z = 10 and the hidden rim at z = 0, so the tolerance of 0.05 cannot confuse
    // the two.
    EXPECT_NEAR(point.Z(), 10.0f, 0.05f) << "a point of the top cap";
}

TEST_F(GuiMeasurementSelector, OneFeatureModeCountsEachPickAndComputesNothing)
{
    selector().setActive(true);
    selector().setBetweenMode(false);
    // Watches the working measurement itself and not the selector, because the point is that no
    // distance computation starts at all.
    QSignalSpy computing(selector().getWorkingMeasurement(), &MeasurementObject::computingDistance);
    const int before = computedCount();
    pickOn(instance("Plate"), kPlateEdge);
    EXPECT_EQ(computedCount(), before + 2) << "the extraction's whole geometry, then the picked edge";
    pickOn(instance("Cylinder"), kTopRim);
    // The second pick costs two computations again, which makes four since the first reading:
    // nothing is saved by the features already extracted from the plate.
    EXPECT_EQ(computedCount(), before + 4);
    ASSERT_TRUE(settle());
    EXPECT_EQ(computing.size(), 0);
    // With between mode off the second pick does not fill B. It replaces the plate's edge in A,
    // which is why A is an arc below.
    EXPECT_EQ(working().getFeatureB(), nullptr);
    EXPECT_EQ(kindOf(working().getFeatureA()), ox::FEATURE_ARC_OF_CIRCLE);
}

TEST_F(GuiMeasurementSelector, ARootOrientationChangeClearsWithoutASignal)
{
    selector().setActive(true);
    pickInto(true, instance("Plate"), kPlateEdge);
    // Created after the pick, so that the zero expected further down speaks of the orientation
    // change alone.
    Spies spies(selector());
    Wm4::Matrix3<float> turned;
    turned.FromAxisAngle(Vec3(0, 0, 1), 0.5f);
    // A turn of 0.5 radians about z. The picked feature and the selection must both go, while the
    // selector stays active and ready for the next pick.
    view().setRootOrientation(turned);
    EXPECT_EQ(working().getFeatureA(), nullptr);
    EXPECT_TRUE(features().getSelectedFeatures().empty());
    EXPECT_EQ(spies.selected.size(), 0);
    EXPECT_TRUE(selector().isActive());
}

TEST_F(GuiMeasurementSelector, AStoredSelectionStartsNoExtractionAndIrrelevantModesKeepTheResult)
{
    const MeasurementId id = store(kTopRim, kLyingRim, instance("Lying"));
    ASSERT_EQ(id, 1u);
    MeasurementObject* stored = view().editMeasurementObject(id);
    ASSERT_NE(stored, nullptr);
    const float length = stored->getComputedDistanceLength();
    // The length is compared with itself after a refused mode below. Were it zero, that comparison
    // would also hold for a measurement that had never been computed.
    ASSERT_GT(length, 0.0f);

    Spies spies(selector());
    selector().setSelectedMeasurement(id);
    EXPECT_TRUE(selector().isActive()) << "selecting a stored measurement activates";
    EXPECT_EQ(spies.selected.size(), 1);
    // The same kind of selection makes the selector extract features while the working measurement
    // is current. With a stored one selected it must start nothing and queue no geometry.
    select({instance("Box")});
    EXPECT_EQ(spies.processing.size(), 0);
    EXPECT_TRUE(features().getProcessGeometryIds().empty());

    // The rims' axes are perpendicular: an axis-to-axis distance means
    // nothing for them, and the result in hand stays.
    QSignalSpy computing(stored, &MeasurementObject::computingDistance);
    selector().computeMeasurement(stored, Mode::COMPUTATION_AXIS_AXIS);
    EXPECT_EQ(computing.size(), 0);
    EXPECT_EQ(stored->getComputedDistanceLength(), length);
    EXPECT_EQ(stored->getComputationMode(), Mode::COMPUTATION_CENTER_CENTER);
    // Recomputing uses the stored mode, centre to centre, which does apply to two arcs. One
    // computation starts, which also shows that the spy is connected and that the zero above means
    // something.
    selector().recomputeMeasurement(stored);
    EXPECT_EQ(computing.size(), 1) << "its own mode holds";
}

TEST_F(GuiMeasurementSelector, IdsFollowTheActiveViewAndAViewChangeDeselects)
{
    const MeasurementId first = store(kTopRim, kLyingRim, instance("Lying"));
    ASSERT_EQ(first, 1u);
    // A view whose largest id is 7, and an empty one.
    PluginManager& app = application();
    const IllustrateId original = app.getActiveIllustrateId();
    // Gives the view the ids 1 and 7. The next id must then be 8, one above the largest, and not 3
    // as a count of the measurements would suggest.
    auto* seven = new MeasurementObject(&app, 7);
    view().addMeasurementObject(seven);
    const IllustrateId empty = app.acquireNextIllustrateId();
    auto* other = new IllustrateData(&app, empty, 0);
    app.editIllustrateDatas().push_back(other);
    other->setApplication(&app);

    app.setActiveIllustrateId(empty);
    EXPECT_EQ(selector().acquireNextMeasurementId(), 1u);
    app.setActiveIllustrateId(original);
    EXPECT_EQ(selector().acquireNextMeasurementId(), 8u);

    struct Row {
        const char* name;
        MeasurementId selected;
        bool activeBefore;
        int emitted;
        bool activeAfter;
    };
    const Row rows[] = {
        {"a stored measurement is deselected", first, true, 2, false},
        {"the working one keeps the active flag", 0, true, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Goes back to the view that holds the stored measurement first, because an id is looked
        // up in the active view and would be refused in the empty one.
        app.setActiveIllustrateId(original);
        selector().setActive(row.activeBefore);
        if (row.selected)
            selector().setSelectedMeasurement(row.selected);
        ASSERT_EQ(selector().getSelectedMeasurementId(), row.selected);
        // Connected after the selection was made, so it records the notices of the view change and
        // not those of the setup.
        QSignalSpy changed(&selector(), &MeasurementsSelector::measurementSelectedChanged);
        app.setActiveIllustrateId(empty);
        EXPECT_EQ(selector().getSelectedMeasurementId(), 0u);
        // Deactivating clears with a notice of its own before the
        // deselection's: every notice carries the null id.
        ASSERT_EQ(changed.isEmpty(), row.emitted == 0);
        for (const QList<QVariant>& notice : changed)
            EXPECT_EQ(notice.front().toInt(), 0);
        EXPECT_EQ(selector().isActive(), row.activeAfter);
        selector().setActive(false);
    }
}

TEST_F(GuiMeasurementSelector, WithoutAnActiveViewAStoredIdIsRefusedSilently)
{
    const MeasurementId id = store(kTopRim, kLyingRim, instance("Lying"));
    // Id 0 stands for no active view. The measurement has to be stored before this call, since
    // storing needs a view to put it in.
    application().setActiveIllustrateId(IllustrateId(0));
    QSignalSpy changed(&selector(), &MeasurementsSelector::measurementSelectedChanged);
    selector().setSelectedMeasurement(id);
    EXPECT_EQ(selector().getSelectedMeasurementId(), 0u);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_FALSE(selector().isActive());
}

TEST_F(GuiMeasurementSelector, OnlyTheSelectedMeasurementIsDrawn)
{
    const MeasurementId a = store(kTopRim, kLyingRim, instance("Lying"));
    const MeasurementId b = store(kBottomRim, kPlateEdge, instance("Plate"));
    ASSERT_EQ(b, a + 1);
    const ox::oxNode* node = selector().getMeasureNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getParent(), application().getDMRenderer()->getMeasurementsRoot());
    // Returning to a after b checks that a representation taken off the node can be hung on it
    // again, and that b is taken off in turn.
    for (const MeasurementId id : {a, b, a}) {
        SCOPED_TRACE(id);
        selector().setSelectedMeasurement(id);
        ASSERT_EQ(node->getNbChildren(), 1);
        const MeasurementObject* shown = view().getMeasurementObject(id);
        ASSERT_NE(shown->getMeasureRepresentation(), nullptr);
        EXPECT_EQ(node->getChild(0), shown->getMeasureRepresentation());
        const MeasurementObject* hidden = view().getMeasurementObject(id == a ? b : a);
        const ox::oxNode* other = hidden->getMeasureRepresentation();
        EXPECT_TRUE(!other || !other->getParent()) << "the other one hangs nowhere";
    }
    selector().setSelectedMeasurement(0);
    EXPECT_EQ(node->getChild(0), nullptr) << "the working measurement has nothing to show";
}

// What the user sees: with one stored measurement selected, the view shows a
// segment between its points and nothing along the other one's.
TEST_F(GuiMeasurementSelector, AGrabShowsTheSelectedSegmentAlone)
{
    const MeasurementId a = store(kTopRim, kLyingRim, instance("Lying"));
    const MeasurementId b = store(kBottomRim, kPlateEdge, instance("Plate"));
    // Clears the geometry selection left by the picks, so that the two grabs differ by the
    // selected measurement and not by highlights.
    select({});
    ASSERT_TRUE(settle());
    // The screen under the 3D window, as the user sees it.
    const auto shot = [this] {
        frames(3);
        // The grab covers a rectangle of the desktop in global coordinates, not the window's own
        // buffer. The window must therefore be on the primary screen and not be covered by another
        // one.
        const QPoint origin = window().mapToGlobal(QPoint(0, 0));
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, origin.x(), origin.y(), window().width(), window().height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // Pixels along a measurement's segment, its ends left out (the features'
    // markers sit there).
    const auto along = [this](MeasurementId id) {
        const MeasurementObject* m = view().getMeasurementObject(id);
        std::vector<QPoint> points;
        // Samples t = 0.3, 0.4, 0.5, 0.6 and 0.7. The bound is 0.71 because repeated float
        // additions may land slightly above 0.7 and would otherwise lose the last point.
        for (float t = 0.3f; t <= 0.71f; t += 0.1f) {
            const Vec3 p = m->getComputedDistancePoint(0) * (1.0f - t) + m->getComputedDistancePoint(1) * t;
            QPointF at;
            if (application().projectToScreen(p, at))
                points.push_back(at.toPoint());
        }
        return points;
    };
    // Counts points, not pixels: a point adds one if anything in the 3 by 3 block around it
    // differs, which allows for a line that misses the rounded position by a pixel. Points need a
    // pixel of margin to the image border, as QImage::pixel() takes valid coordinates only.
    const auto changed = [](const QImage& x, const QImage& y, const std::vector<QPoint>& points) {
        int count = 0;
        for (const QPoint& p : points) {
            bool differs = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    differs = differs || x.pixel(p + QPoint(dx, dy)) != y.pixel(p + QPoint(dx, dy));
            count += differs ? 1 : 0;
        }
        return count;
    };
    const QImage none = shot();
    selector().setSelectedMeasurement(a);
    const QImage withA = shot();
    const std::vector<QPoint> onA = along(a), onB = along(b);
    // Points that do not project are left out by along(), so the size has to be checked before the
    // counts of 5 and 0 below can mean "all" and "none".
    ASSERT_EQ(onA.size(), 5u);
    ASSERT_EQ(onB.size(), 5u);
    EXPECT_EQ(changed(none, withA, onA), 5) << "the selected segment is drawn";
    EXPECT_EQ(changed(none, withA, onB), 0) << "the other one is not";
}

TEST_F(GuiMeasurementSelector, ThePickingSelectorStandsAsideWhileMeasuring)
{
    PickingSelectorWidget* picking = application().getMainWidget()->getPickingSelector();
    ASSERT_NE(picking, nullptr);
    // Checked before activating, so that the disabled state seen afterwards is known to come from
    // the selector.
    ASSERT_TRUE(picking->isEnabled());
    selector().setActive(true);
    EXPECT_FALSE(picking->isEnabled());
    selector().setActive(false);
    EXPECT_TRUE(picking->isEnabled());
}

} // namespace
} // namespace kyd::test
