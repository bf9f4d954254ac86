#pragma once

#include "rendering/fx/ImageEffectPass.h"
#include "rendering/oxRenderingApi.h"

#include <string>

namespace ox::FX {

// Smooths the stair-steps of the frame's 8-bit image ("OUT_TEXTURE", linear
// filters) with an edge-directed filter in the program "SmoothAA" and
// publishes the result under the same name, in the same format, for the
// overlay that draws into it next.
class OX_RENDERING_API SmoothAAPass : public ImageEffectPass {
public:
    explicit SmoothAAPass(const std::string& name);
    ~SmoothAAPass() override;

    // Divisors: the program receives their reciprocals, 0 for 0.
    int32_t getDirectionReduce() const { return mDirectionReduce; }
    void setDirectionReduce(int32_t value) { mDirectionReduce = value; }
    int32_t getSubPixelOffset() const { return mSubPixelOffset; }
    void setSubPixelOffset(int32_t value) { mSubPixelOffset = value; }

    void begin(bool nested) override;
    void run() override;

protected:
    void uploadParameters(unsigned int& unit) override;

private:
    int32_t mSubPixelOffset = 0;
    int32_t mDirectionReduce = 0;
    // The frame's picture is one colour: the filter would give it back as
    // it is, so it stays published.
    bool mPictureKept = false;
};

} // namespace ox::FX
