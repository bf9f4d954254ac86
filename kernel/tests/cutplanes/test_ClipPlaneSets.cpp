/*
 * Checks how MakeClipPlaneData turns a manager's cut planes, or planes passed in directly, into
 * groups of clip planes, and how UpdateRestrictedClipPlaneData narrows them for one geometry. The
 * fixture creates objects through a CutPlaneManager and builds the data from it afterwards. A
 * point is kept by a set if each group has a plane with the point on its positive side, while the
 * scene planes remove the side their normals point to. The tests compare these two readings over a
 * grid of points, and compare group sizes and cut bits with the planes they came from.
 */
#include "../application/kydTestApplication.h"

#include "kernel/cutplanes/ClipPlaneData.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/tools/GizmoManager.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxCutPlane.h"

#include <gtest/gtest.h>

#include <vector>

namespace kyd::test {
namespace {

using Vec3 = Wm4::Vector3<float>;
using Vec4 = Wm4::Vector4<float>;
using Mat3 = Wm4::Matrix3<float>;

// The manager is built on the application's address. Members are destroyed in reverse order, so
// declaring the application first lets it outlive the manager.
struct CutPlanesFixture {
    TestApplication application;
    std::unique_ptr<CutPlaneManager> manager;

    CutPlanesFixture()
    {
        // The renderer call, the gizmo manager and the active view come before the manager is
        // constructed on this application; keep that order.
        application.renderer();
        application.setGizmoManager(new GizmoManager(&application));
        application.addActiveView(1);
        manager = std::make_unique<CutPlaneManager>(&application);
    }
    // The tests hold the returned reference while they create further objects, so they depend on
    // the manager not moving an object when its list grows.
    const CutPlaneObject& create(CutPlaneType type, const Mat3& orientation = Mat3::IDENTITY)
    {
        const CutPlaneId id = manager->acquireNextCutPlaneId();
        manager->createCutPlaneWithGivenId(id, Vec3(1, 2, 3), type, orientation, Vec3(2, 2, 2));
        return *manager->getCutPlaneObject(id);
    }
    ClipPlaneDataPtr make() const { return ClipPlaneDataPtr(MakeClipPlaneData(manager.get(), 0, nullptr)); }
};

// The plane's id is itself a bit of the sixteen-bit mask, so ids are joined with | and compared
// with exclusion masks directly, without a shift.
uint16_t bitOf(const CutPlaneObject& object, size_t plane)
{
    return object.getCutPlanes()[plane]->getCutPlaneId();
}

// Kept by the set: every group has a plane with a positive side holding it.
bool keptBy(const clip::PEqCNF& set, const Vec3& p)
{
    // One pointer runs through the planes of all groups, which lie back to back. With sizes {1, 1,
    // 2} the groups start at planes 0, 1 and 2. The inner loop must therefore step over every
    // plane of a group even once the point is known to be kept. A set without groups keeps every
    // point.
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
    // Uses >= where keptBy uses >, because the set holds the negated equations: -e > 0 is the
    // exact opposite of e >= 0. A point lying on a plane thus counts as removed in both.
    auto removes = [&p](const ox::oxCutPlane* plane) {
        const Vec4 e = plane->getPlaneEquation();
        return e.Dot(Vec4(p.X(), p.Y(), p.Z(), 1.0f)) >= 0.0f;
    };
    bool allRemove = true, anyRemoves = false;
    for (const auto& plane : object.getCutPlanes()) {
        allRemove = allRemove && removes(plane);
        anyRemoves = anyRemoves || removes(plane);
    }
    return object.isGrouped() ? !allRemove : !anyRemoves;
}

std::vector<uint32_t> groupSizes(const clip::PEqCNF& set)
{
    return std::vector<uint32_t>(set.groupSizes, set.groupSizes + set.groupCount);
}

TEST(ClipPlaneSets, AddedPlanesAloneWithoutAManager)
{
    // Six inward planes bounding |x| < 1, |y| < 2 and |z| < 3: the first is positive where x + 1 >
    // 0. Unlike cut planes, added planes enter the set with their sign unchanged.
    const Vec4 frustum[6] = {Vec4(1, 0, 0, 1),  Vec4(-1, 0, 0, 1), Vec4(0, 1, 0, 2),
                             Vec4(0, -1, 0, 2), Vec4(0, 0, 1, 3),  Vec4(0, 0, -1, 3)};
    ClipPlaneDataPtr data(MakeClipPlaneData(nullptr, 6, frustum));
    const clip::PEqCNF& all = *data->allPlanes;
    ASSERT_EQ(all.planeCount, 6u);
    EXPECT_EQ(groupSizes(all), std::vector<uint32_t>(6, 1));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(all.planes[i], frustum[i]) << "plane " << i;
        // Zero bits mean that no exclusion mask can match the group, which is why the fully
        // excluded mesh below still keeps all six.
        EXPECT_EQ(data->groupCutBits[i], 0u) << "plane " << i;
    }
    // A geometry that no cut plane may cut still meets the added planes.
    ox::oxPointer<ox::oxGeometry> mesh(new ox::oxGeometry(nullptr, nullptr, false, 0));
    mesh->setExcludedCutPlaneFlags(0xFFFF);
    UpdateRestrictedClipPlaneData(data.get(), mesh.get());
    EXPECT_EQ(data->restrictedPlanes->groupCount, 6u);
    EXPECT_EQ(data->restrictedPlanes->planeCount, 6u);
    EXPECT_EQ(data->restrictedPlanes->planes[5], frustum[5]);

