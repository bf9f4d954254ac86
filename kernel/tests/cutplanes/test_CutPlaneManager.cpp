/*
 * Drives a CutPlaneManager through creation, grouping, removal, flips, view switches and delayed
 * refreshes, and reads the results back from its objects, the scene controller's used bits and the
 * clip plane data. ManagerFixture supplies an application whose view changes are signalled and a
 * fresh manager for each test or table row. The clip set tests compare MakeClipPlaneData with a
 * model of the renderer's rule, point by point. The exclusion tests load a small model instead,
 * because there the manager's lists of instances must reach the masks of real geometries.
 */
#include "../application/kydTestApplication.h"
#include "../model/kydLoadFixture.h"

#include "kernel/cutplanes/ClipPlaneData.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/selection/AddRendererMetadataVisitor.h"
#include "kernel/tools/GizmoManager.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxCutPlaneManager.h"

#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace kyd::test {

// Stands in for the GUI's application object and its view-change signal.
class ViewSwitchingApplication : public TestApplication {
    Q_OBJECT
public:
    // Sets up what has to exist before a manager is constructed on this object. The active view is
    // left to the fixture, which adds it next.
    ViewSwitchingApplication()
    {
        renderer();
        setGizmoManager(new GizmoManager(this));
    }

    void switchTo(IllustrateId id)
    {
        // Read before the new id is stored, or the signal would carry the new id twice. The signal
        // goes out last, so a slot that asks the application for its active view already gets the
        // new one.
        const IllustrateId previous = getActiveIllustrateId();
        setActiveIllustrateId(id);
        emit activeIllustrateChanged(id, previous);
    }

signals:
    // The body comes from Qt's moc, which is why the .moc file is included at the end; without it
    // the signal has no definition to link.
    void activeIllustrateChanged(IllustrateId current, IllustrateId previous);
};

// Records each toast instead of showing it. Entry i of both vectors belongs to the same message,
// so the number of entries is the number of toasts.
class RecordingGUI : public TestGUI {
public:
    void showToastMessage(const QString& text, const QString&, QObject*, const char*, int duration, unsigned int,
                          bool) override
    {
        toasts.push_back(text);
        durations.push_back(duration);
    }
    std::vector<QString> toasts;
    std::vector<int> durations;
};

namespace {

using Vec3 = Wm4::Vector3<float>;
using Vec4 = Wm4::Vector4<float>;
using Mat3 = Wm4::Matrix3<float>;

// The application is declared first and so destroyed last: the manager holds on to its address.
struct ManagerFixture {
    ViewSwitchingApplication application;
    std::unique_ptr<CutPlaneManager> manager;

