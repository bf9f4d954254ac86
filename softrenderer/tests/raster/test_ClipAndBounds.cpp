/*
 * Pins down how the rasteriser rejects, clamps or flags geometry before any pixel is drawn. World
 * boxes are sorted by groups of clip planes into removed, cut or kept; triangles and hierarchy
 * nodes are turned into pixel rectangles inside one tile. Samples lie on whole coordinates, so a
 * shape that fits between two neighbouring columns is dropped. The node tests join both halves,
 * because a projected node is also classified against the clip planes. Tests that reach into a
 * thread context first call setNoThreads, then fill in the context by hand instead of drawing a
 * frame.
 */
#include "softrenderer/tests/raster/srRasterTestScene.h"

using namespace sr;
using namespace sr::test;

namespace {

using ClipPlaneGroups = RasterTest;
using TileBounds = RasterTest;

constexpr float kB = 2147479552.0f;

} // namespace

// The expected result is -1 for a removed box, 0 for a cut one and 1 for one left whole. A plane
// (a, b, c, d) removes the side where a x + b y + c z + d is positive. A group removes just the
// space that every plane in it removes, while separate groups each remove on their own.
TEST_F(ClipPlaneGroups, BoxesAreClassifiedAgainstGroups)
{
    const Wm4::Vector4<float> cut(0, 0, 1, -5), farCut(0, 0, 1, -100), side(1, 0, 0, -0.5f);
    struct Case {
        const char* name;
        std::vector<Wm4::Vector4<float>> planes;
        // ids holds one entry per plane. groups holds the number of planes in each group, taken in
        // order from the plane list, so {2} is one group of two and {1, 1} two groups of one.
        std::vector<unsigned> ids, groups;
        float zMin, zMax;
        // A plane is left out when its id and the mask share a bit: id 2 with mask 2 is skipped,
        // id 0 with mask 0 is not.
        unsigned mask;
        int expected;
    };
    // For the plane z - 5, a box at z 4 ... 5 gives -1 ... 0 and is kept, while 5 ... 6 gives 0
    // ... 1 and is removed, so touching counts towards the side the box lies on. In the last case
    // z - 5 is positive throughout but z - 6.5 runs from -0.5 to 0.5, so the group cuts the box.
    const Case cases[] = {
        {"no planes", {}, {}, {}, 6, 7, 0, 1},
        {"wholly removed", {cut}, {0}, {1}, 6, 7, 0, -1},
        {"wholly kept", {cut}, {0}, {1}, 0, 4, 0, 1},
        {"cut", {cut}, {0}, {1}, 4, 6, 0, 0},
        {"touching from below is spared", {cut}, {0}, {1}, 4, 5, 0, 1},
        {"touching from above is removed", {cut}, {0}, {1}, 5, 6, 0, -1},
        {"excluded by the mask", {cut}, {2}, {1}, 6, 7, 2, 1},
        {"mask all ignores ids", {cut}, {1}, {1}, 6, 7, 0xFFFFFFFF, 1},
        {"first spares, second cuts", {farCut, side}, {0, 0}, {1, 1}, 6, 7, 0, 0},
        {"a later group removes all", {side, cut}, {0, 0}, {1, 1}, 6, 7, 0, -1},
        {"a group of two both above", {cut, Wm4::Vector4<float>(0, 0, 1, -6)}, {0, 0}, {2}, 6.5f, 7, 0, -1},
        {"a group of two, one spares", {cut, farCut}, {0, 0}, {2}, 6, 7, 0, 1},
        {"a group of two, one cuts", {cut, Wm4::Vector4<float>(0, 0, 1, -6.5f)}, {0, 0}, {2}, 6, 7, 0, 0},
    };
    for (const Case& c : cases) {
        srRasterizerWorkers workers;
        workers.setClipPlanes(c.planes.data(), c.ids.data(), c.groups.data(), unsigned(c.planes.size()),
                              unsigned(c.groups.size()));
        // The box is its lowest corner followed by its highest, in x, y, z order.
        const float box[6] = {0, 0, c.zMin, 1, 1, c.zMax};
        EXPECT_EQ(workers.classifyBoxAgainstClipPlanes(box, nullptr, c.mask), c.expected) << c.name;
    }
}

