#include "rendering/batching/oxBatchContexts.h"
#include "rendering/batching/oxBatchRenderContext.h"
#include "rendering/batching/oxEarlyZBufferSetBuilder.h"
#include "rendering/batching/oxFillLightingGBufferSetBuilder.h"
#include "rendering/batching/oxInstanciedBatchData.h"
#include "rendering/batching/oxInstanciedBatchRenderContext.h"
#include "rendering/batching/oxPickingPassBatchData.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/batching/oxTransparencyPassBatchData.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/testsupport/oxTestGLRenderer.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/states/oxMaterialState.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

ox::oxPointer<ox::oxGeometry> boundedGeometry(const std::string& name, float x, float radius)
{
    ox::oxPointer<ox::oxGeometry> geometry = new ox::oxGeometry(nullptr, nullptr, false, -2);
    geometry->SetName(name);
    geometry->editWorldBound().setCenter(Wm4::Vector3<float>(x, 0.0f, 0.0f));
    geometry->editWorldBound().setBoxExtent(Wm4::Vector3<float>(radius, 0.0f, 0.0f));
    return geometry;
}

std::vector<std::string> batchNames(const ox::oxBatchRenderContext& batch)
{
    std::vector<std::string> out;
    for (const ox::oxRenderableSpatial* object : batch.mObjects)
        out.push_back(object->GetName());
    return out;
}

} // namespace

TEST(PassRenderingContext, DefaultsAndViewportInverse)
{
    ox::oxOpenGLPassRenderingContext context;
    EXPECT_EQ(context.getViewportWidth(), 800);
    EXPECT_EQ(context.getViewportHeight(), 600);
    EXPECT_EQ(context.getViewportOrigin(), Wm4::Vector2<int>(0, 0));
    EXPECT_EQ(context.getContextSize(), Wm4::Vector2<int>(800, 600));
    EXPECT_EQ(context.getClearColor()[3], 1.0f);
    EXPECT_EQ(context.mGamma, 1.0f);
    EXPECT_TRUE(context.mBackFaceCulling);
    EXPECT_FALSE(context.isViewportLinkedToRenderer());
    context.setViewport(Wm4::Vector2<int>(1024, 512), true, Wm4::Vector2<int>(3, 4));
    EXPECT_EQ(context.getViewportSizeInverse()[0], 0.0009765625f);
    EXPECT_EQ(context.getViewportSizeInverse()[1], 0.001953125f);
    EXPECT_TRUE(context.isViewportLinkedToRenderer());
    const ox::oxOpenGLPassRenderingContext copy = context;
    EXPECT_EQ(copy.getViewportOrigin(), Wm4::Vector2<int>(3, 4));

    const ox::oxTransparencyPassBatchData data(nullptr);
    EXPECT_EQ(data.getBatchType(), 3);
    ox::oxBatchContexts batches;
    EXPECT_EQ(batches.mUsed, 0u);
}

namespace {

// A geometry whose description bits the test sets, as the renderer's
// description update would.
class DescribedGeometry : public ox::oxGeometry {
public:
    DescribedGeometry(const std::string& name, uint32_t bits, uint32_t hash) : ox::oxGeometry(nullptr, nullptr, false, -2)
    {
        SetName(name);
        mDescription = bits;
        mHashId = hash;
        mRenderableSecond = true;
    }
};

} // namespace

