#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/passes/oxOpenGLPass.h"

#include <string>
#include <vector>

namespace ox {

class oxRenderableSpatial;
class oxShader;

// A diagnostic image of how many triangles cover each pixel: the bound frame
// buffer is cleared to transparent black and every geometry of "VisibleSet"
// is added into it with the program "TriangleDensity", without depth test,
// back faces culled. Without that program nothing is drawn (looked up again
// every frame).
class OX_RENDERING_API oxTriangleDensityPass : public oxOpenGLPass {
public:
    explicit oxTriangleDensityPass(const std::string& name);
    ~oxTriangleDensityPass() override;

    void inOutVariableResolution(oxGenericPassPipelineCompileContext* context) override;
    void run() override;

private:
    oxShader* mShader = nullptr;
    std::vector<oxRenderableSpatial*>* mVisibleSet = nullptr;
};

} // namespace ox