    ManagerFixture()
    {
        // The view is added before the manager is constructed, so the manager starts with an
        // active view to work on.
        application.addActiveView(1);
        manager = std::make_unique<CutPlaneManager>(&application);
    }
    // Returns the id even when the manager refused to make the object, as the limit test needs.
    // Pass it to object() only where creation is expected to succeed.
    CutPlaneId create(CutPlaneType type, const Vec3& extent = Vec3(2, 2, 2), const Mat3& orientation = Mat3::IDENTITY)
    {
        const CutPlaneId id = manager->acquireNextCutPlaneId();
        manager->createCutPlaneWithGivenId(id, Vec3(1, 2, 3), type, orientation, extent);
        return id;
    }
    // The reference points at the manager's own object, so later changes such as a flip show
    // through it. Values that are to be compared with a later state must be copied first.
    const CutPlaneObject& object(CutPlaneId id) const { return *manager->getCutPlaneObject(id); }
    ClipPlaneDataPtr clipPlanes() const { return ClipPlaneDataPtr(MakeClipPlaneData(manager.get(), 0, nullptr)); }
    size_t count() const { return manager->getCutPlaneObjects()->size(); }
};

TEST(CutPlaneManager, SixteenSceneBitsLimitTheObjects)
{
    struct Row {
        const char* name;
        std::vector<CutPlaneType> created;
        size_t made;
        uint16_t usedBits;
    };
    // A single takes one scene bit, a section two and a box six. Two boxes use 12 bits; the third
    // would need 18 in all and is refused, and its refusal leaves the last four bits free for the
    // singles: 2 + 4 = 6 objects. The unknown type makes nothing and takes no bit, yet it counts
    // as refused and brings up the same toast.
    const Row rows[] = {
        {"sixteen singles, then one more", std::vector<CutPlaneType>(17, CUTPLANE_SINGLE), 16, 0xFFFF},
        {"eight sections", std::vector<CutPlaneType>(8, CUTPLANE_SECTION), 8, 0xFFFF},
        {"three boxes, then four singles",
         {CUTPLANE_BOXING, CUTPLANE_BOXING, CUTPLANE_BOXING, CUTPLANE_SINGLE, CUTPLANE_SINGLE, CUTPLANE_SINGLE,
          CUTPLANE_SINGLE},
         6, 0xFFFF},
        {"an unknown type needs no plane", {CutPlaneType(5)}, 0, 0},
    };
    for (const Row& row : rows) {
        // A new fixture for each row, so that it starts with all sixteen bits free.
        ManagerFixture fixture;
        auto* gui = new RecordingGUI;
        fixture.application.setGUIForTest(gui);
        for (const CutPlaneType type : row.created)
            fixture.create(type);
        EXPECT_EQ(fixture.count(), row.made) << "case " << row.name;
        EXPECT_EQ(fixture.manager->getSceneController()->getUsedIds(), row.usedBits) << "case " << row.name;
        const size_t refused = row.created.size() - row.made;
        // One toast for each refused creation. The check is fatal because toasts[0] is read below.
        ASSERT_EQ(gui->toasts.size(), refused) << "case " << row.name;
        if (refused > 0) {
            EXPECT_EQ(gui->toasts[0], QString("Unable to create more cutplane (limit to 16).")) << row.name;
            EXPECT_EQ(gui->durations[0], 2500);
        }
    }
}

TEST(CutPlaneManager, AnIdInUseIsRefused)
{
    ManagerFixture fixture;
    fixture.manager->createCutPlaneWithGivenId(4, Vec3(0, 0, 0), CUTPLANE_SINGLE, Mat3::IDENTITY, Vec3());
    // Differs from the first call in position and type, so the type read back shows which call
    // won. A section that kept its two bits after the refusal would leave three bits set instead
    // of one.
    fixture.manager->createCutPlaneWithGivenId(4, Vec3(9, 9, 9), CUTPLANE_SECTION, Mat3::IDENTITY, Vec3());
    ASSERT_EQ(fixture.count(), 1u);
    EXPECT_EQ(fixture.manager->getCutPlaneObject(4)->getType(), CUTPLANE_SINGLE);
    EXPECT_EQ(fixture.manager->getSceneController()->getUsedIds(), 0x1) << "no bits taken for the refused one";
}

TEST(CutPlaneManager, QuarterIsGroupedAtCreationAndToggles)
{
    ManagerFixture fixture;
    const CutPlaneId quarter = fixture.create(CUTPLANE_QUARTER);
    // This pointer is used on both sides of the toggle, so the toggle has to change the object in
    // place.
    const CutPlaneObject* object = fixture.manager->getCutPlaneObject(quarter);
    EXPECT_TRUE(object->isGrouped());
    // The scene planes carry the grouping as a group id, where 0 stands for no group. The object's
    // flag and this id must change together.
    EXPECT_NE(object->getCutPlanes()[0]->getCutPlaneGroupId(), 0);
    fixture.manager->toggleCutPlaneGrouped(quarter);
    EXPECT_FALSE(object->isGrouped());
    EXPECT_EQ(object->getCutPlanes()[0]->getCutPlaneGroupId(), 0);

    const CutPlaneId section = fixture.create(CUTPLANE_SECTION);
    // Toggling a section has no effect: it stays ungrouped.
    fixture.manager->toggleCutPlaneGrouped(section);
    EXPECT_FALSE(fixture.manager->getCutPlaneObject(section)->isGrouped());
}

TEST(CutPlaneManager, RemovingTheSelectedPlaneClearsTheSelection)
{
    ManagerFixture fixture;
    const CutPlaneId first = fixture.create(CUTPLANE_SINGLE);
    const CutPlaneId second = fixture.create(CUTPLANE_SECTION);
    // Creating an object selects it, so the last one made is the selection here.
    EXPECT_EQ(fixture.manager->getSelectedId(), second);
    QSignalSpy removed(fixture.manager.get(), &CutPlaneManager::cutPlaneRemoved);

    fixture.manager->removeCutPlane(first);
    fixture.manager->removeCutPlane(second);
    ASSERT_EQ(removed.size(), 2);
    // The signal carries the removed id and then the id selected afterwards. Removing the first
    // object leaves the second selected; removing the selected one gives 0, the value for no
    // selection.
    EXPECT_EQ(removed[0], (QList<QVariant>{first, second}));
    EXPECT_EQ(removed[1], (QList<QVariant>{second, 0}));
    EXPECT_EQ(fixture.manager->getSceneController()->getUsedIds(), 0);
    EXPECT_EQ(fixture.count(), 0u);

    fixture.manager->setSelectedCutPlane(42, false);
    EXPECT_EQ(fixture.manager->getSelectedId(), 42) << "an unknown id is stored anyway";
}

TEST(CutPlaneManager, TheRotationThatTurnsXOntoANormal)
{
    // Column 0 is the image of the X axis, so it has to equal the given normal.
    const Mat3 turned = CutPlaneManager::AlignXTo(Vec3(0.6f, 0.0f, 0.8f));
    EXPECT_NEAR((turned.GetColumn(0) - Vec3(0.6f, 0.0f, 0.8f)).Length(), 0.0f, 1e-6f);
    // X and its opposite have a zero cross product, so the turn has no unique axis. The function
    // must still return a usable rotation rather than divide by that zero length.
    const Mat3 opposite = CutPlaneManager::AlignXTo(Vec3(-1, 0, 0));
    EXPECT_NEAR((opposite.GetColumn(0) - Vec3(-1, 0, 0)).Length(), 0.0f, 1e-6f);
}

TEST(CutPlaneManager, SwitchingViewsAndBackRestoresTheObjects)
{
    ManagerFixture fixture;
    const CutPlaneId quarter = fixture.create(CUTPLANE_QUARTER);
    const CutPlaneId box = fixture.create(CUTPLANE_BOXING, Vec3(2, 4, 6));
    // A quarter is grouped when created. Ungrouping it first makes the test tell a restored state
    // from one that was merely created again with its defaults.
    fixture.manager->toggleCutPlaneGrouped(quarter);
    // Leaves a gap in the ids, so the next id expected after the return, later + 1, cannot come
    // from simply counting the objects.
    const CutPlaneId later = fixture.manager->acquireNextCutPlaneId() + 5;
    fixture.manager->createCutPlaneWithGivenId(later, Vec3(), CUTPLANE_SINGLE, Mat3::IDENTITY, Vec3());
    fixture.application.addActiveView(2);
    // Set without the signal, so the manager is not told of a change here. It makes view 1 the
    // previous view that the next switch reports.
    fixture.application.setActiveIllustrateId(1);

    fixture.application.switchTo(2);
    EXPECT_EQ(fixture.manager->getSceneController()->getUsedIds(), 0) << "the old view's planes are gone";
    EXPECT_EQ(fixture.manager->getSelectedId(), 0);
    // Ids start over at 1 in a view that has no objects of its own yet.
    EXPECT_EQ(fixture.manager->acquireNextCutPlaneId(), 1);

    fixture.application.switchTo(1);
    EXPECT_EQ(fixture.manager->acquireNextCutPlaneId(), later + 1);
    // Looked up again by id after the return. Pointers taken before the switch must not be used,
    // since leaving the view removes its planes.
    const CutPlaneObject* restoredQuarter = fixture.manager->getCutPlaneObject(quarter);
    const CutPlaneObject* restoredBox = fixture.manager->getCutPlaneObject(box);
    ASSERT_TRUE(restoredQuarter && restoredBox);
    EXPECT_FALSE(restoredQuarter->isGrouped());
    EXPECT_EQ(restoredQuarter->getCutPlanes().size(), 2u);
    EXPECT_EQ(restoredQuarter->getCutPlanes()[0]->getCutPlaneGroupId(), 0);
    EXPECT_NEAR((restoredBox->getExtent() - Vec3(2, 4, 6)).Length(), 0.0f, 1e-5f);
    EXPECT_EQ(restoredBox->getPositionWorld(), Vec3(1, 2, 3));
    // Two bits for the quarter, six for the box and one for the single are nine, and 0x1FF has its
    // nine lowest bits set.
    EXPECT_EQ(fixture.manager->getSceneController()->getUsedIds(), 0x1FF);
}

TEST(CutPlaneManager, ChangesWithinTheDelayRefreshTheFacesOnce)
{
    ManagerFixture fixture;
    const CutPlaneId id = fixture.create(CUTPLANE_SINGLE);
    // Found by type among the manager's children, so the test depends on the delay timer being the
    // first QTimer found there.
    auto* timer = fixture.manager->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    int refreshes = 0;
    QObject::connect(timer, &QTimer::timeout, [&refreshes] { ++refreshes; });
    // Three different kinds of change in a row, with no event loop run in between. They must share
    // one timeout instead of causing one each.
    fixture.manager->setCutPlaneOrigin(id, Vec3(4, 0, 0));
    fixture.manager->flipNormal(id);
    fixture.manager->excludeCutPlane(id, {oxDMInstanceId(3)}, true);
    // The timer can fire only while events are processed, which this wait does. The wait has to be
    // longer than the timer's delay, or the count stays at 0.
    QTest::qWait(400);
    EXPECT_EQ(refreshes, 1);
    // No model is loaded in this fixture, yet the instance id is kept in the list.
    EXPECT_EQ(fixture.manager->getCutPlaneObject(id)->getExcludedInstanceIds(), std::vector{oxDMInstanceId(3)});
}

// Works on the plane's index within its object. The id returned is a mask with a bit of its own,
// so the ids of several planes combine with |.
uint16_t bitOf(const CutPlaneObject& object, size_t plane)
{
    return object.getCutPlanes()[plane]->getCutPlaneId();
}

// Kept by the set: every group has a plane with a positive side holding it.
bool keptBy(const clip::PEqCNF& set, const Vec3& p)
{
    // The pointer is not reset between groups: after a group of one, the next group starts one
    // plane further on. Leaving the inner loop early would make later groups read the wrong
    // planes.
    const clip::Plane* plane = set.planes;
    for (uint32_t g = 0; g < set.groupCount; ++g) {
        bool kept = false;
        for (uint32_t i = 0; i < set.groupSizes[g]; ++i, ++plane)
            kept = kept || plane->Dot(Vec4(p.X(), p.Y(), p.Z(), 1.0f)) > 0.0f;
        if (!kept)
            return false;
    }
    return true;
}

// Kept by the renderer: a plane removes the side its normal points to, a
// grouped object only what all its planes remove.
bool keptByRenderer(const CutPlaneObject& object, const Vec3& p)
{
    // The boundary counts as removed. The clip set holds the same equation with its sign reversed
    // and asks for > 0, so both readings agree on points exactly on a plane.
    auto removes = [&p](const ox::oxCutPlane* plane) {
        const Vec4 e = plane->getPlaneEquation();
        return e.Dot(Vec4(p.X(), p.Y(), p.Z(), 1.0f)) >= 0.0f;
    };
    // An ungrouped object removes the union of its planes' removed sides, a grouped one their
    // intersection. With two planes and a point past one of them, the ungrouped object removes the
    // point and the grouped one keeps it.
    bool allRemove = true, anyRemoves = false;
    for (const auto& plane : object.getCutPlanes()) {
        allRemove = allRemove && removes(plane);
        anyRemoves = anyRemoves || removes(plane);
    }
    return object.isGrouped() ? !allRemove : !anyRemoves;
}

// A matrix times its own transpose gives the identity for mirrors as well as rotations, so the
// determinant has to decide: diag(-1, 1, 1) passes the first check and has determinant -1.
void expectRotation(const Mat3& m, const char* name)
{
    const Mat3 product = m.TransposeTimes(m);
    // Runs over the nine entries row by row: i = 5 is row 1, column 2, and i / 3 == i % 3 holds on
    // the diagonal.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(product[i / 3][i % 3], i / 3 == i % 3 ? 1.0f : 0.0f, 1e-5f) << name << ", entry " << i;
    EXPECT_NEAR(m.Determinant(), 1.0f, 1e-5f) << name << ": a reflection";
}

// Drops the constant term, so planes are compared by direction alone, whatever their place.
Vec3 worldNormal(const ox::oxCutPlane& plane)
{
    const Vec4 e = plane.getPlaneEquation();
    return Vec3(e.X(), e.Y(), e.Z());
}

TEST(CutPlaneManager, AFlipIsAHalfTurnThatSwapsTheKeptSideAndTwoFlipsRestore)
{
    struct Row {
        const char* name;
        CutPlaneType type;
        Mat3 orientation;
        // The scene planes turned within the object, as the axis entries of its menu do.
        Vec3 planesTo;
    };
    // 0.36 + 0.64 = 1, so the normal has unit length and lies along none of the axes.
    const Mat3 oblique = CutPlaneManager::AlignXTo(Vec3(0.6f, 0.0f, 0.8f));
    const Row rows[] = {
        {"single plane", CUTPLANE_SINGLE, Mat3::IDENTITY, Vec3()},
        {"oblique single plane", CUTPLANE_SINGLE, oblique, Vec3()},
        {"single plane turned to Y", CUTPLANE_SINGLE, oblique, Vec3(0, 1, 0)},
        {"single plane turned to Z", CUTPLANE_SINGLE, oblique, Vec3(0, 0, 1)},
        {"quarter", CUTPLANE_QUARTER, oblique, Vec3()},
        {"section", CUTPLANE_SECTION, oblique, Vec3()},
    };
    for (const Row& row : rows) {
        ManagerFixture fixture;
        const CutPlaneId id = fixture.create(row.type, Vec3(2, 2, 2), row.orientation);
        // A zero vector in the row means that the planes are not turned within the object.
        // AlignXTo is not called for it, as it needs a direction.
        if (row.planesTo != Vec3())
            fixture.manager->setLocalPlanesTransform(id, CutPlaneManager::AlignXTo(row.planesTo));
        const CutPlaneObject& object = fixture.object(id);
        // Copied before the flip, like the normals below: the object and its planes are changed in
        // place, and a reference would show the new state.
        const Mat3 before = object.getOrientationWorld();
        std::vector<Vec3> normals;
        // The sum of the normals. For a quarter with perpendicular normals, half of it lies 0.5
        // beyond both planes, so the point is removed even though grouping asks for both.
        Vec3 outward(0, 0, 0);
        for (const auto& plane : object.getCutPlanes()) {
            normals.push_back(worldNormal(*plane));
            outward += worldNormal(*plane);
        }
        // Past every plane of a single plane or a quarter, and on the other side.
        const Vec3 removed = Vec3(1, 2, 3) + 0.5f * outward, kept = Vec3(1, 2, 3) - 0.5f * outward;

        // The turn is about the object's position, which therefore must not move. A half turn
        // about an axis perpendicular to the normals negates two axes, and (-1) * (-1) * 1 = 1
        // keeps it a rotation, whereas simply negating one axis would make a mirror.
        fixture.manager->flipNormal(id);
        expectRotation(object.getOrientationWorld(), row.name);
        EXPECT_NEAR((object.getPositionWorld() - Vec3(1, 2, 3)).Length(), 0.0f, 1e-5f) << row.name;
        // A normal plus its exact reverse is zero, so the length of the sum measures the error.
        for (size_t i = 0; i < normals.size(); ++i)
            EXPECT_NEAR((worldNormal(*object.getCutPlanes()[i]) + normals[i]).Length(), 0.0f, 1e-5f)
                << row.name << ": plane " << i << " reversed";
        // The two sample points are chosen for a single plane or a quarter. A section is judged by
        // its normals and its restored orientation alone.
        if (row.type != CUTPLANE_SECTION) {
            EXPECT_TRUE(keptByRenderer(object, removed)) << row.name;
            EXPECT_FALSE(keptByRenderer(object, kept)) << row.name;
        }

        // Two half turns about the same axis cancel, so the orientation must return to the copy
        // taken before, and the two sample points must change sides again.
        fixture.manager->flipNormal(id);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(object.getOrientationWorld()[i / 3][i % 3], before[i / 3][i % 3], 1e-6f)
                << row.name << ", entry " << i;
        if (row.type != CUTPLANE_SECTION) {
            EXPECT_FALSE(keptByRenderer(object, removed)) << row.name;
            EXPECT_TRUE(keptByRenderer(object, kept)) << row.name;
        }
    }
}

// Copies the counts into a vector, so that one comparison covers both their number and their
// order.
std::vector<uint32_t> groupSizes(const clip::PEqCNF& set)
{
    return std::vector<uint32_t>(set.groupSizes, set.groupSizes + set.groupCount);
}

TEST(ClipPlaneSets, AddedPlanesAloneWithoutAManager)
{
    // Each normal points inwards: the third plane is positive where y + 2 > 0. The order matters
    // as well, because the planes are compared one by one with their place in this array.
    const Vec4 frustum[6] = {Vec4(1, 0, 0, 1),  Vec4(-1, 0, 0, 1), Vec4(0, 1, 0, 2),
                             Vec4(0, -1, 0, 2), Vec4(0, 0, 1, 3),  Vec4(0, 0, -1, 3)};
    ClipPlaneDataPtr data(MakeClipPlaneData(nullptr, 6, frustum));
    const clip::PEqCNF& all = *data->allPlanes;
    ASSERT_EQ(all.planeCount, 6u);
    EXPECT_EQ(groupSizes(all), std::vector<uint32_t>(6, 1));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(all.planes[i], frustum[i]) << "plane " << i;
        // Added planes belong to no cut plane, so their bits are 0 and a mask of sixteen ones has
        // nothing to match.
        EXPECT_EQ(data->groupCutBits[i], 0u) << "plane " << i;
    }
    // A geometry that no cut plane may cut still meets the added planes.
    ox::oxPointer<ox::oxGeometry> mesh(new ox::oxGeometry(nullptr, nullptr, false, 0));
    mesh->setExcludedCutPlaneFlags(0xFFFF);
    UpdateRestrictedClipPlaneData(data.get(), mesh.get());
    EXPECT_EQ(data->restrictedPlanes->groupCount, 6u);
    EXPECT_EQ(data->restrictedPlanes->planeCount, 6u);
    EXPECT_EQ(data->restrictedPlanes->planes[5], frustum[5]);

