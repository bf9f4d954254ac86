/*
 * Checks cut-plane objects built on scene nodes: which points their planes leave, where the extent
 * puts the planes, what names, exclusion lists and copies hold, and how plane bits are claimed and
 * given back. Placing an object follows one order: make the nodes on a controller, set the base
 * transform, set the position, then the extent. Objects on one controller share its plane bits.
 * Cuts are judged by evaluating plane equations on sample points, with nothing drawn.
 */
#include "../application/kydTestApplication.h"

#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/testsupport/kydTestDatabase.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxCutPlaneManager.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <gtest/gtest.h>

#include <vector>

namespace kyd::test {
namespace {

using Vec3 = Wm4::Vector3<float>;
using Mat3 = Wm4::Matrix3<float>;

// A quarter turn about Z: the object's X axis is the world's Y.
const Mat3 kQuarterTurn(Vec3(0, 1, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1), true);
// Nonzero on each axis, so planes that ignored the object's position would give wrong answers.
const Vec3 kOrigin(10, 20, 30);

// Members are destroyed in reverse order: the object's reference goes first, then the controller
// that numbers its planes, then the application whose address the object was given.
struct PlacedObject {
    TestApplication application;
    ox::oxCutPlaneManager controller;
    ox::oxPointer<CutPlaneObject> object;

    PlacedObject(CutPlaneType type, const Vec3& extent, bool grouped = false)
    {
        application.renderer();
        object = new CutPlaneObject(&application, 1, type);
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns from the function and
        // does not compile in a constructor.
        EXPECT_TRUE(object->instanciateCutPlaneNodes(&controller));
        object->setLocalPlanesTransform(Mat3::IDENTITY);
        object->initializeCutPlane(kOrigin, kQuarterTurn);
        object->setExtent(extent);
        object->setCutPlaneGrouped(&controller, grouped);
    }

