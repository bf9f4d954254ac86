/*
 * Checks how visible items are sorted into two batch lists, how cut planes are numbered and tested
 * against boxes, and how the occlusion pass hands on the visible set. The batch tests fill a
 * BatchFixture, run its pass and read the lists back, mostly through placementOf. The cut-plane
 * tests collect planes into a CutPlaneUniformSet and ask it for its mask, count and verdict on a
 * box. Results belong to the last run() or collect(), so a test that changes a flag, a plane or
 * the visible vector calls it again before checking.
 */
#include "kydBatchFixture.h"

#include "kernel/analysis/kydSceneGraphAnalyzer.h"
#include "kernel/passes/CutPlaneUniformSet.h"
#include "kernel/passes/IPCOcclusionPass.h"

#include "kernel/testsupport/kydTestScenes.h"

#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxCutPlaneManager.h"
#include "scenegraph/nodes/oxNode.h"

#include <gtest/gtest.h>

namespace kyd {
namespace {

using test::BatchFixture;
using test::Ghosted;
using test::NoMetadata;
using test::Plain;
using test::Selected;
using test::XRay;

// The default value doubles as the expected result for an item that is not drawn: list -1 with
// material id 0.
struct Placement {
    int list = -1; // -1: in no batch
    int32_t materialId = 0;
};

// Searches the used contexts of both lists by pointer identity and returns the first hit, or the
// default Placement when the item is in none.
Placement placementOf(const BatchFixture& fixture, const ox::oxRenderableSpatial* item)
{
    for (int list = 0; list < oxGLBuildBatchesPass::kListCount; ++list) {
        const ox::oxBatchContexts& out = fixture.batches(list);
        // Bounded by mUsed, not by the size of mBatches: contexts beyond it are kept over from
        // larger frames and are not part of this one.
        for (std::size_t b = 0; b < out.mUsed; ++b) {
            const BatchRenderContext& batch = fixture.batch(list, b);
            // mMaterialIds runs parallel to mObjects, one id per object. The checked at() throws
            // if the ids are fewer, so a lost id fails the test instead of reading past the end.
            for (std::size_t i = 0; i < batch.mObjects.size(); ++i)
                if (batch.mObjects[i] == item)
                    return {list, batch.mMaterialIds.at(i)};
        }
    }
    return {};
}

TEST(BatchLists, RenderStateAndVisibleSpaceChooseTheListAndTheMaterialId)
{
    struct Row {
        const char* name;
        oxDMRenderer::VisibleSpace space;
        uint8_t flags;
        int32_t material; // < 0: no material state
        Placement expected;
    };
    // Expected is {list, material id}. Ghosted and x-ray items go to list 1, except in the ghost
    // space, where they go to list 0. Selection wins over both ghosting and the space, and
    // replaces material 7 with id 0. An item without a material state gets id 1 and still goes to
    // the list its flags choose.
    const Row rows[] = {
        {"plain", oxDMRenderer::NormalSpace, Plain, 7, {0, 7}},
        {"ghosted", oxDMRenderer::NormalSpace, Ghosted, 7, {1, 7}},
        {"x-ray", oxDMRenderer::NormalSpace, XRay, 7, {1, 7}},
        {"ghosted in the hidden space", oxDMRenderer::HiddenSpace, Ghosted, 7, {1, 7}},
        {"selected", oxDMRenderer::NormalSpace, Selected, 7, {0, 0}},
        {"selected and ghosted", oxDMRenderer::NormalSpace, Selected | Ghosted, 7, {0, 0}},
        {"selected and ghosted, hidden space", oxDMRenderer::HiddenSpace, Selected | Ghosted, 7, {0, 0}},
        {"selected and ghosted, ghost space", oxDMRenderer::GhostSpace, Selected | Ghosted, 7, {0, 0}},
        {"ghosted in the ghost space is solid", oxDMRenderer::GhostSpace, Ghosted, 7, {0, 7}},
        {"x-ray in the ghost space is solid", oxDMRenderer::GhostSpace, XRay, 7, {0, 7}},
        {"ghosted without material", oxDMRenderer::NormalSpace, Ghosted, -1, {1, 1}},
        {"plain without material", oxDMRenderer::NormalSpace, Plain, -1, {0, 1}},
        {"no render state", oxDMRenderer::NormalSpace, NoMetadata, 7, {}},
    };
    for (const Row& row : rows) {
        // A new fixture for each row keeps the visible space and the items of one case out of the
        // next.
        BatchFixture fixture;
        fixture.application.renderer().setVisibleSpace(row.space);
        const ox::oxGeometry* item = fixture.add(5, row.flags, row.material);
        fixture.pass->run();
        const Placement placement = placementOf(fixture, item);
        EXPECT_EQ(placement.list, row.expected.list) << "case " << row.name;
        EXPECT_EQ(placement.materialId, row.expected.materialId) << "case " << row.name;
    }
}

TEST(BatchLists, KeysGroupAndOrderAsTheirLittleEndianBytes)
{
    BatchFixture fixture;
    // The two items of key 0x0001 are added with another key between them, so neither insertion
    // order nor plain numeric order would give the batches expected below.
    const ox::oxGeometry* low = fixture.add(0x0001, Plain, 2);
    const ox::oxGeometry* high = fixture.add(0x0100, Plain, 2);
    const ox::oxGeometry* lowAgain = fixture.add(0x0001, Plain, 3);
    fixture.pass->run();
    EXPECT_FALSE(fixture.pass->isTableMode()) << "no GPU table: every id has no slot";
    // Three items but two batches: the key alone splits them. Materials 2 and 3 share the batch of
    // key 0x0001, with their ids side by side in mMaterialIds.
    ASSERT_EQ(fixture.batches(0).mUsed, 2u);
    // 0x0100 is the bytes 00 01 00 00, 0x0001 the bytes 01 00 00 00.
    EXPECT_EQ(fixture.batch(0, 0).mObjects, std::vector<ox::oxRenderableSpatial*>({const_cast<ox::oxGeometry*>(high)}));
    const std::vector<ox::oxRenderableSpatial*> second = fixture.batch(0, 1).mObjects;
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0], low) << "equal keys: the lower material id first";
    EXPECT_EQ(second[1], lowAgain);
    EXPECT_EQ(fixture.batch(0, 1).mMaterialIds, std::vector<int32_t>({2, 3}));
    EXPECT_EQ(fixture.batches(1).mUsed, 0u);
    EXPECT_FALSE(fixture.batch(0, 0).isGhost());
    EXPECT_EQ(fixture.batch(0, 0).mLocations, nullptr) << "outside table mode";
}

