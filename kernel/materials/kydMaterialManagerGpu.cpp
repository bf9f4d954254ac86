#include "kernel/materials/kydMaterialManager.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "rendering/batching/oxGPUTextureBuffer.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"

#include <cmath>
#include <numbers>

namespace kyd {

namespace {

// 256 x 256 RGBA texels: two per material.
constexpr uint32_t kGpuTableTexels = 65536;
constexpr int kFloatsPerMaterial = 8;

float selfIllumination(const Wm4::ColorRGB& emissive)
{
    const float value = 0.33f * emissive.R() + 0.33f * emissive.G() + 0.33f * emissive.B();
    // A fully emissive material keeps a trace of shading; NaN counts as fully emissive.
    if (!(value < 0.99f))
        return 0.99f;
    return value > 0.0f ? value : 0.0f;
}

} // namespace

void kydMaterialManager::GpuTableDeleter::operator()(ox::oxGPUTextureBuffer* table) const
{
    delete table;
}

const Wm4::ColorRGB& kydMaterialManager::HighlightColor()
{
    static const Wm4::ColorRGB colour(1.0f, 0.7f, 0.0f);
    return colour;
}

ox::oxMaterialState* kydMaterialManager::getHighlightMaterial() const
{
    if (!mHighlightMaterial) {
        mHighlightMaterial = new ox::oxMaterialState;
        mHighlightMaterial->setDiffuse(HighlightColor());
        mHighlightMaterial->setSpecular(HighlightColor());
        mHighlightMaterial->setEmissive(HighlightColor());
        mHighlightMaterial->setAmbient(Wm4::ColorRGB(0.5f, 0.1f, 0.0f));
    }
    return mHighlightMaterial.get();
}

MaterialId kydMaterialManager::getMaxMaterialId() const
{
    // No id is handed out yet: the counter stands at the default material's.
    return MaterialId::defaultMaterial;
}

int kydMaterialManager::getMaterialsPerRow() const
{
    return mGpuTable ? int(mGpuTable->getGPUTexWidth() / 2) : 0;
}

void kydMaterialManager::createMaterialTexture()
{
    if (mGpuTable || mNoGpuTable)
        return;
    mGpuTable.reset(new ox::oxGPUTextureBuffer(ox::oxGPUTextureBuffer::CC_FOUR,
                                               ox::oxGPUTextureBuffer::GT_HALF_FROM_FLOAT,
                                               ox::oxGPUTextureBuffer::BA_FOUR, ox::oxGPUTextureBuffer::GB_PIXEL_UNPACK));
    mGpuTable->resizeBuffer(kGpuTableTexels);
    mGpuCapacity = mGpuTable->getGPUTexWidth() * mGpuTable->getGPUTexHeight() * 4 / kFloatsPerMaterial;
}

void kydMaterialManager::setGPUMaterial(uint32_t id, const ox::oxMaterialState* state)
{
    if (!mGpuTable || !state || id == 0 || id >= mGpuCapacity)
        return;
    float* slot = reinterpret_cast<float*>(mGpuTable->editData()) + std::size_t(id) * kFloatsPerMaterial;
    const Wm4::ColorRGB& diffuse = state->getDiffuse();
    const Wm4::ColorRGB& specular = state->getSpecular();
    const float level = state->getSpecularLevel();
    slot[0] = diffuse.R();
    slot[1] = diffuse.G();
    slot[2] = diffuse.B();
    slot[3] = selfIllumination(state->getEmissive());
    slot[4] = specular.R() * level;
    slot[5] = specular.G() * level;
    slot[6] = specular.B() * level;
    slot[7] = state->getShininess();
}

void kydMaterialManager::setPulseEnabled(bool enabled)
{
    mPulseEnabled = enabled;
    if (!enabled)
        mPulse = 0.975f;
}

void kydMaterialManager::updateController(ox::oxGenericRenderingContext* context)
{
    createMaterialTexture();
    if (mGpuTable && mGpuTableDirty) {
        mGpuTable->uploadBufferToGPU();
        mGpuTableDirty = false;
    }
    const int64_t elapsed = context ? context->mElapsedTime : 0;
    mPulsePhase = int32_t((int64_t(mPulsePhase) + elapsed) & 0x3FF);
    if (mPulseEnabled)
        mPulse = 0.95f + 0.05f * float(std::cos(double(mPulsePhase) * 2.0 * std::numbers::pi / 1024.0));
    ox::oxMaterialState* highlight = getHighlightMaterial();
    highlight->setEmissive(Wm4::ColorRGB(0.5f, 0.5f, 0.5f) * mPulse);
    highlight->setDiffuse(HighlightColor() * (0.5f * mPulse + 0.5f));

    if (!mApplication || mApplication->getSelection().isEmpty())
        return;
    oxDMRenderer* renderer = mApplication->getDMRenderer();
    if (renderer && renderer->isPowerSavingOn())
        return;
    ox::oxEngineInterface* engine = context ? context->mEngine : nullptr;
    if (engine && engine->getScene())
        engine->getScene()->setDirty(0x200, false, false);
}

} // namespace kyd
