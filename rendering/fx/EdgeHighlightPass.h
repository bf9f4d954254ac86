#pragma once

#include "rendering/fx/ImageEffectPass.h"
#include "rendering/oxRenderingApi.h"

#include "platform/wm4/Wm4ColorRGB.h"

#include <string>

namespace ox {
class FBODescriptor;
} // namespace ox

namespace ox::FX {

// Outlines silhouettes and creases. From the view-space positions
// ("RECONSTRUCTED_DEPTH"), the G-buffer normals (the first colour attachment
// of "GBufferDescriptor") and the current 16-bit float image ("OUT_TEXTURE")
// it draws a new image in which edge pixels take the edge colour, over the
// image (EH_BASIC) or over flat light grey (EH_EDGE_AND_FLAT), and publishes
// it as "OUT_TEXTURE". The program is the variant of "edgeHighlight" for the
// inputs and the mode, built once per key.
class OX_RENDERING_API EdgeHighlightPass : public ImageEffectPass {
public:
    enum EdgeHighlightMode : int32_t { EH_BASIC = 0, EH_EDGE_AND_FLAT = 1 };

    explicit EdgeHighlightPass(const std::string& name);
    ~EdgeHighlightPass() override;

    const Wm4::ColorRGB& getEdgeColor() const { return mEdgeColor; }
    void setEdgeColor(const Wm4::ColorRGB& colour) { mEdgeColor = colour; }
    EdgeHighlightMode getHighlightMode() const { return mMode; }
    // Callers keep to the two modes; the next frame picks the matching variant.
    void setHighlightMode(EdgeHighlightMode mode) { mMode = mode; }
    // Off in a pipeline that puts its own colour on every pixel where the
    // scene depth is clear, and never reads the image there: the pass then
    // draws on the surfaces alone, its target sharing the G-buffer's depth,
    // and leaves the background's pixels unwritten. On by default.
    void setBackgroundDrawn(bool drawn) { mBackgroundDrawn = drawn; }
    bool isBackgroundDrawn() const { return mBackgroundDrawn; }

    void inOutVariableResolution(oxGenericPassPipelineCompileContext* context) override;
    void begin(bool nested) override;

protected:
    void uploadParameters(unsigned int& unit) override;

private:
    const FBODescriptor* mGBufferDescriptor = nullptr;
    EdgeHighlightMode mMode = EH_BASIC;
    float mSceneUnit = 1.0f;
    float mScale = 1.0f;
    Wm4::ColorRGB mEdgeColor{0.0f, 0.0f, 0.0f};
    bool mBackgroundDrawn = true;
};

} // namespace ox::FX
