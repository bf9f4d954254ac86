#pragma once

#include <QObject>

// moc reads only the class: it does not parse the C++20 library headers below.
#ifndef Q_MOC_RUN
#include "measure/oxMeasureApi.h"

#include "measure/measurement/oxMeasurementObject.h"
#include "measure/measurement/oxTransformationEquivalent.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/engine/oxGenericControllerInterface.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "system/oxMutex.h"
#include "system/oxWaitCondition.h"

#include "platform/wm4/Wm4Matrix4.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>
#endif

namespace ox {

class oxAutoRotationSystem;
class oxEdgeFeaturesData;
class oxGeometryFeature;
class oxGeometryHolder;
class oxIndexBuffer;
class oxMeasureEvent;
class oxMeasureResultEvent;
class oxMeasureThread;
class oxNode;
class oxSingleFeature;
class oxTriMesh;
class oxVertexBuffer;

using oxUInt32 = std::uint32_t;

// The measurement library's front object, on the GUI thread: it gives every
// asynchronous request (edge features of a geometry, the box of a whole
// geometry, a measurement) an id and queues it for its workers, caches edge
// features by geometry id and shape under a byte budget (least recently used
// first out), and as an engine controller delivers the finished results once
// per frame, announcing each with featureProcessed.
//
// Every public operation is called on the GUI thread.
class OX_MEASURE_API oxMeasureCache : public QObject, public oxGenericControllerInterface {
    Q_OBJECT
public:
    // Starts threadCount workers at once (0: requests stay queued).
    oxMeasureCache(std::uint32_t maxCacheSize, std::uint32_t threadCount);
    ~oxMeasureCache() override;

    // The edge features of a holder of exactly one geometry; 0 otherwise. A
    // cached shape is delivered at the next frame without any worker.
    std::uint32_t computeFeature(std::uint32_t geometryId, std::shared_ptr<oxGeometryHolder>& holder);
    // The oriented box of a whole-geometry feature; 0 for a null feature or an
    // empty holder. The feature is computing until the result is delivered.
    std::uint32_t computeGeometryFeature(oxPointer<oxGeometryFeature>& feature,
                                         std::shared_ptr<oxGeometryHolder>& holder);
    // A measurement between two features under a mode; 0 when the pair is not valid.
    std::uint32_t computeMeasure(oxMeasurementObject* measurement, const oxSingleFeature* featureA,
                                 const oxGenericTransformation<float>& transformationA,
                                 std::shared_ptr<oxGeometryHolder>& holderA, const oxSingleFeature* featureB,
                                 const oxGenericTransformation<float>& transformationB,
                                 std::shared_ptr<oxGeometryHolder>& holderB,
                                 oxMeasurementObject::COMPUTATION_MODE mode);

    // No signal follows for the id: a queued request or a waiting result is
    // deleted, a running one is flagged and its result dropped.
    void cancelComputation(std::uint32_t id);
    void cancelAllComputations();
    // Workers leave at their next check; nothing restarts them.
    void stopAllComputations();
    bool isComputing() const;
    // Until the queue and the running list are empty; negative: no deadline.
    bool waitForComputation(std::int64_t timeoutMs);
    void clearCache();

    // The cached data under the shape of the transformation, with a new reference, or null.
    oxPointer<oxEdgeFeaturesData> getFeature(std::uint32_t geometryId,
                                             const oxGenericTransformation<float>& transformation);
    std::uint32_t getMaxCacheSize() const { return mMaxCacheSize; }
    std::uint32_t getCurrentCacheSize() const { return mCurrentCacheSize; }

    void updateController(oxGenericRenderingContext* context) override;
    void clearController() override { clearCache(); }

