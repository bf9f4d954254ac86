#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/analysis/kydSceneGraphAnalyzer.h"
#include "kernel/application/KydPickingListener.h"
#include "kernel/database/oxDMComponentId.h"
#include "kernel/database/oxDMInstanceId.h"
#include "kernel/renderer/KydCaptureController.h"
#include "kernel/renderer/SingleLODPolicy.h"

#include "platform/wm4/Wm4ColorRGBA.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/engine/oxGenericControllerInterface.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "system/oxPowerStatusReader.h"

#include <QtCore/QObject>
#include <QtGui/QImage>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QBrush;
class QSettings;
class SoftwareGhostSelector;

namespace Wm4 {
template <class Real>
class Box3;
template <class Real>
class Vector2;
template <class Real>
class Vector3;
template <class Real>
class Matrix3;
template <class Real>
class Sphere3;
} // namespace Wm4

namespace ox {
class ox3DView;
class oxGenericPass;
class oxGenericPassPipeline;
class oxResourceController;
class oxCoreResourceRequestClient;
class oxCoreResourceRequestInterface;
class oxSoftwareRendererResourceRequestClient;
class oxGeometry;
class oxStatisticsCollector;
class oxTexture;
struct GBufferFormat;
class oxMaterialState;
class oxTextureState;
class oxEngineInterface;
class oxLightNode;
class oxNode;
class oxScene;
class oxTiledRendering;
class oxSpatial;
template <class T>
class oxGenericTransformation;
} // namespace ox

namespace kyd {

class CutPlaneManager;
class KydCaptureController;
class kydCapturePassInterface;
class kydScreenShotListener;
class oxDMIApplication;
class oxGLBuildCaptureBatchesPass;
class oxGLCapturePass;
class oxGLRasterPickingPass;
class RendererMetaData;
class SoftwareHierarchyUpdater;
class SoftwarePassSceneUpdate;
class SoftwareThumbnailRenderer;

// The kernel's renderer: owns the scene the engine draws, a fixed tree of
// named groups under which the kernel hangs the models, the cut planes, the
// measurements, the selection and the helpers. GUI thread only.
class KYD_KERNEL_API oxDMRenderer : public QObject, public ox::oxGenericControllerInterface {
    Q_OBJECT
public:
    // 0 before an engine is made, 1 deferred OpenGL, 2 software.
    enum Engine : int32_t { NoEngine = 0, DeferredEngine = 1, SoftwareEngine = 2 };
    // Which instances are drawn: 0 what is shown, 1 what is hidden, 2 what is ghosted.
    enum VisibleSpace : int32_t { NormalSpace = 0, HiddenSpace = 1, GhostSpace = 2 };

    // Builds the scene tree and the thumbnail scene; makes no engine.
    explicit oxDMRenderer(oxDMIApplication* application);
    ~oxDMRenderer() override;

    // Makes the engine the "engine" setting names (see EngineForSetting),
    // binds the scene and applies the view settings. False, making nothing,
    // for a name that names no engine: the names are matched exactly.
    [[nodiscard]] bool initializeRenderer(QSettings& settings, oxDMIApplication* application);
    // Whether this build can make that engine.
    [[nodiscard]] static bool HasEngine(Engine engine) { return engine == DeferredEngine || engine == SoftwareEngine; }
    // The engine a start with this "engine" setting runs: "deferred" the
    // deferred engine; "software" the software engine where the build has
    // it, else the deferred engine, so that the user's choice can stay
    // stored for a build that has it; any other name none.
    [[nodiscard]] static Engine EngineForSetting(const QString& name);
    // Drops the engine's hold on the kernel's controllers and empties the
    // scene groups, so that nothing of the models outlives the application.
    void finalizeRenderer();