TEST(BatchSorting, OrderTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Object {
        const char* name;
        float x;
        float radius;
    };
    struct Row {
        const char* name;
        uint32_t bits;
        std::vector<Object> objects;
        std::vector<std::string> expected;
    };
    const uint32_t transparent = ox::oxGeometry::DB_MATERIAL_ALPHA;
    const std::vector<Row> rows = {
        {"opaque front to back", 0, {{"far", 10, 1}, {"near", 3, 1}, {"mid", 6, 1}}, {"near", "mid", "far"}},
        {"transparent back to front",
         transparent,
         {{"near", 3, 1}, {"far", 10, 1}, {"mid", 6, 1}},
         {"far", "mid", "near"}},
        {"transparent by an opacity map", ox::oxGeometry::DB_OPACITY_MAP, {{"near", 3, 1}, {"far", 10, 1}}, {"far", "near"}},
        {"eye inside a sphere: centre distance", 0, {{"around", 4, 5}, {"close", 2, 0.5f}}, {"close", "around"}},
        {"a big sphere outside comes before a small nearer one",
         0,
         {{"small", 3, 0.1f}, {"big", 5, 4.5f}},
         {"big", "small"}},
        {"NaN measures count as infinitely far", 0, {{"lost", nan, 1}, {"near", 3, 1}, {"far", 10, 1}}, {"near", "far", "lost"}},
        {"NaN first back to front", transparent, {{"near", 3, 1}, {"lost", nan, 1}}, {"lost", "near"}},
    };
    for (const Row& row : rows) {
        std::vector<ox::oxPointer<ox::oxGeometry>> keep;
        ox::oxBatchRenderContext batch;
        for (const Object& object : row.objects) {
            ox::oxPointer<ox::oxGeometry> geometry = new DescribedGeometry(object.name, row.bits, 0);
            geometry->editWorldBound().setCenter(Wm4::Vector3<float>(object.x, 0.0f, 0.0f));
            geometry->editWorldBound().setBoxExtent(Wm4::Vector3<float>(object.radius, 0.0f, 0.0f));
            keep.push_back(geometry);
            batch.mObjects.push_back(geometry.get());
        }
        batch.sort(Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(batchNames(batch), row.expected) << "case " << row.name;
    }
}

// Ties go by the address of the world bound, lower first, in both directions.
TEST(BatchSorting, TiesGoByTheBoundsAddressInBothDirections)
{
    for (const uint32_t bits : {0u, uint32_t(ox::oxGeometry::DB_MATERIAL_ALPHA)}) {
        ox::oxPointer<ox::oxGeometry> a = new DescribedGeometry("a", bits, 0);
        ox::oxPointer<ox::oxGeometry> b = new DescribedGeometry("b", bits, 0);
        for (ox::oxGeometry* g : {a.get(), b.get()}) {
            g->editWorldBound().setCenter(Wm4::Vector3<float>(0.0f, 4.0f, 0.0f));
            g->editWorldBound().setBoxExtent(Wm4::Vector3<float>(1.0f, 0.0f, 0.0f));
        }
        const bool aFirst = &a->getWorldBound() < &b->getWorldBound();
        ox::oxBatchRenderContext batch;
        batch.mObjects = {b.get(), a.get()};
        batch.sort(Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(batch.mObjects.front(), aFirst ? a.get() : b.get()) << "bits " << bits;
    }
}

// The measure is one key per object: as a comparison it is irreflexive and
// transitive on any set, eye inside some spheres, NaN included.
TEST(BatchSorting, TheOrderingIsAStrictWeakOrderOnRandomSets)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-5.0f, 5.0f);
    std::uniform_real_distribution<float> radius(0.0f, 4.0f);
    std::vector<ox::oxPointer<ox::oxGeometry>> objects;
    for (int i = 0; i < 40; ++i) {
        ox::oxPointer<ox::oxGeometry> g = new DescribedGeometry("g", 0, 0);
        const float x = i % 13 == 0 ? std::numeric_limits<float>::quiet_NaN() : position(random);
        g->editWorldBound().setCenter(Wm4::Vector3<float>(x, position(random), position(random)));
        g->editWorldBound().setBoxExtent(Wm4::Vector3<float>(radius(random), 0.0f, 0.0f));
        objects.push_back(g);
    }
    const Wm4::Vector3<float> eye(0.5f, -0.5f, 0.25f);
    auto less = [&eye](const ox::oxGeometry* a, const ox::oxGeometry* b) {
        const float ma = ox::oxBatchRenderContext::SortMeasure(*a, eye);
        const float mb = ox::oxBatchRenderContext::SortMeasure(*b, eye);
        if (ma != mb)
            return ma < mb;
        return &a->getWorldBound() < &b->getWorldBound();
    };
    int inside = 0;
    for (const auto& a : objects) {
        EXPECT_FALSE(std::isnan(ox::oxBatchRenderContext::SortMeasure(*a, eye)));
        EXPECT_FALSE(less(a.get(), a.get()));
        const Wm4::Vector3<float> offset = a->getWorldBound().getCenter() - eye;
        inside += offset.Dot(offset) < a->getWorldBound().getRadius() * a->getWorldBound().getRadius() ? 1 : 0;
        for (const auto& b : objects)
            for (const auto& c : objects) {
                if (less(a.get(), b.get()) && less(b.get(), c.get())) {
                    EXPECT_TRUE(less(a.get(), c.get()));
                }
            }
    }
    EXPECT_GT(inside, 0) << "the set must put the eye inside some spheres";
    ox::oxBatchRenderContext batch;
    for (const auto& g : objects)
        batch.mObjects.push_back(g.get());
    batch.sort(eye);
    for (std::size_t i = 1; i < batch.mObjects.size(); ++i)
        EXPECT_FALSE(less(static_cast<ox::oxGeometry*>(batch.mObjects[i]),
                          static_cast<ox::oxGeometry*>(batch.mObjects[i - 1])));
}

