/*
 * Packs each material into eight consecutive floats of a CPU array and mirrors that array into a
 * texture. addMaterial only writes memory and raises the changed flag; update uploads the whole
 * array if the flag is up, then lowers it. Several materials edited between two updates therefore
 * cost one upload.
 */
#include "rendering/batching/oxGPUMaterialManager.h"

#include "scenegraph/states/oxMaterialState.h"

#include <algorithm>

namespace ox {

namespace {

constexpr uint32_t kMaterialElements = 65536;

} // namespace

oxGPUMaterialManager::oxGPUMaterialManager()
    : mBuffer(oxGPUTextureBuffer::CC_FOUR, oxGPUTextureBuffer::GT_HALF_FROM_FLOAT, oxGPUTextureBuffer::BA_FOUR,
              oxGPUTextureBuffer::GB_PIXEL_UNPACK)
{
    mBuffer.resizeBuffer(kMaterialElements);
    // Four floats a texel and eight a material: 256 * 256 * 4 / 8 gives 32768.
    mMaxMaterialCount = mBuffer.getGPUTexWidth() * mBuffer.getGPUTexHeight() * 4 / 8;
}

oxGPUMaterialManager::~oxGPUMaterialManager()
{
    mBuffer.clearBuffer();
}

void oxGPUMaterialManager::addMaterial(const oxMaterialState* material, uint32_t index)
{
    if (!material || index >= mMaxMaterialCount)
        return;
    applyMaterial(*material, index);
    mChanged = true;
}

void oxGPUMaterialManager::update(oxGenericRenderingContext*)
{
    if (!mChanged)
        return;
    mBuffer.uploadBufferToGPU();
    mChanged = false;
}

void oxGPUMaterialManager::applyMaterial(const oxMaterialState& material, uint32_t index)
{
    // Material 300 starts at float 2400, which is texel 600: column 88 of row 2 at width 256.
    float* record = reinterpret_cast<float*>(mBuffer.editData()) + std::size_t(index) * 8;
    const Wm4::ColorRGB& diffuse = material.getDiffuse();
    const Wm4::ColorRGB& emissive = material.getEmissive();
    const Wm4::ColorRGB& specular = material.getSpecular();
    const float level = material.getSpecularLevel();
    record[0] = diffuse[0];
    record[1] = diffuse[1];
    record[2] = diffuse[2];
    // The emissive colour shrinks to one grey value: (0.5, 0.2, 0.1) gives 0.33 * 0.8 = 0.264, and
    // white gives 0.99.
    record[3] = std::clamp(0.33f * (emissive[0] + emissive[1] + emissive[2]), 0.0f, 0.99f);
    record[4] = specular[0] * level;
    record[5] = specular[1] * level;
    record[6] = specular[2] * level;
    record[7] = material.getShininess();
}

} // namespace ox
