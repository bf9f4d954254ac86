#include "kernel/materials/kydMaterialManager.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "rendering/batching/oxGPUTextureBuffer.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/oxLog.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <time.h>

namespace kyd {

namespace {

// 256 x 256 RGBA texels: two per material.
constexpr uint32_t kGpuTableTexels = 65536;
constexpr int kFloatsPerMaterial = 8;
constexpr std::size_t kMaterialsPerGrowth = 128;
// Far beyond any model (ids are handed out one by one); an id past it is a
// damaged one and must not make the table take gigabytes.
constexpr uint32_t kMaxGpuMaterials = 1u << 20;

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

int64_t kydMaterialManager::processorMicroseconds() const
{
    if (mProcessorClock)
        return mProcessorClock();
    timespec now{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0)
        return -1;
    return int64_t(now.tv_sec) * 1000000 + int64_t(now.tv_nsec / 1000);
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
    mGpuTable->resizeBuffer(std::max<uint32_t>(kGpuTableTexels, uint32_t(mGpuSlots.size() / 4)));
    mGpuCapacity = mGpuTable->getGPUTexWidth() * mGpuTable->getGPUTexHeight() * 4 / kFloatsPerMaterial;
    copySlotsToTable();
    // Slots written before the context existed go up with the first frame.
    if (!mGpuSlots.empty())
        mGpuTableDirty = true;
}

void kydMaterialManager::growMaterialTexture()
{
    if (!mGpuTable || mGpuSlots.size() <= std::size_t(mGpuCapacity) * kFloatsPerMaterial)
        return;
    // Whole rows of the current width: the slots keep their linear places,
    // so the shader finds them from the materials per row it is given.
    const uint32_t width = mGpuTable->getGPUTexWidth();
    const uint64_t texels = mGpuSlots.size() / 4;
    const uint64_t rows = (texels + width - 1) / width;
    mGpuTable->resizeBuffer(uint32_t(rows * width));
    mGpuCapacity = mGpuTable->getGPUTexWidth() * mGpuTable->getGPUTexHeight() * 4 / kFloatsPerMaterial;
    copySlotsToTable();
    mGpuTableDirty = true;
}

void kydMaterialManager::copySlotsToTable()
{
    if (!mGpuTable || !mGpuTable->editData())
        return;
    const std::size_t floats = std::min(mGpuSlots.size(), std::size_t(mGpuCapacity) * kFloatsPerMaterial);
    std::copy(mGpuSlots.begin(), mGpuSlots.begin() + long(floats), reinterpret_cast<float*>(mGpuTable->editData()));
}

void kydMaterialManager::setGPUMaterial(MaterialId id, const ox::oxMaterialState* state)
{
    if (mNoGpuTable || !state || id == MaterialId::null)
        return;
    if (id.id >= kMaxGpuMaterials) {
        ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
            << "kydMaterialManager: material " << id.id << " is beyond the GPU table";
        return;
    }
    // Grown by rows of 128 materials, like the table.
    const std::size_t needed = (std::size_t(id.id) / kMaterialsPerGrowth + 1) * kMaterialsPerGrowth;
    if (mGpuSlots.size() < needed * kFloatsPerMaterial)
        mGpuSlots.resize(needed * kFloatsPerMaterial, 0.0f);
    float* slot = mGpuSlots.data() + std::size_t(id.id) * kFloatsPerMaterial;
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
    if (mGpuTable && id.id < mGpuCapacity && mGpuTable->editData())
        std::copy(slot, slot + kFloatsPerMaterial,
                  reinterpret_cast<float*>(mGpuTable->editData()) + std::size_t(id.id) * kFloatsPerMaterial);
    // A written slot that no caller marks would stay off the card until some
    // other change uploads the table.
    mGpuTableDirty = true;
}

void kydMaterialManager::drawPulseEnd(int end)
{
    mDrawnPulseEnd = end == 0 || end == 1 ? end : -1;
    const float pulse = getPulse();
    ox::oxMaterialState* highlight = getHighlightMaterial();
    highlight->setEmissive(Wm4::ColorRGB(0.5f, 0.5f, 0.5f) * pulse);
    highlight->setDiffuse(HighlightColor() * (0.5f * pulse + 0.5f));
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
    growMaterialTexture();
    if (mGpuTable && mGpuTableDirty) {
        mGpuTable->uploadBufferToGPU();
        mGpuTableDirty = false;
        // New shading of some material: a frame of the highlight alone would
        // keep the old one everywhere else.
        if (context && context->mEngine)
            context->mEngine->requestRedraw();
    }
    const int64_t elapsed = context ? context->mElapsedTime : 0;
    mPulsePhase = int32_t((int64_t(mPulsePhase) + elapsed) & 0x3FF);
    if (mPulseEnabled)
        mPulse = 0.95f + 0.05f * float(std::cos(double(mPulsePhase) * 2.0 * std::numbers::pi / 1024.0));
    drawPulseEnd(-1);

    // What the last frame of the pulse cost, from its start to this tick,
    // the copy to the window included, sets the wait before the next one.
    // The clock is read only then: it sums every thread of the process.
    if (mPulseFrameStart >= 0) {
        const int64_t now = processorMicroseconds();
        if (now >= mPulseFrameStart) {
            const double costMs = double(now - mPulseFrameStart) / 1000.0;
            mPulseFrameInterval = std::clamp(int64_t(std::ceil(costMs / kPulseProcessorShare)), kPulseFrameInterval,
                                             kLongestPulseFrameInterval);
        }
    }
    mPulseFrameStart = -1;
    mSincePulseFrame = std::min<int64_t>(mSincePulseFrame + std::max<int64_t>(elapsed, 0), mPulseFrameInterval);
    if (!mApplication || mApplication->getSelection().isEmpty()) {
        // A new selection shows its pulse from its first frame on.
        mSincePulseFrame = kLongestPulseFrameInterval;
        return;
    }
    oxDMRenderer* renderer = mApplication->getDMRenderer();
    if (renderer && renderer->isPowerSavingOn())
        return;
    ox::oxEngineInterface* engine = context ? context->mEngine : nullptr;
    if (!engine || !engine->getScene() || mSincePulseFrame < mPulseFrameInterval)
        return;
    mSincePulseFrame = 0;
    mPulseFrameStart = processorMicroseconds();
    // Either engine redraws the highlight alone over its last frame when
    // nothing else changed: a change mark would have it walk the scene anew.
    engine->requestHighlightRedraw();
}

} // namespace kyd