    // Null or empty holders when nothing could be collected.
    static std::shared_ptr<oxGeometryHolder> CreateGeometryHolder(const oxNode* node, bool copy);
    static std::shared_ptr<oxGeometryHolder> CreateGeometryHolder(const oxTriMesh* mesh, bool copy,
                                                                  const oxAutoRotationSystem* system);
    static std::shared_ptr<oxGeometryHolder> CreateGeometryHolder(const oxVertexBuffer* vertices,
                                                                  const oxIndexBuffer* indices,
                                                                  const Wm4::Matrix4<float>& M, bool rowVectorLayout,
                                                                  bool copy, const oxAutoRotationSystem* system);
    static std::shared_ptr<oxGeometryHolder> CreateGeometryHolder(const oxVertexBuffer* vertices,
                                                                  const oxIndexBuffer* indices,
                                                                  const oxGenericTransformation<float>& T, bool copy,
                                                                  const oxAutoRotationSystem* system);

    // Whether a computed measure still holds under the instances' transformations.
    static bool IsMeasureRelevant(const oxSingleFeature* a, const oxSingleFeature* b,
                                  const oxGenericTransformation<float>& Ta, const oxGenericTransformation<float>& Tb,
                                  oxMeasurementObject::COMPUTATION_MODE mode);
    // The shape-changing part of T: identity, scale or matrix, without translation.
    static void GetEquivalentTransform(const oxGenericTransformation<float>& in, oxGenericTransformation<float>& out);

    // The last request id handed out, shared by all caches and measurements.
    static std::uint32_t msMeasureId;
    // The next request id, never 0.
    static std::uint32_t TakeRequestId();

signals:
    void featureProcessed(oxUInt32 id);

protected:
    friend class oxMeasureThread;
    friend class oxMeasurementObject;

    void addEvent(oxMeasureEvent* request);
    // Unlinks a finished request from the running list and hands it to the GUI
    // thread for deletion (the caller holds the lock).
    void removeAndDeleteEvent(oxMeasureEvent* request);
    oxEdgeFeaturesData* getFeatureInternal(std::uint32_t geometryId, const oxTransformationEquivalent& key) const;
    static void GetEquivalentTransform(const oxGenericTransformation<float>& in, oxTransformationEquivalent& out);
    static bool IsMeasureValid(const oxSingleFeature* a, const oxSingleFeature* b,
                               oxMeasurementObject::COMPUTATION_MODE mode);

private:
    struct CacheEntry;
    struct LruItem {
        std::uint32_t geometryId;
        oxTransformationEquivalent key;
    };
    struct CacheEntry {
        oxTransformationEquivalent key;
        oxPointer<oxEdgeFeaturesData> data;
        std::list<LruItem>::iterator lru;
    };
    // The shapes of one geometry: few, searched with the tolerance test.
    using EntryList = std::list<CacheEntry>;

    static std::shared_ptr<oxGeometryHolder> share(std::unique_ptr<oxGeometryHolder> holder);
    EntryList::iterator findEntry(EntryList& entries, const oxTransformationEquivalent& key);
    void applyFeatureResult(class oxMeasureFeatureResultEvent& result);
    void apply(oxMeasureResultEvent& result);
    // Deletes a result or request that will never be delivered, clearing a
    // geometry feature's computing flag.
    static void discard(std::unique_ptr<oxMeasureResultEvent> result);
    static void discard(std::unique_ptr<oxMeasureEvent> request);
    void deleteRetired();

    std::list<oxMeasureEvent*> mQueue;
    std::list<oxMeasureEvent*> mRunning;
    std::vector<std::unique_ptr<oxMeasureThread>> mWorkers;
    std::map<std::uint32_t, EntryList> mFeatureCache;
    std::list<LruItem> mLru;
    std::vector<oxMeasureResultEvent*> mResults;
    std::vector<oxMeasureResultEvent*> mDelivery;
    // Requests the workers finished, deleted on the GUI thread.
    std::vector<oxMeasureEvent*> mRetired;
    mutable oxMutex mMutex;
    oxWaitCondition mWaitCondition;
    std::uint32_t mMaxCacheSize;
    std::uint32_t mCurrentCacheSize = 0;
    bool mRunningFlag = true;
};

} // namespace ox
