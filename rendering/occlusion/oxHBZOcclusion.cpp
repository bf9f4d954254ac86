/*
 * Finds out on the GPU which boxes and lights are hidden behind a depth map. Each cycle runs
 * beginTests, then testVisibility for one or more depth maps, then endTest, and getResult fetches
 * the outcome. testVisibility reduces the depth map to a pyramid of smaller levels and draws one
 * point per item, which writes that item's two result bytes into a texture. endTest starts the
 * copy of this texture into a pixel buffer and readBack moves it to mResults. The textures are
 * locked in beginTests and released in endTest, so tests belong between the two.
 */
#include "rendering/occlusion/oxHBZOcclusion.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/occlusion/oxHBZTestData.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/targets/TextureManager.h"
#include "rendering/targets/oxPixelBufferObject.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"

#include "system/oxStringUtils.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

namespace ox {

namespace {

// Looked up in the dirtiness flags of the scene root; testVisibility collects the cut planes again
// while it is set.
constexpr uint32_t kCutPlaneDirty = 0x4000;
// Indexed by Program, so the order must follow that enum. The two cut plane names belong to
// variants that are built from the OcclusionCulling source.
const char* const kProgramNames[] = {"HbzFirstLevel",
                                     "HbzMidLevels",
                                     "HbzLastLevel",
                                     "OcclusionCulling",
                                     "OcclusionCullingCutPlanes",
                                     "OcclusionCullingCutPlanesGrouped",
                                     "OcclusionLightCulling"};

FBOColorDescriptor levelDepthDescription()
{
    return FBOColorDescriptor(TM_DYNAMIC, false, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, GL_NEAREST,
                              GL_NEAREST, 0);
}

// The results texture as it is published and read back.
TextureDescriptor resultsDescription(uint32_t height)
{
    // Has to agree with the colour attachment that the constructor names "HBZ_CULLING", because
    // endTest requests that texture by name with this description. Two channels of one byte are
    // the two bytes per item that readBack and getResult count with.
    return TextureDescriptor(TM_STATIC, int32_t(oxHBZOcclusion::kResultsWidth), int32_t(height), true, GL_TEXTURE_2D,
                             GL_RG8, GL_RG, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0);
}

// Uniform setters that let a missing program (and the manager's missing
// default) pass.
void setVec2(oxShader* shader, const char* name, float x, float y)
{
    const float values[2] = {x, y};
    if (shader)
        shader->setUniformNameVec2f(name, values, 1);
}

void setFloat(oxShader* shader, const char* name, float value)
{
    if (shader)
        shader->setUniformNameScalarf(name, &value, 1);
}

void setInt(oxShader* shader, const char* name, int32_t value)
{
    if (shader)
        shader->setUniformNameScalari(name, &value, 1);
}

void drawPoints(oxGLRenderer& renderer, const oxPointer<oxVertexBuffer>& buffer, std::size_t count)
{
    // Each item is one vertex, so the count is the number of boxes or lights. A list without a
    // buffer or without items draws nothing.
    if (!buffer || count == 0)
        return;
    renderer.loadGPUData(buffer.get(), true);
    renderer.enableVBuffer(buffer.get());
    glDrawArrays(GL_POINTS, 0, GLsizei(count));
    renderer.disableVBuffer(buffer.get());
}

} // namespace

oxHBZOcclusion::oxHBZOcclusion() : mCamera(new oxCamera())
{
    // The pyramid has a fixed size, whatever the viewport. Each level halves both sides, so level
    // 3 is 64 x 32 and level 8 is 2 x 1; a tenth level would get height 0 and divide by it.
    int width = 512;
    int height = 256;
    for (int i = 0; i < kLevelCount; ++i) {
        Level& level = mLevels[i];
        level.width = width;
        level.height = height;
        level.size = Wm4::Vector2<float>(float(width), float(height));
        level.pixelSize = Wm4::Vector2<float>(1.0f / float(width), 1.0f / float(height));
        level.halfPixelSize = Wm4::Vector2<float>(0.5f / float(width), 0.5f / float(height));
        level.buffer = new FrameBufferObject(false);
        level.sampler = "uDepthPyramid" + oxStringUtils::fromInt(i, 1);
        width /= 2;
        height /= 2;
    }
    // Uniform names are put together once, not at every test. Plane j has its normal at 2 * j and
    // its constant at 2 * j + 1, so plane 2 uses entries 4 and 5.
    for (int j = 0; j < 6; ++j) {
        mPlaneNames[2 * j] = "Planes[" + std::to_string(j) + "].Normal";
        mPlaneNames[2 * j + 1] = "Planes[" + std::to_string(j) + "].Constant";
    }
    for (int i = 0; i < kLevelCount; ++i) {
        FBODescriptor description(mLevels[i].width, mLevels[i].height, GL_TEXTURE_2D);
        FBOColorDescriptor color(TM_STATIC, false, GL_RG32F, GL_RG, GL_FLOAT, GL_NEAREST, GL_NEAREST, 0);
        color.lockName = "HBZ_" + oxStringUtils::fromInt(i, 1);
        description.editColorDescriptors().push_back(color);
        description.setDepthDescriptor(levelDepthDescription());
        if (!(mLevels[i].buffer->getDescriptor() == description))
            mLevels[i].buffer->setDescriptor(description);
    }
    mResultsBuffer = new FrameBufferObject(true);
    // The size stays 0 x 0 until beginTests knows how many items there are.
    FBODescriptor results(0, 0, GL_TEXTURE_2D);
    FBOColorDescriptor color(TM_STATIC, true, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0);
    color.lockName = "HBZ_CULLING";
    results.editColorDescriptors().push_back(color);
    results.setDepthDescriptor(levelDepthDescription());
    mResultsBuffer->setDescriptor(results);
    // Zero is the lowest value, so an item that no test writes reads back as 0, and any value
    // drawn later wins under the GL_MAX blending.
    mResultsBuffer->setBackgroundClearColor(Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
}

oxHBZOcclusion::~oxHBZOcclusion() = default;

void oxHBZOcclusion::registerHBZTestData(oxHBZTestData* data)
{
    // Only the pointer is kept. The data must be unregistered before it is destroyed, because
    // beginTests calls into every registered entry.
    if (data)
        mTestData.insert(data);
}

void oxHBZOcclusion::unregisterHBZTestData(oxHBZTestData* data)
{
    mTestData.erase(data);
}

// Makes the program current and returns what the manager then has as current, which can be its
// default or null. Callers go through the setters above or check the pointer themselves.
oxShader* oxHBZOcclusion::program(oxOpenGLPassRenderingContext* context, Program which)
{
    oxShaderMgr* shaders = context->mShaderMgr;
    if (!mPrograms[which]) {
        // The two cut plane variants are created from the same source with extra defines; the
        // other programs are looked up by their own name.
        if (which == P_BOX_CUT)
            mPrograms[which] = shaders->createShader(kProgramNames[which], "OcclusionCulling", "#define CUT_PLANES\n", 0);
        else if (which == P_BOX_CUT_GROUPED)
            mPrograms[which] = shaders->createShader(kProgramNames[which], "OcclusionCulling",
                                                     "#define CUT_PLANES\n#define CUT_PLANES_GROUPED\n", 0);
        else
            mPrograms[which] = shaders->get(kProgramNames[which]);
    }
    // A missing program: the default one, and another look next cycle.
    shaders->use(mPrograms[which]);
    shaders->activateCurrent();
    return shaders->getCurrent();
}

void oxHBZOcclusion::beginTests(oxOpenGLPassRenderingContext* context)
{
    mDiscard = false;
    uint32_t largest = 0;
    for (oxHBZTestData* data : mTestData) {
        largest = std::max(largest, data->getMaxTotalItems());
        // Once set, the flag stays: the other test data keep their request.
        mDiscard = mDiscard || data->discardResults();
    }
    // The buffer only grows. A new one starts zeroed, so earlier results are gone until the next
    // read back. With a row width of W, 2 * W + 1 items need 3 rows; exactly 2 * W items get 3 as
    // well, one of them spare.
    if (largest > mLargestItemCount) {
        mLargestItemCount = largest;
        mResults = std::make_unique<unsigned char[]>(std::size_t(largest) * 2);
        mResultsHeight = largest / kResultsWidth + 1;
    }
    // Without a context the sizes and the discard flag are still brought up to date, but no
    // texture is locked or cleared.
    if (!context)
        return;
    mCuller.SetCamera(context->getCamera());
    for (Level& level : mLevels)
        level.buffer->lockTextures();
    mResultsBuffer->setDescriptorTextureSize(int32_t(kResultsWidth), int32_t(mResultsHeight));
    mResultsBuffer->lockTextures();
    // The one clear of the cycle. testVisibility binds the same buffer without clearing, so the
    // results of several calls add up.
    mResultsBuffer->bindFBO(true, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    mResultsBuffer->unbindFBO();
}

void oxHBZOcclusion::testVisibility(int visibleValue, int cutValue, const oxHBZTestData& data, TextureReference depth,
                                    oxOpenGLPassRenderingContext* context)
{
    testVisibility(std::vector<DataToTest>{DataToTest(visibleValue, cutValue, &data)}, std::move(depth), context);
}

void oxHBZOcclusion::buildPyramid(const TextureReference& depth, oxOpenGLPassRenderingContext* context)
{
    // The plain cast relies on testVisibility having checked the renderer's type before it calls
    // this.
    auto* renderer = static_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
    const float width = float(context->getViewportWidth());
    const float height = float(context->getViewportHeight());

    // The first step samples the depth map at the size of the context's viewport and writes level
    // 0, so it needs the pixel sizes of both.
    oxShader* first = program(context, P_FIRST);
    if (depth.isValid()) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(depth->descriptor.target, depth.getTextureId());
        setInt(first, "uDepthMap", 0);
    }
    setVec2(first, "uViewportSrc", width, height);
    setVec2(first, "uViewportSrcHalfNormalizePixelSize", 0.5f / width, 0.5f / height);
    setVec2(first, "uViewportSrcNormalizePixelSize", 1.0f / width, 1.0f / height);
    setVec2(first, "uViewportDstHalfNormalizePixelSize", mLevels[0].halfPixelSize.X(), mLevels[0].halfPixelSize.Y());
    mLevels[0].buffer->bindFBO(false, 0);
    renderer->setGlViewport(0, 0, mLevels[0].width, mLevels[0].height);
    renderer->drawFullScreenTextureQuad(context);
    mLevels[0].buffer->unbindFBO();

    oxShader* middle = program(context, P_MIDDLE);
    // Fills the levels between the first and the last, each from the one before it. With five
    // levels i runs from 0 to 2 and writes levels 1, 2 and 3; level 4 is left to the last program.
    for (int i = 0; i + 1 < kLevelCount - 1; ++i) {
        setVec2(middle, "uParentLevelNormalizedHalfPixelSize", mLevels[i].halfPixelSize.X(),
                mLevels[i].halfPixelSize.Y());
        const TextureReference parent = mLevels[i].buffer->getBoundTexture(0);
        if (parent.isValid()) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, parent.getTextureId());
            setInt(middle, "uParentLevel", 0);
        }
        mLevels[i + 1].buffer->bindFBO(false, 0);
        renderer->setGlViewport(0, 0, mLevels[i + 1].width, mLevels[i + 1].height);
        renderer->drawFullScreenTextureQuad(context);
        mLevels[i + 1].buffer->unbindFBO();
    }

