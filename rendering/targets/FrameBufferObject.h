#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/targets/FBODescriptor.h"
#include "rendering/targets/TextureReference.h"

#include "scenegraph/core/oxRttiInterface.h"

#include "platform/wm4/Wm4ColorRGBA.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ox {

class oxPixelBufferObject;

// The off-screen target of a pass. Before drawing it takes textures of its
// description from the renderer's pool, attaches them and binds the frame
// buffer with the viewport set to its size; afterwards it restores the
// viewport and gives anonymous textures back, while textures locked under a
// name stay for later passes. The GL frame buffer is rebuilt only when the
// pool hands over other textures. Main thread, with the GL renderer installed.
// Reference counted on its own: the last DecrementReferences deletes it.
class OX_RENDERING_API FrameBufferObject : public oxRttiInterface {
public:
    // With readBack, the first colour attachment can be read into client
    // memory through a pixel buffer.
    explicit FrameBufferObject(bool readBack);
    ~FrameBufferObject() override;
    FrameBufferObject(const FrameBufferObject&) = delete;
    FrameBufferObject& operator=(const FrameBufferObject&) = delete;

    void IncrementReferences() const override { ++mReferences; }
    void DecrementReferences() const override;
    int GetReferences() const override { return mReferences; }

    static int GetMaxFBOsize() { return 4096; }
    static uint32_t GetDefaultFrameBuffer() { return 0; }

    void setDescriptor(const FBODescriptor& descriptor);
    void setDescriptorTextureSize(int32_t width, int32_t height) { mDescriptor.setSize(width, height); }
    const FBODescriptor& getDescriptor() const { return mDescriptor; }
    FBODescriptor& editDescriptor() { return mDescriptor; }
    uint32_t getTextureType() const { return mDescriptor.getTarget(); }
    void setBackgroundClearColor(const Wm4::ColorRGBA& colour) { mClearColor = colour; }

    // Every live frame buffer lets go of the attachments the pool dropped
    // since its last capture: GL frees a deleted texture only once no frame
    // buffer holds it. The frame buffers' context must be current.
    static void DetachDroppedTexturesEverywhere();

    // Nothing happens without a size, a colour or a depth description.
    void lockTextures();
    void releaseTextures();
    void bindFBO(bool clear, uint32_t mask);
    void unbindFBO();
    void beginCapture(bool clear, uint32_t mask)
    {
        lockTextures();
        bindFBO(clear, mask);
    }
    void endCapture()
    {
        unbindFBO();
        releaseTextures();
    }

    // Invalid past the last colour attachment.
    TextureReference getBoundTexture(std::size_t index) const;
    TextureReference getBoundDepthTexture() const { return mAttached.depth; }
    uint32_t getFrameBufferName() const { return mFrameBuffer; }
    // Times the GL frame buffer was (re)built.
    uint32_t getBuildCount() const { return mBuildCount; }

    oxPixelBufferObject* getPBO() const { return mPixelBuffer.get(); }
    // The first colour attachment mapped read-only, rows bottom to top and
    // tightly packed in its own format and type; null without a read-back
    // buffer, an attached colour texture or a pixel size for its format.
    const void* beginReadContent();
    void endReadContent();

protected:
    // False, with a line on the error stream, when the bound frame buffer is
    // incomplete.
    static bool Check();

private:
    struct TextureSet {
        std::vector<TextureReference> colors;
        TextureReference depth;
    };
    static bool SameTextures(const TextureSet& a, const TextureSet& b);
    bool computeFBO();
    void detachDroppedTextures();

    mutable int32_t mReferences = 0;
    uint32_t mFrameBuffer = 0;
    FBODescriptor mDescriptor;
    bool mReadBack;
    TextureSet mRequested;
    TextureSet mAttached;
    TextureSet mPrevious;
    Wm4::ColorRGBA mClearColor{0.0f, 0.0f, 0.0f, 0.0f};
    std::unique_ptr<oxPixelBufferObject> mPixelBuffer;
    std::vector<uint32_t> mDrawBuffers;
    int32_t mSavedViewport[4] = {0, 0, 0, 0};
    uint32_t mBuildCount = 0;
};

} // namespace ox
