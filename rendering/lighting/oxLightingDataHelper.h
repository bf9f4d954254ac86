#pragma once

#include "rendering/lighting/LightingDataSource.h"
#include "rendering/oxRenderingApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ox {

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
    bool computeShaderCodeFromLightingData(const std::vector<LightingDataSource>& sources);
    // Appends the preprocessor lines that put the generated text into a
    // shader; nothing while no text was generated.
    void addLightingDataShaderCommands(std::string& defines) const;
    // Storage-size uniforms and accessors; takes effect at the next generation.
    void sendTextureStorageSize(bool on) { mSendStorageSize = on; }

    // Names the generated text: channel names and swizzles of the sources
    // that have a texture ("NormalrgbShininessa").
    const std::string& getLightDataDescription() const { return mDescription; }
    const std::string& getLightDataShaderCode() const { return mShaderCode; }
    const std::string& getLightDataDeclareShaderCode() const { return mDeclareCode; }
    const std::vector<LightingDataSource>& getSources() const { return mSources; }
    bool getCheckUniforms() const { return mCheckUniforms; }

    // "float", "vec2", "vec3", "vec4" for 1 to 4 channels, else empty.
    static std::string DescriptorToShaderCode(uint64_t channelCount);

private:
    bool buildDescription(const std::vector<LightingDataSource>& sources);

    std::vector<LightingDataSource> mSources;
    std::string mDescription;
    std::string mShaderCode;
    std::string mDeclareCode;
    std::string mScratch;
    bool mSendStorageSize = false;
    bool mCheckUniforms = false;
};

} // namespace ox
