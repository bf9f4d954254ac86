/*
 * Tests the steps between a scene and its triangles: choosing a pyramid level for a screen
 * rectangle, the occlusion test, the node heap, the block stack and the choice of kernel variant.
 * These run on a worker context set up by hand, with pyramid cells and heap entries written
 * directly. The last two tests draw small whole frames instead and read ids and material words
 * back at chosen pixels. Keys grow towards the eye, and 0 marks an empty pixel.
 */
#include "softrenderer/tests/raster/srRasterTestScene.h"

#include <set>

using namespace sr;
using namespace sr::test;

namespace {

using TileTraversal = RasterTest;

std::uint32_t rect(unsigned x0, unsigned x1, unsigned y0, unsigned y1)
{
    // One byte per bound, both ends inclusive, so each must stay below 256 or it spills into its
    // neighbour. Columns 1 to 6 on rows 0 to 1 give 0x01000601.
    return x0 | x1 << 8 | y0 << 16 | y1 << 24;
}

// A square of two triangles facing the camera at the origin, at depth z.
unsigned addSquare(TestScene& scene, float half, float z)
{
    return scene.addMesh({V3(-half, -half, z), V3(half, -half, z), V3(half, half, z), V3(-half, half, z)},
                         {0, 1, 2, 0, 2, 3});
}

} // namespace

// The result is the smallest power of two whose aligned blocks cover lo to hi with at most two of
// them. For 1 to 6, size 2 would need four blocks, while size 4 needs 0-3 and 4-7.
TEST_F(TileTraversal, AlignedBlockSizes)
{
    struct Case {
        unsigned lo, hi, size;
    };
    for (const Case& c : {Case{5, 6, 1}, Case{3, 4, 1}, Case{1, 6, 4}, Case{0, 127, 64}, Case{0, 255, 128},
                          Case{6, 9, 2}, Case{7, 7, 1}, Case{0, 1, 1}, Case{2, 5, 2}})
        EXPECT_EQ(srAlignedBlockSize(c.lo, c.hi), c.size) << c.lo << " to " << c.hi;
}

TEST_F(TileTraversal, OcclusionTestReadsOneLevelAndIsStrict)
{
    srDrawBuffer buffer;
    buffer.setTilePixelSize(16);
    buffer.setScreenSize(16, 16);
    buffer.clearTileHierarchies();
    srRasterizerWorkers workers;
    // The buffer is sized and cleared before the workers see it, and the contexts are created by
    // setNoThreads before contexts[0] is taken and set up for tile 0.
    workers.drawBuffer = &buffer;
    workers.setNoThreads(1);
    srRasterThreadContext& context = workers.contexts[0];
    workers.setupTile(context, 0);
    srTileHierarchy& tile = buffer.editTiles()[0];
    float* depth = buffer.editScreenBuffer().editDepth();

    EXPECT_TRUE(nodePassesOcclusionTest(context, rect(0, 15, 0, 15), 1e-20f)) << "a cleared tile lets all pass";
    // The cleared tile holds 0, and 0 is not greater than 0.
    EXPECT_FALSE(nodePassesOcclusionTest(context, rect(0, 15, 0, 15), 0.0f));
    // Level 0 (cells of 8): the whole tile.
    for (unsigned m = 0; m < 4; ++m)
        tile.editTile(0, m) = 2.0f;
    EXPECT_FALSE(nodePassesOcclusionTest(context, rect(0, 15, 0, 15), 2.0f)) << "equal keys are dropped";
    EXPECT_TRUE(nodePassesOcclusionTest(context, rect(0, 15, 0, 15), 2.5f));
    // Columns 5-6 and rows 5-6: single pixels of the depth plane.
    depth[srMorton(5, 5)] = depth[srMorton(6, 5)] = depth[srMorton(5, 6)] = 3.0f;
    depth[srMorton(6, 6)] = 1.0f;
    // The range fits two single pixels each way, so pixels are read and level 0 is not: 1.5 is
    // below the 2.0 stored there, yet passes because the smallest pixel, (6, 6), holds 1.0.
    // Raising that one to 3.0 hides the node.
    EXPECT_TRUE(nodePassesOcclusionTest(context, rect(5, 6, 5, 6), 1.5f));
    depth[srMorton(6, 6)] = 3.0f;
    EXPECT_FALSE(nodePassesOcclusionTest(context, rect(5, 6, 5, 6), 1.5f));
    EXPECT_FALSE(nodePassesOcclusionTest(context, rect(6, 6, 6, 6), 3.0f)) << "one pixel, strict";
    // Columns 1-6 (blocks of 4) on rows 0-1: level L - 2 = 1.
    for (unsigned m = 0; m < 16; ++m)
        tile.editTile(1, m) = 4.0f;
    // The wider side sets the block size: columns 1 to 6 need blocks of 4 although rows 0 to 1
    // would do with 1. Two cells are read, and lowering one to 0.5 is enough to let a key of 1.0
    // through.
    EXPECT_FALSE(nodePassesOcclusionTest(context, rect(1, 6, 0, 1), 4.0f));
    tile.editTile(1, srMorton(1, 0)) = 0.5f;
    EXPECT_TRUE(nodePassesOcclusionTest(context, rect(1, 6, 0, 1), 1.0f));
}

