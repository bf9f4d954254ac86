#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/lines/srLineRasterizer.h"

namespace ox {

class oxSpatial;

// Decides which scene nodes the line pass draws and describes each one.
class OX_SOFTWARERENDERER_API oxGenericLineBatchBuilderInterface {
public:
    oxGenericLineBatchBuilderInterface() = default;
    oxGenericLineBatchBuilderInterface(const oxGenericLineBatchBuilderInterface&) = default;
    oxGenericLineBatchBuilderInterface& operator=(const oxGenericLineBatchBuilderInterface&) = default;
    virtual ~oxGenericLineBatchBuilderInterface() = default;

    virtual bool checkSpatial(const oxSpatial* node) = 0;
    // Called only for a node this builder accepted.
    virtual sr::srLineRasterizer::tGenericLineSet buildLineSetFromSpatial(oxSpatial* node) = 0;
};

} // namespace ox
