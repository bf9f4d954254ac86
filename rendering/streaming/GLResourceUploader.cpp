/*
 * Copies one vertex or index buffer at a time into a GL buffer object, in pieces no larger than
 * the caller's byte budget. A reset with a buffer picks the source, repeated uploadFragment calls
 * move the data, and the last one hands the GL name to the buffer. Until then the uploader owns
 * the name and deletes it on reset or destruction, which then need the GL context.
 */
#include "rendering/streaming/GLResourceUploader.h"

#include "rendering/device/detail/oxGLEntryPoints.h"
#include "rendering/device/oxGLRenderer.h"
#include "rendering/device/oxGLResourceIdentifier.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include <GL/glew.h>

#include <algorithm>

namespace ox {

GLResourceUploader::~GLResourceUploader()
{
    reset();
}

void GLResourceUploader::reset(oxVertexBuffer* buffer)
{
    reset();
    if (!buffer)
        return;
    mVertices = buffer;
    mKind = K_VERTEX;
    // A buffer already on the GPU starts as done, so uploadFragment sends nothing for it.
    mState = buffer->isGPUResident() ? S_DONE : S_READY;
}

void GLResourceUploader::reset(oxIndexBuffer* buffer)
{
    reset();
    if (!buffer)
        return;
    mIndices = buffer;
    mKind = K_INDEX;
    mState = buffer->isGPUResident() ? S_DONE : S_READY;
}

void GLResourceUploader::reset()
{
    if (mName)
        glDeleteBuffers(1, &mName);
    mName = 0;
    mVertices = nullptr;
    mIndices = nullptr;
    mKind = K_NONE;
    mOffset = 0;
    mState = S_IDLE;
}

// Returns the bytes sent by this call. failed is only ever set, so the caller must clear it
// beforehand; 0 alone may also mean idle or done.
uint64_t GLResourceUploader::uploadFragment(uint64_t maxBytes, bool& failed)
{
    if (mState == S_IDLE || mState == S_DONE)
        return 0;
    const bool vertex = mKind == K_VERTEX;
    const uint64_t size = vertex ? mVertices->getCPUSize() : mIndices->getCPUSize();
    const char* data = vertex ? mVertices->rawData() : mIndices->rawData();
    if (!data) {
        failed = true;
        return 0;
    }
    if (!detail::glEntryPointsLoaded("buffer objects", glGenBuffers, glBindBuffer, glBufferData, glBufferSubData)) {
        failed = true;
        return 0;
    }
    const GLenum target = vertex ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER;
    // With 10 bytes and a budget of 4, three calls send 4, 4 and 2.
    const uint64_t fragment = std::min(size - mOffset, maxBytes);
    bool created = false;
    if (!mName) {
        glGenBuffers(1, &mName);
        if (!mName) {
            failed = true;
            return 0;
        }
        glBindBuffer(target, mName);
        const bool whole = size <= maxBytes;
        // Data that fits the budget goes up at once; otherwise only the storage is allocated here
        // and the pieces follow below.
        glBufferData(target, GLsizeiptr(size), whole ? data : nullptr, GL_STATIC_DRAW);
        created = true;
        if (whole) {
            mOffset = size;
            mState = S_DONE;
        } else {
            mState = S_UPLOADING;
        }
    }
    if (mState != S_DONE) {
        if (!created)
            glBindBuffer(target, mName);
        glBufferSubData(target, GLintptr(mOffset), GLsizeiptr(fragment), data + mOffset);
        mOffset += fragment;
        if (mOffset >= size)
            mState = S_DONE;
    }
    glBindBuffer(target, 0);
    if (mState == S_DONE) {
        auto* identifier = new oxGLResourceIdentifier(mName);
        if (vertex)
            mVertices->onLoad(&oxGLRenderer::ReleaseVBufferFunction, identifier);
        else
            mIndices->onLoad(&oxGLRenderer::ReleaseIBufferFunction, identifier);
        // The buffer's identifier now carries the name; keeping it here would make the next reset
        // delete a buffer in use.
        mName = 0;
    }
    return fragment;
}

} // namespace ox
