#pragma once

#include "rendering/oxRenderingApi.h"

#include "system/oxVariant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ox {

// What the OpenGL context that was current when the record was filled offers:
// vendor, renderer, the version texts with their numbers, and the extensions.
// It holds no GL object and never changes the context.
// Minor numbers are the integer after the first point, so shading version
// 4.60 has minor 60 and 1.30 minor 30: callers compare them in this form.
class OX_RENDERING_API oxGLConfiguration {
public:
    oxGLConfiguration();

    // Clears, then reads the current context. True only when all five strings
    // could be read; a core profile, which refuses GL_EXTENSIONS, gives false.
    [[nodiscard]] bool initializeGLConfiguration();

    const std::string& getVendorName() const { return mVendorName; }
    const std::string& getRendererName() const { return mRendererName; }
    const std::string& getGLVersion() const { return mGLVersion; }
    const std::string& getShadingVersion() const { return mShadingVersion; }
    const std::vector<std::string>& getExtensions() const { return mExtensions; }
    void getGLVersion(int32_t& major, int32_t& minor) const;
    void getShadingVersion(int32_t& major, int32_t& minor) const;

    bool isSupportedOpenglVersion(int32_t major, int32_t minor) const;
    bool isSupportedShadingVersion(int32_t major, int32_t minor) const;
    // Exact, case-sensitive match of one listed name.
    bool isSupportedExtension(const std::string& name) const;

    // Sets "gpu", "version", "glsl" and "extensions" of the hardware report.
    void toVariantMap(oxVariant::oxVariantMapImpl& map) const;

protected:
    void clearGLConfiguration();
    void setVendorName(const std::string& name) { mVendorName = name; }
    void setRendererName(const std::string& name) { mRendererName = name; }
    void setGLVersion(const std::string& version);
    void setShadingVersion(const std::string& version);
    void addExtension(const std::string& name) { mExtensions.push_back(name); }

private:
    // The numbers of a version text: "4.6.0 NVIDIA" gives 4 and 6, "4.60 ATI"
    // 4 and 60, "4" 4 and 4, "OpenGL ES 3.2" 0 and 0.
    static void SplitGLVersionString(const std::string& text, int32_t& major, int32_t& minor);

    std::string mVendorName;
    std::string mRendererName;
    std::string mGLVersion;
    std::string mShadingVersion;
    std::vector<std::string> mExtensions;
    int32_t mShadingMajor = 0;
    int32_t mShadingMinor = 0;
    int32_t mGLMajor = 0;
    int32_t mGLMinor = 0;
};

} // namespace ox
