#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include <memory>

namespace sr {

class srDrawBuffer;

// Mixes a ghost draw buffer into the main one at half opacity wherever the
// ghost surface lies strictly in front of the main surface (or over the
// background). Both buffers have the same screen and tile size.
class OX_SOFTWARERENDERER_API srDepthDrivenBlending {
public:
    srDepthDrivenBlending();
    ~srDepthDrivenBlending();
    srDepthDrivenBlending(const srDepthDrivenBlending&) = delete;
    srDepthDrivenBlending& operator=(const srDepthDrivenBlending&) = delete;

    // Also the number of jobs of a run.
    void setNoThreads(unsigned n);
    // Not owned.
    void setBuffers(const srDrawBuffer* source, srDrawBuffer* target);
    void blendBuffers();

private:
    struct State;
    std::unique_ptr<State> mState;
};

} // namespace sr
