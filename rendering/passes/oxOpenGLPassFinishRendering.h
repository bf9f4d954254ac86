#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/passes/oxOpenGLPass.h"

#include <string>

namespace ox {

// Draws the frame's final image, "OUT_TEXTURE", over the viewport of the
// default frame buffer.
class OX_RENDERING_API oxOpenGLPassFinishRendering : public oxOpenGLPass {
public:
    explicit oxOpenGLPassFinishRendering(const std::string& name);
    ~oxOpenGLPassFinishRendering() override;

    void begin(bool) override {}
    void run() override;
};

} // namespace ox
