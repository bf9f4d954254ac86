#pragma once

#include "kernel/kydKernelApi.h"
#include "kernel/passes/kydKeptView.h"

#include "rendering/device/oxSurfaceRectangle.h"
#include "rendering/passes/oxOpenGLPass.h"
#include "scenegraph/engine/oxHighlightPulse.h"

#include <cstdint>
#include <vector>

namespace ox {
class oxShader;
} // namespace ox

namespace kyd {

class kydMaterialManager;
struct kydHighlightRegion;

// Last in the main configuration: keeps a copy of every whole frame's
// picture, and makes the picture of a frame of the highlight alone from
// that copy and the pixels around the highlight the frame drew anew. Once
// the highlight's pictures at both ends of its pulse are drawn, it makes
// the frames of the pulse alone as their blend, asked by the pass that
// opens the configuration (kydPulseFramePass), before the scene is walked.
class KYD_KERNEL_API kydKeptPicturePass : public ox::oxOpenGLPass {
public:
    explicit kydKeptPicturePass(const std::string& applicationName);
    ~kydKeptPicturePass() override;
    kydKeptPicturePass(const kydKeptPicturePass&) = delete;
    kydKeptPicturePass& operator=(const kydKeptPicturePass&) = delete;

    void inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context) override;
    void run() override;

    // The manager whose pulse the blends follow; without one no frame is
    // made as a blend.
    void setPulseSource(const kydMaterialManager* materials) { mPulseSource = materials; }
    // Makes the frame's picture as the blend of the pulse's two ends when
    // the frame is one of the highlight alone and finds the view the ends
    // were drawn in; false, drawing nothing, otherwise.
    bool makePulseFrame(ox::oxOpenGLPassRenderingContext& context);
    // Frames made so since construction.
    uint64_t getBlendedFrames() const { return mBlendedFrames; }
    // At the low end the highlight's own pixels keep this share of their
    // toned colour.
    static constexpr float kLowEndShade = ox::kHighlightLowEndShade;

private:
    // Copies the rectangle from one texture to the other through two frame
    // buffers of the pass's own; the bound frame buffer is restored.
    void copy(uint32_t from, uint32_t to, int32_t x, int32_t y, int32_t width, int32_t height);
    // Draws mix(low, high, weight) x scale into `to` inside each rectangle,
    // where `marks` (a depth-stencil texture, or 0 for everywhere) has the
    // selected items' bit; false when the program or the target is missing.
    bool drawBlend(ox::oxOpenGLPassRenderingContext& context, uint32_t to, uint32_t marks, uint32_t low,
                   uint32_t high, float weight, float scale, const std::vector<ox::oxSurfaceRectangle>& rectangles);

    // What the frame that drew the pulse's ends saw: the blends stand for
    // frames that see the same.
    struct PulseEnds {
        bool valid = false;
        kydKeptView view;
        bool sceneDepthEmpty = false;
        bool surfaceRectangleKnown = false;
        ox::oxSurfaceRectangle surfaceRectangle;
    };

    kydHighlightRegion* mRegion = nullptr;
    bool* mCleanGBuffer = nullptr;
    const kydMaterialManager* mPulseSource = nullptr;
    ox::oxShader* mBlendProgram = nullptr;
    PulseEnds mEnds;
    uint64_t mBlendedFrames = 0;
    uint32_t mReadFrameBuffer = 0;
    uint32_t mDrawFrameBuffer = 0;
};

} // namespace kyd