    oxShader* last = program(context, P_LAST);
    const Level& parent = mLevels[kLevelCount - 2];
    // The last program is given the whole pixel size of its parent besides the half one, which the
    // middle program does without.
    setVec2(last, "uParentLevelNormalizedPixelSize", parent.pixelSize.X(), parent.pixelSize.Y());
    setVec2(last, "uParentLevelNormalizedHalfPixelSize", parent.halfPixelSize.X(), parent.halfPixelSize.Y());
    if (const TextureReference texture = parent.buffer->getBoundTexture(0); texture.isValid()) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
        setInt(last, "uParentLevel", 0);
    }
    mLevels[kLevelCount - 1].buffer->bindFBO(false, 0);
    renderer->setGlViewport(0, 0, mLevels[kLevelCount - 1].width, mLevels[kLevelCount - 1].height);
    renderer->drawFullScreenTextureQuad(context);
    mLevels[kLevelCount - 1].buffer->unbindFBO();
    // Each level has set a viewport of its own, so the context's is put back.
    renderer->setGlViewport(0, 0, context->getViewportWidth(), context->getViewportHeight());
}

void oxHBZOcclusion::sendItemUniforms(oxShader* shader, oxOpenGLPassRenderingContext* context) const
{
    if (!shader)
        return;
    // Sampler i reads texture unit i, which is how testVisibility binds the levels before it draws
    // the items.
    for (int i = 0; i < kLevelCount; ++i)
        setInt(shader, mLevels[i].sampler.c_str(), i);
    const oxCamera* camera = context->getCamera();
    if (camera)
        shader->setUniformNameMatrix4f("TransMatrix", camera->getViewProjection(), 1, false);
    // The size of level 0, not of the screen: the item shaders look up the pyramid.
    setVec2(shader, "viewport", mLevels[0].size.X(), mLevels[0].size.Y());
    const Wm4::Plane3<float>* planes = mCuller.GetPlanes();
    // mPlaneNames has names for six planes, so further planes of the culler are not sent.
    for (int j = 0; j < mCuller.GetPlaneQuantity() && j < 6; ++j) {
        shader->setUniformNameVec3f(mPlaneNames[2 * j].c_str(), static_cast<const float*>(planes[j].Normal), 1);
        setFloat(shader, mPlaneNames[2 * j + 1].c_str(), planes[j].Constant);
    }
}