TEST(BatchLists, GeometryNotYetOnTheGPUIsCountedAndLeftOut)
{
    BatchFixture fixture;
    const ox::oxGeometry* waiting = fixture.add(1, Plain, 2, false);
    fixture.add(1, Ghosted, 2, false);
    const ox::oxGeometry* drawn = fixture.add(1, Plain, 2);
    // A null entry in the visible set has to be passed over without being counted: the total below
    // stays at the two geometries that are waiting.
    fixture.visible.push_back(nullptr);
    fixture.pass->run();
    EXPECT_EQ(fixture.pass->getNonRenderableCount(), 2);
    EXPECT_EQ(placementOf(fixture, waiting).list, -1);
    EXPECT_EQ(placementOf(fixture, drawn).list, 0);
    // Leaves the drawn item as the sole entry, so a count that carried on from the last run would
    // still show 2.
    fixture.visible.resize(1);
    fixture.visible[0] = const_cast<ox::oxGeometry*>(drawn);
    fixture.pass->run();
    EXPECT_EQ(fixture.pass->getNonRenderableCount(), 0) << "counted again every run";
}

TEST(BatchLists, AnUnchangedFrameAllocatesNoContextAndDropsOldItems)
{
    BatchFixture fixture;
    fixture.add(1, Plain, 2);
    fixture.add(2, Plain, 2);
    fixture.add(3, Ghosted, 2);
    fixture.pass->run();
    ASSERT_EQ(fixture.batches(0).mUsed, 2u);
    // Copies of the context pointers. Comparing them after later runs shows that the same context
    // objects are filled again rather than new ones made.
    const std::vector<ox::oxBatchRenderContext*> opaque = fixture.batches(0).mBatches;
    const std::vector<ox::oxBatchRenderContext*> ghost = fixture.batches(1).mBatches;
    fixture.pass->run();
    EXPECT_EQ(fixture.batches(0).mBatches, opaque);
    EXPECT_EQ(fixture.batches(1).mBatches, ghost);
    EXPECT_EQ(fixture.batch(0, 0).mObjects.size(), 1u) << "cleared, not appended to";

    // A smaller frame keeps the contexts but nothing of the items it no longer draws.
    fixture.visible.resize(1);
    fixture.pass->run();
    // Only the item with key 1 is left, so list 0 falls from two used contexts to one while
    // mBatches still holds both pointers.
    EXPECT_EQ(fixture.batches(0).mUsed, 1u);
    EXPECT_EQ(fixture.batches(0).mBatches, opaque);
    // Context 1 now lies past mUsed, yet it has to be emptied as well, or it would go on pointing
    // to an item that may since have been deleted.
    EXPECT_TRUE(fixture.batch(0, 1).mObjects.empty());
    EXPECT_TRUE(fixture.batch(0, 1).mMaterialIds.empty());
    EXPECT_EQ(fixture.batches(1).mUsed, 0u);
    EXPECT_TRUE(fixture.batch(1, 0).mObjects.empty());
}

