#pragma once

#include "rendering/lighting/LightingDataSource.h"
#include "rendering/oxRenderingApi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ox {

class oxShaderMgr;

// Turns the input textures of a screen-space pass into GLSL: the sampler
// declarations and one accessor macro per channel (getNormal(pTexCoord) ...),
// with constant defaults for every well-known channel that no source carries.
// The shader manager injects the text into the variants it derives, so the
// shaders never declare these textures themselves. The text is rebuilt only
// when the channels of the textures change, not when their ids do.
class OX_RENDERING_API oxLightingDataHelper {
public:
    // With `checkUniforms`, a source is to be bound only when the current
    // shader uses its sampler.
    explicit oxLightingDataHelper(bool checkUniforms);

    // Stores the list; true when its channels changed and new text was
    // generated (the variants built on the old text must then be dropped).
    // Which positions have a texture counts too once there are channels: the
    // samplers are numbered over those positions.
    bool computeShaderCodeFromLightingData(const std::vector<LightingDataSource>& sources);
    // Appends the preprocessor lines that put the generated text into a
    // shader; nothing while no text was generated.
    void addLightingDataShaderCommands(std::string& defines) const;
    // Storage-size uniforms and accessors; the accessors change at the next
    // generation, the uniforms at the next binding.
    void sendTextureStorageSize(bool on) { mSendStorageSize = on; }

    // Binds the sources to consecutive texture units from `unit` on (which is
    // advanced) and points the samplers of the manager's current shader at
    // them; the caller has made that shader current.
    void enableLightingDataUniforms(oxShaderMgr* shaderMgr, unsigned int& unit);
    // Unbinds the units the last binding walk used, from the same start.
    void disableLightingDataUniforms(unsigned int& unit);

    // Names the generated text: channel names and swizzles of the sources
    // that have a texture ("NormalrgbShininessa").
    const std::string& getLightDataDescription() const { return mDescription; }
    const std::string& getLightDataShaderCode() const { return mShaderCode; }
    const std::string& getLightDataDeclareShaderCode() const { return mDeclareCode; }
    const std::vector<LightingDataSource>& getSources() const { return mSources; }
    bool getCheckUniforms() const { return mCheckUniforms; }
    // Per source of the stored list: the sampler and size uniform names the
    // generated text gave it (empty for a source the text does not declare),
    // and whether it is to be bound.
    const std::vector<std::string>& getSamplerNames() const { return mSamplerNames; }
    const std::vector<std::string>& getSizeNames() const { return mSizeNames; }
    const std::vector<bool>& getUsedSources() const { return mUsed; }

    // "float", "vec2", "vec3", "vec4" for 1 to 4 channels, else empty.
    static std::string DescriptorToShaderCode(uint64_t channelCount);

private:
    bool buildDescription(const std::vector<LightingDataSource>& sources);
    // Names the samplers of the stored list as the generated text numbers
    // them: by counting the sources that have a texture.
    void resizeLightingTextureNames(uint64_t count);
    void recomputeUniformsIfNeeded(oxShaderMgr* shaderMgr);
    bool isBound(std::size_t source) const;

    std::vector<LightingDataSource> mSources;
    std::string mDescription;
    std::string mShaderCode;
    std::string mDeclareCode;
    std::string mScratch;
    std::vector<std::string> mSamplerNames;
    std::vector<std::string> mSizeNames;
    std::vector<bool> mUsed;
    // Positions of the sources that had a texture when the text was made.
    std::vector<std::size_t> mTextured;
    std::vector<std::size_t> mScratchTextured;
    bool mSendStorageSize = false;
    bool mUniformsDirty = true;
    bool mCheckUniforms = false;
};

} // namespace ox
