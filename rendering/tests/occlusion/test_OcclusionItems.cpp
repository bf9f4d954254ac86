/*
 * Checks how occlusion items are numbered and written into vertex buffers, how the box pool grows,
 * and when results are sized or withheld. Most tests edit the lists of an oxHBZTestData, call
 * updateVertexBuffer and read the floats back through vertexOf; the last one registers such data
 * with an oxHBZOcclusion and runs beginTests with a null argument. Lists hold plain pointers to
 * boxes owned by the test, so those boxes must stay at their addresses while the lists are used.
 */
#include "rendering/occlusion/oxHBZOcclusion.h"
#include "rendering/occlusion/oxHBZOcclusionPassCoreImplementation.h"
#include "rendering/occlusion/oxHBZTestData.h"
#include "rendering/occlusion/oxHBZ_AABB_Core.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/nodes/oxNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Returns the first float of a vertex. As the tests read it, floats 0 and 1 are the texel
// position, 2 to 4 the box minimum (or light position) and 5 to 7 the box maximum (or light
// range). Nothing checks the index or a null buffer, and the pointer is only good until the buffer
// is re-created.
const float* vertexOf(const ox::oxPointer<ox::oxVertexBuffer>& buffer, int index)
{
    return reinterpret_cast<const float*>(buffer->getDataByte()) + index * ox::oxHBZTestData::kFloatsPerVertex;
}

// Gives all three axes the same bounds, so one float identifies a box: box(2, 3) must show 2 at
// float 2 and 3 at float 5.
ox::oxHBZ_AABB box(float low, float high)
{
    ox::oxHBZ_AABB out;
    out.mMin = Wm4::Vector3<float>(low, low, low);
    out.mMax = Wm4::Vector3<float>(high, high, high);
    return out;
}

// Exposes the pool of the occlusion pass.
class PoolPass : public ox::oxHBZOcclusionPassCoreImplementation {
public:
    PoolPass() : ox::oxHBZOcclusionPassCoreImplementation("HBZ") {}
    using ox::oxHBZOcclusionPassCoreImplementation::getAABB;
};

} // namespace