// A box in model space with a transformation must be judged at its place in the world. Plane z - 5
// gives 0.5 ... 1.5 for the moved box and -2.5 ... -1.5 for the same box unmoved.
TEST_F(ClipPlaneGroups, TranslatedInstancesMoveThePlanes)
{
    const Wm4::Vector4<float> plane(0, 0, 1, -5);
    const unsigned id = 0, group = 1;
    srRasterizerWorkers workers;
    workers.setNoThreads(1);
    workers.setClipPlanes(&plane, &id, &group, 1, 1);
    ox::oxGenericTransformation<float> moved;
    moved.SetTranslate(V3(0, 0, 3));
    const float box[6] = {0, 0, 2.5f, 1, 1, 3.5f}; // world z 5.5 ... 6.5
    EXPECT_EQ(workers.classifyBoxAgainstClipPlanes(box, &moved, 0), -1);
    EXPECT_EQ(workers.classifyBoxAgainstClipPlanes(box, nullptr, 0), 1);
    srRasterThreadContext& context = workers.contexts[0];
    // Instead of moving each box, the planes are brought into model space once per instance. With
    // a shift of 3 in z, d becomes -5 + 3 = -2, and model z 2.5 gives the same 0.5 as world z 5.5;
    // the normal does not change.
    workers.loadInstanceClipPlanes(context, &moved, 0);
    ASSERT_EQ(context.keptPlaneCount, 1u);
    ASSERT_EQ(context.keptGroupCount, 1u);
    EXPECT_EQ(context.modelPlanes[3], -2.0f) << "d + a.tx + b.ty + c.tz";
    EXPECT_EQ(context.modelPlanes[2], 1.0f);
    workers.loadInstanceClipPlanes(context, &moved, 1);
    EXPECT_EQ(context.keptPlaneCount, 1u) << "id 0 shares no bit with any mask";
}

// The caller may reuse its three arrays right after the call. The result must still come from the
// first plane, which z 6 ... 7 exceeds by 1 ... 2.
TEST_F(ClipPlaneGroups, PlanesAreCopied)
{
    std::vector<Wm4::Vector4<float>> planes{Wm4::Vector4<float>(0, 0, 1, -5)};
    std::vector<unsigned> ids{0}, groups{1};
    srRasterizer rasterizer;
    rasterizer.setClipPlanes(planes.data(), ids.data(), groups.data(), 1, 1);
    planes = {Wm4::Vector4<float>(9, 9, 9, 9)};
    ids = {7};
    groups = {4};
    const float box[6] = {0, 0, 6, 1, 1, 7};
    EXPECT_EQ(rasterizer.editWorkers().classifyBoxAgainstClipPlanes(box, nullptr, 0), -1);
}

