#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/annotation/oxAnnotationView.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4ColorRGB.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ox {

class oxImage;
class oxNode;
class oxSpatial;

// The renderer-independent half of an annotation renderer: places views as
// view instances, gives each displayed annotation a small integer id (an index
// into the annotation instance table, stable until its instance goes; id 0 is
// never used), keeps a state byte per annotation, hangs one bounding node per
// instance under the root so that bounds and culling see the annotations, and
// provides raster images. A concrete renderer creates, repositions and frees
// its own drawing data per instance.
//
// State byte: bits 0-1 priority level, bit 4 visible; bits 3 and 7 are read by
// the view library's renderer; 2, 5 and 6 are free for renderers.
class OX_SCENEGRAPH_API oxAnnotationRendererInterface {
public:
    static constexpr uint8_t kVisibleState = 0x10;
    // Freed entries are reused; above this size the table gives back its free
    // tail, down to this size.
    static constexpr size_t kCompactThreshold = 20000;

    struct OX_SCENEGRAPH_API AnnotationRenderSettings {
        // Highlight colour at time t (milliseconds), pulsing when asked.
        Wm4::ColorRGB computePulsedHighlightColor(double milliseconds) const;

        float scaleDistance = 1000.0f;
        float hideFactor = 0.02f;
        float drawFactor = 0.4f;
        float setting4 = 0.9f;
        float setting5 = 1.0f;
        float setting6 = 1.0f;
        float setting7 = 0.0f;
        Wm4::ColorRGB highlightColor{1.0f, 1.0f, 0.0f};
        bool pulsedHighlight = true;
    };

    struct OX_SCENEGRAPH_API ViewInstance {
        ViewInstance();
        ViewInstance(const ViewInstance&) = delete;
        ViewInstance& operator=(const ViewInstance&) = delete;
        // Detaches the bounding node.
        ~ViewInstance();

        // Rebuilds the bounding node under root from the view's annotations;
        // without annotations or root the bounding node is dropped.
        void updateBoundingVolume(oxPointer<oxNode> root);
        void clearBoundingVolume();

        oxPointer<oxAnnotationView> view;
        std::vector<uint32_t> annotationIds;
        oxPointer<oxSpatial> boundingNode;
        oxPointer<oxNode> boundingParent;
        oxGenericTransformation<float> transformation;
        uint32_t id = 0;
        uint32_t subClassDataId = 0;
        uint8_t cumulatedState = 0;
        bool dirty = true;
    };

    struct AnnotationInstance {
        static constexpr uint64_t kFreeIndex = ~uint64_t(0);

        AnnotationInstance() = default;
        AnnotationInstance(ViewInstance* owner, uint64_t index) : viewInstance(owner), annotationIndex(index) {}
        bool isNull() const { return annotationIndex == kFreeIndex; }

        ViewInstance* viewInstance = nullptr;
        uint64_t annotationIndex = kFreeIndex;
        uint8_t state = 0;
    };

    using ViewInstanceMap = std::map<uint32_t, std::unique_ptr<ViewInstance>>;
    using RasterAccessCallback = oxPointer<oxImage> (*)(const std::string& name, void* userData);
    using StateCallback = void (*)(uint32_t annotationId, uint8_t state, void* userData);

    explicit oxAnnotationRendererInterface(oxPointer<oxNode> root);
    oxAnnotationRendererInterface(const oxAnnotationRendererInterface&) = delete;
    oxAnnotationRendererInterface& operator=(const oxAnnotationRendererInterface&) = delete;
    // Does not call releaseSubClassData: the subclass frees its own data.
    virtual ~oxAnnotationRendererInterface();

    // False when the id is taken.
    bool addViewInstance(const oxPointer<oxAnnotationView>& view, const oxGenericTransformation<float>& transformation,
                         uint32_t id, uint8_t state);
    // The removed annotation ids are appended to removedIds when given.
    bool removeViewInstance(uint32_t id, std::vector<uint32_t>* removedIds);
    bool removeViewInstances(const std::vector<uint32_t>& ids, std::vector<uint32_t>* removedIds);
    bool removeAllInstanceOfView(const oxPointer<oxAnnotationView>& view, std::vector<uint32_t>* removedIds);
    bool removeAllInstanceOfAllViews(std::vector<uint32_t>* removedIds);

    void setViewInstanceState(uint32_t id, uint8_t mask, uint8_t value);
    // state = (mask & value) | (~mask & state). Refused as a whole, false and
    // nothing changed, when an id lies outside the table.
    bool setAnnotationInstanceState(const std::vector<uint32_t>& annotationIds, uint8_t mask, uint8_t value);

    bool recomputeViewPosition(const oxPointer<oxAnnotationView>& view);
    bool updateViewInstanceXForm(uint32_t id, const oxGenericTransformation<float>& transformation);
    // Null for an id not in use.
    const std::vector<uint32_t>* getAnnotationIdsOfView(uint32_t id) const;
    bool getViewInstanceFromAnnotationId(uint32_t annotationId, oxPointer<oxAnnotationView>& view,
                                         uint32_t& viewInstanceId, uint64_t& annotationIndex,
                                         oxGenericTransformation<float>& transformation) const;

    void setRasterAccessCallback(RasterAccessCallback callback, void* userData);
    AnnotationRenderSettings& editRendererSettings() { return mSettings; }

    static uint32_t ComputePriorityLevelBitPos(uint32_t level) { return 1u << (level & 3u); }

protected:
    virtual uint32_t createSubClassData(const ViewInstance& instance) = 0;
    virtual bool updateSubClassDataPositions(uint32_t subClassDataId, const ViewInstance& instance) = 0;
    virtual void releaseSubClassData(uint32_t subClassDataId) = 0;

    const ViewInstanceMap& getViewInstanceMap() const { return mViewInstances; }
    const std::vector<AnnotationInstance>& getAnnotationInstanceVector() const { return mAnnotationInstances; }

    void updateCumulatedStates(ViewInstanceMap::const_iterator position, bool& changed,
                               StateCallback callback = nullptr, void* userData = nullptr);
    oxPointer<oxImage> getRasterData(const std::string& name) const;
    bool removeViewInstances(const std::vector<ViewInstanceMap::iterator>& positions,
                             std::vector<uint32_t>* removedIds);

private:
    void markRootDirty();

    AnnotationRenderSettings mSettings;
    ViewInstanceMap mViewInstances;
    std::vector<AnnotationInstance> mAnnotationInstances;
    oxPointer<oxNode> mRoot;
    oxPointer<oxImage> mDefaultRaster;
    RasterAccessCallback mRasterAccessCallback = nullptr;
    void* mCallbackUserData = nullptr;
};

} // namespace ox
