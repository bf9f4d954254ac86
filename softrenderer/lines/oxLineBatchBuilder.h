#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/lines/oxGenericLineBatchBuilderInterface.h"

#include "platform/wm4/Wm4ColorRGBA.h"

#include <cstdint>

namespace ox {

class oxCamera;

// The default builder: lines (grids rebuilt for the current camera), the
// edges of selection cubes and point sets.
class OX_SOFTWARERENDERER_API oxLineBatchBuilder : public oxGenericLineBatchBuilderInterface {
public:
    oxLineBatchBuilder() = default;
    oxLineBatchBuilder(const oxLineBatchBuilder&) = default;
    oxLineBatchBuilder& operator=(const oxLineBatchBuilder&) = default;

    void setCurrentCamera(const oxCamera* camera) { mCamera = camera; }
    bool checkSpatial(const oxSpatial* node) override;
    sr::srLineRasterizer::tGenericLineSet buildLineSetFromSpatial(oxSpatial* node) override;

    // Each component c in [0, 1] gives min(floor(256 c), 255), packed 0xAARRGGBB.
    static std::uint32_t PackColor(const Wm4::ColorRGBA& color);

private:
    const oxCamera* mCamera = nullptr;
};

} // namespace ox