    // No manager and no planes still gives usable data with zero counts, and restricting it must
    // work as well.
    ClipPlaneDataPtr empty(MakeClipPlaneData(nullptr, 0, nullptr));
    EXPECT_EQ(empty->allPlanes->planeCount, 0u);
    EXPECT_EQ(empty->allPlanes->groupCount, 0u);
    UpdateRestrictedClipPlaneData(empty.get(), mesh.get());
    EXPECT_EQ(empty->restrictedPlanes->groupCount, 0u);
    EXPECT_EQ(empty->restrictedPlanes->planeCount, 0u);
}

TEST(ClipPlaneSets, SingleGroupsComeBeforeGroupedObjectsAndCutAsTheRendererDoes)
{
    ManagerFixture fixture;
    // Listed first, grouped: it must still come last.
    const CutPlaneObject& quarter =
        fixture.object(fixture.create(CUTPLANE_QUARTER, Vec3(2, 2, 2), CutPlaneManager::AlignXTo(Vec3(0, 0.6f, 0.8f))));
    const CutPlaneObject& section = fixture.object(fixture.create(CUTPLANE_SECTION));
    ASSERT_TRUE(quarter.isGrouped());
    ClipPlaneDataPtr data = fixture.clipPlanes();
    const clip::PEqCNF& all = *data->allPlanes;

    // The quarter was created first but takes the last group, so the order of groups does not
    // follow the order of creation. Code that pairs groups with objects has to go through
    // groupCutBits.
    EXPECT_EQ(all.planeCount, 4u);
    EXPECT_EQ(groupSizes(all), (std::vector<uint32_t>{1, 1, 2}));
    EXPECT_EQ(data->groupCutBits[0], bitOf(section, 0));
    EXPECT_EQ(data->groupCutBits[1], bitOf(section, 1));
    EXPECT_EQ(data->groupCutBits[2], uint32_t(bitOf(quarter, 0) | bitOf(quarter, 1)));
    // The sign changes on the way into the set. A scene plane (1, 0, 0, -1) removes x >= 1;
    // negated to (-1, 0, 0, 1) it is positive for x < 1, the side that is kept.
    EXPECT_EQ(all.planes[0], -section.getCutPlanes()[0]->getPlaneEquation());
    EXPECT_EQ(all.planes[3], -quarter.getCutPlanes()[1]->getPlaneEquation());

    // Counts both outcomes over the grid, so the two checks after the loops can rule out a
    // comparison that never saw one of the sides.
    int kept = 0, removed = 0;
    for (float x = -1.5f; x <= 3.5f; x += 0.5f)
        for (float y = -0.5f; y <= 4.5f; y += 0.5f)
            for (float z = 0.5f; z <= 5.5f; z += 1.0f) {
                const Vec3 p(x, y, z);
                // A point survives only if each object keeps it, just as the set requires each
                // group to keep it.
                const bool expected = keptByRenderer(section, p) && keptByRenderer(quarter, p);
                EXPECT_EQ(keptBy(all, p), expected) << "point " << x << " " << y << " " << z;
                ++(expected ? kept : removed);
            }
    EXPECT_GT(kept, 0) << "the grid must see both sides";
    EXPECT_GT(removed, 0);
}

