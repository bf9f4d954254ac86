#pragma once

#include "meshlib/oxMeshLibApi.h"

#include <cstdint>
#include <vector>

namespace ox {

class oxMutex;
class oxTriMesh;

// Settings of a texture-space parameterization of a list of meshes (charts
// packed into one texture). This build has no chart builder: the two work
// operations leave meshes and settings as they are.
class OX_MESHLIB_API oxTriMeshParameterizer {
public:
    enum tChartificationQuality : uint32_t {
        eQualityDefault = 0,
        eQualityFast = 1,
        eQualityHigh = 2,
    };

    oxTriMeshParameterizer() = default;
    oxTriMeshParameterizer(const oxTriMeshParameterizer&) = default;
    oxTriMeshParameterizer& operator=(const oxTriMeshParameterizer&) = default;
    // The mesh list is taken over (the source's is left empty); the settings
    // are copied.
    oxTriMeshParameterizer(oxTriMeshParameterizer&& other) noexcept;
    oxTriMeshParameterizer& operator=(oxTriMeshParameterizer&& other) noexcept;
    virtual ~oxTriMeshParameterizer() = default;

    // Pointers only: the meshes are neither owned nor referenced.
    std::vector<oxTriMesh*>& editMeshes() { return mMeshes; }
    const std::vector<oxTriMesh*>& getMeshes() const { return mMeshes; }

    void setTextureResolution(unsigned width, unsigned height)
    {
        mTextureResolution[0] = width;
        mTextureResolution[1] = height;
    }
    void setTextureUnit(unsigned unit) { mTextureUnit = unit; }
    void setGutterSize(float size) { mGutterSize = size; }
    void setMaxTriangleStretch(float stretch) { mMaxTriangleStretch = stretch; }
    void setQuality(tChartificationQuality quality) { mQuality = quality; }
    // Shared with the caller, not owned; null allowed.
    void setMutex(oxMutex* mutex) { mMutex = mutex; }

    unsigned getTextureWidth() const { return mTextureResolution[0]; }
    unsigned getTextureHeight() const { return mTextureResolution[1]; }
    unsigned getTextureUnit() const { return mTextureUnit; }
    float getGutterSize() const { return mGutterSize; }
    float getMaxTriangleStretch() const { return mMaxTriangleStretch; }
    tChartificationQuality getQuality() const { return mQuality; }
    oxMutex* getMutex() const { return mMutex; }

    void computeCharts() {}
    void parameterizeMeshes() {}

protected:
    // Serialise with the other users of the shared mutex; no-ops without one.
    void lockMutex();
    void unlockMutex();

private:
    std::vector<oxTriMesh*> mMeshes;
    uint32_t mTextureResolution[2] = {512, 512};
    uint32_t mTextureUnit = 0;
    tChartificationQuality mQuality = eQualityDefault;
    float mGutterSize = 2.0f;
    float mMaxTriangleStretch = 0.16f;
    oxMutex* mMutex = nullptr;
};

} // namespace ox