    ox::oxEngineInterface* getEngine() const { return mEngine; }
    Engine getEngineType() const { return mEngineType; }
    // Takes an engine made by the caller (not owned; it must outlive the
    // renderer or be replaced first) and installs the scene analyser as its
    // controller; null removes it.
    void setEngine(ox::oxEngineInterface* engine, Engine type);
    VisibleSpace getVisibleSpace() const { return mVisibleSpace; }
    // Emits visibleSpaceChanged only on a change; the hidden and ghost
    // spaces paint a gradient behind the picture so that they are never
    // taken for the normal view.
    void setVisibleSpace(VisibleSpace space);
    void updateVisibleSpaceBackground();

    // Whether a node is drawn as a ghost. A selected node never is: it is
    // drawn highlighted. md may be null (no render state).
    static bool IsObjectGhosted(const RendererMetaData* md, VisibleSpace space, bool ignoreXRay);
    // As above, for a node that is visible or not: in the normal space only
    // shown nodes become ghosts, in the hidden space only hidden ones, and
    // the ghost space draws its nodes solid.
    static bool IsObjectGhosted(bool visible, const RendererMetaData* md, VisibleSpace space, bool ignoreXRay);
    static bool IsObjectDisplayed(bool ignoreVisibleSpace, bool visible, const RendererMetaData* md,
                                  VisibleSpace space);
    // solid: drawn in the opaque layer rather than as a ghost.
    static void IsObjectDisplayed(bool ignoreVisibleSpace, bool visible, const RendererMetaData* md, VisibleSpace space,
                                  bool& displayed, bool& solid);

    SingleLODPolicy* getLODPolicy() const { return mLodPolicy.get(); }
    // -1 stands for level 0.
    void setSimplificationView(int level);
    bool isXRayEnabled() const { return mAnalyzer.isXRayEnabled(); }
    void setXRayEnabled(bool enabled);
    // Clear one flag of every node of the models.
    void resetGhosted();
    void resetSelected();
    void resetXRay();

    ox::oxScene* getScene() const { return mScene.get(); }
    ox::oxScene* getThumbnailScene() const { return mThumbnailScene.get(); }
    // "Assemblies": the loaded models; its local transformation is the root orientation.
    ox::oxNode* getModelRoot() const { return mAssemblies; }
    ox::oxNode* getAllFeaturesRoot() const { return mAllFeatures; }
    ox::oxNode* getCutPlaneRoot() const { return mCutPlanes; }
    ox::oxNode* getClipFacesRoot() const { return mClipFaces; }
    ox::oxNode* getMeasurementsRoot() const { return mMeasurements; }
    ox::oxNode* getTextRoot() const { return mText; }
    ox::oxNode* getSelectionRoot() const { return mSelection; }
    ox::oxNode* getVectorialRoot() const { return mVectorial; }
    ox::oxNode* getPivotRoot() const { return mPivot; }
    ox::oxNode* getHelperRoot() const { return mLineHelper; }
    ox::oxNode* getFeaturesRoot() const { return mFeatures; }

    const ox::oxGenericTransformation<float>& getRootTransform() const;
    // The models and the cut planes, each only where it differs.
    void setRootTransform(const ox::oxGenericTransformation<float>& transform);
    void addAssembly(ox::oxSpatial* node);
    // Releases every model; nothing before an engine exists.
    void clearModels();
    // Culls the models and their capping faces as a whole.
    void setModelsNodeEnabled(bool enabled);
    // The mean centre of the drawn geometries of the models, or the centre
    // of the models' bound when none is drawn.
    Wm4::Vector3<float> getVisibleCenter() const;
    // The translation and rotation of the engine camera node's world
    // placement; the outputs stay as they are without engine or camera.
    void getCameraFrame(Wm4::Vector3<float>& position, Wm4::Matrix3<float>& rotation) const;
    void clearVisibleSets();
    // Three directional lights that follow the camera, scaled to the scene
    // so that they stay outside it. The box is not used.
    void updateDefaultLights(const Wm4::Box3<float>& box);
    void restoreDefaultConfiguration();

