/*
 * Feeds the current shader program with the uniforms of one draw: matrices, material colours,
 * textures, skinning palette and cut planes. The pass functions near the end are the entry points;
 * they take the shader manager from the pass context and call the helpers above them, which look
 * up the current program again, so that program must be made current before a pass runs. A texture
 * unit counter, passed by reference, threads through the draw: a texture takes the unit it holds
 * and moves it on. Texture uniform names come from two tables, one keyed by base type and one by
 * role, and must match the names in the shaders.
 */
#include "rendering/device/oxGLRenderer.h"

#include "rendering/device/detail/oxGLFilterPrograms.h"
#include "rendering/device/oxSkinController.h"
#include "rendering/device/oxSkinControllerUtils.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxFalloffTexture.h"
#include "scenegraph/textures/oxMixTexture.h"
#include "system/oxLog.h"

#include <GL/glew.h>

#include <string>

namespace ox {

namespace {

// A null manager stands for the renderer's global one. The result is null when there is no manager
// or no current program, and the senders return early on that.
oxShader* currentProgram(oxShaderMgr* shaders)
{
    if (!shaders)
        shaders = oxGLRenderer::GetShaderManager();
    return shaders ? shaders->getCurrent() : nullptr;
}

// A manager carried by the context wins over the global one, which serves when there is no context
// or the context has none.
oxShaderMgr* contextShaders(oxOpenGLPassRenderingContext* context)
{
    return context && context->mShaderMgr ? context->mShaderMgr : oxGLRenderer::GetShaderManager();
}

// Matrices are composed for row vectors: products read world, view, projection from left to right,
// and a translation sits in the fourth row.
void sendMatrix(const oxShader* program, const char* name, const Wm4::Matrix4<float>& matrix)
{
    program->setUniformNameMatrix4f(name, static_cast<const float*>(matrix), 1, false);
}

// The name is a std::string so that literals and names joined from a prefix share one path. A null
// name must not get here, because a std::string cannot be built from a null pointer.
void sendFloat(const oxShader* program, const std::string& name, float value)
{
    program->setUniformNameScalarf(name.c_str(), &value, 1);
}

void sendInt(const oxShader* program, const std::string& name, int32_t value)
{
    program->setUniformNameScalari(name.c_str(), &value, 1);
}

// The uniforms of a plain texture by its base type; null names are not sent.
struct TextureUniformRow {
    int baseType;
    const char* sampler;
    const char* amount;
    // The offset and the tiling may be null and are tested before sending. The sampler and the
    // amount are set in every row and are sent without a test, so a new row must fill both.
    const char* uvOffset;
    const char* tiling;
};

// Only diffuse and opacity maps have an offset uniform; reflection and light maps have no tiling
// either.
const TextureUniformRow kTextureUniforms[] = {
    {oxTexture::DIFFUSE, "DiffuseMap", "DiffAmount", "UVOffset", "DiffuseTiling"},
    {oxTexture::SELF_ILLUM, "SelfIllumMap", "SIAmount", nullptr, "SITiling"},
    {oxTexture::SPECULAR, "SpecularMap", "SpecAmount", nullptr, "SpecularTiling"},
    {oxTexture::SPECULAR_LEVEL, "SpecularLevelMap", "SpecLevelAmount", nullptr, "SpecularLevelTiling"},
    {oxTexture::BUMP, "BumpMap", "BumpAmount", nullptr, "BumpTiling"},
    {oxTexture::REFLECTION, "ReflectionMap", "ReflecAmount", nullptr, nullptr},
    {oxTexture::OPACITY, "OpacityMap", "OpacityAmount", "UVOffsetOpacity", "OpacityTiling"},
    {oxTexture::LIGHT, "LightMap", "LightMapAmount", nullptr, nullptr},
};

// Null for a base type without a row, in which case SendTextureToShader sends nothing for a plain
// texture.
const TextureUniformRow* textureUniforms(int baseType)
{
    for (const TextureUniformRow& row : kTextureUniforms)
        if (row.baseType == baseType)
            return &row;
    return nullptr;
}

// The sampler and offset names of a map inside a compound texture, after the
// prefix of its base type.
struct RoleRow {
    // Compared with the texture's getSubTexType(). The value 0 is kept for plain textures, so no
    // row may use it.
    int role;
    const char* sampler;
    const char* uvOffset;
};

// The full name is the prefix of the base type plus the name here: the second map of a diffuse mix
// is sampled through "DIFFUSE_MixSecondMap" and shifted by "DIFFUSE_MixUVOffsetSecond".
const RoleRow kRoles[] = {
    {oxTexture::MIX_FIRST, "MixFirstMap", "MixUVOffsetFirst"},
    {oxTexture::MIX_SECOND, "MixSecondMap", "MixUVOffsetSecond"},
    {oxTexture::MIX_CACHE, "MixCache", "MixUVOffsetCache"},
    {oxTexture::FALLOFF_FIRST, "FalloffFirstMap", "FalloffUVOffsetFirst"},
    {oxTexture::FALLOFF_SECOND, "FalloffSecondMap", "FalloffUVOffsetSecond"},
};

// Binding and sampler uniform both use the counter before it moves, which keeps the unit and the
// sampler value equal. The counter advances even without a renderer, a program or a matching
// uniform, so unit numbering does not depend on what the shader reads.
void bindOnNextUnit(const oxTexture* texture, unsigned int& counter, const oxShader* program)
{
    if (oxHardwareRendererInterface* renderer = oxRendererInterface::GetHardwareRenderer())
        renderer->enableTexture(texture, counter);
    oxGLRenderer::SendTextureToShader(texture, counter, program);
    ++counter;
}

// Walks the texture state and gives each accepted map the next unit. A null predicate accepts
// every base type, and a null state leaves the counter untouched.
void setTextures(const oxShader* program, const oxTextureState* textures, unsigned int& counter,
                 oxGLRenderer::TexturePredicate accept)
{
    if (!textures)
        return;
    for (unsigned i = 0; i < textures->getNbTexture(); ++i) {
        const oxTexture* texture = textures->getTexture(i);
        // An empty slot uses up no unit: units follow the maps actually bound, not the slot index.
        if (!texture)
            continue;
        // For a compound texture the predicate sees the base type of the compound, so its inner
        // maps are accepted or refused together.
        const bool accepted = !accept || accept(oxTexture::TexType(texture->getBaseTexType()));
        switch (texture->getCompoundType()) {
        case oxTexture::CT_NONE:
        case oxTexture::CT_VOLUME:
            if (accepted)
                bindOnNextUnit(texture, counter, program);
            break;
        case oxTexture::CT_MIX:
            if (const oxMixTexture* mix = oxStaticCast<oxMixTexture>(texture); mix && accepted) {
                // The colours and amounts belong to the compound itself and need no unit. Its maps
                // follow on consecutive units, with missing ones skipped: if the counter is 2 and
                // only the first map and the mix map exist, they take units 2 and 3 and the
                // counter ends at 4.
                oxGLRenderer::SendMixTextureToshader(mix, program);
                for (const oxPointer<oxTexture>* map : {&mix->getMap1(), &mix->getMap2(), &mix->getMixMap()})
                    if (map->get())
                        bindOnNextUnit(map->get(), counter, program);
            }
            break;
        case oxTexture::CT_FALLOFF:
            // Works like the mix case, but with two maps and no mask between them.
            if (const oxFalloffTexture* falloff = oxStaticCast<oxFalloffTexture>(texture); falloff && accepted) {
                oxGLRenderer::SendFalloffTextureToshader(falloff, program);
                for (const oxPointer<oxTexture>* map : {&falloff->getMap1(), &falloff->getMap2()})
                    if (map->get())
                        bindOnNextUnit(map->get(), counter, program);
            }
            break;
        // Any other compound type is passed over: nothing is bound and the counter stays where it
        // is.
        default: break;
        }
    }
}

// Textures and material of a base geometry; the defaults for anything else.
void sendSurface(oxShaderMgr* shaders, oxRenderableSpatial* renderable, unsigned int& counter)
{
    const auto* geometry = oxStaticCast<oxBaseGeometry>(renderable);
    // With no geometry the texture state is null, so no unit is taken, while the material call
    // still runs and writes its default colours.
    setTextures(currentProgram(shaders), geometry ? geometry->getTextureState() : nullptr, counter,
                &oxGLRenderer::ShouldEnableTexture);
    oxGLRenderer::SetMaterialToRenderer(shaders, geometry ? geometry->getMaterialState() : nullptr);
}

} // namespace

// Needs an oxGeometry, because the vertex colour blend is read from it, and sends nothing without
// one or without a program. The camera and the scene are optional: the uniforms that depend on
// them are left as they were when the context does not supply them.
void oxGLRenderer::SendMatricesAndColorToShader(oxOpenGLPassRenderingContext* context, oxShaderMgr* shaders,
                                                oxRenderableSpatial* renderable)
{
    const auto* geometry = oxStaticCast<oxGeometry>(renderable);
    const oxShader* program = currentProgram(shaders);
    if (!geometry || !program)
        return;
    const Wm4::Matrix4<float>& world = geometry->getWorldMatrix();
    sendMatrix(program, "WorldMatrix", world);
    if (const oxCamera* camera = context ? context->getCamera() : nullptr) {
        // ViewMatrix receives this product, world times view, not the camera's view alone.
        // PreClassicPassInstanced uses the same uniform name for the pure view matrix.
        const Wm4::Matrix4<float> modelView = world * camera->getView();
        sendMatrix(program, "TransMatrix", modelView * camera->getProjection());
        sendMatrix(program, "ViewMatrix", modelView);
        // The inverse of the model-view matrix from the camera frame, which
        // stays exact where inverting the product would lose precision.
        const Wm4::Vector3<float>& e = camera->GetLocation();
        const Wm4::Vector3<float>& d = camera->GetDVector();
        const Wm4::Vector3<float>& u = camera->GetUVector();
        const Wm4::Vector3<float>& r = camera->GetRVector();
        // The rows are the right, up and view directions and the camera position, which makes this
        // the camera-to-world matrix, the inverse of the view.
        const Wm4::Matrix4<float> frame(r.X(), r.Y(), r.Z(), 0.0f, u.X(), u.Y(), u.Z(), 0.0f, d.X(), d.Y(), d.Z(), 0.0f,
                                        e.X(), e.Y(), e.Z(), 1.0f);
        oxGenericTransformation<float> inverseWorld;
        geometry->getWorldTransform().Inverse(inverseWorld);
        Wm4::Matrix4<float> inverseWorldMatrix;
        inverseWorld.GetHomogeneous(inverseWorldMatrix);
        // The inverse of world * view is inverse view * inverse world, hence the frame on the
        // left. The transpose gives the inverse transpose, the form that keeps normals
        // perpendicular to the surface under non-uniform scale.
        sendMatrix(program, "InvTransViewMatrix", (frame * inverseWorldMatrix).Transpose());
        // The camera position is sent in world space, without going through the view matrix.
        program->setUniformNameVec3f("CameraPos", static_cast<const float*>(e), 1);
    }
    sendFloat(program, "VertexColorBlendAmount", geometry->getVertexColorBlend());
    if (const oxScene* scene = context ? context->mScene : nullptr) {
        // A scene without a unit reference keeps coordinates as they are
        // rather than sending an infinite scale.
        const float reference = scene->getMAXUnitReference();
        // A reference of 4 sends 0.25; a reference of 0 sends 1.
        sendFloat(program, "worldNormalizeValue", reference != 0.0f ? 1.0f / reference : 1.0f);
    }
}

// A smaller version of SendMatricesAndColorToShader that accepts any base geometry. It is all or
// nothing: without a geometry, a program or a camera neither matrix is touched.
void oxGLRenderer::SendTransMatrix(oxOpenGLPassRenderingContext* context, oxRenderableSpatial* renderable,
                                   oxShaderMgr* shaders)
{
    const auto* geometry = oxStaticCast<oxBaseGeometry>(renderable);
    const oxShader* program = currentProgram(shaders);
    const oxCamera* camera = context ? context->getCamera() : nullptr;
    if (!geometry || !program || !camera)
        return;
    const Wm4::Matrix4<float> modelView = geometry->getWorldMatrix() * camera->getView();
    sendMatrix(program, "TransMatrix", modelView * camera->getProjection());
    sendMatrix(program, "ViewMatrix", modelView);
}

void oxGLRenderer::SetDiffuseToRenderer(oxShaderMgr* shaders, const oxMaterialState* material)
{
    const oxShader* program = currentProgram(shaders);
    if (!program)
        return;
    // Opaque mid grey stands in for a missing material. The fourth component is the material's
    // alpha, not part of its diffuse colour.
    float diffuse[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    if (material) {
        const Wm4::ColorRGB& color = material->getDiffuse();
        diffuse[0] = color.R();
        diffuse[1] = color.G();
        diffuse[2] = color.B();
        diffuse[3] = material->getAlpha();
    }
    program->setUniformNameVec4f("diffuseMat", diffuse, 1);
}

// Writes every material uniform on each call, also for a null material. Uniform values stay in a
// GL program between draws, so a skipped one would keep the colour of the object drawn before.
void oxGLRenderer::SetMaterialToRenderer(oxShaderMgr* shaders, const oxMaterialState* material)
{
    const oxShader* program = currentProgram(shaders);
    if (!program)
        return;
    SetDiffuseToRenderer(shaders, material);
    // The fourth components carry scalars: shininess goes with the specular colour, and the
    // specular level goes with the emissive colour. Without a material all of them are zero.
    float specular[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float emissive[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float glow = 0.0f;
    if (material) {
        const Wm4::ColorRGB& s = material->getSpecular();
        const Wm4::ColorRGB& e = material->getEmissive();
        specular[0] = s.R();
        specular[1] = s.G();
        specular[2] = s.B();
        specular[3] = material->getShininess();
        emissive[0] = e.R();
        emissive[1] = e.G();
        emissive[2] = e.B();
        emissive[3] = material->getSpecularLevel();
        // The flag travels as a float, 1 for glowing and 0 for not.
        glow = material->getGlow() ? 1.0f : 0.0f;
    }
    program->setUniformNameVec4f("specularMat", specular, 1);
    program->setUniformNameVec4f("emissiveMat", emissive, 1);
    program->setUniformNameScalarf("glow", &glow, 1);
}

// Has no context to ask, so it uses the current program of the global manager, even when a pass
// has a manager of its own.
void oxGLRenderer::SetTexturesToRenderer(const oxTextureState* textures, unsigned int& counter, TexturePredicate accept)
{
    setTextures(currentProgram(nullptr), textures, counter, accept);
}

// The same walk, restricted to the base types that ShouldEnableTexture lets through.
void oxGLRenderer::EnableTextures(const oxTextureState* textures, unsigned int& counter)
{
    SetTexturesToRenderer(textures, counter, &ShouldEnableTexture);
}

// Never returns null. An empty result marks a base type that has no compound uniforms, and
// SendSubMapAmount relies on this.
const char* oxGLRenderer::GetGlobalTextureTypeName(int baseType)
{
    switch (baseType) {
    case oxTexture::DIFFUSE: return "DIFFUSE_";
    case oxTexture::SELF_ILLUM: return "SELF_ILLUM_";
    case oxTexture::SPECULAR: return "SPECULAR_";
    case oxTexture::SPECULAR_LEVEL: return "SPECULAR_LEVEL_";
    case oxTexture::BUMP: return "BUMP_";
    case oxTexture::REFLECTION: return "REFLECTION_";
    case oxTexture::OPACITY: return "OPACITY_";
    default: return "";
    }
}

// Chooses between two naming schemes. A map with a role inside a compound gets a prefixed sampler
// and offset only, since the amount is sent once for the whole compound. A plain texture on unit 3
// with diffuse base type sets DiffuseMap to 3, then DiffAmount, UVOffset and DiffuseTiling.
void oxGLRenderer::SendTextureToShader(const oxTexture* texture, unsigned int unit, const oxShader* program)
{
    if (!texture || !program)
        return;
    const int32_t sampler = int32_t(unit);
    const int role = texture->getSubTexType();
    if (role != 0) {
        for (const RoleRow& row : kRoles) {
            if (row.role != role)
                continue;
            const std::string prefix = GetGlobalTextureTypeName(texture->getBaseTexType());
            sendInt(program, prefix + row.sampler, sampler);
            program->setUniformNameVec2f((prefix + row.uvOffset).c_str(),
                                         static_cast<const float*>(texture->GetUVOffset()), 1);
        }
        // A map with a role ends here even when no row matched, so it never overwrites the
        // uniforms of a plain texture of the same base type.
        return;
    }
    const TextureUniformRow* row = textureUniforms(texture->getBaseTexType());
    if (!row)
        return;
    sendInt(program, row->sampler, sampler);
    sendFloat(program, row->amount, texture->GetAmount());
    if (row->uvOffset)
        program->setUniformNameVec2f(row->uvOffset, static_cast<const float*>(texture->GetUVOffset()), 1);
    if (row->tiling)
        sendFloat(program, row->tiling, float(texture->getTiling()));
}

// Sends the amount of the compound under the plain name of its base type, such as DiffAmount, and
// hands back the prefix from which the caller builds the remaining names. The prefix is returned
// even when nothing is sent.
const char* oxGLRenderer::SendSubMapAmount(const oxTexture* texture, int baseType, const oxShader* program)
{
    const char* prefix = GetGlobalTextureTypeName(baseType);
    // The light map has a plain amount but no prefix: it never holds a map.
    if (!texture || !program || *prefix == '\0')
        return prefix;
    // The lookup result is used without a null test because each base type with a prefix also has
    // a row in kTextureUniforms. A new prefix needs a new row as well.
    sendFloat(program, textureUniforms(baseType)->amount, texture->GetAmount());
    return prefix;
}

// Covers only the values of the mix itself; its maps are bound one by one in setTextures.
void oxGLRenderer::SendMixTextureToshader(const oxMixTexture* texture, const oxShader* program)
{
    if (!texture || !program)
        return;
    const std::string prefix = SendSubMapAmount(texture, texture->getBaseTexType(), program);
    sendFloat(program, prefix + "MixAmount", texture->getMixAmount());
    program->setUniformNameVec3f((prefix + "MixColor1").c_str(), static_cast<const float*>(texture->getColor1()), 1);
    program->setUniformNameVec3f((prefix + "MixColor2").c_str(), static_cast<const float*>(texture->getColor2()), 1);
}

void oxGLRenderer::SendFalloffTextureToshader(const oxFalloffTexture* texture, const oxShader* program)
{
    if (!texture || !program)
        return;
    const std::string prefix = SendSubMapAmount(texture, texture->getBaseTexType(), program);
    // An amount is sent only when its map exists, whereas both colours are sent in every case.
    if (texture->getMap1().get())
        sendFloat(program, prefix + "FalloffAmount1", texture->getFalloffAmount1());
    program->setUniformNameVec3f((prefix + "FalloffColor1").c_str(), static_cast<const float*>(texture->getColor1()),
                                 1);
    if (texture->getMap2().get())
        sendFloat(program, prefix + "FalloffAmount2", texture->getFalloffAmount2());
    program->setUniformNameVec3f((prefix + "FalloffColor2").c_str(), static_cast<const float*>(texture->getColor2()),
                                 1);
}

// Binds the matrix palette that oxSkinController::Update uploaded. It does nothing for a skin that
// runs on the CPU, whose vertices need no palette. Call it after the surface textures, so that the
// palette takes the first unit they left free.
void oxGLRenderer::SendSkinningInfo(oxShaderMgr* shaders, unsigned int& counter, oxRenderableSpatial* renderable)
{
    if (!renderable || (renderable->getDescription() & oxGeometry::DB_SKINNING) == 0)
        return;
    const auto* skin = dynamic_cast<const oxSkinController*>(oxSkinControllerUtils::GetSkinController(renderable));
    const oxShader* program = currentProgram(shaders);
    if (!skin || !skin->isGPUAccelerationEnabled() || !program)
        return;
    // This binding goes straight to OpenGL, so the unit must be selected first. It remains the
    // active unit afterwards.
    glActiveTexture(GL_TEXTURE0 + counter);
    glBindTexture(GL_TEXTURE_2D, skin->getOpenGLTexID());
    sendInt(program, "pSkinningMatrixPaletteSampler", int32_t(counter));
    ++counter;
}

// Packs the enabled planes into the leading slots of the uniform arrays. Of three planes with the
// second disabled, the first takes slot 0, the third takes slot 1 and CutPlaneQty is 2.
void oxGLRenderer::sendCutPlaneUniforms(oxShaderMgr* shaders, const std::vector<oxCutPlane*>& planes,
                                        bool grouped) const
{
    const oxShader* program = currentProgram(shaders);
    if (!program)
        return;
    int32_t sent = 0;
    std::size_t extra = 0;
    for (const oxCutPlane* plane : planes) {
        if (!plane || !plane->isCutPlaneEnabled())
            continue;
        if (sent == kMaxCutPlanes) {
            ++extra;
            continue;
        }
        const std::size_t i = std::size_t(sent);
        const Wm4::Vector4<float> equation = plane->getPlaneEquation();
        program->setUniformNameVec4f(mFilters->cutPlaneEqs[i].c_str(), static_cast<const float*>(equation), 1);
        // Planes shift between slots as others are switched on or off, so the id goes along with
        // each equation to tell which plane a slot holds.
        sendInt(program, mFilters->cutPlaneIds[i], int32_t(plane->getCutPlaneId()));
        if (grouped)
            sendInt(program, mFilters->cutPlaneGroupIds[i], int32_t(plane->getCutPlaneGroupId()));
        ++sent;
    }
    // Sent even when it is 0; otherwise the program would keep the count of an earlier call.
    sendInt(program, "CutPlaneQty", sent);
    // Past the shaders' arrays a plane would be written out of bounds or cut
    // nothing without a word: the first ones cut, the rest are reported.
    if (extra != mReportedExtraCutPlanes && extra > 0)
        oxLogObject(oxLogType::WARNING, "gl", oxLog::msInstance, nullptr)
            << extra << " enabled cut planes past the first " << kMaxCutPlanes << " are not applied";
    // Remembering the count limits the warning to changes, not one per call. Falling back to 0
    // rearms it.
    mReportedExtraCutPlanes = extra;
}

// Sends the full transform alone: no textures, no material, and the counter is not used.
void oxGLRenderer::PreBasicPass(oxOpenGLPassRenderingContext* context, oxRenderableSpatial* renderable, unsigned int&,
                                oxBatchData*)
{
    const auto* geometry = oxStaticCast<oxBaseGeometry>(renderable);
    const oxShader* program = currentProgram(contextShaders(context));
    const oxCamera* camera = context ? context->getCamera() : nullptr;
    if (!geometry || !program || !camera)
        return;
    sendMatrix(program, "TransMatrix", geometry->getWorldMatrix() * camera->getView() * camera->getProjection());
}

// The order matters for the shared counter: surface textures take their units first, then the
// skinning palette. The other passes that need a full surface build on this one.
void oxGLRenderer::PreClassicPass(oxOpenGLPassRenderingContext* context, oxRenderableSpatial* renderable,
                                  unsigned int& counter, oxBatchData*)
{
    oxShaderMgr* shaders = contextShaders(context);
    sendSurface(shaders, renderable, counter);
    SendMatricesAndColorToShader(context, shaders, renderable);
    SendSkinningInfo(shaders, counter, renderable);
    const auto* geometry = oxStaticCast<oxGeometry>(renderable);
    const oxShader* program = currentProgram(shaders);
    if (!geometry || !program)
        return;
    // Every plane the geometry ignores and every plane not valid now.
    const uint32_t excluded = uint32_t(geometry->getExcludedCutPlaneFlags()) | ~sValidCutPlanesMask;
    sendInt(program, "ExcludedCutPlaneFlags", int32_t(excluded));
}

// Sends projection and view separately in addition to the full product. ViewMatrix holds the
// camera's view without the world matrix here, unlike in the other passes.
void oxGLRenderer::PreClassicPassInstanced(oxOpenGLPassRenderingContext* context, oxRenderableSpatial* renderable,
                                           unsigned int& counter, oxBatchData*)
{
    oxShaderMgr* shaders = contextShaders(context);
    sendSurface(shaders, renderable, counter);
    const auto* geometry = oxStaticCast<oxBaseGeometry>(renderable);
    const oxShader* program = currentProgram(shaders);
    const oxCamera* camera = context ? context->getCamera() : nullptr;
    if (!geometry || !program || !camera)
        return;
    sendMatrix(program, "ProjMatrix", camera->getProjection());
    sendMatrix(program, "ViewMatrix", camera->getView());
    sendMatrix(program, "TransMatrix", geometry->getWorldMatrix() * camera->getView() * camera->getProjection());
}

void oxGLRenderer::UberSiPass(oxOpenGLPassRenderingContext* context, oxRenderableSpatial* renderable,
                              unsigned int& counter, oxBatchData* batch)
{
    // The ambient colour is sent to the program that PreClassicPass will use, since both start
    // from contextShaders. Without a context it is skipped and the rest still runs.
    if (const oxShader* program = currentProgram(contextShaders(context)); program && context)
        program->setUniformNameVec3f("Ambiant", static_cast<const float*>(context->mAmbientColor), 1);
    PreClassicPass(context, renderable, counter, batch);
}

void oxGLRenderer::SendLightDataToTransparentShaderUber(oxOpenGLPassRenderingContext* context,
                                                        oxRenderableSpatial* renderable, unsigned int& counter,
                                                        oxBatchData* batch)
{
    glEnable(GL_BLEND);
    // Colour blends by source alpha, while alpha accumulates as source * (1 - destination) +
    // destination: 0.5 over 0.5 gives 0.75. Blending is still enabled on return.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE);
    PreClassicPass(context, renderable, counter, batch);
}

// Leaves the blend state as it finds it; only the uniforms and textures are set.
void oxGLRenderer::SendLightDataToTransparentShaderUberNoOpacity(oxOpenGLPassRenderingContext* context,
                                                                 oxRenderableSpatial* renderable, unsigned int& counter,
                                                                 oxBatchData* batch)
{
    PreClassicPass(context, renderable, counter, batch);
}

} // namespace ox