TEST_F(TileTraversal, NodeHeapOrder)
{
    srRasterizerWorkers workers;
    workers.setNoThreads(1);
    srRasterThreadContext& context = workers.contexts[0];
    for (unsigned i = 0; i < 5; ++i)
        pushNodeHeap(context, {i, 0, 0, float(i % 3)});
    pushNodeHeap(context, {9, 0, 0, -1.0f});
    EXPECT_EQ(popNodeHeap(context).key, INFINITY) << "a negative key counts as +infinity";
    float last = INFINITY;
    // Five nodes remain, with keys 0, 1, 2, 0, 1 in push order; they must come out as 2, 1, 1, 0,
    // 0.
    while (context.heapCount > 0) {
        const float key = popNodeHeap(context).key;
        EXPECT_LE(key, last);
        last = key;
    }
    // Equal children: the right one rises.
    context.heap[0] = {0, 0, 0, 1.0f};
    context.heap[1] = {1, 0, 0, 5.0f};
    context.heap[2] = {2, 0, 0, 5.0f};
    context.heapCount = 3;
    siftDownNodeHeap(context);
    // Slot 2 rose to the root and the old root sank into its place; slot 1 is untouched.
    EXPECT_EQ(context.heap[0].instance, 2u);
    EXPECT_EQ(context.heap[2].instance, 0u);
    // The array grows when full.
    context.heapCount = 0;
    for (unsigned i = 0; i < 70000; ++i)
        pushNodeHeap(context, {i, 0, 0, float(i)});
    // Entry 65537 triggers one growth by 16384, which gives 81920 slots and holds all 70000.
    // Resetting heapCount above did not shrink the array.
    EXPECT_EQ(context.heap.size(), 65536u + 16384u);
    EXPECT_EQ(popNodeHeap(context).instance, 69999u);
}

TEST_F(TileTraversal, AncestorBlocks)
{
    srRasterizerWorkers workers;
    workers.setNoThreads(1);
    srRasterThreadContext& context = workers.contexts[0];
    EXPECT_EQ(pushAncestorBlocks(workers, context, 0, 0, 0, 0, 0), 0u);
    EXPECT_EQ(context.stack[0].parent, -1);
    // A horizontal pair of cells at level 1, parents of the blocks of level 2.
    const std::uint32_t pair = pushAncestorBlocks(workers, context, 2, 4, 5, 4, 5);
    // The result packs one stack index per byte, in the order of the four cells passed. Cells 4,
    // 5, 4, 5 give entries 2, 3, 2, 3, since a repeated cell shares its entry. Both have the
    // parent cell 4 >> 2 = 1 in entry 1, which hangs from the root in entry 0.
    EXPECT_EQ(pair, 2u | 3u << 8 | 2u << 16 | 3u << 24);
    EXPECT_EQ(context.stack[1].cell, 1u);
    EXPECT_EQ(context.stack[1].parent, 0);
    EXPECT_EQ(context.stack[2].cell, 4u);
    EXPECT_EQ(context.stack[3].cell, 5u);
    EXPECT_EQ(context.stack[3].parent, 1);
    EXPECT_EQ(context.stack[3].level, 2u);
    // Four distinct parents, each its own entry.
    const std::uint32_t four = pushAncestorBlocks(workers, context, 1, 0, 1, 2, 3);
    // Numbering starts again after the root, so this call overwrites the entries of the one
    // before, and indices from an earlier call are no longer valid.
    EXPECT_EQ(four, 1u | 2u << 8 | 3u << 16 | 4u << 24);
}