    // Capping faces under "ClipFaces", each with the geometry it caps. The
    // view makes none yet, but picks look every hit up here.
    void clearClipFaces();
    // Puts a capping face made for source under "ClipFaces" and records it;
    // nothing for a null geometry or a face recorded already.
    void addClipFace(ox::oxGeometry* face, ox::oxGeometry* source);
    // Each capping face takes its source's culling mode, material state and
    // metadata, so that it shows, hides and picks as the geometry it caps.
    void updateClipFacesMaterialsAndVisibility();
    // Null for a geometry that caps nothing.
    ox::oxGeometry* findSrcGeometryFromClipFaces(ox::oxGeometry* face) const;
    // Nothing for a null geometry.
    static void SetMaterialForSpatial(ox::oxGeometry* geometry, ox::oxMaterialState* material,
                                      ox::oxTextureState* texture);

    kydSceneGraphAnalyzer& getSceneGraphAnalyzer() { return mAnalyzer; }
    const kydSceneGraphAnalyzer& getSceneGraphAnalyzer() const { return mAnalyzer; }

    // Run-time settings of the view; the passes read the switches when they
    // draw, so a change shows at the next frame.
    // Shown at once only in the normal space; the other spaces keep their
    // gradient and show the colour when the view returns.
    void setBackgroundColor(const Wm4::ColorRGBA& color);
    // Opaque white while the background is disabled.
    Wm4::ColorRGBA getBackgroundColor() const;
    void setBackgroundEnabled(bool enabled);
    // useColour: the view paints the background colour again (a translucent
    // colour over its own brush); otherwise the brush shows through a
    // transparent engine background.
    void setBackgroundBrush(const QBrush& brush, bool useColour);
    // Also switch the pass of the main configuration, when it exists.
    void setFXAAEnabled(bool enabled);
    bool isFXAAEnabled() const { return mFXAAEnabled; }
    void setEdgeHiglightEnabled(bool enabled);
    bool isEdgeHiglightEnabled() const { return mEdgeHighlightEnabled; }
    // The level-of-detail cap is read from "Resources/LODTrianglesCap" when
    // the renderer is set up; a later cap waits for the next start.
    void setTargetTriangles(uint64_t) {}
    // The memory budgets of the resource request client: the OpenGL engine's
    // client keeps the GPU budget, the software engine's the CPU one. Kept
    // for a client made later; a smaller budget releases what is not seen at
    // the next frames.
    void setupResourceController(uint64_t cpuBytes, uint64_t gpuBytes);
    bool hasGPUBudget() const { return mHasGPUBudget; }

    // Section faces of the cut planes: a change of cut planes makes them
    // stale at once (clearClipFaces); the rebuild hook is where a later 3D
    // section view would build them (the view shows none, vector exports
    // build their own).
    void updateClipFaces() {}
    uint64_t getGPUBudget() const { return mGPUBudget; }
    uint64_t getCPUBudget() const { return mCPUBudget; }

    // Each frame: the power-saving icon. On battery, or on an unknown
    // supply with less than two thirds of a charge, the view stops redrawing
    // on its own.
    void updateController(ox::oxGenericRenderingContext* context) override;
    void clearController() override;
    bool isPowerSavingOn();
    // Replaces where the power status is read from (tests, platforms
    // without a power supply interface).
    void setPowerStatusSource(ox::oxPowerStatusReader::Source source);

    static const Wm4::ColorRGBA& DisabledBackgroundColor();

    // The software engine's side: null with the OpenGL engine (the ghost
    // selector exists from construction).
    SoftwareGhostSelector* getGhostSelector() const { return mGhostSelector.get(); }
    SoftwareHierarchyUpdater* getHierarchyUpdater() const { return mHierarchyUpdater.get(); }
    SoftwarePassSceneUpdate* getSceneUpdatePass() const { return mSceneUpdatePass; }
    SoftwareThumbnailRenderer* getSoftwareThumbnailRenderer() const { return mSoftwareThumbnails.get(); }
    // Captures are drawn by the software thumbnail renderer, not by a pass.
    bool isSoftwareCapture() const { return mSoftwareCapture; }
    // The pixel a software point pick reads for a centre in normalised
    // device coordinates, held inside the viewport; false for an empty one.
    static bool SoftwarePickPixel(const Wm4::Vector2<float>& centre, int width, int height, unsigned& x, unsigned& y);

