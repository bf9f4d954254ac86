#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/device/oxSurfaceRectangle.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"

#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4ColorRGBA.h"
#include "platform/wm4/Wm4Vector2.h"

namespace ox {

class oxCamera;
class oxCubeTexture;
class oxScene;
class oxShaderMgr;
class TextureManager;

// What every OpenGL pass draws with: the renderer's managers, the scene, the
// camera and the viewport of the frame. The engine owns one and refreshes it
// before each frame; passes read the plain members directly.
class OX_RENDERING_API oxOpenGLPassRenderingContext : public oxGenericRenderingContext {
public:
    oxOpenGLPassRenderingContext();
    oxOpenGLPassRenderingContext(const oxOpenGLPassRenderingContext& other);
    oxOpenGLPassRenderingContext& operator=(const oxOpenGLPassRenderingContext& other);
    ~oxOpenGLPassRenderingContext() override;

    oxCamera* getCamera() const { return mCamera; }
    // Not reference counted: the camera belongs to the scene.
    void setCamera(oxCamera* camera) { mCamera = camera; }
    const Wm4::ColorRGBA& getClearColor() const { return mClearColor; }

    int getViewportWidth() const { return mViewportSize.X(); }
    int getViewportHeight() const { return mViewportSize.Y(); }
    const Wm4::Vector2<int>& getViewportOrigin() const { return mViewportOrigin; }
    const Wm4::Vector2<int>& getViewportSize() const { return mViewportSize; }
    const Wm4::Vector2<float>& getViewportSizeInverse() const { return mViewportSizeInverse; }
    // Also sets the GL viewport through the installed GL renderer, which skips
    // the call when nothing changed.
    void setViewport(const Wm4::Vector2<int>& size, bool linkedToRenderer, const Wm4::Vector2<int>& origin);

    void setContextSize(const Wm4::Vector2<int>& size) { mContextSize = size; }
    const Wm4::Vector2<int>& getContextSize() const { return mContextSize; }
    int getContextWidth() const { return mContextSize.X(); }
    int getContextHeight() const { return mContextSize.Y(); }
    bool isViewportLinkedToRenderer() const { return mViewportLinked; }

    oxShaderMgr* mShaderMgr = nullptr;
    oxScene* mScene = nullptr;
    TextureManager* mTextureMgr = nullptr;
    oxPointer<oxCubeTexture> mEnvironmentMap;
    float mGamma = 1.0f;
    Wm4::ColorRGB mAmbientColor{0.0f, 0.0f, 0.0f};
    Wm4::ColorRGBA mClearColor{0.0f, 0.0f, 0.0f, 1.0f};
    bool mWireframe = false;
    bool mBackFaceCulling = true;
    // Known to the passes after the one that filled the scene depth: true
    // when that pass cleared it and drew nothing, so that the full-screen
    // draws tested against it would be rejected everywhere. A frame starts
    // with false (nothing known); only the filling pass sets it.
    bool mSceneDepthEmpty = false;
    // The texture published as the frame's picture when the pass that made
    // it only cleared it to the clear colour, 0 otherwise; reset with the
    // flag above. A filter that would leave one colour as it is leaves that
    // picture published instead of making and drawing its own.
    uint32_t mClearColourPicture = 0;
    // The texture published as the frame's picture when every pixel of it
    // outside the surface rectangle (below) is the clear colour, 0 otherwise;
    // reset with the flags above. A filter that leaves one colour as it is
    // needs to draw only around that rectangle.
    uint32_t mClearColourOutsideSurfaces = 0;
    // Set for a frame drawn ahead of the surfaces it is made for: the passes
    // draw over an empty scene depth as over any other, which leaves the
    // same picture.
    bool mKeepSurfaceDraws = false;
    // Known to the passes after the one that filled the scene depth, when it
    // could read it back: every pixel of the scene depth nearer than the far
    // plane lies inside this rectangle of the viewport. A frame starts
    // without it, and a pass that draws into the scene depth after the
    // filling one forgets it.
    bool mSurfaceRectangleKnown = false;
    oxSurfaceRectangle mSurfaceRectangle;
    // Set by a pass that draws a layer over the scene depth after the
    // filling one and marks every pixel it wrote with this stencil bit, for
    // the passes that only need that layer's own pixels; 0 when the last
    // layer's pixels carry no mark. The filling pass resets it.
    uint8_t mLayerStencilBit = 0;
    // Set by the filling pass when every surface of the scene depth comes
    // from the items it drew this frame (over its own clear, or a kept
    // G-buffer of the very same items), so that a light reaching none of
    // their bounds reaches no surface. A frame starts with false.
    bool mSceneDepthOfDrawnItems = false;
    // Set by the filling pass of a frame whose lighting changes only on the
    // pixels carrying mLayerStencilBit: a texture of the viewport's size
    // (16-bit float RGBA) holding the opaque lighting of the last frame
    // drawn whole. The opaque lighting then starts from it and shades those
    // pixels alone. 0 otherwise; reset once the opaque lighting has run.
    uint32_t mKeptLighting = 0;

private:
    oxCamera* mCamera = nullptr;
    Wm4::Vector2<int> mViewportOrigin{0, 0};
    Wm4::Vector2<int> mViewportSize{800, 600};
    Wm4::Vector2<int> mContextSize{800, 600};
    Wm4::Vector2<float> mViewportSizeInverse{1.0f / 800.0f, 1.0f / 600.0f};
    bool mViewportLinked = false;
};

} // namespace ox
