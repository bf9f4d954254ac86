#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <cstdint>
#include <string>

namespace ox {

class oxEngineInterface;

// Per-engine state handed to controllers and passes each frame.
class OX_SCENEGRAPH_API oxGenericRenderingContext {
public:
    oxGenericRenderingContext() = default;
    oxGenericRenderingContext(const oxGenericRenderingContext&) = default;
    oxGenericRenderingContext& operator=(const oxGenericRenderingContext&) = default;
    virtual ~oxGenericRenderingContext() = default;

    // Elapsed time becomes the milliseconds since the previous call.
    void beforeControllerUpdate();

    std::string mConfigurationName;
    int64_t mLastTime = 0;
    int64_t mElapsedTime = 0;
    oxEngineInterface* mEngine = nullptr;
    bool mFrameFlag = false;
    // Set by the engine for the frame it draws when only the selection
    // highlight's pulse asked for one since the last frame (see
    // oxEngineInterface::requestHighlightRedraw); false otherwise.
    bool mHighlightOnly = false;
    // Set by a pass that has made the frame's whole picture by itself: the
    // pipeline runs none of the passes after it. Cleared as a frame starts.
    bool mFrameComplete = false;
    // Set by a pass whose frame differs from the frame drawn before it only
    // inside this rectangle (viewport pixels, from the bottom left corner):
    // a view then needs to show that part alone again. Empty (the default)
    // stands for the whole frame. Cleared as a frame starts.
    struct Area {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
        bool isEmpty() const { return width <= 0 || height <= 0; }
    };
    Area mChangedArea;
};

} // namespace ox