    // The main configuration "standard" of the OpenGL engine: batches of the
    // visible set, the opaque layer filled, lit and kept as "TexOpaque",
    // the ghost layer over it and the overlays. Always true: a configuration
    // that does not compile is the pipeline's to report when it is
    // activated, and the renderer still runs without a picture.
    [[nodiscard]] bool instanciatePipeline(ox::oxStatisticsCollector* statistics, oxDMIApplication* application);
    // The texture argument is not used.
    void createMainPipe(oxDMIApplication* application, ox::oxStatisticsCollector* statistics,
                        ox::oxGenericPassPipeline* pipeline, const ox::GBufferFormat& format,
                        const std::string& shaderBase, ox::oxTexture* output);
    static void createGBufferFormat(ox::GBufferFormat& format);
    // Passes of the main configuration the renderer drives; null before it
    // is built and with the software engine.
    ox::oxGenericPass* getOcclusionPass() const { return mOcclusionPass; }
    ox::oxGenericPass* getSmoothAAPass() const { return mSmoothAAPass; }
    ox::oxGenericPass* getEdgeHighlightPass() const { return mEdgeHighlightPass; }
    // Brings the visible geometry's buffers to the GPU; null before an
    // engine is made and after finalizeRenderer.
    ox::oxResourceController* getResourceController() const { return mResourceController.get(); }
    // The client the resource controller serves: null without a controller.
    ox::oxCoreResourceRequestInterface* getResourceRequestClient() const;

    // Captures and thumbnails: one off-screen picture at a time, drawn
    // inside the view's frames by the capture pass.
    struct Material {
        ox::oxPointer<ox::oxMaterialState> material;
        ox::oxPointer<ox::oxTextureState> texture;
    };
    // Null before the engine is made and after finalizeRenderer.
    KydCaptureController* getCaptureController() const { return mCaptureController.get(); }
    kydCapturePassInterface* getCapturePassInterface() const { return mCaptureInterface; }
    oxGLBuildCaptureBatchesPass* getCaptureBatchesPass() const { return mCaptureBatchPass; }
    bool hasCaptureRequest() const;
    // Starts a capture, replacing the current one; the caller fills the
    // rest of the request.
    KydCaptureController::Request& createCapture(int width, int height, uint32_t id, const Material& material);
    // Each form starts a capture of its nodes framed from the current
    // frame's corner; false, starting nothing, without capture machinery
    // (or an instance without node).
    bool requestRendererThumbnail(oxDMInstanceId instance, oxDMComponentId component, int width, int height,
                                  const Material& material, ox::oxScene* scene, uint32_t id, bool blankMaterial,
                                  bool transparent);
    bool requestRendererThumbnail(oxDMComponentId component, int width, int height, const Material& material,
                                  ox::oxScene* scene, uint32_t id, bool blankMaterial, bool transparent);
    bool requestRendererThumbnail(oxDMInstanceId instance, int width, int height, const Material& material,
                                  ox::oxScene* scene, uint32_t id, bool blankMaterial, bool transparent);
    bool requestRendererThumbnail(ox::oxSpatial* node, int width, int height, const Material& material,
                                  ox::oxScene* scene, uint32_t id, bool blankMaterial, bool transparent);
    bool requestRendererThumbnail(const std::vector<ox::oxSpatial*>& nodes, int width, int height,
                                  const Material& material, ox::oxScene* scene, uint32_t id, bool blankMaterial,
                                  bool transparent);
    bool requestRendererThumbnail(const std::vector<oxDMInstanceId>& instances, int width, int height,
                                  const Material& material, ox::oxScene* scene, uint32_t id, bool blankMaterial,
                                  bool transparent);
    // Takes the finished picture (null when the capture never became
    // drawable) and ends the capture; ready false while it is being drawn.
    void getThumbnail(QImage& picture, uint32_t& id, bool& ready);
    void setBlankMaterialMode(bool blank);
    // Two point lights of the thumbnail scene, placed around the bounds
    // along the capture camera's axes.
    void updateThumbnailDefaultLights(const Wm4::Sphere3<float>& bounds, const Wm4::Vector3<float>& d,
                                      const Wm4::Vector3<float>& u, const Wm4::Vector3<float>& r);
    const std::vector<ox::oxLightNode*>& getThumbnailLights() const { return mThumbnailLights; }