TEST(ClipPlaneSets, InactiveOrAllIgnoredObjectsAddNothing)
{
    ManagerFixture fixture;
    const CutPlaneObject& inactive = fixture.object(fixture.create(CUTPLANE_SECTION));
    fixture.manager->setActiveCutPlane(inactive.getId(), false);
    const CutPlaneObject& ignored = fixture.object(fixture.create(CUTPLANE_QUARTER));
    // All planes are ignored one by one while the object stays active, which is a different way to
    // contribute nothing from the inactive section above.
    for (const auto& plane : ignored.getCutPlanes())
        plane->forceIgnore(true, false, false);
    ClipPlaneDataPtr data = fixture.clipPlanes();
    EXPECT_EQ(data->allPlanes->planeCount, 0u);
    EXPECT_EQ(data->allPlanes->groupCount, 0u);

    // One ignored plane of a box: the five others remain, one group each.
    const CutPlaneObject& box = fixture.object(fixture.create(CUTPLANE_BOXING));
    box.getCutPlanes()[2]->forceIgnore(true, false, false);
    // The data is a snapshot of the manager at the time it is made, so the box needs a new one.
    data = fixture.clipPlanes();
    EXPECT_EQ(groupSizes(*data->allPlanes), std::vector<uint32_t>(5, 1));
    // With plane 2 skipped, the groups stand for planes 0, 1, 3, 4 and 5; a gap is closed up and
    // not left as an empty group.
    EXPECT_EQ(data->groupCutBits[2], bitOf(box, 3));
}

