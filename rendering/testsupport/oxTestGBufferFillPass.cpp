/*
 * Fills an already published G-buffer with the scene's geometries, with one draw per geometry or
 * one instanced batch per shared pair of buffers. Each frame run() sets up the target from
 * mGBuffer, which inOutVariableResolution() must have resolved before, then collects the
 * geometries and hands them to drawInstanced() or to its own loop. The instanced path first
 * refreshes the material table, whose ids sendInstances() passes to the shader. Batches, instance
 * ids and the table persist between frames.
 */
#include "rendering/testsupport/oxTestGBufferFillPass.h"

#include "rendering/batching/oxGPUMaterialManager.h"
#include "rendering/batching/oxInstanciedBatchData.h"
#include "rendering/batching/oxInstanciedBatchRenderContext.h"
#include "rendering/batching/oxMaterialStateTable.h"
#include "rendering/device/oxGLRenderer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FBODescriptor.h"
#include "rendering/targets/FrameBufferObject.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxPipelineVariables.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"

#include <GL/glew.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ox::test {

namespace {

// The published attachment taken by its name, and left published.
FBOColorDescriptor fillByName(FBOColorDescriptor description)
{
    description.textureName = description.lockName;
    return description;
}

// The w components carry the scalars: alpha in diffuse, shininess in specular, specular level in
// emissive. Without a material the defaults stand, opaque white with no highlight or emission. The
// four uniforms are sent in either case, so no value of the previous draw lingers.
void fillSendMaterial(const oxShader& program, const oxMaterialState* material)
{
    float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float specular[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float emissive[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float glow = 0.0f;
    if (material) {
        for (int i = 0; i < 3; ++i) {
            diffuse[i] = material->getDiffuse()[i];
            specular[i] = material->getSpecular()[i];
            emissive[i] = material->getEmissive()[i];
        }
        diffuse[3] = material->getAlpha();
        specular[3] = material->getShininess();
        emissive[3] = material->getSpecularLevel();
        glow = material->getGlow() ? 4.0f : 0.0f;
    }
    program.setUniformNameVec4f("diffuseMat", diffuse, 1);
    program.setUniformNameVec4f("specularMat", specular, 1);
    program.setUniformNameVec4f("emissiveMat", emissive, 1);
    program.setUniformNameScalarf("glow", &glow, 1);
}

// What the before callback of an instanced chunk needs: the batch's
// geometries (instance i is geometry i) and their instance ids.
class FillInstanceData : public oxInstanciedBatchData {
public:
    FillInstanceData() : oxInstanciedBatchData(BT_LIGHT) {}
    // Borrowed from the pass: both pointers must stay valid until the draw that uses them returns.
    const std::vector<oxGeometry*>* members = nullptr;
    const std::unordered_map<const oxGeometry*, uint32_t>* ids = nullptr;
    std::vector<float> values;
};

// Takes the chunk's range from the batch data and uploads four vec4 per instance to the current
// program, which drawInstanced() has chosen.
void sendInstances(oxOpenGLPassRenderingContext* context, oxRenderableSpatial*, unsigned int&, oxBatchData* batch)
{
    auto* data = static_cast<FillInstanceData*>(batch);
    const oxShader* program = context->mShaderMgr->getCurrent();
    if (!program)
        return;
    const uint32_t first = data->getInstanceBatchIndex();
    const uint32_t count = data->getInstanceNumber();
    // In each block of 16, floats 0 to 11 hold three world columns, with the translation in 3, 7
    // and 11. Float 12 holds the instance id, and 13 to 15 stay 0.
    data->values.assign(std::size_t(count) * 16, 0.0f);
    for (uint32_t i = 0; i < count; ++i) {
        // With first at 64, i = 3 is member 67, but its values go to block 3 of the array.
        const oxGeometry* geometry = (*data->members)[first + i];
        Wm4::Matrix4<float> world;
        geometry->getWorldTransform().GetHomogeneous(world);
        float* out = data->values.data() + std::size_t(i) * 16;
        // Row vectors: world column c dotted with (x, y, z, 1).
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 4; ++r)
                out[c * 4 + r] = world(r, c);
        // The id travels as a float; a geometry missing from the map falls back to id 0.
        const auto id = data->ids->find(geometry);
        out[12] = id == data->ids->end() ? 0.0f : float(id->second);
    }
    if (count > 0)
        program->setUniformNameVec4f("InstanceData[0]", data->values.data(), int32_t(count * 4));
}

} // namespace

oxTestGBufferFillPass::oxTestGBufferFillPass(const std::string& name)
    : oxOpenGLPass(name), mTarget(new FrameBufferObject(false))
{}

oxTestGBufferFillPass::~oxTestGBufferFillPass() = default;

// Both members are filled through their addresses. run() draws nothing while mGBuffer is null,
// whereas collectGeometries() copes with a null mVisibleSet.
void oxTestGBufferFillPass::inOutVariableResolution(oxGenericPassPipelineCompileContext* context)
{
    oxGenericPassPipeline::ResolveInputVariable("GBufferDescriptor", "oxFBODescriptor*",
                                                reinterpret_cast<void**>(&mGBuffer), context, false);
    oxGenericPassPipeline::ResolveInputVariable(pipelinevar::kVisibleSet, pipelinevar::kVisibleSetType,
                                                reinterpret_cast<void**>(&mVisibleSet), context, true);
}

// The pipeline's set wins over the one given to setVisibleSet(), and the whole scene is the last
// resort. A set that exists but is empty draws nothing, and objects for which the cast gives null
// are left out.
void oxTestGBufferFillPass::collectGeometries(std::vector<oxGeometry*>& geometries) const
{
    const std::vector<oxRenderableSpatial*>* set = mVisibleSet ? mVisibleSet : mExternalSet;
    if (!set) {
        oxMeshUtils::GetMeshes(geometries, mCurrentContext->mScene, false);
        return;
    }
    geometries.clear();
    for (oxRenderableSpatial* object : *set)
        if (auto* geometry = oxStaticCast<oxGeometry>(object))
            geometries.push_back(geometry);
}

void oxTestGBufferFillPass::refreshMaterialTable()
{
    if (!mMaterialTable)
        mMaterialTable = std::make_unique<oxMaterialStateTable>(nullptr, "fill", nullptr);
    // Ids follow the scene's geometries: renumbered only when nodes come or
    // go.
    const uint64_t revision = oxSpatial::getCullingRevision();
    if (revision != mTableRevision) {
        mTableRevision = revision;
        std::vector<oxGeometry*> all;
        oxMeshUtils::GetMeshes(all, mCurrentContext->mScene, false);
        mInstanceIds.clear();
        // The argument is the highest instance id, not the count: 3 geometries give 2. The empty
        // case is kept apart because size() - 1 would wrap around.
        mMaterialTable->initialize(all.empty() ? 0 : uint32_t(all.size() - 1));
        std::unordered_map<const oxMaterialState*, uint16_t> materials;
        // Material 0: white and matt, for geometries without a material.
        oxPointer<oxMaterialState> plain = new oxMaterialState();
        plain->setDiffuse(Wm4::ColorRGB(1.0f, 1.0f, 1.0f));
        plain->setSpecular(Wm4::ColorRGB(0.0f, 0.0f, 0.0f));
        plain->setEmissive(Wm4::ColorRGB(0.0f, 0.0f, 0.0f));
        plain->setShininess(0.0f);
        mMaterialTable->getMaterialManager()->addMaterial(plain.get(), 0);
        for (std::size_t i = 0; i < all.size(); ++i) {
            mInstanceIds[all[i]] = uint32_t(i);
            const oxMaterialState* material = all[i]->getMaterialState();
            if (!material)
                continue;
            // size() + 1 is evaluated before the insertion, so numbering starts at 1 and leaves 0
            // to the plain material. Geometries with materials A, B, A get indices 1, 2, 1, and A
            // is added to the manager once.
            auto [it, added] = materials.emplace(material, uint16_t(materials.size() + 1));
            if (added)
                mMaterialTable->getMaterialManager()->addMaterial(material, it->second);
            mMaterialTable->setMaterialIndex(uint32_t(i), it->second);
        }
    }
    // Done on each call, not just after renumbering, and before drawInstanced() binds the table's
    // textures.
    mMaterialTable->updateController(mCurrentContext);
    mMaterialTable->beforeDraw(mCurrentContext);
}

void oxTestGBufferFillPass::drawInstanced(const std::vector<oxGeometry*>& geometries)
{
    oxOpenGLPassRenderingContext* context = mCurrentContext;
    refreshMaterialTable();
    mGroups.clear();
    // The inner vectors are emptied but kept, so the next frame can reuse their memory.
    for (std::vector<oxGeometry*>& members : mGroupMembers)
        members.clear();
    std::size_t groups = 0;
    for (oxGeometry* geometry : geometries) {
        const auto key = std::make_pair<const oxVertexBuffer*, const oxIndexBuffer*>(geometry->getVertexBuffer(),
                                                                                     geometry->getIndexBuffer());
        // Both buffers form the key, so a geometry lacking one is not drawn.
        if (!key.first || !key.second)
            continue;
        // A new key takes the current count as its index. Buffer pairs P, Q, P give groups 0, 1, 0
        // and leave the count at 2. A member list is appended only when the count passes the lists
        // kept from earlier frames.
        auto [it, added] = mGroups.emplace(key, groups);
        if (added && ++groups > mGroupMembers.size())
            mGroupMembers.emplace_back();
        mGroupMembers[it->second].push_back(geometry);
    }
    while (mBatches.size() < groups)
        mBatches.push_back(std::make_unique<oxInstanciedBatchRenderContext>());
    // mBatches may still be empty here, and front() below needs an element.
    if (groups == 0)
        return;
    const uint32_t maximum = std::max(mBatches.front()->getMaxInstancesPerBatch(), 1u);
    // The array size is fixed when the program is compiled, so it is part of the name: a maximum
    // of 50 asks for GBufferInstanced50 with MAX_INSTANCES 50.
    const std::string name = "GBufferInstanced" + std::to_string(maximum);
    oxShader* program =
        context->mShaderMgr->createShader(name, "GBufferInstanced", "#define MAX_INSTANCES " + std::to_string(maximum) + "\n", 0);
    if (!program)
        return;

    const oxCamera& camera = *context->getCamera();
    const oxGPUTextureBuffer& materials = mMaterialTable->getMaterialManager()->getGPUTextureBuffer();
    const oxGPUTextureBuffer& indices = mMaterialTable->getGPUBuffer();
    FillInstanceData data;
    data.ids = &mInstanceIds;
    for (std::size_t g = 0; g < groups; ++g) {
        oxInstanciedBatchRenderContext& batch = *mBatches[g];
        auto* renderer = static_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
        // Members of a group share their buffers, so loading those of the first is enough. For the
        // same reason mObjects holds that one alone, while the instance number covers the whole
        // group.
        renderer->loadGPUData(mGroupMembers[g].front()->getVertexBuffer(), true);
        renderer->loadGPUData(mGroupMembers[g].front()->getIndexBuffer(), true);
        batch.clear();
        batch.mShader = program;
        batch.mObjects.assign(mGroupMembers[g].begin(), mGroupMembers[g].begin() + 1);
        batch.setInstanceNumber(uint32_t(mGroupMembers[g].size()));
        data.members = &mGroupMembers[g];
        // The program is made current by the draw; the shared uniforms and
        // tables go in first.
        context->mShaderMgr->use(program);
        context->mShaderMgr->activateCurrent();
        program->setUniformNameMatrix4f("ViewMatrix", camera.getView(), 1, false);
        program->setUniformNameMatrix4f("ProjMatrix", camera.getProjection(), 1, false);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, materials.getGPUTexId());
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, indices.getGPUTexId());
        glActiveTexture(GL_TEXTURE0);
        const int32_t units[2] = {0, 1};
        program->setUniformNameScalari("MaterialTable", &units[0], 1);
        program->setUniformNameScalari("MaterialIndexTable", &units[1], 1);
        const float materialSize[2] = {float(materials.getGPUTexWidth()), float(materials.getGPUTexHeight())};
        const float indexSize[2] = {float(indices.getGPUTexWidth()), float(indices.getGPUTexHeight())};
        program->setUniformNameVec2f("MaterialTableSize", materialSize, 1);
        program->setUniformNameVec2f("MaterialIndexTableSize", indexSize, 1);
        batch.draw(context, &sendInstances, nullptr, &data);
        mDrawn += int(mGroupMembers[g].size());
        ++mDrawnBatches;
    }
    // Unit 0 is cleared last so that it is the active unit on return.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void oxTestGBufferFillPass::run()
{
    // Reset ahead of the checks, so a frame that is skipped reports 0.
    mDrawn = 0;
    mDrawnBatches = 0;
    auto* renderer = dynamic_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
    oxOpenGLPassRenderingContext* context = mCurrentContext;
    if (!renderer || !context || !context->mScene || !context->getCamera() || !context->mShaderMgr || !mGBuffer ||
        !mGBuffer->getDepthDescriptor())
        return;
    // Needed in both modes: without this program the instanced path does not run either.
    oxShader* program = context->mShaderMgr->get("GBuffer");
    if (!program)
        return;

    FBODescriptor description(context->getViewportWidth(), context->getViewportHeight(), mGBuffer->getTarget());
    for (const FBOColorDescriptor& color : mGBuffer->getColorDescriptors())
        description.editColorDescriptors().push_back(fillByName(color));
    description.setDepthDescriptor(fillByName(*mGBuffer->getDepthDescriptor()));
    // The descriptor has to be set before its textures are locked and bound; the end of the method
    // unbinds and releases in reverse order.
    mTarget->setDescriptor(description);
    mTarget->lockTextures();
    mTarget->bindFBO(false, 0);

    glEnable(GL_DEPTH_TEST);
    // Depth is not cleared here, so with GL_LESS a fragment must be nearer than what the
    // attachment already holds.
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    // Both sides of each triangle are drawn; culling is switched on after the loop.
    glDisable(GL_CULL_FACE);
    std::vector<oxGeometry*> geometries;
    collectGeometries(geometries);
    if (mUseInstancing) {
        drawInstanced(geometries);
        // The instanced path has dealt with them, so the loop below finds nothing to do, while the
        // state changes after it still run.
        geometries.clear();
    }
    context->mShaderMgr->use(program);
    context->mShaderMgr->activateCurrent();

    const oxCamera& camera = *context->getCamera();
    for (oxGeometry* geometry : geometries) {
        oxPointer<oxVertexBuffer> vertices = geometry->getVertexBuffer();
        oxPointer<oxIndexBuffer> indices = geometry->getIndexBuffer();
        if (!vertices || !indices)
            continue;
        oxShader* variant = program;
        if (mUseDescriptions) {
            // When there is no variant for this geometry, it is left out and not counted.
            // Otherwise the variant replaces the plain program as the current one, and the
            // uniforms below go to it.
            variant = context->mShaderMgr->getItemBasedShader("GBuffer", geometry, std::string(), std::string());
            if (!variant)
                continue;
            context->mShaderMgr->use(variant);
            context->mShaderMgr->activateCurrent();
            unsigned int unit = 0;
            oxGLRenderer::SetTexturesToRenderer(geometry->getTextureState(), unit, &oxGLRenderer::ShouldEnableTexture);
        }
        Wm4::Matrix4<float> world;
        geometry->getWorldTransform().GetHomogeneous(world);
        // Row vectors: a point goes through the world, then the view, then
        // the projection; GLSL reads each untransposed matrix as its transpose.
        const Wm4::Matrix4<float> modelView = world * camera.getView();
        const Wm4::Matrix4<float> transform = modelView * camera.getProjection();
        // The inverse transpose keeps normals perpendicular to their surface under uneven scaling:
        // where x is stretched by 2, a normal's x is halved.
        const Wm4::Matrix4<float> normals = modelView.Inverse().Transpose();
        variant->setUniformNameMatrix4f("TransMatrix", transform, 1, false);
        // Here ViewMatrix already includes the world transform, unlike in drawInstanced(), where
        // it is the camera's view alone.
        variant->setUniformNameMatrix4f("ViewMatrix", modelView, 1, false);
        variant->setUniformNameMatrix4f("WorldMatrix", world, 1, false);
        variant->setUniformNameMatrix4f("InvTransViewMatrix", normals, 1, false);
        fillSendMaterial(*variant, geometry->getMaterialState());
        renderer->drawGeometry(vertices, indices, GL_TRIANGLES);
        ++mDrawn;
    }

    context->mShaderMgr->desactivateCurrent();
    glEnable(GL_CULL_FACE);
    // glClear obeys the scissor box and the stencil mask, so just the chosen bit is set, and only
    // in the first columns: with bit 4, a stencil value of 1 becomes 5. This has to happen while
    // the target is still bound. The mask, clear value and scissor test are then put back for
    // later passes.
    if (mLayerBit) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, mLayerColumns, context->getViewportHeight());
        glStencilMask(mLayerBit);
        glClearStencil(mLayerBit);
        glClear(GL_STENCIL_BUFFER_BIT);
        glClearStencil(0);
        glStencilMask(~0u);
        glDisable(GL_SCISSOR_TEST);
    }
    mTarget->unbindFBO();
    mTarget->releaseTextures();
}

} // namespace ox::test
