#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "platform/wm4/Wm4Vector2.h"

#include <memory>
#include <vector>

namespace ox {
class oxCamera;
class oxLight;
} // namespace ox

namespace sr {

class srDrawBuffer;

// Shades every covered pixel of a draw buffer from its depth, surface colour
// and packed normal: ambient, directional, point and spot lights with a
// Lambert term and an approximated Blinn-Phong highlight, times the surface
// colour, plus an ordered dither. Four pixels per step, one tile per job.
class OX_SOFTWARERENDERER_API srLightingComputation {
public:
    srLightingComputation();
    virtual ~srLightingComputation();
    srLightingComputation(const srLightingComputation&) = delete;
    srLightingComputation& operator=(const srLightingComputation&) = delete;

    // Holds a reference on each light until it is replaced or the computation ends.
    void setLights(const std::vector<const ox::oxLight*>& lights);
    void setDrawBuffer(srDrawBuffer* buffer);
    void setCamera(const ox::oxCamera* camera);
    const ox::oxCamera* getCamera() const;
    void setSubPixelOffset(const Wm4::Vector2<float>& offset);
    void setNoThreads(unsigned n);
    unsigned getNoThreads() const;
    // The display tone's exposure for the lights given (oxDisplayTone.h);
    // a value that is not a positive number is refused and the last kept.
    void setExposure(float exposure);
    float getExposure() const;

    // Needs the draw buffer with depth, colour and normal planes, and the
    // camera; does nothing without them.
    virtual void computeLighting();

private:
    struct State;
    std::unique_ptr<State> mState;
};

} // namespace sr