TEST(ClipPlaneSets, AnExcludedPlaneDropsItsWholeGroup)
{
    ManagerFixture fixture;
    const CutPlaneObject& section = fixture.object(fixture.create(CUTPLANE_SECTION));
    const CutPlaneObject& quarter = fixture.object(fixture.create(CUTPLANE_QUARTER));
    struct Row {
        const char* name;
        uint16_t mask;
        std::vector<uint32_t> keptBits;
    };
    // The expected bits are taken from the planes themselves, so the table does not depend on
    // which scene bits the manager hands out.
    const uint32_t s0 = bitOf(section, 0), s1 = bitOf(section, 1);
    const uint32_t q = bitOf(quarter, 0) | bitOf(quarter, 1);
    const Row rows[] = {
        {"no exclusion", 0, {s0, s1, q}},
        {"one section plane", uint16_t(s0), {s1, q}},
        {"one plane of the grouped quarter", bitOf(quarter, 1), {s0, s1}},
        {"a bit no plane has", 0x8000, {s0, s1, q}},
    };
    ClipPlaneDataPtr data = fixture.clipPlanes();
    ox::oxPointer<ox::oxGeometry> mesh(new ox::oxGeometry(nullptr, nullptr, false, 0));
    for (const Row& row : rows) {
        mesh->setExcludedCutPlaneFlags(row.mask);
        UpdateRestrictedClipPlaneData(data.get(), mesh.get());
        const clip::EditablePEqCNF& restricted = *data->restrictedPlanes;
        // Excluding one plane of the quarter should leave s0 and s1, two groups of one plane. The
        // walk then visits planes 0 and 1 and ends at 2, which must equal the restricted plane
        // count; a different total means that the group sizes and the planes have drifted apart.
        std::vector<uint32_t> bits;
        uint32_t plane = 0;
        for (uint32_t g = 0; g < restricted.groupCount; ++g) {
            // Each kept group by its planes, found again in the full set.
            for (uint32_t all = 0, first = 0; all < data->allPlanes->groupCount;
                 first += data->allPlanes->groupSizes[all++])
                if (data->allPlanes->planes[first] == restricted.planes[plane])
                    bits.push_back(data->groupCutBits[all]);
            plane += restricted.groupSizes[g];
        }
        EXPECT_EQ(plane, restricted.planeCount) << "case " << row.name;
        EXPECT_EQ(bits, row.keptBits) << "case " << row.name;
    }
    // The previous row excluded nothing and left three groups, so an unchanged count shows that
    // the null call returned without touching them.
    UpdateRestrictedClipPlaneData(data.get(), nullptr);
    EXPECT_EQ(data->restrictedPlanes->groupCount, 3u) << "a null geometry leaves the last restriction";
}

