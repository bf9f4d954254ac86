#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/passes/GBufferFormat.h"
#include "rendering/passes/oxOpenGLPass.h"
#include "rendering/targets/FrameBufferObject.h"

#include "scenegraph/core/oxPointer.h"

#include <string>

namespace ox {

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
};

} // namespace ox