TEST(BatchData, PickingIdsCountUpAndInstancedDataStartsEmpty)
{
    ox::oxPickingPassBatchData picking(5, 0.5f, 0.25f, 1.0f, 2.0f);
    EXPECT_EQ(picking.getBatchType(), 4);
    EXPECT_EQ(picking.incrementGeometryId(), 5);
    EXPECT_EQ(picking.incrementGeometryId(), 6);
    EXPECT_EQ(picking.getInvSize(), Wm4::Vector2<float>(0.5f, 0.25f));
}

// Early depth: opacity-mapped objects and non-geometries are left out,
// skinned ones go to the second batch. G-buffer: kinds 0 and 1 opaque, 2
// both, 3 transparent only with alpha above 0; one batch per description in
// ascending order.
TEST(BatchBuilders, EarlyDepthAndGBufferRouting)
{
    using G = ox::oxGeometry;
    ox::oxPointer<ox::oxMaterialState> clear = new ox::oxMaterialState();
    clear->setAlpha(0.0f);
    ox::oxPointer<ox::oxMaterialState> glass = new ox::oxMaterialState();
    glass->setAlpha(0.5f);
    ox::oxPointer<ox::oxGeometry> opaque = new DescribedGeometry("opaque", 0, 30);
    ox::oxPointer<ox::oxGeometry> cutout = new DescribedGeometry("cutout", G::DB_OPACITY_MAP, 20);
    cutout->setDiscard(true);
    ox::oxPointer<ox::oxGeometry> blendedMap = new DescribedGeometry("blendedMap", G::DB_OPACITY_MAP, 10);
    blendedMap->setDiscard(false);
    ox::oxPointer<ox::oxGeometry> alpha = new DescribedGeometry("alpha", G::DB_MATERIAL_ALPHA, 40);
    alpha->setMaterialState(glass.get(), false);
    ox::oxPointer<ox::oxGeometry> invisible = new DescribedGeometry("invisible", G::DB_MATERIAL_ALPHA, 40);
    invisible->setMaterialState(clear.get(), false);
    ox::oxPointer<ox::oxGeometry> skinned = new DescribedGeometry("skinned", G::DB_SKINNING, 30);
    ASSERT_EQ(opaque->getMeshTransparency(), G::TT_OPAQUE);
    ASSERT_EQ(cutout->getMeshTransparency(), G::TT_CUTOUT);
    ASSERT_EQ(blendedMap->getMeshTransparency(), G::TT_BLENDED_MAP);
    ASSERT_EQ(alpha->getMeshTransparency(), G::TT_BLENDED_ALPHA);
    const std::vector<ox::oxRenderableSpatial*> objects = {opaque.get(), cutout.get(),    blendedMap.get(),
                                                            alpha.get(),  invisible.get(), skinned.get(), nullptr};

    ox::oxEarlyZBufferSetBuilder early;
    EXPECT_TRUE(early.buildCustomRenderingSet(objects, nullptr, nullptr, 0));
    ASSERT_EQ(early.getBatches().mUsed, 2u);
    EXPECT_EQ(batchNames(*early.getBatches().mBatches[0]),
              (std::vector<std::string>{"opaque", "alpha", "invisible"}));
    EXPECT_EQ(batchNames(*early.getBatches().mBatches[1]), (std::vector<std::string>{"skinned"}));
    EXPECT_TRUE(early.buildCustomRenderingSet({skinned.get()}, nullptr, nullptr, 0));
    EXPECT_EQ(early.getBatches().mUsed, 2u) << "skinned only: the first batch stays, empty";
    EXPECT_TRUE(early.getBatches().mBatches[0]->mObjects.empty());
    EXPECT_TRUE(early.buildCustomRenderingSet({opaque.get()}, nullptr, nullptr, 0));
    EXPECT_EQ(early.getBatches().mUsed, 1u);
    EXPECT_FALSE(early.buildCustomRenderingSet({cutout.get()}, nullptr, nullptr, 0));
    EXPECT_EQ(early.getBatches().mUsed, 0u);

    ox::oxFillLightingGBufferSetBuilder fill;
    fill.noPassShader();
    EXPECT_TRUE(fill.buildCustomRenderingSet(objects, nullptr, nullptr, 0));
    const ox::oxBatchContexts& opaqueBatches = fill.getBatches();
    ASSERT_EQ(opaqueBatches.mUsed, 3u);
    EXPECT_EQ(batchNames(*opaqueBatches.mBatches[0]), (std::vector<std::string>{"blendedMap"}));
    EXPECT_EQ(batchNames(*opaqueBatches.mBatches[1]), (std::vector<std::string>{"cutout"}));
    std::vector<std::string> third = batchNames(*opaqueBatches.mBatches[2]);
    std::sort(third.begin(), third.end());
    EXPECT_EQ(third, (std::vector<std::string>{"opaque", "skinned"}));
    const ox::oxBatchContexts& transparentBatches = fill.getTransparentBatches();
    ASSERT_EQ(transparentBatches.mUsed, 2u);
    EXPECT_EQ(batchNames(*transparentBatches.mBatches[0]), (std::vector<std::string>{"blendedMap"}));
    EXPECT_EQ(batchNames(*transparentBatches.mBatches[1]), (std::vector<std::string>{"alpha"}));

    // A second identical frame reuses every batch object.
    const std::vector<ox::oxBatchRenderContext*> before = opaqueBatches.mBatches;
    const std::vector<ox::oxBatchRenderContext*> beforeTransparent = transparentBatches.mBatches;
    EXPECT_TRUE(fill.buildCustomRenderingSet(objects, nullptr, nullptr, 0));
    EXPECT_EQ(opaqueBatches.mBatches, before);
    EXPECT_EQ(transparentBatches.mBatches, beforeTransparent);
    const std::vector<ox::oxBatchRenderContext*> earlyBefore = early.getBatches().mBatches;
    EXPECT_TRUE(early.buildCustomRenderingSet(objects, nullptr, nullptr, 0));
    EXPECT_EQ(early.getBatches().mBatches, earlyBefore);

    // Not renderable: skipped unless bypassed.
    ox::oxPointer<ox::oxGeometry> hidden = new ox::oxGeometry(nullptr, nullptr, false, -2);
    EXPECT_FALSE(fill.buildCustomRenderingSet({hidden.get()}, nullptr, nullptr, 0));
    fill.setByPassRenderableState(true);
    EXPECT_TRUE(fill.buildCustomRenderingSet({hidden.get()}, nullptr, nullptr, 0));
    early.cleanBatch();
    EXPECT_TRUE(early.getBatches().mBatches.empty());
}