// Three groups of one triangle each under one root: instances 1 to 4.
class CutPlaneExclusions : public KernelLibraryTest {
protected:
    // The order matters: the model is loaded first, then given its metadata, and the manager is
    // built last, on an application that already has its gizmo manager and view.
    void SetUp() override
    {
        ASSERT_TRUE(mEnv.ready);
        ASSERT_EQ(mEnv.loadText("exclusions.obj",
                                "v 0 0 0\nv 4 0 0\nv 0 4 0\nv 0 0 4\ng K1\nf 1 2 3\ng K2\nf 1 2 4\ng K3\nf 1 3 4\n"),
                  oxDMManager::OX_LOAD_OK);
        // The render state the application gives a loaded model: geometries
        // map back to their instances through it.
        AddRendererMetadataVisitor metadata;
        ox::oxSceneGraphVisitor(metadata).apply(mEnv.modelRoot());
        mEnv.application().setGizmoManager(new GizmoManager(&mEnv.application()));
        mEnv.application().addActiveView(1);
        mManager = std::make_unique<CutPlaneManager>(&mEnv.application());
        // masks() uses these three pointers without a check, so a missing geometry has to stop the
        // test here.
        for (uint32_t id = 2; id <= 4; ++id)
            ASSERT_NE(geometry(id), nullptr) << "instance " << id;
    }
    // Frees the manager while the environment and the application it was built on still exist.
    void TearDown() override { mManager.reset(); }

