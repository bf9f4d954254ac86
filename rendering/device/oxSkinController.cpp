/*
 * Skins a mesh on the GPU: each update turns the bones' matrices into a float texture that the
 * vertex shader reads, and the first one also rebuilds the vertex buffer with per-vertex bone
 * data. Update drives everything in a fixed order: check the limits, initialize once, compute the
 * matrices, write the palette in memory, then upload it. When a limit is exceeded or a setup step
 * fails, the acceleration flag is cleared and the base class skins on the CPU. The renderer later
 * binds the texture through getOpenGLTexID.
 */
#include "rendering/device/oxSkinController.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/core/oxLink.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxNode.h"

#include <GL/glew.h>

#include <iostream>
#include <new>

namespace ox {

OX_IMPLEMENT_RTTI(oxSkinController, "oxCore.oxSkinController", oxSkinControllerBase)
OX_IMPLEMENT_FACTORY(oxSkinController)

namespace {

// Copied into a controller when it is constructed, so a later change affects new controllers only.
bool gStaticGPUAcceleration = true;

// The texture coordinate set that carries influence j's bone-space position.
constexpr int kFirstOffsetSet = 3;

} // namespace

oxSkinController::oxSkinController() : mGPUAcceleration(gStaticGPUAcceleration) {}

oxSkinController::oxSkinController(int vertexQuantity, int boneQuantity, std::vector<oxNode*> bones,
                                   std::vector<float> weights, std::vector<Wm4::Vector3<float>> offsets)
    : oxSkinControllerBase(vertexQuantity, boneQuantity, std::move(bones), std::move(weights), std::move(offsets)),
      mGPUAcceleration(gStaticGPUAcceleration)
{}

// The acceleration flag comes from the static default, not from the source.
oxSkinController::oxSkinController(const oxSkinControllerBase* source)
    : oxSkinControllerBase(source), mGPUAcceleration(gStaticGPUAcceleration)
{}

oxSkinController::~oxSkinController()
{
    // The name stays 0 until the first upload, so a controller that never ran on the GPU makes no
    // GL call here.
    if (mPaletteTexture != 0) {
        const GLuint name = mPaletteTexture;
        glDeleteTextures(1, &name);
    }
}

void oxSkinController::enableStaticGPUacceleration(bool enable)
{
    gStaticGPUAcceleration = enable;
}

bool oxSkinController::isStaticGPUaccelerationEnabled()
{
    return gStaticGPUAcceleration;
}

bool oxSkinController::allocatePalette()
{
    if (mPalette)
        return true;
    // The trailing parentheses zero the array, which matters because uploads send the whole
    // texture, including texels no bone owns. The nothrow form turns a failed allocation into a
    // null pointer, and Update then falls back to the CPU.
    mPalette.reset(new (std::nothrow) float[sPaletteFloats]());
    if (!mPalette)
        std::cerr << "Cannot allocate a memory pool of " << sPaletteFloats << " items"
                  << "Exception raised Memory allocation failure!";
    return mPalette != nullptr;
}

bool oxSkinController::Update(double applicationTime)
{
    // The palette has 512 * 2 = 1024 texels and a bone needs 7: 146 bones fill 1022, while 147
    // would need 1029.
    if (mNeedsInitialization && mBoneQuantity > sMaxNbBones) {
        std::cerr << "Warning : this skin has too many bones attached, hardware acceleration for skinning will be "
                     "disabled";
        mGPUAcceleration = false;
    }
    if (!mGPUAcceleration)
        return oxSkinControllerBase::Update(applicationTime);
    if (mNeedsInitialization) {
        // On failure the initialization flag stays set, so the next update tries again.
        if (!initialize())
            return false;
        // Without a palette there is nothing the shader could read: the CPU
        // skins instead, as it does past the limits.
        mGPUAcceleration = allocatePalette() && convertVertexBuffer();
        // Cleared before the fallback below, since initialize() has already succeeded by then.
        mNeedsInitialization = false;
        if (!mGPUAcceleration)
            return oxSkinControllerBase::Update(applicationTime);
        setInitialBounds();
    }
    updatePositionXFormWorldMatrices();
    updateNormalRotWorldMatrices();
    // Reads the matrices computed by the two calls above, and uploadPalette in turn sends what is
    // written here.
    writePalette();
    updateModelBoundFromBones();
    uploadPalette();
    return true;
}

// Builds the new buffer aside and swaps it in at the end. Each failing exit comes before the swap,
// so the geometry then still has its old buffer for CPU skinning.
bool oxSkinController::convertVertexBuffer()
{
    oxBaseGeometry* target = geometry();
    if (!target || !target->getVertexBuffer())
        return false;
    oxVertexBuffer* old = target->getVertexBuffer();
    // The vertices are copied on the CPU, so their data must be in main memory first.
    oxRendererInterface::LoadCPUData(old);
    if (oxIndexBuffer* indices = target->getIndexBuffer())
        oxRendererInterface::LoadCPUData(indices);
    if (!old->isCPUResident())
        return false;

    oxAttributes layout = old->GetAttributes();
    layout.SetBlendIndicesChannels(sMatrixPalettePerVertexNbMaxBones);
    layout.SetBlendWeightChannels(sMatrixPalettePerVertexNbMaxBones);
    // Sets 0 to 2 are declared with no channels when absent, so the offsets land in sets 3 to 6
    // whatever the mesh had.
    for (int set = 0; set < kFirstOffsetSet; ++set)
        if (!layout.HasTCoord(set))
            layout.SetTCoordChannels(set, 0);
    for (int j = 0; j < sMatrixPalettePerVertexNbMaxBones; ++j)
        layout.SetTCoordChannels(kFirstOffsetSet + j, 3);

    const int count = old->GetVertexQuantity();
    oxPointer<oxVertexBuffer> converted = new oxVertexBuffer(layout, count);
    // An empty buffer may have no CPU data, so residency is only required when there are vertices.
    if (converted->GetVertexQuantity() != count || (count > 0 && !converted->isCPUResident()))
        return false;
    for (int i = 0; i < count; ++i)
        oxMeshUtils::CopyVertexData(old, converted.get(), i, i);
    const int skinned = std::min(mVertexQuantity, count);
    for (int i = 0; i < skinned; ++i) {
        const std::vector<Bone>& influences = mVertexToBones[size_t(i)];
        // One vertex with more than 4 influences sends the whole skin to the CPU; influences are
        // never dropped.
        if (influences.size() > size_t(sMatrixPalettePerVertexNbMaxBones)) {
            std::cerr << "Warning : this vertex has too many bones attached, hardware acceleration for skinning will "
                         "be disabled";
            return false;
        }
        Wm4::Vector4<float>& index = converted->BlendIndices4(i);
        Wm4::Vector4<float>& weight = converted->BlendWeight4(i);
        // All four slots are written. A vertex with two influences gets zeros in slots 2 and 3,
        // and a zero weight adds nothing to the blend.
        for (int j = 0; j < sMatrixPalettePerVertexNbMaxBones; ++j) {
            const bool used = size_t(j) < influences.size();
            index[j] = used ? float(influences[size_t(j)].boneIndex) : 0.0f;
            weight[j] = used ? influences[size_t(j)].weight : 0.0f;
            converted->TCoord3(kFirstOffsetSet + j, i) =
                used ? influences[size_t(j)].offset : Wm4::Vector3<float>(0, 0, 0);
        }
    }
    old->release();
    target->setVertexBuffer(converted.get());
    target->setDirty(SF_MATERIAL, true, false);
    target->setResourcesUpToDate(false);
    return true;
}

void oxSkinController::setInitialBounds()
{
    oxBaseGeometry* target = geometry();
    target->UpdateMS(false, false, -2);
    const oxBoundingVolume& model = target->getModelBound();
    Wm4::Vector3<float> centre;
    if (const oxSpatial* parent = target->getParent()) {
        oxGenericTransformation<float> placement;
        placement.Product(parent->getWorldTransform(), target->getLocalTransform());
        centre = placement.ApplyForward(target->getWorldBound().getCenter(), true);
    } else {
        centre = target->getLocalTransform().ApplyForward(model.getCenter(), true);
    }
    // The box is a quarter larger than the radius: a radius of 4 gives an extent of 5 on each
    // axis.
    const float extent = 1.25f * model.getRadius();
    oxBoundingVolume& world = target->editWorldBound();
    world.setCenter(centre);
    world.setBoxExtent(Wm4::Vector3<float>(extent, extent, extent));
}

// Writes 12 + 9 = 21 floats, or 7 texels, per bone without gaps. Bones may straddle the two
// texture rows: bone 73 starts at texel 511, the last of the first row, and continues in the
// second.
void oxSkinController::writePalette()
{
    float* out = mPalette.get();
    // The clamp keeps the writes inside the palette.
    const int bones = std::min(mBoneQuantity, sMaxNbBones);
    for (int b = 0; b < bones; ++b) {
        const Wm4::Matrix4<float>& position = mPositionXFormWorldMatrices[size_t(b)];
        const Wm4::Matrix3<float>& normal = mNormalRotWorldMatrices[size_t(b)];
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 3; ++k)
                *out++ = position[row][k];
        for (int row = 0; row < 3; ++row)
            for (int k = 0; k < 3; ++k)
                *out++ = normal[row][k];
    }
}

