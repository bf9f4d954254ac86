#pragma once

#include "rendering/passes/oxOpenGLPass.h"

#include "scenegraph/core/oxPointer.h"

namespace ox {
class FBODescriptor;
class FrameBufferObject;
} // namespace ox

namespace ox::test {

// Draws every geometry of the context's scene into the G-buffer with the
// "GBuffer" program: view-space normal and shininess, specular colour and
// flags, diffuse colour and self-illumination (the layout of
// oxTestDeferredTextures.h), and the scene depth. It takes the attachment
// textures by the names under which the G-buffer creation pass published
// them ("GBufferDescriptor"), so it neither clears nor resizes anything.
// Geometries without a material state draw white and matt.
class oxTestGBufferFillPass : public oxOpenGLPass {
public:
    explicit oxTestGBufferFillPass(const std::string& name = "GBufferFill");
    ~oxTestGBufferFillPass() override;

    void inOutVariableResolution(oxGenericPassPipelineCompileContext* context) override;
    void run() override;

    // Geometries drawn by the last frame.
    int getDrawnGeometries() const { return mDrawn; }
    // Each geometry drawn with the "GBuffer" variant of its shader
    // description and its resident textures, as the library's passes pick
    // them; off: one plain program for all, material colours only.
    void setUseShaderDescriptions(bool use) { mUseDescriptions = use; }

private:
    bool mUseDescriptions = false;
    FBODescriptor* mGBuffer = nullptr;
    oxPointer<FrameBufferObject> mTarget;
    int mDrawn = 0;
};

} // namespace ox::test