void oxHBZOcclusion::testVisibility(const std::vector<DataToTest>& entries, TextureReference depth,
                                    oxOpenGLPassRenderingContext* context)
{
    if (!context || !context->mShaderMgr)
        return;
    // The list is kept from call to call and collected again only when the scene marks its cut
    // planes as changed.
    if (context->mScene && (context->mScene->getDirtinessFlags() & kCutPlaneDirty)) {
        mCutPlanes.clear();
        oxMeshUtils::GetNodeFunctor<oxCutPlane> collect(mCutPlanes, false, true);
        oxSceneGraphVisitor(collect).apply(context->mScene);
    }
    auto* renderer = dynamic_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
    if (!renderer)
        return;
    // The quads and points must be drawn whatever depth or facing they have. The depth test stays
    // off after this method returns, until endTest turns it on again.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    buildPyramid(depth, context);

    // Must follow buildPyramid, which uses unit 0 for its own input textures.
    for (int i = 0; i < kLevelCount; ++i) {
        glActiveTexture(GLenum(GL_TEXTURE0 + i));
        const TextureReference level = mLevels[i].buffer->getBoundTexture(0);
        glBindTexture(GL_TEXTURE_2D, level.isValid() ? level.getTextureId() : 0);
    }
    mResultsBuffer->bindFBO(false, 0);
    // Each channel keeps the larger of the old and the new value. If one test writes 64 for an
    // item and another writes 255, the item ends at 255 whatever the order. OpenGL ignores the
    // blend factors under GL_MAX.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glBlendEquation(GL_MAX);
    // Points of one texel, whatever the fixed-function state says.
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);

    // Disabled planes count neither for the choice of the program nor for the grouping. One
    // enabled plane with a group other than 0 is enough for the grouped variant.
    int enabled = 0;
    bool grouped = false;
    for (const oxCutPlane* plane : mCutPlanes) {
        if (!plane->isCutPlaneEnabled())
            continue;
        ++enabled;
        grouped = grouped || plane->getCutPlaneGroupId() != 0;
    }
    const Program boxProgram = enabled == 0 ? P_BOX : grouped ? P_BOX_CUT_GROUPED : P_BOX_CUT;
    mBoxProgramName = kProgramNames[boxProgram];
    oxShader* box = program(context, boxProgram);
    // If the variant could not be made, the default program is current and gets no cut planes.
    if (boxProgram != P_BOX && mPrograms[boxProgram])
        renderer->sendCutPlaneUniforms(context->mShaderMgr, mCutPlanes, grouped);
    sendItemUniforms(box, context);

    // Clip space is 2 units high, so this is the height of one row of the results: 0.5 for 4 rows.
    const float rowStep = 2.0f / float(mResultsHeight);
    for (const DataToTest& entry : entries) {
        if (!entry.testData)
            continue;
        const oxHBZTestData& data = *entry.testData;
        // The target stores 8 bits per channel, so 128 goes out as 128 / 255 and comes back as the
        // byte 128.
        const float visible = float(entry.visibleOutputValue) / 255.0f;
        const float cut = float(entry.cutOutputValue) / 255.0f;
        // Chosen again for each entry, since the lights of the entry before may have left their
        // own program current. The shared uniforms sent ahead of the loop remain in the box
        // program.
        box = program(context, boxProgram);
        setFloat(box, "uYOffset", rowStep);
        setFloat(box, "uVisibleOutputValue", visible);
        setFloat(box, "uCutOutputValue", cut);
        drawPoints(*renderer, data.getStaticItemListVBO(), data.getStaticBoxes().size());
        drawPoints(*renderer, data.getDynamicItemListVBO(), data.getDynamicBoxes().size());
        if (data.getStaticLightListVBO() && !data.getAllLightNodes().empty()) {
            oxShader* light = program(context, P_LIGHT);
            setFloat(light, "uYOffset", rowStep);
            setFloat(light, "uVisibleOutputValue", visible);
            setFloat(light, "uCutOutputValue", cut);
            // The light program is a program of its own and knows none of the values sent to the
            // box program, so it gets them too.
            sendItemUniforms(light, context);
            if (const oxCamera* camera = context->getCamera(); camera && light) {
                light->setUniformNameMatrix4f("InvProjMatrix", camera->getProjectionInverse(), 1, false);
                light->setUniformNameMatrix4f("ViewMatrix", camera->getView(), 1, false);
            }
            drawPoints(*renderer, data.getStaticLightListVBO(), data.getAllLightNodes().size());
        }
    }

    // Puts back the state that later passes would trip over: normal blending, switched off, and no
    // pyramid level left on a texture unit.
    context->mShaderMgr->desactivateCurrent();
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    mResultsBuffer->unbindFBO();
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_BLEND);
    for (int i = 0; i < kLevelCount; ++i) {
        glActiveTexture(GLenum(GL_TEXTURE0 + i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    depth = TextureReference();
}

void oxHBZOcclusion::endTest(oxOpenGLPassRenderingContext* context)
{
    if (context) {
        // Results are fetched later, when the view may have moved on. The copy of the camera and
        // the viewport size let getResult say which view they belong to.
        if (const oxCamera* camera = context->getCamera()) {
            oxRttiInterface* target = mCamera.get();
            camera->Clone(target);
        }
        mViewportWidth = unsigned(context->getViewportWidth());
        mViewportHeight = unsigned(context->getViewportHeight());
    }
    for (Level& level : mLevels)
        level.buffer->releaseTextures();
    mResultsBuffer->releaseTextures();
    oxPixelBufferObject* pixels = mResultsBuffer->getPBO();
    TextureManager* manager = oxGLRenderer::GetTextureManager();
    if (pixels && manager) {
        const TextureReference results = manager->requestNamedTexture("HBZ_CULLING", resultsDescription(mResultsHeight));
        if (results.isValid()) {
            // While a pack buffer is bound, the null pointer below means offset 0 in that buffer.
            // The call can then return before the copy is done, and any waiting moves to
            // glMapBuffer in readBack.
            glBindBuffer(GL_PIXEL_PACK_BUFFER, pixels->getBufferName());
            glBindTexture(GL_TEXTURE_2D, results.getTextureId());
            // Rows are packed without padding, because readBack treats the buffer as one run of
            // two-byte items. The default of 4 is set again right after.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_UNSIGNED_BYTE, nullptr);
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        }
    }
    glEnable(GL_DEPTH_TEST);
}

void oxHBZOcclusion::readBack()
{
    oxPixelBufferObject* pixels = mResultsBuffer->getPBO();
    if (!pixels || !pixels->hasStorage() || !mResults)
        return;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pixels->getBufferName());
    const std::size_t available = std::size_t(pixels->getWidth()) * std::size_t(pixels->getHeight()) * 2;
    const std::size_t wanted = std::size_t(mLargestItemCount) * 2;
    // The buffer may be larger or smaller than the item list, so the smaller size is copied. A
    // buffer of 256 x 4 texels has 2048 bytes, and 900 items take 1800 of them. If mapping fails,
    // mResults keeps its earlier content.
    if (const void* mapped = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY)) {
        std::memcpy(mResults.get(), mapped, std::min(wanted, available));
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

// The camera and viewport are filled in even when the results are discarded; null data with a
// count of 0 tells the caller that there are none. The data stays owned by this object: the next
// read back overwrites it, and beginTests replaces it when the item count grows.
void oxHBZOcclusion::getResult(const unsigned char*& data, int& count, int& bytesPerItem, oxCamera* camera,
                               Wm4::Vector2<unsigned int>* viewport)
{
    data = nullptr;
    count = 0;
    bytesPerItem = 0;
    if (camera) {
        oxRttiInterface* target = camera;
        mCamera->Clone(target);
    }
    if (viewport)
        *viewport = Wm4::Vector2<unsigned int>(mViewportWidth, mViewportHeight);
    if (mDiscard)
        return;
    readBack();
    data = mResults.get();
    // The room for the largest registered item list, not the number of items tested in this cycle.
    count = int(mLargestItemCount);
    bytesPerItem = 2;
}

} // namespace ox
