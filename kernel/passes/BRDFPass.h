#pragma once

#include "kernel/kydKernelApi.h"

#include "rendering/passes/oxOpenGLPassBRDF.h"

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ox {
class oxBatchContexts;
} // namespace ox

namespace kyd {

class CutPlaneUniformSet;

// The deferred lighting of the kernel's G-buffer: its three colour
// attachments, in order, carry normal and shininess, specular colour and a
// flag, diffuse colour and self-illumination. The textures are looked up by
// name every frame, so a rebuilt G-buffer is followed at once.
class KYD_KERNEL_API BRDFPass : public ox::oxOpenGLPassBRDF {
public:
    BRDFPass(const std::string& applicationName, const std::string& environmentMapFolder, bool privatePositions,
             const std::string& reconstructedDepthName);
    ~BRDFPass() override;

    void initLightingData(std::vector<ox::LightingDataSource>& sources) override;
    // A G-buffer of another shape leaves the sources as they were.
    void fetchLightingDataTextures(std::vector<ox::LightingDataSource>& sources) override;

    // The batch list whose items hold every surface this pass lights: a light
    // drawn through its volume that reaches none of their bounds, or only
    // where the cut planes discard them, is left out. With layer set the
    // list is the items of the layer marked in the stencil, which alone is
    // lit; otherwise the scene depth's, when its filling pass says that it
    // holds nothing else. Empty: every light is drawn.
    void setReachList(const std::string& batchListName, bool layer);
    // The batch list of the items a frame relights alone, over the lighting
    // kept from the last whole frame, when their pixels carry the layer mark:
    // a light that reaches none of them changes nothing.
    void setRelitReachList(const std::string& batchListName) { mRelitListName = batchListName; }
    // Off: every light is drawn, whatever the list (to compare pictures).
    void setLeavesOutUnreachedLights(bool on) { mLeaveOut = on; }

    void inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context) override;
    void run() override;
    bool lightMayReachSurfaces(const ox::oxLight& light, const Wm4::Vector3<float>& centre, float radius) override;
    // Relighting its items alone, a light shades only their own pixels: it
    // is drawn around the items it reaches.
    bool lightAreas(const ox::oxLight& light, const Wm4::Vector3<float>& centre, float radius,
                    std::vector<ox::oxSurfaceRectangle>& areas) override;
    // The rectangles, in viewport pixels, that the light was drawn in this
    // frame when it was drawn around the items it reaches; empty when it was
    // drawn over its volume or the whole screen.
    std::vector<ox::oxSurfaceRectangle> getLightAreas(const ox::oxLight& light) const;

private:
    struct ReachBox {
        Wm4::Vector3<float> low;
        Wm4::Vector3<float> high;
        const CutPlaneUniformSet* cuts = nullptr;
        uint16_t excludedIds = 0;
        // Its pixels on the view, when known.
        ox::oxSurfaceRectangle pixels;
    };
    // Whether the box lies within reach of the light's sphere.
    static bool Reaches(const ReachBox& box, const Wm4::Vector3<float>& centre, float reachSquared);
    // Gathers the boxes of the list that lights this frame, once.
    void collectOnce(const ox::oxBatchContexts& list);
    // The list whose items hold every surface lit this frame, if one does.
    const ox::oxBatchContexts* listOfLitSurfaces() const;
    // False when an item's bound is unknown: it could be anywhere.
    bool collectReachBoxes(const ox::oxBatchContexts& list, bool withPixels);

    std::string mReachListName;
    bool mReachLayer = false;
    bool mLeaveOut = true;
    const ox::oxBatchContexts* mReachList = nullptr;
    std::string mRelitListName;
    const ox::oxBatchContexts* mRelitList = nullptr;
    // Gathered once a frame, at the first light that asks.
    bool mReachCollected = false;
    bool mReachKnown = false;
    std::vector<ReachBox> mReachBoxes;
    // Whether every box's pixels are known.
    bool mPixelsKnown = false;
    std::vector<std::pair<const ox::oxLight*, std::vector<ox::oxSurfaceRectangle>>> mLightAreas;
};

} // namespace kyd