    ClipPlaneDataPtr empty(MakeClipPlaneData(nullptr, 0, nullptr));
    EXPECT_EQ(empty->allPlanes->planeCount, 0u);
    EXPECT_EQ(empty->allPlanes->groupCount, 0u);
    UpdateRestrictedClipPlaneData(empty.get(), mesh.get());
    EXPECT_EQ(empty->restrictedPlanes->groupCount, 0u);
    EXPECT_EQ(empty->restrictedPlanes->planeCount, 0u);
}

TEST(ClipPlaneSets, SingleGroupsComeBeforeGroupedObjectsAndCutAsTheRendererDoes)
{
    CutPlanesFixture fixture;
    // Listed first, grouped: it must still come last.
    const CutPlaneObject& quarter = fixture.create(CUTPLANE_QUARTER, CutPlaneManager::AlignXTo(Vec3(0, 0.6f, 0.8f)));
    const CutPlaneObject& section = fixture.create(CUTPLANE_SECTION);
    ASSERT_TRUE(quarter.isGrouped());
    ClipPlaneDataPtr data = fixture.make();
    const clip::PEqCNF& all = *data->allPlanes;

    // Two section planes in a group each, then the quarter's two planes in one group. The third
    // cut-bit entry joins both quarter bits, since there is one entry per group and not per plane.
    EXPECT_EQ(all.planeCount, 4u);
    EXPECT_EQ(groupSizes(all), (std::vector<uint32_t>{1, 1, 2}));
    EXPECT_EQ(data->groupCutBits[0], bitOf(section, 0));
    EXPECT_EQ(data->groupCutBits[1], bitOf(section, 1));
    EXPECT_EQ(data->groupCutBits[2], uint32_t(bitOf(quarter, 0) | bitOf(quarter, 1)));
    EXPECT_EQ(all.planes[0], -section.getCutPlanes()[0]->getPlaneEquation());
    // The quarter's group starts at plane 2, so its second plane is number 3.
    EXPECT_EQ(all.planes[3], -quarter.getCutPlanes()[1]->getPlaneEquation());

    int kept = 0, removed = 0;
    // The grid is centred on the objects' position (1, 2, 3) and has 11 * 11 * 6 = 726 points.
    // Steps of 0.5 and 1 are exact in binary, so the float loops do reach their upper ends.
    for (float x = -1.5f; x <= 3.5f; x += 0.5f)
        for (float y = -0.5f; y <= 4.5f; y += 0.5f)
            for (float z = 0.5f; z <= 5.5f; z += 1.0f) {
                const Vec3 p(x, y, z);
                const bool expected = keptByRenderer(section, p) && keptByRenderer(quarter, p);
                EXPECT_EQ(keptBy(all, p), expected) << "point " << x << " " << y << " " << z;
                ++(expected ? kept : removed);
            }
    // Without points on both sides, the comparison above could pass on a set that keeps everything
    // or nothing.
    EXPECT_GT(kept, 0) << "the grid must see both sides";
    EXPECT_GT(removed, 0);
}

TEST(ClipPlaneSets, InactiveOrAllIgnoredObjectsAddNothing)
{
    CutPlanesFixture fixture;
    const CutPlaneObject& inactive = fixture.create(CUTPLANE_SECTION);
    fixture.manager->setActiveCutPlane(inactive.getId(), false);
    const CutPlaneObject& ignored = fixture.create(CUTPLANE_QUARTER);
    for (const auto& plane : ignored.getCutPlanes())
        plane->forceIgnore(true, false, false);
    ClipPlaneDataPtr data = fixture.make();
    EXPECT_EQ(data->allPlanes->planeCount, 0u);
    EXPECT_EQ(data->allPlanes->groupCount, 0u);

    // One ignored plane of a box: the five others remain, one group each.
    const CutPlaneObject& box = fixture.create(CUTPLANE_BOXING);
    box.getCutPlanes()[2]->forceIgnore(true, false, false);
    // Made anew because the earlier data was built before the box existed. The two first objects
    // still contribute nothing.
    data = fixture.make();
    EXPECT_EQ(groupSizes(*data->allPlanes), std::vector<uint32_t>(5, 1));
    // Groups follow the planes that remain, 0, 1, 3, 4 and 5, so group 2 belongs to plane 3 of the
    // box.
    EXPECT_EQ(data->groupCutBits[2], bitOf(box, 3));
}

TEST(ClipPlaneSets, AnExcludedPlaneDropsItsWholeGroup)
{
    CutPlanesFixture fixture;
    const CutPlaneObject& section = fixture.create(CUTPLANE_SECTION);
    const CutPlaneObject& quarter = fixture.create(CUTPLANE_QUARTER);
    struct Row {
        const char* name;
        uint16_t mask;
        std::vector<uint32_t> keptBits;
    };
    const uint32_t s0 = bitOf(section, 0), s1 = bitOf(section, 1);
    // A mask that meets either bit drops the quarter as a whole. Dropping one plane alone would
    // leave a stricter group, and the geometry would be cut more for being excluded.
    const uint32_t q = bitOf(quarter, 0) | bitOf(quarter, 1);
    const Row rows[] = {
        {"no exclusion", 0, {s0, s1, q}},
        {"one section plane", uint16_t(s0), {s1, q}},
        {"one plane of the grouped quarter", bitOf(quarter, 1), {s0, s1}},
        {"a bit no plane has", 0x8000, {s0, s1, q}},
    };
    ClipPlaneDataPtr data = fixture.make();
    ox::oxPointer<ox::oxGeometry> mesh(new ox::oxGeometry(nullptr, nullptr, false, 0));
    for (const Row& row : rows) {
        mesh->setExcludedCutPlaneFlags(row.mask);
        UpdateRestrictedClipPlaneData(data.get(), mesh.get());
        const clip::EditablePEqCNF& restricted = *data->restrictedPlanes;
        // The restricted set is compared through its planes: the first plane of each group is
        // looked up in the full set to recover its cut bits. This needs the first planes of the
        // full set's groups to differ. With the mask s0 the walk visits planes 0 and 1 and ends at
        // 3, the restricted plane count.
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
    // Three groups remain because the last row of the table excluded nothing; reordering the rows
    // would change this number.
    UpdateRestrictedClipPlaneData(data.get(), nullptr);
    EXPECT_EQ(data->restrictedPlanes->groupCount, 3u) << "a null geometry leaves the last restriction";
}

} // namespace
} // namespace kyd::test
