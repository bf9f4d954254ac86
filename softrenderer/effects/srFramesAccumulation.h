#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include <memory>

namespace sr {

class srColorBuffer;

// Folds the newest row-major frame into the running average of the frames
// before it, byte by byte: the anti-aliased picture of a still view.
class OX_SOFTWARERENDERER_API srFramesAccumulation {
public:
    srFramesAccumulation();
    ~srFramesAccumulation();
    srFramesAccumulation(const srFramesAccumulation&) = delete;
    srFramesAccumulation& operator=(const srFramesAccumulation&) = delete;

    // Also the number of jobs of a run.
    void setNoThreads(unsigned n);
    unsigned getNoThreads() const;
    // Both of the same size; not owned.
    void setBuffers(const srColorBuffer* source, srColorBuffer* target);
    // n: frames already averaged into the target. 0 copies the source; after
    // that each byte becomes (n t + s) / (n + 1) rounded, or one below where
    // the 16-bit reciprocal of n + 1 rounds down. n must stay below 256.
    void addCurrentFrame(unsigned n);

private:
    struct State;
    std::unique_ptr<State> mState;
};

} // namespace sr
