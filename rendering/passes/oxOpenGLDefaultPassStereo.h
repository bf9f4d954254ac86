#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/passes/oxOpenGLMetaPass.h"

#include "scenegraph/engine/oxStereoCamera.h"

#include <string>

namespace ox {

// Draws its sub-pipeline (configuration "standard") twice per frame into the
// two back buffers of a quad-buffered stereo context: the stereo camera's
// right eye into GL_BACK_LEFT, then its left eye into GL_BACK_RIGHT. The
// context's camera, the sub-pipeline's active configuration and the draw
// buffer are put back afterwards, so the passes that follow draw as before.
// On a context without stereo buffers GL refuses the buffer of the second
// eye; that is only logged (DEBUG, "gl").
class OX_RENDERING_API oxOpenGLDefaultPassStereo : public oxOpenGLMetaPass {
public:
    explicit oxOpenGLDefaultPassStereo(const std::string& name);
    ~oxOpenGLDefaultPassStereo() override;

    // To set the focal and intra-ocular distances.
    oxStereoCamera& getStereoCamera() { return mStereoCamera; }

    void run() override;
    // The pass declares and reads no variable, for itself or its sub-pipeline.
    void inOutVariableResolution(oxGenericPassPipelineCompileContext*) override {}

protected:
    void declareGlobalVariableForSubPipeline(oxGenericPassPipeline*, oxGenericPassPipelineCompileContext*) override {}

private:
    oxStereoCamera mStereoCamera;
};

} // namespace ox