    // An instance may be a geometry itself or a node above one. For a node the first child is
    // taken; an empty node or another kind of child gives null, since dynamic_cast passes null
    // through.
    ox::oxGeometry* geometry(uint32_t instance)
    {
        ox::oxSpatial* object = mEnv.manager().getInstanceSpatial(oxDMInstanceId(instance));
        if (auto* node = dynamic_cast<ox::oxNode*>(object))
            object = node->getNbChildren() > 0 ? node->getChild(0) : nullptr;
        return dynamic_cast<ox::oxGeometry*>(object);
    }
    // In the order of instances 2, 3 and 4. Instance 1 is the root and has no mask of its own
    // here.
    std::vector<uint16_t> masks()
    {
        return {geometry(2)->getExcludedCutPlaneFlags(), geometry(3)->getExcludedCutPlaneFlags(),
                geometry(4)->getExcludedCutPlaneFlags()};
    }
    CutPlaneId create(CutPlaneType type)
    {
        const CutPlaneId id = mManager->acquireNextCutPlaneId();
        mManager->createCutPlaneWithGivenId(id, Vec3(), type, Mat3::IDENTITY, Vec3(2, 2, 2));
        return id;
    }
    std::vector<oxDMInstanceId> selected() { return mEnv.application().getSelection().getInstances(); }