TEST(OcclusionItems, TexelPositionsAndNewBoxes)
{
    struct Row {
        uint32_t item;
        float x;
        float y;
    };
    // x is a texel centre in clip space, y a row centre counted in rows. With width 256, item 0
    // lies at -1 + 1/256 = -0.99609375; item 600 is 2 * 256 + 88, so it lands in column 88 of row
    // 2, at y 2.5.
    for (const Row& row : {Row{0, -0.99609375f, 0.5f}, Row{255, 0.99609375f, 0.5f}, Row{256, -0.99609375f, 1.5f},
                           Row{600, -0.99609375f + 88.0f * (2.0f / 256.0f), 2.5f}}) {
        float x = 0;
        float y = 0;
        ox::oxHBZTestData::TexelPosition(row.item, 256, x, y);
        EXPECT_FLOAT_EQ(x, row.x) << "item " << row.item;
        EXPECT_FLOAT_EQ(y, row.y) << "item " << row.item;
    }
    const ox::oxHBZ_AABB_Core fresh;
    // A new box is inverted, its minimum far above its maximum, so it is not a valid volume until
    // bounds are written to it.
    EXPECT_EQ(fresh.mMin, Wm4::Vector3<float>(1.7014117e38f, 1.7014117e38f, 1.7014117e38f));
    EXPECT_EQ(fresh.mMax, Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(ox::oxHBZ_AABB().hasMoved());
}

TEST(OcclusionItems, NumberingStaticThenLightsThenDynamic)
{
    ox::oxHBZTestData data(256);
    // One row is reported even for zero items, so the height is never 0 here.
    EXPECT_EQ(data.getTheoriticalHeight(), 1u);
    EXPECT_EQ(data.getMaxTotalItems(), 0u);
    data.updateVertexBuffer();
    EXPECT_FALSE(data.getStaticItemListVBO()) << "empty lists make no buffer";
    EXPECT_FALSE(data.discardResults());

    // Both vectors are complete before any address is taken; growing them later would invalidate
    // the pointers in the lists.
    std::vector<ox::oxHBZ_AABB> statics = {box(0, 1), box(1, 2), box(2, 3)};
    std::vector<ox::oxHBZ_AABB> dynamics = {box(10, 11), box(11, 12), box(12, 13), box(13, 14)};
    for (ox::oxHBZ_AABB& b : statics)
        data.editStaticBoxes(true).push_back(&b);
    for (ox::oxHBZ_AABB& b : dynamics)
        data.editDynamicBoxes(true).push_back(&b);
    for (float x : {5.0f, 6.0f}) {
        auto* light = new ox::oxLight(ox::oxLight::LT_POINT);
        light->setPosition(Wm4::Vector3<float>(x, 0.0f, 0.0f));
        light->setFarAttenuationEnd(2.5f);
        data.editAllLightNodes(true).push_back(new ox::oxLightNode(light));
    }
    data.updateVertexBuffer();
    // The query clears its own answer: the first call after a buffer was created reports true, the
    // next one false.
    EXPECT_TRUE(data.discardResults()) << "new buffers";
    EXPECT_FALSE(data.discardResults()) << "answered once";
    // 3 static boxes + 2 lights + 4 dynamic boxes.
    EXPECT_EQ(data.getMaxTotalItems(), 9u);
    float x = 0;
    float y = 0;
    ox::oxHBZTestData::TexelPosition(2, 256, x, y);
    EXPECT_FLOAT_EQ(vertexOf(data.getStaticItemListVBO(), 2)[0], x);
    EXPECT_FLOAT_EQ(vertexOf(data.getStaticItemListVBO(), 2)[2], 2.0f);
    EXPECT_FLOAT_EQ(vertexOf(data.getStaticItemListVBO(), 2)[5], 3.0f);
    ox::oxHBZTestData::TexelPosition(3, 256, x, y);
    const float* light = vertexOf(data.getStaticLightListVBO(), 0);
    EXPECT_FLOAT_EQ(light[0], x) << "the first light is item 3";
    // A light is stored as its position followed by its attenuation end repeated for three axes,
    // where a box would have its maximum.
    EXPECT_EQ(std::vector<float>(light + 2, light + 8), (std::vector<float>{5, 0, 0, 2.5f, 2.5f, 2.5f}));
    // Dynamic numbering starts after 3 static boxes and 2 lights, hence item 5 at vertex 0 of its
    // own buffer.
    ox::oxHBZTestData::TexelPosition(5, 256, x, y);
    EXPECT_FLOAT_EQ(vertexOf(data.getDynamicItemListVBO(), 0)[0], x) << "the first dynamic box is item 5";
    EXPECT_FLOAT_EQ(vertexOf(data.getDynamicItemListVBO(), 3)[7], 14.0f);

    // Same counts: no new buffer, no discard.
    const ox::oxVertexBuffer* before = data.getStaticItemListVBO().get();
    // The box is overwritten in place, so the listed pointer stays the same. The next call ignores
    // the returned list and only announces the edit.
    statics[0] = box(-1, 0);
    data.editStaticBoxes(true);
    data.updateVertexBuffer();
    EXPECT_FALSE(data.discardResults());
    EXPECT_EQ(data.getStaticItemListVBO().get(), before);
    EXPECT_FLOAT_EQ(vertexOf(data.getStaticItemListVBO(), 0)[2], -1.0f);

    // A count change re-creates the buffer and withholds the results.
    ox::oxHBZ_AABB extra = box(3, 4);
    data.editStaticBoxes(true).push_back(&extra);
    data.updateVertexBuffer();
    EXPECT_TRUE(data.discardResults());
    EXPECT_EQ(data.getStaticItemListVBO()->GetVertexQuantity(), 4);
    // An emptied list keeps its old buffer.
    data.editStaticBoxes(true).clear();
    data.updateVertexBuffer();
    // The vertex quantity therefore cannot be taken as the current number of items.
    EXPECT_EQ(data.getStaticItemListVBO()->GetVertexQuantity(), 4);
}

// A rebuilt dynamic list is written whole: a box whose node did not move must
// not stay at the zeros of its new buffer (texel 0, a point at the origin).
TEST(OcclusionItems, RebuiltDynamicListsWriteEveryVertexAndOnlyMovedBoxesAfter)
{
    ox::oxPointer<ox::oxNode> node = new ox::oxNode();
    node->editWorldBound().setCenter(Wm4::Vector3<float>(4.0f, 0.0f, 0.0f));
    node->editWorldBound().setBoxExtent(Wm4::Vector3<float>(1.0f, 1.0f, 1.0f));
    // With clean flags the box does not count as moved, so its first vertex can only come from the
    // rebuild. Centre 4 and extent 1 give the x bounds 3 and 5 expected below.
    node->Clean_Flags();
    ox::oxHBZ_AABB_Core still;
    still.setNode(node.get());
    ox::oxHBZ_AABB_Core other;
    other.setNode(node.get());
    ox::oxHBZTestData data(256);
    data.editDynamicBoxes(true) = {&other, &still};
    data.updateVertexBuffer();
    float x = 0;
    float y = 0;
    ox::oxHBZTestData::TexelPosition(1, 256, x, y);
    // Kept across the later updates; this works because the item count stays at two and the buffer
    // is not replaced.
    const float* vertex = vertexOf(data.getDynamicItemListVBO(), 1);
    EXPECT_FLOAT_EQ(vertex[0], x);
    EXPECT_FLOAT_EQ(vertex[2], 3.0f);
    EXPECT_FLOAT_EQ(vertex[5], 5.0f);

    // Between rebuilds only moved boxes are rewritten.
    float* writable = reinterpret_cast<float*>(data.getDynamicItemListVBO()->getDataByte());
    // Overwrites the minimum x of vertex 1 with a marker value that any rewrite would destroy.
    writable[8 + 2] = 99.0f;
    data.updateVertexBuffer();
    EXPECT_FLOAT_EQ(vertex[2], 99.0f) << "an unmoved box keeps its vertex";
    node->editWorldBound().setCenter(Wm4::Vector3<float>(6.0f, 0.0f, 0.0f));
    // The flags were cleared above, so the node has to be marked again for the box to count as
    // moved. Its minimum x is then 6 - 1 = 5.
    node->setDirty(0x40, false, false);
    data.updateVertexBuffer();
    EXPECT_FLOAT_EQ(vertex[2], 5.0f) << "a moved box is rewritten at its new place";
}

TEST(OcclusionItems, PoolGrowsByTwentyAndResultsGrowWithTheItems)
{
    PoolPass pass;
    EXPECT_EQ(pass.getPoolSize(), 0u);
    ox::oxHBZ_AABB_Core* first = pass.getAABB(0);
    EXPECT_EQ(pass.getPoolSize(), 20u);
    // Index 19 is the last one in the first block of 20; index 20 forces the second block.
    pass.getAABB(19);
    EXPECT_EQ(pass.getPoolSize(), 20u);
    pass.getAABB(20);
    EXPECT_EQ(pass.getPoolSize(), 40u);
    EXPECT_EQ(pass.getAABB(0), first) << "growth keeps the boxes";
    EXPECT_EQ(pass.getStats(), "Number of Visible Items: 0\nNumber of Visible Lights: 0");

    ox::oxHBZOcclusion occlusion;
    const unsigned char* results = nullptr;
    // Starting at -1 proves that the call writes both outputs even when it has no results.
    int count = -1;
    int bytes = -1;
    occlusion.getResult(results, count, bytes, nullptr, nullptr);
    EXPECT_EQ(results, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bytes, 2) << "no cycle yet";
    occlusion.beginTests(nullptr);
    EXPECT_EQ(occlusion.getLargestItemCount(), 0u);
    EXPECT_EQ(occlusion.getResultsArray(), nullptr);

    // Sized once for the largest row, so the addresses handed out below stay valid.
    std::vector<ox::oxHBZ_AABB> boxes(600);
    struct Row {
        std::size_t items;
        uint32_t height;
    };
    // The heights follow items / 256 + 1 in whole numbers: 255 gives 1, 256 already gives 2, and
    // 600 gives 3.
    for (const Row& row : {Row{255, 1}, Row{256, 2}, Row{600, 3}}) {
        ox::oxHBZTestData data(256);
        for (std::size_t i = 0; i < row.items; ++i)
            data.editStaticBoxes(true).push_back(&boxes[i]);
        occlusion.registerHBZTestData(&data);
        occlusion.beginTests(nullptr);
        EXPECT_EQ(occlusion.getResultsHeight(), row.height) << row.items << " items";
        // The data dies at the end of each pass through the loop, so it must be unregistered
        // first.
        occlusion.unregisterHBZTestData(&data);
    }
    occlusion.beginTests(nullptr);
    EXPECT_EQ(occlusion.getResultsHeight(), 3u) << "results never shrink";

    // Withheld results hand out nothing.
    ox::oxHBZTestData grown(256);
    grown.editStaticBoxes(true).push_back(&boxes[0]);
    // Creates the first buffer, which leaves a discard pending for beginTests to pick up.
    grown.updateVertexBuffer();
    occlusion.registerHBZTestData(&grown);
    occlusion.registerHBZTestData(&grown);
    occlusion.beginTests(nullptr);
    EXPECT_TRUE(occlusion.isDiscarding());
    occlusion.getResult(results, count, bytes, nullptr, nullptr);
    EXPECT_EQ(results, nullptr);
    EXPECT_EQ(count, 0);
    // 0 bytes marks withheld results, unlike the 2 reported before any cycle.
    EXPECT_EQ(bytes, 0);
    occlusion.unregisterHBZTestData(&grown);
}
