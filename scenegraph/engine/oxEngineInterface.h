#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/RenderingMode.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "system/oxTimer.h"
#include "platform/wm4/Wm4ColorRGBA.h"
#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ox {

class ox3DViewCoreInterface;
class oxCameraNode;
class oxCoreCameraFrame;
class oxCoreGPUPickingListener;
class oxAnimationInterface;
class oxAnimationManager;
class oxGenericControllerInterface;
class oxGenericPassPipeline;
class oxGenericRenderingContext;
class oxHardwareRendererInterface;
class oxImage;
class oxScene;
class oxSpatial;
class oxStatisticsCollector;
class oxVisibleSetProducer;

// Abstract rendering engine: holds the scene, the camera node, the context
// and viewport sizes, the controllers, the pass pipeline and the statistics
// collector, and decides on each tick whether a frame must be computed at
// all. Concrete engines draw. GUI thread only.
class OX_SCENEGRAPH_API oxEngineInterface {
public:
    oxEngineInterface();
    virtual ~oxEngineInterface();
    oxEngineInterface(const oxEngineInterface&) = delete;
    oxEngineInterface& operator=(const oxEngineInterface&) = delete;

    virtual void newPipeline();
    virtual void setCoreNumber(uint32_t) {}
    virtual void setResolutions(int, int, int, int) {}
    virtual bool needOpenGL() const = 0;
    virtual void setScene(oxScene* scene);
    virtual void computeScene() {}
    virtual void tagAnimatedObject(const std::string&) {}
    virtual void setCameraNode(oxCameraNode* cameraNode);
    virtual bool isReady() const = 0;
    virtual void resizeContext(const Wm4::Vector2<int>& size);
    virtual void getContextSize(int& width, int& height) const;
    virtual const Wm4::Vector2<int>& getContextSize() const;
    virtual void setViewport(const Wm4::Vector2<int>& origin, const Wm4::Vector2<int>& size);
    virtual void getViewport(int& width, int& height) const;
    virtual void getViewport(Wm4::Vector2<int>& origin, Wm4::Vector2<int>& size) const;
    // Framing of a node (location 1.3 radii back along the unit direction)
    // and of the whole scene; both do nothing without a camera node.
    virtual void centerCamera(oxSpatial* node, bool notify, const Wm4::Vector3<float>& direction,
                              const Wm4::Vector3<float>& up, int width, int height, const Wm4::Vector3<float>& ignored,
                              bool fitFrustum);
    virtual void centerCamera(bool notify, Wm4::Vector3<float> direction, Wm4::Vector3<float> up);
    virtual void adaptCameraToScene(bool notify);
    [[nodiscard]] virtual bool loadCoreSettings(const std::string& fileName) = 0;
    virtual bool getPickedItem(int x, int y, oxCoreGPUPickingListener* listener, bool, bool, void* userData) const;
    virtual bool setRenderingMode(std::string name);
    virtual void updateRenderingModes();
    virtual void requestRedraw();
    // A frame for the selection highlight's pulse. When nothing else asks
    // for one (no redraw request, no dirty scene, no frame still due after a
    // change), the frame's context says so (mHighlightOnly): its pipeline
    // may keep what the previous frame drew and draw the highlight again only.
    void requestHighlightRedraw() { mHighlightRedrawRequested = true; }
    [[nodiscard]] bool isHighlightRedrawRequested() const { return mHighlightRedrawRequested; }
    virtual void initializeEngine() = 0;
    // The caller owns the image; false in the base.
    [[nodiscard]] virtual bool screenShot(oxImage*& image);
    // Saves the screenshot through the image drivers, the format chosen by the
    // file's extension; false when there is no screenshot, no I/O manager or
    // the save fails.
    [[nodiscard]] bool screenShot(const std::string& fileName);
    // Frees the CPU copies of the vertex and index data of every ignored
    // geometry of node's subtree (ignored on itself or through an ancestor).
    // Only data that can be read back from its file is freed, and never
    // data the resource controller manages.
    void releaseUselessResources(oxSpatial* node);

    oxScene* getScene() const { return mScene; }
    oxCameraNode* getCameraNode() const { return mCameraNode; }
    const oxCamera* getCamera() const;
    void setView(ox3DViewCoreInterface* view) { mView = view; }
    ox3DViewCoreInterface* getView() const { return mView; }
    bool hasView() const { return mView != nullptr; }
    oxGenericRenderingContext* editRenderingContext() { return mRenderingContext; }
    const oxGenericRenderingContext* getRenderingContext() const { return mRenderingContext; }
    oxCamera::ConstantFovPolicy getConstantFovOrientation() const { return mConstantFovOrientation; }
    void setConstantFovOrientation(oxCamera::ConstantFovPolicy policy) { mConstantFovOrientation = policy; }