TEST(BatchLists, PublishesBothListsAndNeedsTheVisibleSet)
{
    BatchFixture fixture;
    ASSERT_EQ(fixture.compile.mOutputVariables.count("Batches0"), 1u);
    ASSERT_EQ(fixture.compile.mOutputVariables.count("Batches1"), 1u);
    EXPECT_EQ(fixture.compile.mOutputVariables["Batches1"].first, "oxBatchContexts");
    // The published value is the address of the pass's own list, so a consumer that resolved it
    // once sees what each later run puts there.
    EXPECT_EQ(fixture.compile.mOutputVariables["Batches1"].second, &fixture.pass->getBatches(1));
    EXPECT_TRUE(fixture.compile.mSuccess);

    // A context with no output variables offers no visible set to resolve, and the failure is
    // reported through mSuccess.
    ox::oxGenericPassPipelineCompileContext empty;
    oxGLBuildBatchesPass alone(&fixture.application);
    alone.inOutVariableResolution(&empty);
    EXPECT_FALSE(empty.mSuccess) << "the visible set is required";
    EXPECT_EQ(alone.getApplicationName(), "mainPipe");
}

// Planes with the ids 1, 2, 4 and 8, as the cut-plane manager hands them out.
struct PlaneRig {
    // Declared ahead of the planes, so it is built before them and destroyed after the rig has let
    // go of its references.
    ox::oxCutPlaneManager manager;
    std::vector<ox::oxPointer<ox::oxCutPlane>> planes;

    explicit PlaneRig(int count)
    {
        for (int i = 0; i < count; ++i)
            planes.emplace_back(manager.createCutplane());
    }
    // The pointers are borrowed: the rig keeps the planes alive, so it has to outlive any use of
    // the list.
    std::vector<ox::oxCutPlane*> list() const
    {
        std::vector<ox::oxCutPlane*> out;
        for (const auto& plane : planes)
            out.push_back(plane.get());
        return out;
    }
};

