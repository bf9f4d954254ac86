#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/passes/GBufferFormat.h"
#include "rendering/passes/oxOpenGLPass.h"
#include "rendering/targets/FrameBufferObject.h"

#include "scenegraph/core/oxPointer.h"

#include <cstddef>
#include <string>

namespace ox {

class TextureManager;

// Owns the G-buffer's frame buffer: describes it from a GBufferFormat at the
// viewport size, follows the viewport, clears it when asked and publishes its
// description as "GBufferDescriptor" (with "GBufferDescriptorUpdate", true in
// the frame a new format took effect). The kernel's fill pass draws into it.
class OX_RENDERING_API oxOpenGLPassCreateGBuffer : public oxOpenGLPass {
public:
    explicit oxOpenGLPassCreateGBuffer(const std::string& name);
    ~oxOpenGLPassCreateGBuffer() override;

    // Takes effect in the next begin, and the next run clears the buffer once.
    void setFormat(const GBufferFormat& format);
    const GBufferFormat& getFormat() const { return mFormat; }
    FrameBufferObject* getFBO() const { return mFrameBuffer.get(); }
    // Clear on every frame.
    void setClear(bool clear) { mClear = clear; }
    bool getClear() const { return mClear; }
    bool isDescriptorUpdated() const { return mDescriptorUpdated; }
    // Set where every frame clears the colour targets before anything reads
    // them, unless "CleanGBuffer" asks to keep them for the next one (the
    // main configuration's fill pass does).
    void setRefilledEveryFrame(bool refilled) { mRefilledEveryFrame = refilled; }
    bool isRefilledEveryFrame() const { return mRefilledEveryFrame; }
    // Between frames: drops the colour targets from the pool when the next
    // frame makes them anew, and returns how many went. The frame buffers
    // must let them go too (FrameBufferObject::DetachDroppedTexturesEverywhere).
    std::size_t dropColourTargetsUntilNextFrame(TextureManager& pool);

    void begin(bool nested) override;
    void run() override;
    void inOutVariableResolution(oxGenericPassPipelineCompileContext* context) override;

private:
    // False when the format names a depth format, channel count or precision
    // the G-buffer does not support.
    bool buildDescriptor(int32_t width, int32_t height, FBODescriptor& out) const;

    oxPointer<FrameBufferObject> mFrameBuffer;
    GBufferFormat mFormat;
    bool mFormatChanged = false;
    bool mDescriptorUpdated = false;
    bool mClear = false;
    bool mClearPending = false;
    bool mRefilledEveryFrame = false;
    // "CleanGBuffer" when a pass declares it: false keeps the content for the
    // next frame.
    bool* mCleanGBuffer = nullptr;
};

} // namespace ox
