#include "kernel/passes/BatchRenderContext.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/passes/CutPlaneUniformSet.h"
#include "kernel/passes/MaterialUniformLocations.h"
#include "kernel/passes/kydClosedSurfaces.h"
#include "kernel/passes/kydPackedMeshes.h"
#include "kernel/renderer/RendererMetaData.h"

#include "rendering/batching/oxGPUTextureBuffer.h"
#include "rendering/device/oxGLRenderer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxTexture.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdint>

namespace kyd {

namespace {

void pointAttribute(int32_t location, int channels, int stride, int offset)
{
    if (location < 0)
        return;
    // A layout without the channel leaves the array off: the program then
    // reads the attribute's constant value instead of another channel's bytes,
    // zero, which the programs take for a missing channel.
    if (channels <= 0) {
        glDisableVertexAttribArray(GLuint(location));
        glVertexAttrib4f(GLuint(location), 0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    glEnableVertexAttribArray(GLuint(location));
    glVertexAttribPointer(GLuint(location), channels, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(std::intptr_t(offset)));
}

// The plain 2D diffuse map of the geometry once it lives on the GPU; null
// before, and for compound maps, which the table program does not mix.
const ox::oxTexture* residentDiffuseMap(const ox::oxGeometry& geometry)
{
    const ox::oxTextureState* textures = geometry.getTextureState();
    if (!textures)
        return nullptr;
    for (unsigned i = 0; i < textures->getNbTexture(); ++i) {
        const ox::oxTexture* texture = textures->getTexture(i);
        if (texture && texture->getBaseTexType() == ox::oxTexture::DIFFUSE &&
            texture->getCompoundType() == ox::oxTexture::CT_NONE && texture->getIdentifier())
            return texture;
    }
    return nullptr;
}

// The unit the diffuse maps are bound to; the material table holds unit 0.
constexpr int32_t kDiffuseUnit = 1;

// Whether the whole bound lies beyond the near plane: the plane then cuts
// nothing of the surface, and the eye is outside it.
bool beyondNearPlane(const ox::oxBoundingVolume& bound, const ox::oxCamera& camera)
{
    if (!bound.isValid())
        return false;
    const float radius = bound.getRadius();
    const float along = camera.GetDVector().Dot(bound.getCenter() - camera.GetLocation());
    const float near = camera.GetDMin();
    // A margin for the rounding of the projection near the plane.
    const float margin = 1e-3f * (std::fabs(near) + radius) + 1e-6f;
    return std::isfinite(along) && std::isfinite(radius) && along - radius > near + margin;
}

// The face to leave out of a closed mesh: the one turned away from the eye
// as its winding and its placement make it (a mirroring placement turns
// the winding round on the screen); 0 where none may be.
GLenum hiddenSide(kydClosedSurfaces::Side side, const Wm4::Matrix4<float>& world)
{
    if (side == kydClosedSurfaces::Side::Open)
        return 0;
    const float determinant = world[0][0] * (world[1][1] * world[2][2] - world[1][2] * world[2][1]) -
                              world[0][1] * (world[1][0] * world[2][2] - world[1][2] * world[2][0]) +
                              world[0][2] * (world[1][0] * world[2][1] - world[1][1] * world[2][0]);
    if (!std::isfinite(determinant) || determinant == 0.0f)
        return 0;
    const bool outward = side == kydClosedSurfaces::Side::Outward;
    return outward == (determinant > 0.0f) ? GL_BACK : GL_FRONT;
}

} // namespace

BatchRenderContext::BatchRenderContext(oxDMIApplication* application, bool ghost)
    : mApplication(application), mGhost(ghost)
{}

BatchRenderContext::~BatchRenderContext() = default;

void BatchRenderContext::clearItems()
{
    clear();
    mMaterialIds.clear();
}

void BatchRenderContext::draw(ox::oxOpenGLPassRenderingContext* context, DrawCallback before, DrawCallback after,
                              ox::oxBatchData* data)
{
    ox::oxShaderMgr* shaders = context ? context->mShaderMgr : nullptr;
    const bool planes = mCutPlanes && mCutPlanes->hasPlanes();
    if (!mLocations) {
        if (planes && shaders && mShader) {
            shaders->use(mShader);
            shaders->activateCurrent();
            mCutPlanes->send(*mShader);
        }
        ox::oxBatchRenderContext::draw(context, before, after, data);
        return;
    }

    auto* gl = dynamic_cast<ox::oxGLRenderer*>(ox::oxRendererInterface::GetHardwareRenderer());
    const ox::oxCamera* camera = context ? context->getCamera() : nullptr;
    if (mObjects.empty() || !shaders || !mShader || !gl || !camera)
        return;
    shaders->use(mShader);
    shaders->activateCurrent();
    if (planes)
        mCutPlanes->send(*mShader);

    const MaterialUniformLocations& at = *mLocations;
    kydMaterialManager* materials = mApplication ? mApplication->getMaterialManager() : nullptr;
    if (const ox::oxGPUTextureBuffer* table = materials ? materials->getGPUTextureBuffer() : nullptr) {
        const float size[2] = {float(table->getGPUTexWidth()), float(table->getGPUTexHeight())};
        const int32_t pixelsPerMaterial = 2;
        const int32_t perRow = int32_t(table->getGPUTexWidth() / 2);
        const int32_t unit = 0;
        ox::oxShader::setUniformVec2f(at.materialMapSize, size, 1);
        ox::oxShader::setUniformScalari(at.pixelPerMaterial, &pixelsPerMaterial, 1);
        ox::oxShader::setUniformScalari(at.materialPerRow, &perRow, 1);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, table->getGPUTexId());
        ox::oxShader::setUniformScalari(at.materialTable, &unit, 1);
    }
    ox::oxShader::setUniformScalari(at.diffuseMap, &kDiffuseUnit, 1);
    const float pulse = materials ? materials->getPulse() : 0.0f;
    ox::oxShader::setUniformScalarf(at.pulse, &pulse, 1);

    const Wm4::Matrix4<float>& view = camera->getView();
    const float view3[9] = {view[0][0], view[0][1], view[0][2], view[1][0], view[1][1],
                            view[1][2], view[2][0], view[2][1], view[2][2]};
    ox::oxShader::setUniformMatrix3f(at.cameraView, view3, 1, false);
    ox::oxShader::setUniformMatrix4f(at.cameraViewProj, static_cast<const float*>(camera->getViewProjection()), 1,
                                     false);

    const int32_t position = mShader->getAttribLocation(ox::oxShader::VERTEX_POSITION);
    const int32_t normal = mShader->getAttribLocation(ox::oxShader::VERTEX_NORMAL);
    const int32_t texCoord = mShader->getAttribLocation(ox::oxShader::VERTEX_TCOORD0);
    const int32_t colour = mShader->getAttribLocation(ox::oxShader::VERTEX_COLOR0);
    // Every plane outside the valid mask is excluded too: its slot may hold
    // a plane of an earlier frame.
    const uint32_t invalid = planes ? ~mCutPlanes->getValidMask() : 0u;
    // Where the user has the back faces culled, every face turned away is
    // left out already; a wireframe shows the hidden edges.
    const bool cullsClosed = mCullsClosedSurfaces && !mGhost && !context->mBackFaceCulling && !context->mWireframe;
    GLenum culled = 0;
    mClosedCulled = 0;
    mPackedDraws = 0;
    // The shared buffers bound now, by pool; -1 for a mesh's own.
    int64_t boundPool = -1;
    // The values sent last, sent again only when they change: each value
    // sent makes llvmpipe take the program's uniforms anew for the draw.
    int32_t sentScale = -1;
    int32_t sentDiffuseUsed = -1;
    float sentBlend = -1.0f;
    for (std::size_t i = 0; i < mObjects.size(); ++i) {
        auto* geometry = ox::oxStaticCast<ox::oxGeometry>(mObjects[i]);
        ox::oxVertexBuffer* vertices = geometry ? geometry->getVertexBuffer() : nullptr;
        if (!vertices || !vertices->getIdentifier())
            continue;
        const auto* state = (cullsClosed || mPackedMeshes) ? ox::oxStaticCast<const RendererMetaData>(
                                                                 geometry->findMetadata(RendererMetaData::MetadataTypeId))
                                                           : nullptr;
        kydPackedMeshes::Place place;
        const bool packed = mPackedMeshes && state && mPackedMeshes->placeOf(*geometry, *state, place);
        const int32_t materialId = i < mMaterialIds.size() ? mMaterialIds[i] : 0;
        const int32_t uniformScale = geometry->getWorldTransform().IsUniformScale() ? 1 : 0;
        ox::oxShader::setUniformScalari(at.materialId, &materialId, 1);
        if (uniformScale != sentScale)
            ox::oxShader::setUniformScalari(at.modelIsUniformScale, &uniformScale, 1);
        sentScale = uniformScale;
        ox::oxShader::setUniformMatrix4f(at.worldMatrix, static_cast<const float*>(geometry->getWorldMatrix()), 1,
                                         false);
        if (planes) {
            const int32_t excluded = int32_t(uint32_t(geometry->getExcludedCutPlaneFlags()) | invalid);
            ox::oxShader::setUniformScalari(at.excludedCutPlaneFlags, &excluded, 1);
        }
        const ox::oxAttributes& layout = vertices->GetAttributes();
        // A run of packed meshes shares one binding of its buffers.
        if (!packed || boundPool != int64_t(place.pool)) {
            if (packed)
                glBindBuffer(GL_ARRAY_BUFFER, place.vertexBuffer);
            else
                gl->bindVertexBuffer(vertices->getIdentifier());
            const int stride = layout.GetChannelQuantityByte();
            pointAttribute(position, layout.GetPositionChannels(), stride, layout.GetPositionOffsetByte());
            pointAttribute(normal, layout.GetNormalChannels(), stride, layout.GetNormalOffsetByte());
            pointAttribute(texCoord, layout.GetTCoordChannels(0), stride, layout.GetTCoordOffsetByte(0));
            pointAttribute(colour, layout.GetColorChannels(0), stride, layout.GetColorOffsetByte(0));
            if (packed)
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, place.indexBuffer);
            boundPool = packed ? int64_t(place.pool) : -1;
        }

        // Without texture coordinates a map would be read at one texel, and
        // without colours the blend would mix in the attribute's constant.
        const ox::oxTexture* diffuse = layout.HasTCoord(0) ? residentDiffuseMap(*geometry) : nullptr;
        const int32_t diffuseUsed = diffuse ? 1 : 0;
        if (diffuseUsed != sentDiffuseUsed)
            ox::oxShader::setUniformScalari(at.diffuseMapUsed, &diffuseUsed, 1);
        sentDiffuseUsed = diffuseUsed;
        if (diffuse) {
            gl->enableTexture(diffuse, unsigned(kDiffuseUnit));
            const float amount = diffuse->GetAmount();
            ox::oxShader::setUniformScalarf(at.diffuseAmount, &amount, 1);
            ox::oxShader::setUniformVec2f(at.uvOffset, static_cast<const float*>(diffuse->GetUVOffset()), 1);
        }
        const float blend = layout.HasColor(0) ? geometry->getVertexColorBlend() : 0.0f;
        if (blend != sentBlend)
            ox::oxShader::setUniformScalarf(at.vertexColorBlend, &blend, 1);
        sentBlend = blend;
        if (cullsClosed) {
            // A cut opens the surface; only a mesh the planes leave whole
            // stays closed.
            const ox::oxBoundingVolume& bound = geometry->getWorldBound();
            GLenum side = 0;
            if (state && beyondNearPlane(bound, *camera) &&
                (!planes || mCutPlanes->cutsNothing(bound, uint32_t(geometry->getExcludedCutPlaneFlags()))))
                side = hiddenSide(kydClosedSurfaces::NotedSide(*geometry, *state), geometry->getWorldMatrix());
            if (side != culled) {
                if (side == 0)
                    glDisable(GL_CULL_FACE);
                else
                    glCullFace(side);
                if (culled == 0)
                    glEnable(GL_CULL_FACE);
                culled = side;
            }
            mClosedCulled += side != 0 ? 1 : 0;
        }
        if (packed) {
            const ox::oxIndexBuffer* indices = geometry->getIndexBuffer();
            const bool wide = indices->GetIndexType() == ox::oxIndexBuffer::IBT_32;
            gl->drawGlElementsBaseVertex(GL_TRIANGLES, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                         indices->GetIndexQuantity(), place.firstIndexByte, place.baseVertex,
                                         layout.HasColor(0));
            ++mPackedDraws;
        } else {
            gl->enableIBuffer(geometry->getIndexBuffer());
            gl->drawGeometry(geometry, 1);
        }
    }
    if (culled != 0) {
        glDisable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (position >= 0)
        glDisableVertexAttribArray(GLuint(position));
    for (const int32_t location : {normal, texCoord, colour})
        if (location >= 0)
            glDisableVertexAttribArray(GLuint(location));
    glActiveTexture(GL_TEXTURE0 + kDiffuseUnit);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    gl->disableIBuffer();
    shaders->desactivateCurrent();
}

} // namespace kyd