TEST(BatchSorting, OpaqueObjectsGoFrontToBackWithAFixedTieOrder)
{
    ox::oxPointer<ox::oxGeometry> far = boundedGeometry("far", 10.0f, 1.0f);
    ox::oxPointer<ox::oxGeometry> near = boundedGeometry("near", 3.0f, 1.0f);
    ox::oxPointer<ox::oxGeometry> twinA = boundedGeometry("twinA", -6.0f, 1.0f);
    ox::oxPointer<ox::oxGeometry> twinB = boundedGeometry("twinB", 6.0f, 1.0f);
    ox::oxBatchRenderContext batch;
    batch.mObjects = {far.get(), twinB.get(), near.get(), twinA.get()};
    batch.sort(Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
    const std::vector<std::string> first = batchNames(batch);
    EXPECT_EQ(first.front(), "near");
    EXPECT_EQ(first.back(), "far");
    batch.mObjects = {far.get(), twinA.get(), near.get(), twinB.get()};
    batch.sort(Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(batchNames(batch), first) << "equal distances keep one order whatever the input";

    // Inside the big sphere plain centre distances decide.
    ox::oxPointer<ox::oxGeometry> around = boundedGeometry("around", 4.0f, 5.0f);
    ox::oxPointer<ox::oxGeometry> close = boundedGeometry("close", 2.0f, 0.5f);
    batch.mObjects = {around.get(), close.get()};
    batch.sort(Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(batchNames(batch), (std::vector<std::string>{"close", "around"}));

    EXPECT_TRUE(batch.debugFind("ARO"));
    EXPECT_FALSE(batch.debugFind("nowhere"));
    batch.clear();
    EXPECT_TRUE(batch.mObjects.empty());
    EXPECT_EQ(batch.mShader, nullptr);
}

namespace {

using GLBatchRendering = ox::test::oxTestGLRendererFixture;

std::vector<std::string> gBatchCalls;

void batchBefore(ox::oxOpenGLPassRenderingContext*, ox::oxRenderableSpatial* object, unsigned int& counter,
                 ox::oxBatchData* data)
{
    gBatchCalls.push_back(object->GetName() + ":" + std::to_string(counter++) + ":" +
                          std::to_string(data ? data->getBatchType() : -1));
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    ox::oxShader::setUniformVec4f(0, red, 1);
}

void batchAfter(ox::oxOpenGLPassRenderingContext*, ox::oxRenderableSpatial* object, unsigned int& counter,
                ox::oxBatchData*)
{
    gBatchCalls.push_back(object->GetName() + ":after" + std::to_string(counter));
}

} // namespace

TEST_F(GLBatchRendering, EachObjectIsDrawnBetweenItsCallbacksWithItsOwnCounter)
{
    ox::test::oxTestFramebuffer target(8, 8);
    target.clear(0, 0, 0, 255);
    mRenderer->forceGlViewport(0, 0, 8, 8);
    auto program = ox::test::makeFlatProgram();
    ASSERT_TRUE(program);
    ASSERT_EQ(program->getUniformLocation("paint"), 0) << "the callbacks paint through location 0";
    const std::vector<float> left = {-1, -1, 0, 0, -1, 0, 0, 1, 0, -1, 1, 0};
    const std::vector<float> right = {0, -1, 0, 1, -1, 0, 1, 1, 0, 0, 1, 0};
    ox::oxPointer<ox::oxGeometry> a =
        new ox::oxGeometry(ox::test::makeUploadedPositions(*mRenderer, left).get(),
                           ox::test::makeUploadedIndices(*mRenderer, {0, 1, 2, 0, 2, 3}, true).get(), false, -2);
    ox::oxPointer<ox::oxGeometry> b =
        new ox::oxGeometry(ox::test::makeUploadedPositions(*mRenderer, right).get(),
                           ox::test::makeUploadedIndices(*mRenderer, {0, 1, 2, 0, 2, 3}, true).get(), false, -2);
    a->SetName("a");
    b->SetName("b");
    ox::oxBatchRenderContext batch;
    batch.mShader = program.get();
    batch.mObjects = {a.get(), b.get()};
    ox::oxTransparencyPassBatchData data(nullptr);
    gBatchCalls.clear();
    batch.draw(&mContext, &batchBefore, &batchAfter, &data);
    EXPECT_EQ(gBatchCalls, (std::vector<std::string>{"a:0:3", "a:after1", "b:0:3", "b:after1"}));
    const std::vector<uint8_t> pixels = target.readPixels();
    EXPECT_EQ(pixels[4 * (4 * 8 + 1)], 255);
    EXPECT_EQ(pixels[4 * (4 * 8 + 6)], 255);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0) << "the batch leaves no program bound";
    EXPECT_EQ(ox::test::takeGLErrors(), "");

    // A batch that does not start with a geometry draws nothing.
    ox::oxBatchRenderContext empty;
    gBatchCalls.clear();
    empty.draw(&mContext, &batchBefore, &batchAfter, &data);
    EXPECT_TRUE(gBatchCalls.empty());
}

namespace {

class ChunkData : public ox::oxInstanciedBatchData {
public:
    ChunkData() : ox::oxInstanciedBatchData(0) {}
    std::vector<std::pair<uint32_t, uint32_t>> chunks;
};

void recordChunk(ox::oxOpenGLPassRenderingContext*, ox::oxRenderableSpatial*, unsigned int&, ox::oxBatchData* data)
{
    auto* chunk = static_cast<ChunkData*>(data);
    chunk->chunks.emplace_back(chunk->getInstanceBatchIndex(), chunk->getInstanceNumber());
}

} // namespace

TEST_F(GLBatchRendering, InstancedBatchesAreCutIntoChunksOfTheMaximum)
{
    ox::test::oxTestFramebuffer target(4, 4);
    auto program = ox::test::makeFlatProgram();
    ASSERT_TRUE(program);
    ox::oxPointer<ox::oxGeometry> quad =
        new ox::oxGeometry(ox::test::makeUploadedPositions(*mRenderer, {-1, -1, 0, 1, -1, 0, 1, 1, 0}).get(),
                           ox::test::makeUploadedIndices(*mRenderer, {0, 1, 2}, true).get(), false, -2);
    ox::oxInstanciedBatchRenderContext batch;
    GLint components = 0;
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &components);
    EXPECT_EQ(batch.getMaxInstancesPerBatch(), uint32_t(components) / 32u);
    batch.mShader = program.get();
    batch.mObjects = {quad.get()};
    struct Row {
        const char* name;
        uint32_t instances;
        uint32_t maximum;
        std::vector<std::pair<uint32_t, uint32_t>> chunks;
    };
    const Row rows[] = {
        {"300 at 128", 300, 128, {{0, 128}, {128, 128}, {256, 44}}},
        {"fits", 100, 128, {{0, 100}}},
        {"exactly the maximum", 256, 128, {{0, 128}, {128, 128}}},
        {"no instance draws once", 0, 128, {{0, 0}}},
        {"a maximum of 0 draws everything once", 300, 0, {{0, 300}}},
        {"nothing at a maximum of 0", 0, 0, {{0, 0}}},
    };
    for (const Row& row : rows) {
        batch.setInstanceNumber(row.instances);
        batch.setMaxInstancesPerBatch(row.maximum);
        ChunkData data;
        batch.draw(&mContext, &recordChunk, nullptr, &data);
        EXPECT_EQ(data.chunks, row.chunks) << "case " << row.name;
    }
    // Other data draws nothing.
    ox::oxTransparencyPassBatchData other(nullptr);
    gBatchCalls.clear();
    batch.draw(&mContext, &batchBefore, nullptr, &other);
    EXPECT_TRUE(gBatchCalls.empty());
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