TEST(CutPlaneSlots, SlotsFollowBitNumbersNotListPositions)
{
    PlaneRig rig(4);
    rig.planes[0]->setCutPlaneEnabled(false);
    rig.planes[1]->setCutPlaneEnabled(false);
    rig.planes[2]->setCutPlaneEnabled(false);
    CutPlaneUniformSet set;
    set.collect(rig.list());
    // The count is one past the highest enabled bit, not the number of planes. Id 8 is bit 3, so a
    // single enabled plane gives count 4 and mask 0x8, with slots 0 to 2 unused.
    EXPECT_EQ(set.getCount(), 4) << "disabled bit 0, enabled bit 3";
    EXPECT_EQ(set.getValidMask(), 0x8u);
    ASSERT_EQ(set.getPlanes().size(), 1u);
    EXPECT_EQ(set.getPlanes()[0].bit, 3);
    EXPECT_EQ(set.getPlanes()[0].id, 8u);
    EXPECT_FALSE(set.isGrouped());

    // Groups the planes with ids 4 and 8. With both enabled the mask becomes 4 | 8 = 0xC.
    rig.manager.groupCutPlanes({rig.planes[2], rig.planes[3]});
    rig.planes[2]->setCutPlaneEnabled(true);
    set.collect(rig.list());
    EXPECT_TRUE(set.isGrouped());
    EXPECT_EQ(set.getValidMask(), 0xCu);

    for (auto& plane : rig.planes)
        plane->setCutPlaneEnabled(false);
    // Collecting replaces the former result instead of adding to it: the mask goes from 0xC to 0
    // and the grouping is forgotten, though the planes are still grouped in the manager.
    set.collect(rig.list());
    EXPECT_FALSE(set.hasPlanes());
    EXPECT_EQ(set.getCount(), 0);
    EXPECT_EQ(set.getValidMask(), 0u);
    EXPECT_FALSE(set.isGrouped()) << "grouping counts only enabled planes";
}

TEST(CutPlaneSlots, APlaneWithoutAnIdTakesNoSlot)
{
    PlaneRig rig(1);
    // A copy has no id until the manager numbers it (0xffff, every bit set):
    // read as a bit number it would claim slot 15.
    ox::oxRttiInterface* copy = nullptr;
    // Given a null target, Clone makes a new object, and the smart pointer below takes hold of it.
    ASSERT_TRUE(rig.planes[0]->Clone(copy));
    ox::oxPointer<ox::oxCutPlane> unnumbered = ox::oxStaticCast<ox::oxCutPlane>(copy);
    ASSERT_EQ(unnumbered->getCutPlaneId(), ox::oxCutPlane::kNoId);
    CutPlaneUniformSet set;
    // The unnumbered plane comes first in the list, so the mask 0x1 and count 1 show that it was
    // skipped and did not push the numbered one out of slot 0.
    set.collect({unnumbered.get(), rig.planes[0].get()});
    EXPECT_EQ(set.getValidMask(), 0x1u);
    EXPECT_EQ(set.getCount(), 1);
    // Ids are single bits, so the number is the position of that bit: id 8 gives 3. The loop
    // covers the sixteen bits an id can have.
    for (int bit = 0; bit < 16; ++bit)
        EXPECT_EQ(CutPlaneUniformSet::BitNumber(1u << bit), bit);
}

// A cube reaching halfSize to each side of its centre: centre 5 with half size 1 spans 4 to 6. It
// uses EXPECT because ASSERT returns without a value, which does not compile in a function that
// returns one.
ox::oxBoundingVolume boxBound(const Wm4::Vector3<float>& centre, float halfSize)
{
    ox::oxBoundingVolume bound;
    bound.setCenter(centre);
    EXPECT_TRUE(bound.setBoxExtent(Wm4::Vector3<float>(halfSize, halfSize, halfSize)));
    return bound;
}