    // Screenshots larger than the view are drawn in tiles of at most 1024
    // pixels and saved through the image drivers; a size of 0 is refused.
    // Either way navigation is enabled again and the window unlocked. The
    // listener and the flag are the caller's. True when the file was written.
    bool setScreenshotConfiguration(const QString& path, int width, int height, kydScreenShotListener* listener,
                                    bool flag);
    bool tiledScreenshotEnabled() const { return mTiledRendering != nullptr; }
    // -1 without a tiled renderer.
    int getScreenshotSuperSamplingMode() const;
    // 0 to 3; false for other values or without a tiled renderer.
    bool setScreenshotSuperSamplingMode(int mode);
    // Tile size and count of one axis of a tiled screenshot.
    static void ScreenshotTiling(unsigned int size, unsigned int& tileSize, unsigned int& tileCount);

signals:
    void visibleSpaceChanged();

private:
    ox::ox3DView* getView() const;
    // Gives the colour to the engine's clear and, when it draws with OpenGL,
    // to the pass context the passes clear with.
    void applyClearColor(const Wm4::ColorRGBA& color);
    void releaseEngine();
    void releaseResourceController();
    // The engine's request client, given the kept budget, starts the controller.
    void startResourceController();
    void applyBudgets();
    [[nodiscard]] bool initializeDeferredEngine(oxDMIApplication* application);
    void initializeSoftwareEngine(QSettings& settings, oxDMIApplication* application);
    void softwarePick(const Wm4::Vector2<float>& centre, std::unique_ptr<KydPickingListener> listener,
                      std::unique_ptr<KydPickingBasicUserData> userData);
    void getSoftwareThumbnail(QImage& picture, uint32_t& id, bool& ready);

    oxDMIApplication* mApplication;
    ox::oxEngineInterface* mEngine = nullptr;
    // Set when initializeRenderer made the engine.
    std::unique_ptr<ox::oxEngineInterface> mOwnedEngine;
    ox::oxNode* mDefaultLights = nullptr;
    std::unique_ptr<ox::oxPowerStatusReader> mPowerReader;
    // Capping face -> (capped geometry, its element count).
    std::map<ox::oxGeometry*, std::pair<ox::oxGeometry*, uint32_t>> mClipFaceMap;
    Engine mEngineType = NoEngine;
    // Held by the scene tree, which the scene owns.
    ox::oxNode* mAssemblies = nullptr;
    ox::oxNode* mCutPlanes = nullptr;
    ox::oxNode* mClipFaces = nullptr;
    ox::oxNode* mMeasurements = nullptr;
    ox::oxNode* mSelection = nullptr;
    ox::oxNode* mText = nullptr;
    ox::oxNode* mVectorial = nullptr;
    ox::oxNode* mPivot = nullptr;
    ox::oxNode* mLineHelper = nullptr;
    ox::oxNode* mFeatures = nullptr;
    ox::oxNode* mAllFeatures = nullptr;
    ox::oxPointer<ox::oxScene> mScene;
    ox::oxPointer<ox::oxScene> mThumbnailScene;
    VisibleSpace mVisibleSpace = NormalSpace;
    // Shared with the analyser, which only reads it.
    std::unique_ptr<SingleLODPolicy> mLodPolicy;
    kydSceneGraphAnalyzer mAnalyzer;
    Wm4::ColorRGBA mBackgroundColor{218.0f / 255.0f, 218.0f / 255.0f, 218.0f / 255.0f, 1.0f};
    bool mBackgroundEnabled = true;
    uint64_t mGPUBudget = 0;
    uint64_t mCPUBudget = 0;
    bool mHasGPUBudget = false;
    bool mFXAAEnabled = true;
    bool mEdgeHighlightEnabled = true;
    // Owned by the engine's pipeline.
    ox::oxGenericPass* mOcclusionPass = nullptr;
    ox::oxGenericPass* mSmoothAAPass = nullptr;
    ox::oxGenericPass* mEdgeHighlightPass = nullptr;
    std::unique_ptr<ox::oxResourceController> mResourceController;
    // Owned by the resource controller; one of them, for the engine's kind.
    ox::oxCoreResourceRequestClient* mGPUClient = nullptr;
    ox::oxSoftwareRendererResourceRequestClient* mCPUClient = nullptr;
    std::unique_ptr<SoftwareGhostSelector> mGhostSelector;
    std::unique_ptr<SoftwareHierarchyUpdater> mHierarchyUpdater;
    // Owned by the engine's pipeline.
    SoftwarePassSceneUpdate* mSceneUpdatePass = nullptr;
    std::unique_ptr<SoftwareThumbnailRenderer> mSoftwareThumbnails;
    bool mSoftwareCapture = false;