TEST_F(TileTraversal, VariantChoice)
{
    // The first argument picks odd numbers when true and even ones when false; the other two
    // together add 6. currentVariant() takes the same choices from the camera's projection, the
    // culling flag and the buffer contents.
    EXPECT_EQ(srRasterizerWorkers::selectVariant(false, false, false), 2);
    EXPECT_EQ(srRasterizerWorkers::selectVariant(true, true, true), 7);
    EXPECT_EQ(srRasterizerWorkers::selectVariant(true, false, false), 1);
    EXPECT_EQ(srRasterizerWorkers::selectVariant(false, true, true), 8);

    ox::oxCamera camera;
    lookAt(camera, V3(0, 0, 2), V3(0, 0, -8), false);
    srDrawBuffer buffer;
    srRasterizerWorkers workers;
    workers.camera = &camera;
    workers.drawBuffer = &buffer;
    workers.backFaceCulling = false;
    EXPECT_EQ(workers.currentVariant(), 2);
    lookAt(camera, V3(0, 0, 2), V3(0, 0, -8), true);
    workers.backFaceCulling = true;
    buffer.editScreenBuffer().setContents(0x1F);
    EXPECT_EQ(workers.currentVariant(), 7);
}

TEST_F(TileTraversal, InstancesMaterialsAndIds)
{
    TestScene scene;
    const unsigned near = addSquare(scene, 1.0f, -4.0f);
    const unsigned far = addSquare(scene, 3.0f, -8.0f);
    scene.hierarchy.editMaterials() = {{0x0000AA00u, 0x01000000u}, {0x00BB0000u, 0x02000000u}};
    scene.addInstance(near, 11, V3(-1.5f, 0, 0), 1);
    scene.addInstance(near, 12, V3(1.5f, 0, 0), 77); // material out of range
    scene.addInstance(far, 13, V3(0, 0, 0), 0);
    scene.finish();
    ox::oxCamera camera;
    lookAt(camera, V3(0, 0, 0), V3(0, 0, -1));
    srRasterizer rasterizer;
    rasterizer.setNoThreads(2);
    rasterizer.setCamera(&camera);
    rasterizer.setSceneHierarchy(&scene.hierarchy);
    srDrawBuffer buffer;
    buffer.setTilePixelSize(16);
    drawFrame(rasterizer, buffer, 64, 64);
    // Screen centre (32, 32) sees the far square between the two near ones.
    EXPECT_EQ(idAt(buffer, 32, 32), 13u);
    EXPECT_EQ(buffer.getScreenBuffer().getPlane(2)[buffer.pixelIndex(32, 32)], 0x0000AA00u);
    EXPECT_EQ(idAt(buffer, 20, 32), 11u);
    EXPECT_EQ(buffer.getScreenBuffer().getPlane(2)[buffer.pixelIndex(20, 32)], 0x00BB0000u);
    // Plane 3 shares its word: the top byte comes from the second material word, 0x02000000 here,
    // and the low 24 bits hold the normal.
    EXPECT_EQ(buffer.getScreenBuffer().getPlane(3)[buffer.pixelIndex(20, 32)] >> 24, 0x02u);
    // Out of range: the default record, whatever was drawn before on that thread.
    EXPECT_EQ(idAt(buffer, 44, 32), 12u);
    EXPECT_EQ(buffer.getScreenBuffer().getPlane(2)[buffer.pixelIndex(44, 32)], 0x80808080u);
    EXPECT_EQ(buffer.getScreenBuffer().getPlane(3)[buffer.pixelIndex(44, 32)] >> 24, 0x64u);

    // Per-triangle ids and materials (indices range-checked), and an
    // instance that is not drawn.
    const unsigned triangleIds[2] = {101, 102};
    const unsigned triangleMaterials[2] = {0, 99};
    // The model refers to these local arrays, so they must outlive the frame. Both near squares
    // use this model. Instance 12 has no valid material of its own, so its triangles take
    // materials 0 and 99, and 99 falls back to the default record. Instance 11 keeps its material
    // 1.
    scene.hierarchy.editSrcModels()[near].triangleIds = triangleIds;
    scene.hierarchy.editSrcModels()[near].triangleMaterials = triangleMaterials;
    // The flag shares a word with the material index, so only its bit is cleared.
    scene.hierarchy.editInstances()[2].material &= ~srSceneHierarchy::kDrawnFlag;
    drawFrame(rasterizer, buffer, 64, 64);
    EXPECT_EQ(idAt(buffer, 32, 32), 0u) << "the far square is not drawn";
    const std::uint32_t* materials = buffer.getScreenBuffer().getPlane(2);
    std::set<std::uint32_t> ids, words;
    // A window of 16 by 16 pixels around (44, 32), large enough to meet both triangles of the
    // right-hand square.
    for (unsigned y = 24; y < 40; ++y)
        for (unsigned x = 36; x < 52; ++x)
            if (keyAt(buffer, x, y) > 0.0f) {
                ids.insert(idAt(buffer, x, y));
                words.insert(materials[buffer.pixelIndex(x, y)]);
            }
    EXPECT_EQ(ids, (std::set<std::uint32_t>{101, 102}));
    EXPECT_EQ(words, (std::set<std::uint32_t>{0x0000AA00u, 0x80808080u}));
    EXPECT_EQ(materials[buffer.pixelIndex(20, 32)], 0x00BB0000u) << "the instance's own material still wins";
}

