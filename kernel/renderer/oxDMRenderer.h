#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/analysis/kydSceneGraphAnalyzer.h"
#include "kernel/renderer/SingleLODPolicy.h"

#include "platform/wm4/Wm4ColorRGBA.h"
#include "scenegraph/core/oxPointer.h"

#include <QtCore/QObject>

#include <cstdint>
#include <memory>

namespace ox {
class oxEngineInterface;
class oxNode;
class oxScene;
class oxSpatial;
template <class T>
class oxGenericTransformation;
} // namespace ox

namespace kyd {

class oxDMIApplication;

// The kernel's renderer: owns the scene the engine draws, a fixed tree of
// named groups under which the kernel hangs the models, the cut planes, the
// measurements, the selection and the helpers. GUI thread only.
class KYD_KERNEL_API oxDMRenderer : public QObject {
    Q_OBJECT
public:
    // 0 before an engine is made, 1 deferred OpenGL, 2 software.
    enum Engine : int32_t { NoEngine = 0, DeferredEngine = 1, SoftwareEngine = 2 };
    // Which instances are drawn: 0 what is shown, 1 what is hidden, 2 what is ghosted.
    enum VisibleSpace : int32_t { NormalSpace = 0, HiddenSpace = 1, GhostSpace = 2 };

    // Builds the scene tree and the thumbnail scene; makes no engine.
    explicit oxDMRenderer(oxDMIApplication* application);
    ~oxDMRenderer() override;

    ox::oxEngineInterface* getEngine() const { return mEngine; }
    Engine getEngineType() const { return mEngineType; }
    // Takes an engine made by the caller (not owned; it must outlive the
    // renderer or be replaced first) and installs the scene analyser as its
    // controller; null removes it.
    void setEngine(ox::oxEngineInterface* engine, Engine type);
    VisibleSpace getVisibleSpace() const { return mVisibleSpace; }
    // Emits visibleSpaceChanged only on a change.
    void setVisibleSpace(VisibleSpace space);

    SingleLODPolicy* getLODPolicy() const { return mLodPolicy.get(); }
    // -1 stands for level 0.
    void setSimplificationView(int level);
    bool isXRayEnabled() const { return mAnalyzer.isXRayEnabled(); }
    void setXRayEnabled(bool enabled);
    // Clears the x-ray mark of every node of the models.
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

    kydSceneGraphAnalyzer& getSceneGraphAnalyzer() { return mAnalyzer; }
    const kydSceneGraphAnalyzer& getSceneGraphAnalyzer() const { return mAnalyzer; }

    // Run-time settings of the view; the passes read the switches when they
    // draw, so a change shows at the next frame.
    void setBackgroundColor(const Wm4::ColorRGBA& color);
    const Wm4::ColorRGBA& getBackgroundColor() const { return mBackgroundColor; }
    void setFXAAEnabled(bool enabled) { mFXAAEnabled = enabled; }
    bool isFXAAEnabled() const { return mFXAAEnabled; }
    void setEdgeHiglightEnabled(bool enabled) { mEdgeHighlightEnabled = enabled; }
    bool isEdgeHiglightEnabled() const { return mEdgeHighlightEnabled; }
    // The level-of-detail cap is read from "Resources/LODTrianglesCap" when
    // the renderer is set up; a later cap waits for the next start.
    void setTargetTriangles(uint64_t) {}
    // Only the GPU budget is used: the CPU side of the scene has no budget
    // of its own once the renderer runs.
    void setupResourceController(uint64_t cpuBytes, uint64_t gpuBytes);
    bool hasGPUBudget() const { return mHasGPUBudget; }

    // Section faces of the cut planes: a change of cut planes makes them
    // stale at once; the rebuild hook is where a later 3D section view would
    // build them (the view shows none, vector exports build their own).
    void clearClipFaces();
    void updateClipFaces() {}
    uint64_t getGPUBudget() const { return mGPUBudget; }

signals:
    void visibleSpaceChanged();

private:
    [[maybe_unused]] oxDMIApplication* mApplication;
    ox::oxEngineInterface* mEngine = nullptr;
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
    Wm4::ColorRGBA mBackgroundColor{0.75294f, 0.75294f, 0.75294f, 1.0f};
    uint64_t mGPUBudget = 0;
    bool mHasGPUBudget = false;
    bool mFXAAEnabled = true;
    bool mEdgeHighlightEnabled = true;
};

} // namespace kyd