TEST_F(TileBounds, TriangleRectangles)
{
    struct Case {
        const char* name;
        float p[3][2];
        // Bit k marks corner k as behind the eye. Such a corner's projection is mirrored, so the
        // rectangle opens away from it: with (50, 50) behind, the low sides drop to 0 while the
        // high sides stay at 12 and 10 from the two front corners.
        unsigned behind;
        bool kept;
        unsigned x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    const Case cases[] = {
        {"plain", {{1.2f, 1.2f}, {5.7f, 1.4f}, {3.0f, 6.9f}}, 0, true, 1, 1, 5, 6},
        {"inside one column", {{3.2f, 1}, {3.9f, 1}, {3.5f, 9}}, 0, false},
        {"reaching the next column", {{3.2f, 1}, {4.0f, 1}, {3.5f, 9}}, 0, true, 3, 1, 4, 9},
        {"left of the tile", {{-10, 1}, {-0.5f, 1}, {-3, 9}}, 0, false},
        {"past the right side", {{100, 1}, {300, 1}, {120, 9}}, 0, true, 100, 1, 127, 9},
        {"one corner behind", {{10, 10}, {12, 10}, {50, 50}}, 4, true, 0, 0, 12, 10},
        {"two corners behind", {{20, 20}, {5, 30}, {25, 10}}, 6, true, 0, 0, 127, 127},
        {"all behind", {{1, 1}, {50, 1}, {1, 50}}, 7, false},
    };
    for (const Case& c : cases) {
        // 999 lies beyond the last pixel, 127, so it cannot be mistaken for a computed bound.
        std::uint32_t x0 = 999, y0 = 999, x1 = 999, y1 = 999;
        EXPECT_EQ(triangleTileBounds(c.p[0], c.p[1], c.p[2], c.behind, 127, &x0, &y0, &x1, &y1), c.kept) << c.name;
        if (c.kept) {
            EXPECT_EQ(x0, c.x0) << c.name;
            EXPECT_EQ(y0, c.y0) << c.name;
            EXPECT_EQ(x1, c.x1) << c.name;
            EXPECT_EQ(y1, c.y1) << c.name;
        } else {
            EXPECT_EQ(x0, 999u) << c.name << ": outputs untouched";
        }
    }
    const float nan = std::nanf(""), inf = INFINITY;
    // The infinite x has to be clamped before it becomes an integer, as C++ leaves the conversion
    // of an out-of-range float undefined.
    const float a[2] = {nan, 3}, b[2] = {inf, 40}, d[2] = {5, 5};
    std::uint32_t x0, y0, x1, y1;
    EXPECT_TRUE(triangleTileBounds(a, b, d, 0, 127, &x0, &y0, &x1, &y1));
    EXPECT_EQ(x1, 127u) << "an infinite corner is unbounded, never converted";
}

namespace {

// A record mapping object (x, y, z) to screen (x, y) with depth d = z (the
// tile at the origin), plain or perspective divided by z.
void setDirectProjection(srInstanceProjection& record)
{
    // The coefficients come in three groups of four, for x, y, z and 1: first depth, then screen
    // x, then screen y. The leading 0, 0, 1, 0 thus makes depth equal to z.
    const float rows[12] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0};
    std::copy(rows, rows + 12, record.rows);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(identity, identity + 9, record.normal);
    // A finished record also holds each depth coefficient four times over, so this comes after
    // rows is filled.
    record.splat();
}

// A hierarchy of a single leaf around the given box, so that reference 0 names the node under
// test.
struct BoxHierarchy {
    explicit BoxHierarchy(const ox::oxBBox& box)
    {
        ox::oxGNode node;
        node.setBBox(box);
        node.setLeaf(0, 1);
        bvh.editNodes().push_back(node);
        bvh.editPrimitives().push_back(0);
    }
    ox::oxGenericBVH bvh;
};

} // namespace