    void createCapturePass(ox::oxStatisticsCollector* statistics, const ox::GBufferFormat& format,
                           const std::string& passName, const std::string& shaderBase);
    void releaseCaptureController();
    // Owned by the engine's pipeline.
    oxGLCapturePass* mCapturePass = nullptr;
    kydCapturePassInterface* mCaptureInterface = nullptr;
    oxGLBuildCaptureBatchesPass* mCaptureBatchPass = nullptr;
    std::unique_ptr<KydCaptureController> mCaptureController;
    // Held by the thumbnail scene.
    std::vector<ox::oxLightNode*> mThumbnailLights;
    std::unique_ptr<ox::oxTiledRendering> mTiledRendering;

    // Picks: a rectangle is answered at once from the drawn geometries; a
    // point on the OpenGL engine by the raster picking pass, in the frame
    // update after the frame in which the pass ran. The renderer owns the
    // listener and its data from the request on and deletes both once it
    // has answered. GUI thread only.
public:
    // centre in normalised device coordinates; extent the half size of the
    // rectangle, (0, 0) for a point. A second point pick before the first is
    // answered discards the first unanswered. A point pick that no engine
    // can serve is answered at once with no record.
    void requestPicking(const Wm4::Vector2<float>& centre, const Wm4::Vector2<float>& extent,
                        KydPickingListener* listener, KydPickingBasicUserData* userData);
    // The main pipeline's pass (not owned); null without the OpenGL engine.
    void setPickingPass(oxGLRasterPickingPass* pass) { mPickingPass = pass; }
    oxGLRasterPickingPass* getPickingPass() const { return mPickingPass; }
    bool isPickPending() const { return mPickPending; }
    // Not owned; its active cut planes limit what a rectangle selects.
    void setCutPlaneManager(CutPlaneManager* manager) { mCutPlaneManager = manager; }
    CutPlaneManager* getCutPlaneManager() const { return mCutPlaneManager; }

protected:
    // False when the OpenGL pass cannot be armed; nothing is pending then.
    bool beginPick(const Wm4::Vector2<float>& centre, const Wm4::Vector2<float>& extent);
    // Answers a pick whose pass has run; false while it is still pending.
    bool endPick();

private:
    // The instance of a hit, a capping face standing for the geometry it caps.
    oxDMInstanceId pickedInstance(ox::oxSpatial* node, bool exact) const;
    void answerPick(const std::vector<KydPickingResult>& results, std::unique_ptr<KydPickingListener> listener,
                    std::unique_ptr<KydPickingBasicUserData> userData);
    void rectanglePick(const Wm4::Vector2<float>& centre, const Wm4::Vector2<float>& extent,
                       std::unique_ptr<KydPickingListener> listener, std::unique_ptr<KydPickingBasicUserData> userData);

    oxGLRasterPickingPass* mPickingPass = nullptr;
    CutPlaneManager* mCutPlaneManager = nullptr;
    std::unique_ptr<KydPickingListener> mPickListener;
    std::unique_ptr<KydPickingBasicUserData> mPickUserData;
    bool mPickPending = false;
};

} // namespace kyd