// The batch shaders discard a fragment on the positive side of a plane of its
// own, or of every plane of a group 1 to 8: a box is cut away whole exactly
// when every point of it would be, and kept whole when no point of it would.
TEST(CutPlaneSlots, ABoxIsCutAwayOnlyWhereTheShadersDiscardAllOfIt)
{
    using Vec = Wm4::Vector3<float>;
    struct Row {
        const char* name;
        Vec centre;
        // A mask of plane ids that do not apply to the box: 1 leaves out plane 1, 2 leaves out
        // plane 2.
        uint32_t excluded;
        bool grouped; // planes 1 (x > 0 cut) and 2 (y > 0 cut) in one group
        // The answer of cutsAway, with that of cutsNothing in the next field. Both are false when
        // the box is only partly cut or touches a plane, and no row has both true.
        bool expected;
        bool keptWhole;
    };
    // The boxes have half size 1, so centre x = 5 spans 4 to 6, wholly beyond plane 1, while x = 1
    // spans 0 to 2 and touches it, which counts as neither cut away nor kept whole. In a group one
    // plane on whose kept side the box lies is enough to keep it: (5, -5) stays whole. Excluding
    // plane 2 leaves plane 1 as the whole group, so (5, 5) is cut away by it alone.
    const Row rows[] = {
        {"wholly beyond plane 1", Vec(5, -5, 0), 0, false, true, false},
        {"straddling plane 1", Vec(0.5f, -5, 0), 0, false, false, false},
        {"a face on plane 1", Vec(1, -5, 0), 0, false, false, false},
        {"a face on plane 1, on its kept side", Vec(-1, -5, 0), 0, false, false, false},
        {"on the kept side of both", Vec(-5, -5, 0), 0, false, false, true},
        {"beyond plane 1, which it is excluded from", Vec(5, -5, 0), 1, false, false, true},
        {"beyond plane 2, excluded from plane 1 only", Vec(5, 5, 0), 1, false, true, false},
        {"grouped: beyond both planes", Vec(5, 5, 0), 0, true, true, false},
        {"grouped: beyond plane 1 only", Vec(5, -5, 0), 0, true, false, true},
        {"grouped: beyond both, excluded from plane 2", Vec(5, 5, 0), 2, true, true, false},
        {"grouped: straddling plane 2", Vec(5, 0.5f, 0), 0, true, false, false},
    };
    for (const Row& row : rows) {
        // A new manager for each row starts the ids again at 1 and 2, which the excluded masks
        // rely on and the assertions below confirm.
        ox::oxCutPlaneManager manager;
        ox::oxPointer<ox::oxNode> root = new ox::oxNode;
        ox::oxPointer<ox::oxCutPlane> x = test::addCutPlane(manager, *root, Vec(0, 0, 0), Vec(1, 0, 0));
        ox::oxPointer<ox::oxCutPlane> y = test::addCutPlane(manager, *root, Vec(0, 0, 0), Vec(0, 1, 0));
        ASSERT_TRUE(x && y);
        ASSERT_EQ(x->getCutPlaneId(), 1u);
        ASSERT_EQ(y->getCutPlaneId(), 2u);
        if (row.grouped)
            manager.groupCutPlanes({x, y});
        // Brings the world state of the planes under the root up to date before they are collected
        // and compared with world-space boxes.
        root->UpdateGS(true);
        CutPlaneUniformSet set;
        set.collect({x.get(), y.get()});
        EXPECT_EQ(set.isGrouped(), row.grouped) << "case " << row.name;
        EXPECT_EQ(set.cutsAway(boxBound(row.centre, 1.0f), row.excluded), row.expected) << "case " << row.name;
        EXPECT_EQ(set.cutsNothing(boxBound(row.centre, 1.0f), row.excluded), row.keptWhole) << "case " << row.name;
    }

    ox::oxCutPlaneManager manager;
    ox::oxPointer<ox::oxNode> root = new ox::oxNode;
    ox::oxPointer<ox::oxCutPlane> x = test::addCutPlane(manager, *root, Vec(0, 0, 0), Vec(1, 0, 0));
    root->UpdateGS(true);
    CutPlaneUniformSet set;
    EXPECT_FALSE(set.cutsAway(boxBound(Vec(5, 0, 0), 1.0f), 0)) << "no planes collected";
    EXPECT_TRUE(set.cutsNothing(boxBound(Vec(5, 0, 0), 1.0f), 0)) << "no planes collected";
    set.collect({x.get()});
    // A negative extent makes the bound invalid. Both questions then answer false, so a caller may
    // neither drop the geometry nor take it as untouched by the planes.
    ox::oxBoundingVolume empty = boxBound(Vec(5, 0, 0), 1.0f);
    (void)empty.setBoxExtent(Vec(-1, -1, -1));
    ASSERT_FALSE(empty.isValid());
    EXPECT_FALSE(set.cutsAway(empty, 0)) << "an empty bound";
    EXPECT_FALSE(set.cutsNothing(empty, 0)) << "an empty bound";
}

