#pragma once

#include "rendering/oxRenderingApi.h"

#include "scenegraph/core/oxPointer.h"

#include <cstdint>

namespace ox {

class oxIndexBuffer;
class oxVertexBuffer;

// Uploads one vertex or index buffer in byte-bounded fragments, so that a
// caller can spread a large upload over frames. The finished GL buffer goes
// to the buffer's bindable. Main thread with the context current.
class OX_RENDERING_API GLResourceUploader {
public:
    enum State : int32_t { S_IDLE = 0, S_READY = 1, S_UPLOADING = 2, S_DONE = 3 };
    enum Kind : int32_t { K_NONE = 0, K_VERTEX = 1, K_INDEX = 2 };

    GLResourceUploader() = default;
    ~GLResourceUploader();
    GLResourceUploader(const GLResourceUploader&) = delete;
    GLResourceUploader& operator=(const GLResourceUploader&) = delete;

    // A buffer already on the GPU is done at once: a second GL buffer would
    // find its bindable taken and leak.
    void reset(oxVertexBuffer* buffer);
    void reset(oxIndexBuffer* buffer);
    // Deletes a GL buffer not handed over yet; idle afterwards.
    void reset();
    State getState() const { return mState; }
    // Bytes uploaded by this call (at most maxBytes); failed is set when no
    // GL buffer can be made or the data is not in memory.
    uint64_t uploadFragment(uint64_t maxBytes, bool& failed);

private:
    oxPointer<oxIndexBuffer> mIndices;
    oxPointer<oxVertexBuffer> mVertices;
    Kind mKind = K_NONE;
    uint64_t mOffset = 0;
    uint32_t mName = 0;
    State mState = S_IDLE;
};

} // namespace ox
