#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/passes/oxOpenGLPass.h"
#include "rendering/passes/oxVisibleLight.h"

#include <cstdint>
#include <string>

namespace ox {

class oxLight;

// Keeps the list of every light of the scene and marks, each frame, those
// that may reach what the current camera sees. Publishes the list as the
// pipeline variable "VisibleLights" for the lighting passes. The list is
// rebuilt only when the scene root reports changed lights (bits 0x2 or 0x20)
// or when it is empty. The optional pipeline variable "LightPassType" picks
// the test: 0 (default) the light's range, 1 the range limited to the
// light's visible depth when it has a bounding volume, 2 the bounding
// volume's sphere first, anything else no light at all. Issues no GL calls.
class OX_RENDERING_API oxLightVisibilityPass : public oxOpenGLPass {
public:
    explicit oxLightVisibilityPass(const std::string& name);
    ~oxLightVisibilityPass() override;

    // Always empty.
    std::string getStats() override;
    void run() override;
    void inOutVariableResolution(oxGenericPassPipelineCompileContext* context) override;

    const oxVisibleLights& getVisibleLights() const { return mLights; }

protected:
    // Not null, not ambient, on and not ignored.
    static bool shouldSendLight(const oxLight* light);

private:
    std::string mStats;
    oxVisibleLights mLights;
    int32_t* mLightPassType = nullptr;
};

} // namespace ox