    // A point in the object's frame as the renderer cuts it: each plane
    // removes the side its normal points to, a group only what all its
    // planes remove.
    bool keeps(const Vec3& local) const
    {
        // The plane equations are in world space. Local (4.9, 3, -7) turns to (-3, 4.9, -7) and
        // ends at (7, 24.9, 23).
        const Vec3 world = kOrigin + kQuarterTurn * local;
        auto removes = [&world](const ox::oxCutPlane* plane) {
            const Wm4::Vector4<float> e = plane->getPlaneEquation();
            // A point exactly on the plane gives 0 and counts as removed, so sample points should
            // stay off the faces.
            return e.X() * world.X() + e.Y() * world.Y() + e.Z() * world.Z() + e.W() >= 0.0f;
        };
        const auto& planes = object->getCutPlanes();
        // One grouped plane that spares the point is enough to keep it. With no planes this branch
        // reports removed, while the ungrouped loop reports kept.
        if (object->isGrouped()) {
            for (const auto& plane : planes)
                if (!removes(plane))
                    return true;
            return false;
        }
        for (const auto& plane : planes)
            if (removes(plane))
                return false;
        return true;
    }
};

TEST(CutPlaneObjects, EachTypeKeepsWhatItsPlanesLeave)
{
    struct Row {
        const char* name;
        CutPlaneType type;
        bool grouped;
        Vec3 point;
        bool kept;
    };
    // Quarter point (-1, 1, 0) is removed by the plane facing -X but not by the one facing -Y, so
    // the grouped row keeps it and the ungrouped row loses it. Section and box points sit 0.1 from
    // a face, clear of rounding.
    const Row rows[] = {
        {"single, X side", CUTPLANE_SINGLE, false, Vec3(1, 0, 0), true},
        {"single, -X side", CUTPLANE_SINGLE, false, Vec3(-1, 5, 5), false},
        {"section, inside", CUTPLANE_SECTION, false, Vec3(4.9f, 3, -7), true},
        {"section, beyond +X", CUTPLANE_SECTION, false, Vec3(5.1f, 0, 0), false},
        {"section, beyond -X", CUTPLANE_SECTION, false, Vec3(-5.1f, 0, 0), false},
        {"grouped quarter, removed quadrant", CUTPLANE_QUARTER, true, Vec3(-1, -1, 3), false},
        {"grouped quarter, x < 0 only", CUTPLANE_QUARTER, true, Vec3(-1, 1, 0), true},
        {"grouped quarter, y < 0 only", CUTPLANE_QUARTER, true, Vec3(1, -1, 0), true},
        {"ungrouped quarter, kept quadrant", CUTPLANE_QUARTER, false, Vec3(1, 1, 0), true},
        {"ungrouped quarter, y < 0", CUTPLANE_QUARTER, false, Vec3(1, -1, 0), false},
        {"ungrouped quarter, x < 0", CUTPLANE_QUARTER, false, Vec3(-1, 1, 0), false},
        {"box, inside", CUTPLANE_BOXING, false, Vec3(0.9f, -1.9f, 2.9f), true},
        {"box, beyond +X", CUTPLANE_BOXING, false, Vec3(1.1f, 0, 0), false},
        {"box, beyond -Y", CUTPLANE_BOXING, false, Vec3(0, -2.1f, 0), false},
        {"box, beyond +Z", CUTPLANE_BOXING, false, Vec3(0, 0, 3.1f), false},
    };
    for (const Row& row : rows) {
        // Extents are full widths, so faces lie at half: 5 for the section, and 1, 2 and 3 for the
        // box. Single and quarter rows also get 10 but expect the cut between -1 and 1, so the
        // extent must not shift their planes.
        const Vec3 extent = row.type == CUTPLANE_BOXING ? Vec3(2, 4, 6) : Vec3(10, 0, 0);
        PlacedObject placed(row.type, extent, row.grouped);
        EXPECT_EQ(placed.keeps(row.point), row.kept) << "case " << row.name;
    }
}

// With no turn the numbers read directly: extent 10 around x = 10 puts the planes at x = 15 and x
// = 5. Their first columns point away from each other, and a plane removes the side its normal
// faces, so the slab between them stays.
TEST(CutPlaneObjects, SectionExtentPlacesItsPlanesSymmetrically)
{
    TestApplication application;
    application.renderer();
    ox::oxCutPlaneManager controller;
    ox::oxPointer<CutPlaneObject> section(new CutPlaneObject(&application, 2, CUTPLANE_SECTION));
    ASSERT_TRUE(section->instanciateCutPlaneNodes(&controller));
    section->setLocalPlanesTransform(Mat3::IDENTITY);
    section->initializeCutPlane(kOrigin, Mat3::IDENTITY);
    section->setExtent(Vec3(10, 0, 0));

    const auto& planes = section->getCutPlanes();
    ASSERT_EQ(planes.size(), 2u);
    EXPECT_EQ(planes[0]->getWorldTransform().GetTranslate(), kOrigin + Vec3(5, 0, 0));
    EXPECT_EQ(planes[0]->getWorldTransform().GetRotate().GetColumn(0), Vec3(1, 0, 0));
    EXPECT_EQ(planes[1]->getWorldTransform().GetTranslate(), kOrigin - Vec3(5, 0, 0));
    EXPECT_EQ(planes[1]->getWorldTransform().GetRotate().GetColumn(0), Vec3(-1, 0, 0));
    EXPECT_EQ(section->getExtent(), Vec3(10, 0, 0));
    EXPECT_EQ(section->getPositionWorld(), kOrigin);
}

TEST(CutPlaneObjects, NewBaseRotationKeepsSectionThicknessAndBoxPlanes)
{
    // Turns X onto Z and Z onto -X. The section must face along its new X axis at the same
    // thickness, while the box planes must not move.
    const Mat3 base(Vec3(0, 0, 1), Vec3(0, 1, 0), Vec3(-1, 0, 0), true);

    PlacedObject section(CUTPLANE_SECTION, Vec3(8, 0, 0));
    section.object->setLocalPlanesTransform(base);
    EXPECT_NEAR(section.object->getExtent().X(), 8.0f, 1e-5f);
    EXPECT_EQ(section.object->getCutPlanes()[0]->getLocalTransform().GetRotate().GetColumn(0), Vec3(0, 0, 1));

    PlacedObject box(CUTPLANE_BOXING, Vec3(2, 4, 6));
    std::vector<Vec3> before;
    for (const auto& plane : box.object->getCutPlanes())
        before.push_back(plane->getLocalTransform().GetTranslate());
    box.object->setLocalPlanesTransform(base);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(box.object->getCutPlanes()[i]->getLocalTransform().GetTranslate(), before[i]) << "plane " << i;
}

TEST(CutPlaneObjects, NamesAndIconsFollowTheType)
{
    struct Row {
        CutPlaneType type;
        CutPlaneId id;
        const char* name;
        const char* icon;
    };
    // The name is the type's text, then " #" and the id. Type 5 is none of the four named types,
    // so its text is empty, its name starts with a space and it gets a general icon.
    const Row rows[] = {
        {CUTPLANE_SINGLE, 1, "Cut Plane #1", ":/icons/icons/cutplane_singlePlane.png"},
        {CUTPLANE_SECTION, 3, "Section #3", ":/icons/icons/cutplane_section.png"},
        {CUTPLANE_QUARTER, 4, "Quarter #4", ":/icons/icons/cutplane_quarter.png"},
        {CUTPLANE_BOXING, 12, "Boxing #12", ":/icons/icons/cutplane_boxing.png"},
        {CutPlaneType(5), 7, " #7", ":/icons/icons/cutplane_cutplane.png"},
    };
    for (const Row& row : rows) {
        CutPlaneObject object(nullptr, row.id, row.type);
        EXPECT_EQ(object.getName(), QString(row.name));
        EXPECT_EQ(object.getIconPath(), QString(row.icon)) << row.name;
    }
    ox::oxCutPlaneManager controller;
    CutPlaneObject unknown(nullptr, 7, CutPlaneType(5));
    // An unknown type must make no planes and claim no bits.
    unknown.instanciateCutPlaneNodes(&controller);
    EXPECT_TRUE(unknown.getCutPlanes().empty());
    EXPECT_EQ(controller.getUsedIds(), 0);
}

TEST(CutPlaneObjects, ExclusionListStaysSortedAndRemovesOneOccurrence)
{
    CutPlaneObject object(nullptr, 1, CUTPLANE_SINGLE);
    int notices = 0;
    QObject::connect(&object, &CutPlaneObject::excludedInstancesChanged, [&notices] { ++notices; });
    object.setExcludedInstanceIds(instanceIds({5, 3, 5}), true);
    EXPECT_EQ(object.getExcludedInstanceIds(), instanceIds({3, 5}));
    // The argument is the object's own list, so merging must not lose entries when source and
    // target hold the same ids.
    object.setExcludedInstanceIds(object.getExcludedInstanceIds(), true);
    EXPECT_EQ(object.getExcludedInstanceIds(), instanceIds({3, 5})) << "adding its own list";
    // The first 3 removes the entry; the second finds none and must leave 5 alone.
    object.setExcludedInstanceIds(instanceIds({3, 3}), false);
    EXPECT_EQ(object.getExcludedInstanceIds(), instanceIds({5}));
    EXPECT_EQ(notices, 3);
}

TEST(CutPlaneObjects, InstancingWithTooFewBitsKeepsItsPlanesAndDestroyingFreesThem)
{
    TestApplication application;
    oxDMRenderer& renderer = application.renderer();
    ox::oxCutPlaneManager controller;
    ox::oxPointer<CutPlaneObject> singles[12];
    for (int i = 0; i < 12; ++i) {
        singles[i] = new CutPlaneObject(&application, i + 1, CUTPLANE_SINGLE);
        ASSERT_TRUE(singles[i]->instanciateCutPlaneNodes(&controller));
    }
    ox::oxPointer<CutPlaneObject> box(new CutPlaneObject(&application, 20, CUTPLANE_BOXING));
    // The singles hold twelve of the sixteen bits, 0x0FFF. The box wants more than the four left,
    // so the call reports false yet keeps the planes it could make, on bits 12 to 15, which is
    // 0xF000.
    EXPECT_FALSE(box->instanciateCutPlaneNodes(&controller));
    EXPECT_EQ(box->getCutPlanes().size(), 4u);
    EXPECT_EQ(box->getInternalCutPlaneIds(), 0xF000);
    EXPECT_EQ(controller.getUsedIds(), 0xFFFF);

    // A geometry of the scene excluded from the box's planes and another one.
    ox::oxPointer<ox::oxGeometry> geometry = ox::test::makeBoxGeometry(Vec3(1, 1, 1));
    renderer.getModelRoot()->attachChild(geometry);
    // 0xF000 covers the box's planes and 0x0001 a plane that stays. Destroying the box must clear
    // just its own bits: a leftover would exempt this geometry from the next plane given the same
    // bit.
    geometry->setExcludedCutPlaneFlags(0xF001);

    // Fetched now because getCutNode() returns null after the destroy call; below, the pointer
    // serves as a key to look for among the root's children.
    const ox::oxNode* cutNode = box->getCutNode();
    box->destroyCutPlaneNodes();
    EXPECT_TRUE(box->getCutPlanes().empty());
    EXPECT_EQ(box->getCutNode(), nullptr);
    EXPECT_EQ(controller.getUsedIds(), 0x0FFF);
    EXPECT_EQ(geometry->getExcludedCutPlaneFlags(), 0x0001);
    EXPECT_EQ(renderer.getCutPlaneRoot()->getChildIndex(cutNode), -1);
}

TEST(CutPlaneObjects, CopyKeepsEverythingButTheSelectedFlag)
{
    PlacedObject placed(CUTPLANE_QUARTER, Vec3(0, 0, 0), true);
    CutPlaneObject& source = *placed.object;
    source.setName("mine");
    source.setSelected(true);
    source.setIsRenderable(false);
    source.setActive(false);
    source.setExcludedInstanceIds(instanceIds({4}), true);

    // Starts with another id and type, so the matching values below must come from the copy.
    CutPlaneObject copy(nullptr, 0, CUTPLANE_SINGLE);
    copy.copyCutPlaneData(source);
    EXPECT_EQ(copy.getId(), 1);
    EXPECT_EQ(copy.getType(), CUTPLANE_QUARTER);
    EXPECT_EQ(copy.getName(), QString("mine"));
    EXPECT_TRUE(copy.isGrouped());
    EXPECT_FALSE(copy.isRenderable());
    EXPECT_FALSE(copy.isActive());
    EXPECT_FALSE(copy.isSelected());
    EXPECT_EQ(copy.getExcludedInstanceIds(), instanceIds({4}));
    EXPECT_EQ(copy.getPositionLocal(), source.getPositionLocal());
    EXPECT_EQ(copy.getOrientationLocal(), source.getOrientationLocal());
    ASSERT_EQ(copy.getLocalPlanesTransforms().size(), 2u);
    EXPECT_EQ(copy.getLocalPlanesTransforms()[1].GetRotate(), source.getLocalPlanesTransforms()[1].GetRotate());
    EXPECT_EQ(copy.getCutNode(), nullptr) << "a copy has no scene nodes";
}

} // namespace
} // namespace kyd::test