// projectNodeBox takes the node number in ref and returns flags in the same variable. The
// rectangle packs x0, x1, y0 and y1 into one byte each, lowest byte first. The key comes from the
// nearest depth: 1/(z + 1) in the parallel case, so z = 1 gives 0.5, and 1/z in perspective, so z
// = 2 gives 0.5.
TEST_F(TileBounds, NodeBoxes)
{
    srRasterizerWorkers workers;
    workers.setNoThreads(1);
    srRasterThreadContext& context = workers.contexts[0];
    context.tileMask = 127;
    for (int k = 0; k < 4; ++k)
        context.tileOriginX[k] = context.tileOriginY[k] = 0.0f;
    srInstanceProjection record;
    setDirectProjection(record);
    struct Case {
        const char* name;
        bool perspective;
        ox::oxBBox box;
        bool kept;
        std::uint32_t flags, rectangle;
        float key;
    };
    // The top bit marks a small rectangle: columns 5 ... 6 with rows 1 ... 2 raise it, columns 5
    // ... 7 do not. In perspective the lower bound divides by the far depth and the upper by the
    // near one, 21 / 4 = 5.25 and 41 / 2 = 20.5, hence 5 and 20. A box reaching behind the eye has
    // no finite bound, so it gets the whole tile and an infinite key.
    const Case cases[] = {
        {"orthographic, small", false, ox::oxBBox::Make(5, 1, 1, 6.9f, 2.5f, 2), true, 0x80000000u,
         5 | 6 << 8 | 1 << 16 | 2 << 24, 0.5f},
        {"not small at 7", false, ox::oxBBox::Make(5, 1, 1, 7, 2.5f, 2), true, 0, 5 | 7 << 8 | 1 << 16 | 2 << 24,
         0.5f},
        {"between two columns", false, ox::oxBBox::Make(3.2f, 1, 1, 3.9f, 5, 2), false, 0, 0, 0},
        {"reaching the next column", false, ox::oxBBox::Make(3.2f, 1, 1, 4.0f, 5, 2), true, 0,
         3 | 4 << 8 | 1 << 16 | 5 << 24, 0.5f},
        {"clamped to the tile", false, ox::oxBBox::Make(-50, 100, 0, 500, 300, 2), true, 0,
         0 | 127 << 8 | 100 << 16 | 127 << 24, 1.0f},
        {"behind the eye (orthographic)", false, ox::oxBBox::Make(0, 0, -3, 9, 9, -1), false, 0, 0, 0},
        {"behind the eye (perspective)", true, ox::oxBBox::Make(0, 0, -3, 9, 9, 0), false, 0, 0, 0},
        {"perspective, in front", true, ox::oxBBox::Make(21, 21, 2, 41, 61, 4), true, 0,
         5 | 20 << 8 | 5 << 16 | 30 << 24, 0.5f},
        {"one corner behind", true, ox::oxBBox::Make(1, 1, -1, 2, 2, 4), true, 0, 0 | 127 << 8 | 0 << 16 | 127 << 24,
         INFINITY},
    };
    for (const Case& c : cases) {
        const BoxHierarchy hierarchy(c.box);
        std::uint32_t ref = 0, rectangle = 0;
        float key = -1.0f;
        const bool kept = c.perspective ? workers.projectNodeBox<true>(ref, hierarchy.bvh, record, context, key,
                                                                       rectangle, 0, nullptr)
                                        : workers.projectNodeBox<false>(ref, hierarchy.bvh, record, context, key,
                                                                        rectangle, 0, nullptr);
        EXPECT_EQ(kept, c.kept) << c.name;
        // For a rejected node the three outputs carry no promise and are not looked at.
        if (!kept || !c.kept)
            continue;
        EXPECT_EQ(ref, c.flags) << c.name;
        EXPECT_EQ(rectangle, c.rectangle) << c.name;
        EXPECT_FLOAT_EQ(key, c.key) << c.name;
    }
}

TEST_F(TileBounds, ClipPlanesFlagOrRejectNodes)
{
    srRasterizerWorkers workers;
    workers.setNoThreads(1);
    const Wm4::Vector4<float> plane(0, 0, 1, -5);
    const unsigned id = 0, group = 1;
    workers.setClipPlanes(&plane, &id, &group, 1, 1);
    srRasterThreadContext& context = workers.contexts[0];
    context.tileMask = 127;
    srInstanceProjection record;
    setDirectProjection(record);
    struct Case {
        float zMin, zMax;
        bool kept;
        std::uint32_t flags;
    };
    // The plane z - 5 rejects the first box, cuts the second and spares the third. Just the cut
    // node carries 0x40000000, and the boxes are ten pixels wide so that the small flag stays out
    // of the result.
    for (const Case& c : {Case{6, 7, false, 0}, Case{4, 6, true, 0x40000000u}, Case{1, 4, true, 0}}) {
        const BoxHierarchy hierarchy(ox::oxBBox::Make(10, 10, c.zMin, 20, 20, c.zMax));
        std::uint32_t ref = 0, rectangle = 0;
        float key = 0;
        EXPECT_EQ(workers.projectNodeBox<false>(ref, hierarchy.bvh, record, context, key, rectangle, 0, nullptr),
                  c.kept)
            << c.zMin;
        if (c.kept) {
            EXPECT_EQ(ref, c.flags) << c.zMin;
        }
    }
}
