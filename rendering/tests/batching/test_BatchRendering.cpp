#include "rendering/batching/oxBatchContexts.h"
#include "rendering/batching/oxBatchRenderContext.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/batching/oxTransparencyPassBatchData.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/testsupport/oxTestGLRenderer.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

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