    // Camera placement; nothing without a camera node. notify marks the node
    // as changed so that the scene and the engine see it.
    void setCameraPerspective(bool perspective, bool notify);
    void setCameraFrustum(float rMin, float rMax, float uMin, float uMax, float dMin, float dMax, bool notify);
    // Perspective cameras only.
    void setCameraFrustum(float degrees, float aspect, float dMin, float dMax, bool notify);
    // A perspective camera keeps its field of view.
    void setCameraNearFar(float dMin, float dMax, bool notify);
    void setCameraLocation(const Wm4::Vector3<float>& location, bool local, bool notify);
    void setCameraAxis(const Wm4::Vector3<float>& direction, const Wm4::Vector3<float>& up,
                       const Wm4::Vector3<float>& right, bool local, bool notify);
    void setCameraFrame(const Wm4::Vector3<float>& location, const Wm4::Vector3<float>& direction,
                        const Wm4::Vector3<float>& up, const Wm4::Vector3<float>& right, bool local, bool notify);
    void setCameraFrame(const oxCoreCameraFrame& frame, bool local, bool notify);
    // Copies the frame of the first scene camera node of that name.
    bool gotoCamera(const std::string& name, bool notify);
    // Makes the first scene camera node of that name the engine's.
    bool selectCamera(const std::string& name);

    oxGenericPassPipeline* getPipeline() const { return mPipeline; }
    // Returns the previous pipeline, which the caller then owns.
    oxGenericPassPipeline* setPipeline(oxGenericPassPipeline* pipeline);
    oxStatisticsCollector* getStatCollector() const { return mStatCollector; }
    void getAllVisibleSetProducers(std::vector<oxVisibleSetProducer*>& out);
    void clearAllVisibleSetProducers(bool release);

    const Wm4::ColorRGBA& getBackgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const Wm4::ColorRGBA& color) { mBackgroundColor = color; }
    bool getWireframe() const { return mWireframe; }
    void setWireframe(bool wireframe) { mWireframe = wireframe; }
    bool getBackFaceCulling() const { return mBackFaceCulling; }
    void setBackFaceCulling(bool culling) { mBackFaceCulling = culling; }
    bool isUseViewGlContext() const { return mUseViewGlContext; }
    void setUseViewGlContext(bool use) { mUseViewGlContext = use; }
    bool isComputeFrameOnlyIfPreviousWasConsumed() const { return mComputeFrameOnlyIfPreviousWasConsumed; }
    void setComputeFrameOnlyIfPreviousWasConsumed(bool only) { mComputeFrameOnlyIfPreviousWasConsumed = only; }
    int getNbDrawAfterLastChange() const { return mNbDrawAfterLastChange; }
    void setNbDrawAfterLastChange(int count) { mNbDrawAfterLastChange = count; }
    bool isEnabled() const { return mEnabled; }
    void setEnabled(bool enabled) { mEnabled = enabled; }
    // True once frames have been skipped for more than 250 ms.
    bool isRecyclingLastDraw() const;
    Stamp generateStamp() { return mStampGenerator.generateStamp(); }

    // One animation of the manager for each animated part of the scene: a
    // node carrying controllers gets one (its subtree none of its own);
    // nothing without a scene or a manager.
    void buildDefaultAnimations(std::vector<oxAnimationInterface*>& out, oxAnimationManager* manager);
    // Drops the trailing run of repeated keys that every key array of a
    // node's keyframe controllers shares, shortening each controller's
    // duration once in proportion; nothing without a scene.
    void optimizeControllers();

    // Not owned; kept sorted by ascending priority.
    void installController(oxGenericControllerInterface* controller);
    void removeController(oxGenericControllerInterface* controller);
    void clearControllers();
    const std::vector<oxGenericControllerInterface*>& getControllers() const { return mControllers; }

    // Installs the process-wide hardware renderer on behalf of this engine,
    // which owns it from then on: it is finalised and deleted with the engine
    // (or when the engine installs another). The process-wide pointer is
    // reset only while it still designates this engine's renderer, so that
    // destroying one engine leaves the renderer of another in place.
    void installHardwareRenderer(oxHardwareRendererInterface* renderer);

    void updateEngine();
    void drawOneFrame();
    void restorePreviousFrame();
    // Draws the passes a frame with surfaces needs once over the current
    // scene, unseen, when the last frame had none and skipped them: a frame
    // that follows a load pays for their first draws and targets otherwise,
    // in the middle of the camera's first move. The picture is the one the
    // last frame made; the controllers do not run, so the time a move
    // advances by at the next frame is unchanged. Nothing else happens.
    void prepareSurfaceDraws();

    RenderingMode getRenderingMode() const { return mRenderingMode; }
    const std::vector<RenderingMode>& getRenderingModeList() const { return mRenderingModeList; }
    void setNextRenderingMode();