    // Declared before the manager for the same reason of lifetime.
    LoadEnvironment mEnv;
    std::unique_ptr<CutPlaneManager> mManager;
};

TEST_F(CutPlaneExclusions, MasksFollowTheListsOnLoadedGeometries)
{
    const CutPlaneId single = create(CUTPLANE_SINGLE);
    const CutPlaneId section = create(CUTPLANE_SECTION);
    const uint16_t s = mManager->getCutPlaneObject(single)->getInternalCutPlaneIds();
    const uint16_t t = mManager->getCutPlaneObject(section)->getInternalCutPlaneIds();
    // The masks below are told apart by these bits, so the two objects must not share one.
    ASSERT_EQ(s & t, 0);

    mManager->excludeCutPlane(single, {oxDMInstanceId(3)}, true);
    EXPECT_EQ(masks(), (std::vector<uint16_t>{0, s, 0}));
    // The root: every geometry below it.
    mManager->excludeCutPlane(section, {oxDMInstanceId(1), oxDMInstanceId(4)}, true);
    // Listing the root reaches all three leaves. Instance 4 is named as well as covered by the
    // root, which makes no difference, and instance 3 keeps the bit it already had, so it holds s
    // | t.
    EXPECT_EQ(masks(), (std::vector<uint16_t>{t, uint16_t(s | t), t}));

    // True selects the leaves on the object's list, false the leaves that are not on it.
    mManager->selectGeometries(single, true);
    EXPECT_EQ(selected(), std::vector{oxDMInstanceId(3)});
    mManager->selectGeometries(single, false);
    EXPECT_EQ(selected(), (std::vector{oxDMInstanceId(2), oxDMInstanceId(4)}));

    mManager->excludeCutPlane(single, {oxDMInstanceId(3)}, false);
    // Withdrawing one object's exclusion clears that object's bits alone; the section's bits stay
    // on instance 3.
    EXPECT_EQ(masks(), (std::vector<uint16_t>{t, t, t}));
    EXPECT_TRUE(mManager->getCutPlaneObject(single)->getExcludedInstanceIds().empty());

    // The masks and the list part ways here: all bits are cleared, yet the root stays listed. The
    // list alone therefore does not tell whether a geometry is being cut.
    mManager->clearExcludedGeometries(section);
    EXPECT_EQ(masks(), (std::vector<uint16_t>{0, 0, 0})) << "every geometry is cut again";
    EXPECT_EQ(mManager->getCutPlaneObject(section)->getExcludedInstanceIds(), std::vector{oxDMInstanceId(1)})
        << "only leaves leave the list";
    // The root entry that is left selects nothing, not even the leaves below it.
    mManager->selectGeometries(section, true);
    EXPECT_TRUE(selected().empty());
}

} // namespace
} // namespace kyd::test

#include "test_CutPlaneManager.moc"