// Starts again from an empty box on each update, so the bound can shrink as well as grow with the
// pose. Null bones are skipped.
void oxSkinController::updateModelBoundFromBones()
{
    oxBaseGeometry* target = geometry();
    oxBoundingVolume& model = target->editModelBound();
    model.makeEmptyBox();
    for (const oxNode* bone : mBones)
        if (bone)
            model.growToContain(bone->getWorldBound());
}

// Creates the texture on first use, then rewrites all of its texels on every call. The binding of
// the active unit is reset to 0 at the end.
void oxSkinController::uploadPalette()
{
    if (mPaletteTexture == 0) {
        GLuint name = 0;
        glEnable(GL_TEXTURE_2D);
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        // Texels hold matrix rows, so they must be read unblended. The default minification filter
        // would also expect mipmaps, which this texture does not have.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB32F, sPaletteWidth, sPaletteHeight, 0, GL_RGB, GL_FLOAT, mPalette.get());
        glBindTexture(GL_TEXTURE_2D, 0);
        mPaletteTexture = name;
    }
    glBindTexture(GL_TEXTURE_2D, mPaletteTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sPaletteWidth, sPaletteHeight, GL_RGB, GL_FLOAT, mPalette.get());
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Does nothing when the controlled object is not an oxGeometry.
void oxSkinController::hideSkinning()
{
    if (oxGeometry* skinned = oxStaticCast<oxGeometry>(GetObject()))
        skinned->setCullingMode(oxSpatial::CULLING_HIDDEN);
}

void oxSkinController::hideBoneGeodes()
{
    // Only geometry flagged as bone is hidden: a skinned mesh or a prop hung
    // below a bone stays drawn. An explicit stack keeps deep chains off the
    // call stack; references keep visited nodes alive.
    std::vector<oxPointer<oxSpatial>> stack;
    for (oxNode* bone : mBones)
        if (bone)
            stack.emplace_back(bone);
    // Walks depth first. A bone below another bone is reached more than once, which is harmless
    // because hiding twice changes nothing.
    while (!stack.empty()) {
        oxPointer<oxSpatial> current = stack.back();
        stack.pop_back();
        if (oxGeometry* geometry = oxStaticCast<oxGeometry>(current.get())) {
            if (geometry->isBone())
                geometry->setCullingMode(oxSpatial::CULLING_HIDDEN);
            continue;
        }
        if (oxNode* node = oxStaticCast<oxNode>(current.get()))
            for (int i = node->getNbChildren() - 1; i >= 0; --i)
                if (oxSpatial* child = node->getChild(i))
                    stack.emplace_back(child);
    }
}

} // namespace ox
