#pragma once

#include "rendering/oxRenderingApi.h"

#include "scenegraph/engine/oxEngineInterface.h"

#include <string>

namespace ox {

class TextureReference;
class oxGLRenderer;
class oxImage;
class oxOpenGLPassRenderingContext;

// The engine that draws with OpenGL: it installs the GL renderer as the
// process-wide hardware renderer, refreshes the pass context from its own
// state before each frame and runs the pass pipeline the kernel built. The
// frame's final image is the named texture "OUT_TEXTURE"; a repaint draws it
// again without rendering and a screenshot reads it back. GUI thread only,
// with the GL context current for everything that draws.
class OX_RENDERING_API oxOpenGLEngine : public oxEngineInterface {
public:
    // The argument is not used.
    explicit oxOpenGLEngine(bool unused = false);
    ~oxOpenGLEngine() override;

    bool needOpenGL() const override { return true; }
    void setScene(oxScene* scene) override;
    // Both a scene and a camera node.
    bool isReady() const override;
    // Also drops the textures sized after the context.
    void resizeContext(const Wm4::Vector2<int>& size) override;
    // Applies the render-to-texture, light-shadow and glow items of a settings
    // scene to the engine's scene. False, changing nothing, when the file does
    // not hold one settings object.
    [[nodiscard]] bool loadCoreSettings(const std::string& fileName) override;
    // Always false: picking on the GPU is the kernel's raster pass.
    bool getPickedItem(int x, int y, oxCoreGPUPickingListener* listener, bool, bool, void* userData) const override;
    // Drops the textures and light shaders of the old configuration even when
    // the mode is unknown (false then).
    bool setRenderingMode(std::string name) override;
    void initializeEngine() override;
    // The last frame as an RGBA8 image, rows bottom to top; a frame is
    // rendered first when there is none of the viewport size. The caller owns
    // the image; an image it passes in is reused when it fits.
    [[nodiscard]] bool screenShot(oxImage*& image) override;
    using oxEngineInterface::screenShot;

    void setGamma(float gamma);
    float getGamma() const;
    // The shader root is prefixed to every shader source the description names.
    void setShaderXML(const std::string& description, const std::string& shaderRoot);
    // As setShaderXML, then builds the described programs.
    void setAndParseShaderXML(const std::string& description, const std::string& shaderRoot);
    // Custom shaders are rebuilt with the new setting.
    void setShadowMapEnable(bool enable);
    // Only marks the scene's lights as changed.
    void setLightPassMethod(int method);
    void setSendTextureDataToGPU(bool) {}
    void setZPassUsed(bool) {}
    // The kernel assembles the pipelines itself.
    void instanciateDefaultDeferredPipeline() {}
    void instanciateDeferredLightingPipeline() {}
    void instanciateForwardPipeline() {}

    oxOpenGLPassRenderingContext* getOpenGLContext() const;
    // Null when no GL renderer is installed.
    static oxGLRenderer* GetGLRenderer();

    // Reads level 0 of an RGBA8 texture into image, rows bottom to top. An
    // image of that size and format is reused; any other is replaced by a new
    // one, which the caller then owns. The old image is deleted only when no
    // counted holder keeps it.
    [[nodiscard]] static bool DownloadTextureAsRgba(const TextureReference& texture, oxImage*& image);

    // Draws "OUT_TEXTURE" of the current viewport size into the default frame
    // buffer; false, drawing nothing, when there is no such texture.
    virtual bool tryToRestorePreviousFrame();
    // Shows the last frame, rendering one first only when there is none.
    void privateRestorePreviousFrame() override;
    void prepareFrameToRestore() override;

protected:
    void storeGLAttribs() override;
    void restoreGLAttribs() override;
    void privateUpdateScene() override {}
    bool preDraw() override;
    void privateDraw() override;
    // The pool's free render targets go, with the colour targets of a
    // G-buffer every frame refills (and all but the last picture's when the
    // scene is being replaced), and the heap gives their pages back; the next
    // frame makes new ones. A view that never drew a surface draws the passes
    // over surfaces ahead first, once: their programs and the driver's
    // variants of them stay, and the first frame of a model, in the middle of
    // the camera's move to frame it, no longer builds them. The driver's
    // shader compiler gives back its resident code, which no still view runs.
    void releaseIdleResources() override;
    bool lastFrameSkippedSurfaces() const override;
    void privateDrawSurfacesAhead() override;

private:
    void makeViewContextCurrent();
    void drawSurfacesAheadOnceAtRest();
    void releaseShaderCompilerCode();
    // The texture of the last frame when it fits the viewport, else invalid.
    TextureReference findOutTexture() const;

    bool mMissingFrameLogged = false;
    // Whether a frame or the draws ahead ran the passes over a surface.
    bool mSurfacePassesDrawn = false;
};

} // namespace ox
