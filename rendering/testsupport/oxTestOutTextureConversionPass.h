#pragma once

#include "rendering/passes/oxOpenGLPass.h"

#include "scenegraph/core/oxPointer.h"

namespace ox {
class FrameBufferObject;
}

namespace ox::test {

// Turns the lighting's 16-bit float "OUT_TEXTURE" into the 8-bit one that the
// engine shows and reads back, published under the same name (which the
// float texture then loses). Draws with the "Copy" program. A frame without
// a float "OUT_TEXTURE" leaves everything as it is; that it found none is
// logged once.
class oxTestOutTextureConversionPass : public oxOpenGLPass {
public:
    explicit oxTestOutTextureConversionPass(const std::string& name = "OutTextureConversion");
    ~oxTestOutTextureConversionPass() override;

    void run() override;

    // Frames that found no float "OUT_TEXTURE".
    int getMissedFrames() const { return mMissedFrames; }

private:
    oxPointer<FrameBufferObject> mTarget;
    int mMissedFrames = 0;
};

} // namespace ox::test
