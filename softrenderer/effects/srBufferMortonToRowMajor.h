#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include <memory>

namespace sr {

class srColorBuffer;
class srDrawBuffer;

// Turns the tiled, Morton-ordered colour of a draw buffer into an ordinary
// row-major picture, top row first, placed at a viewport origin counted from
// the picture's lower-left corner. One tile per job.
class OX_SOFTWARERENDERER_API srBufferMortonToRowMajor {
public:
    srBufferMortonToRowMajor();
    ~srBufferMortonToRowMajor();
    srBufferMortonToRowMajor(const srBufferMortonToRowMajor&) = delete;
    srBufferMortonToRowMajor& operator=(const srBufferMortonToRowMajor&) = delete;

    // Held to 1 ... 8: the scratch space holds eight tiles of the largest size.
    void setNoThreads(unsigned n);
    unsigned getNoThreads() const;
    // Not owned. The picture is the source's screen size; destination pixels
    // outside it keep their content.
    void setBuffers(const srDrawBuffer* source, srColorBuffer* destination, unsigned xOffset, unsigned yOffset);
    void convertBufferOrdering();

private:
    struct State;
    std::unique_ptr<State> mState;
};

} // namespace sr