// A geometry the planes cut away whole never reaches a batch, whatever its
// list; one the planes only cross is drawn and cut by its shader.
TEST(BatchLists, GeometryCutAwayWholeIsLeftOut)
{
    using Vec = Wm4::Vector3<float>;
    BatchFixture fixture;
    ox::oxCutPlaneManager manager;
    ox::oxPointer<ox::oxNode> planes = new ox::oxNode;
    // The returned pointer is only tested here. The plane lives on under its node, and the test
    // reaches it later through the pass's getCutPlanes().
    ASSERT_TRUE(test::addCutPlane(manager, *planes, Vec(0, 0, 0), Vec(1, 0, 0)));
    planes->UpdateGS(true);
    fixture.pass->setCutPlaneRoot(planes.get());
    struct Row {
        Vec centre;
        uint8_t flags;
        int expectedList;
    };
    // With half size 1, x = 5 spans 4 to 6 and is gone whole, x = 0 spans -1 to 1 and is only
    // crossed, and x = -5 is kept. The first three rows are the three counted as cut away.
    const Row rows[] = {
        {Vec(5, 0, 0), Plain, -1}, {Vec(5, 0, 0), Ghosted, -1}, {Vec(5, 0, 0), Selected, -1},
        {Vec(0, 0, 0), Plain, 0},  {Vec(0, 0, 0), Ghosted, 1},  {Vec(-5, 0, 0), Plain, 0},
    };
    std::vector<ox::oxGeometry*> items;
    for (const Row& row : rows) {
        items.push_back(fixture.add(1, row.flags, 2));
        // Replaces the bound the geometry got when it was added. It has to be in place before the
        // run, which tests the planes against it.
        items.back()->setWorldBound(boxBound(row.centre, 1.0f));
    }
    fixture.pass->run();
    EXPECT_EQ(fixture.pass->getCutAwayCount(), 3);
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(placementOf(fixture, items[i]).list, rows[i].expectedList) << "row " << i;

    // Disabled, the plane cuts nothing away.
    fixture.pass->getCutPlanes().front()->setCutPlaneEnabled(false);
    // The count starts afresh with each run: 3 before, 0 now, and the first item is back in list
    // 0.
    fixture.pass->run();
    EXPECT_EQ(fixture.pass->getCutAwayCount(), 0);
    EXPECT_EQ(placementOf(fixture, items[0]).list, 0);
}

TEST(OcclusionHandOff, PublishesTheAnalysersOwnSetAndRechecksResidency)
{
    test::TestApplication application;
    kydSceneGraphAnalyzer& analyzer = application.renderer().getSceneGraphAnalyzer();
    IPCOcclusionPass pass("mainPipe");
    // Without an analyser the pass answers with an empty set, so it can be asked before it is
    // connected.
    EXPECT_TRUE(pass.getVisibleSet().empty()) << "no analyser yet";
    pass.setSceneGraphAnalyzer(&analyzer);
    ox::oxGenericPassPipelineCompileContext compile;
    pass.inOutVariableResolution(&compile);
    ASSERT_EQ(compile.mOutputVariables.count("VisibleSet"), 1u);
    EXPECT_EQ(compile.mOutputVariables["VisibleSet"].first, "oxVisibleSet*");
    EXPECT_EQ(compile.mOutputVariables["VisibleSet"].second, &analyzer.editVisibleSet()) << "the vector, not a copy";
    EXPECT_EQ(&pass.getVisibleSet(), &analyzer.getVisibleSet());

    // Marked resident, but without buffers: the run finds out.
    ox::oxPointer<test::KeyedGeometry> item = new test::KeyedGeometry(1, true);
    // The null entry checks that the residency pass over the set skips it.
    analyzer.editVisibleSet() = {item.get(), nullptr};
    pass.run();
    EXPECT_FALSE(item->isRenderable(false));
    // The item is declared after the application and so destroyed before it. Emptying the set
    // keeps the analyser from being left with a pointer to it.
    analyzer.editVisibleSet().clear();
}

} // namespace
} // namespace kyd