protected:
    virtual void storeGLAttribs() {}
    virtual void restoreGLAttribs() {}
    virtual void privateUpdateScene() {}

public:
    virtual void privateRestorePreviousFrame() = 0;
    // Computes the frame that restorePreviousFrame would show, when there is
    // none yet. A view that saves its GL state around the restore calls it
    // first: computed inside that save, the frame's own save of the state
    // would stack a second one, which the driver keeps for good.
    virtual void prepareFrameToRestore() {}
    // The scene is about to be replaced (a load began): what the frames kept
    // for the next one is of no use to the new scene, and the read fills the
    // memory meanwhile. It goes at the next still spell's release (the frames
    // drawn before it would make it again), the last picture staying.
    void releaseSceneResourcesWhenStill();

protected:
    virtual bool preDraw() { return true; }
    virtual void privateDraw() = 0;
    virtual void postDraw() {}
    // Once per still spell, a quarter of a second after the last computed
    // frame, inside the frame update (a GL engine's context is current): what
    // only drawing needs can be given back until the next frame.
    virtual void releaseIdleResources() {}
    // True once after releaseSceneResourcesWhenStill: this release may also
    // give back what the frames keep from one to the next.
    bool takeSceneResourcesRelease();
    // Whether the last frame skipped the draws over surfaces, and the draw of
    // one frame that makes them all the same.
    virtual bool lastFrameSkippedSurfaces() const { return false; }
    virtual void privateDrawSurfacesAhead() {}
    virtual void onRenderingModeChange(RenderingMode mode);

    void updateScene();
    // A frame for the caller to show or read back at once: computed even when
    // the last one was not shown yet, and the view is not asked to paint it.
    void updateEngineWithoutRepaint();
    void clearRenderingMode();
    void addRenderingMode(RenderingMode mode);

    std::vector<oxGenericControllerInterface*> mControllers;
    oxScene* mScene = nullptr;
    oxCameraNode* mCameraNode = nullptr;
    Wm4::ColorRGBA mBackgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
    oxGenericRenderingContext* mRenderingContext = nullptr;

private:
    void refreshScene();
    // Widens what the view has yet to show by what a frame changed.
    void noteUnshownArea(const oxGenericRenderingContext::Area& changed);
    void runControllers(bool timed, int level);
    void updateCamera();
    oxCameraNode* findSceneCamera(const std::string& name) const;
    static void buildDefaultAnimations(std::vector<oxAnimationInterface*>& out, oxAnimationManager* manager,
                                       oxSpatial* node);
    static void optimizeControllers(oxSpatial* node);

    bool mUseViewGlContext = false;
    RenderingMode mRenderingMode;
    std::vector<RenderingMode> mRenderingModeList;
    ox3DViewCoreInterface* mView = nullptr;
    Wm4::Vector2<int> mContextSize{800, 600};
    Wm4::Vector2<int> mViewportSize{800, 600};
    Wm4::Vector2<int> mViewportOrigin{0, 0};
    oxCamera::ConstantFovPolicy mConstantFovOrientation = oxCamera::KEEP_VERTICAL_FOV;
    oxGenericPassPipeline* mPipeline;
    oxStatisticsCollector* mStatCollector;
    oxTimer mRecyclingTimer{false};
    int32_t mNbDrawAfterLastChange = -1;
    int32_t mDrawCount = 0;
    bool mEnabled = true;
    bool mComputeFrameOnlyIfPreviousWasConsumed = true;
    bool mPreviousFrameConsumed = true;
    // Where the frames drawn since the view last showed one differ from it;
    // empty while nothing is known to be limited (then the whole frame).
    oxGenericRenderingContext::Area mUnshownArea;
    bool mUnshownAnywhere = true;
    bool mWireframe = false;
    bool mBackFaceCulling = true;
    bool mRedrawRequested = true;
    bool mHighlightRedrawRequested = false;
    bool mRecyclingLastDraw = false;
    bool mIdleResourcesReleased = false;
    bool mSceneResourcesReleaseAsked = false;
    bool mRepaintSuppressed = false;
    StampGenerator mStampGenerator;
    std::unique_ptr<oxHardwareRendererInterface> mInstalledHardwareRenderer;
    void releaseHardwareRenderer();
};

} // namespace ox