TEST_F(TileTraversal, NothingIsDrawnWithoutWhatTheFrameNeeds)
{
    TestScene scene;
    scene.addInstance(addSquare(scene, 2.0f, -4.0f), 5);
    scene.finish();
    ox::oxCamera camera;
    lookAt(camera, V3(0, 0, 0), V3(0, 0, -1));
    srRasterizer rasterizer;
    rasterizer.setCamera(&camera);
    rasterizer.setSceneHierarchy(&scene.hierarchy);
    srDrawBuffer buffer;
    drawFrame(rasterizer, buffer, 32, 32);
    EXPECT_EQ(idAt(buffer, 16, 16), 0u) << "no threads yet";
    rasterizer.setNoThreads(0);
    drawFrame(rasterizer, buffer, 32, 32);
    EXPECT_EQ(idAt(buffer, 16, 16), 5u) << "0 threads is 1";

    srDrawBuffer ghost;
    ghost.editScreenBuffer().setContents(0x01);
    drawFrame(rasterizer, ghost, 32, 32);
    EXPECT_EQ(keyAt(ghost, 16, 16), 0.0f) << "a depth-only buffer gets no tiles";

    srSceneHierarchy empty;
    rasterizer.setSceneHierarchy(&empty);
    // The buffer still holds id 5 from the earlier frame, so reading 0 also shows that a frame
    // without a scene clears the old picture.
    drawFrame(rasterizer, buffer, 32, 32);
    EXPECT_EQ(idAt(buffer, 16, 16), 0u);

    // A model without an index buffer is skipped at the scene leaf.
    scene.hierarchy.editSrcModels()[0].indexBuffer = nullptr;
    rasterizer.setSceneHierarchy(&scene.hierarchy);
    drawFrame(rasterizer, buffer, 32, 32);
    EXPECT_EQ(idAt(buffer, 16, 16), 0u);
}
