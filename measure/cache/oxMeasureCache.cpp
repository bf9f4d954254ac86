/*
 * Turns requests into queued events and finished events into cached features, boxes and
 * measurement results. A request moves from mQueue to mRunning to mRetired, while its result
 * passes through mResults into mDelivery and is applied in updateController. The lists shared with
 * the workers are touched under mMutex; the feature cache and its recency list have no lock and
 * rely on staying on one thread. The lists hold raw owning pointers, so whatever leaves one must
 * be passed on, discarded or deleted.
 */
#include "measure/cache/oxMeasureCache.h"

#include "measure/cache/oxMeasureEvents.h"
#include "measure/cache/oxMeasureThread.h"
#include "measure/edges/oxEdgeFeaturesData.h"
#include "measure/features/oxArcOfCircleFeature.h"
#include "measure/features/oxGeometryFeature.h"
#include "measure/features/oxPointFeature.h"
#include "measure/measurement/oxGeometryHolder.h"

#include "scenegraph/geometry/oxTriMesh.h"
#include "system/oxSystemUtils.h"
#include "system/oxThread.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ox {

// Starts at 0, so the first id handed out is 1.
std::uint32_t oxMeasureCache::msMeasureId = 0;

// Takes over one reference to data that the caller has already counted; the constructor adds none,
// and the destructor gives that one back.
oxMeasureFeatureResultEvent::oxMeasureFeatureResultEvent(std::uint32_t requestId, std::uint32_t geometryId,
                                                         oxEdgeFeaturesData* data,
                                                         const oxTransformationEquivalent& key,
                                                         std::shared_ptr<oxGeometryHolder> holder)
    : oxMeasureResultEvent(oxMeasureEvent::EDGE_FEATURES, requestId),
      geometryId(geometryId),
      data(data),
      key(key),
      holder(std::move(holder))
{}

oxMeasureFeatureResultEvent::~oxMeasureFeatureResultEvent()
{
    if (data)
        data->DecrementReferences();
}

namespace {

// Exact comparison, bit for bit, unlike the tolerance test of isEquivalent. Eviction needs it
// because a recency item carries a copy of its entry's key: a tolerance test could pick a
// neighbouring shape of the same geometry and remove the wrong data.
bool sameKey(const oxTransformationEquivalent& a, const oxTransformationEquivalent& b)
{
    return a.isIdentity() == b.isIdentity() && a.isScale() == b.isScale() &&
           std::memcmp(a.getMatrix(), b.getMatrix(), 9 * sizeof(float)) == 0;
}

} // namespace

// The workers receive a reference to this object and start inside the constructor body, when every
// member has already been initialised. A member they depend on must therefore get its value before
// the body, not after the loop.
oxMeasureCache::oxMeasureCache(std::uint32_t maxCacheSize, std::uint32_t threadCount)
    : QObject(nullptr), mMaxCacheSize(maxCacheSize)
{
    for (std::uint32_t i = 0; i < threadCount; ++i) {
        mWorkers.push_back(std::make_unique<oxMeasureThread>(*this));
        mWorkers.back()->startThread(nullptr);
    }
}

// The flag changes under the lock, before the wake-up, so a sleeping worker finds it already false
// when it wakes.
oxMeasureCache::~oxMeasureCache()
{
    {
        oxMutexLocker locker(mMutex);
        mRunningFlag = false;
        mWaitCondition.wakeAll();
    }
    // Must come before the members are destroyed: mWorkers is declared ahead of the mutex and the
    // wait condition, so implicit destruction would remove those two first. It also lets
    // clearCache skip its wait.
    mWorkers.clear();
    clearCache();
    deleteRetired();
    for (oxMeasureResultEvent* result : mDelivery)
        discard(std::unique_ptr<oxMeasureResultEvent>(result));
    mDelivery.clear();
}

// Steps over 0 on wrap-around: 0xFFFFFFFF is followed by 1. The compute methods return 0 for a
// refused request, so no real request may carry it. The counter is a plain static without a lock,
// which is why ids are taken on the GUI thread only.
std::uint32_t oxMeasureCache::TakeRequestId()
{
    msMeasureId = msMeasureId == 0xFFFFFFFFu ? 1u : msMeasureId + 1;
    return msMeasureId;
}

// Looks only in the cache, not in the queue: two requests for the same new shape are both queued,
// and applyFeatureResult keeps the data that is delivered first.
std::uint32_t oxMeasureCache::computeFeature(std::uint32_t geometryId, std::shared_ptr<oxGeometryHolder>& holder)
{
    if (!holder || holder->getGeometryCount() != 1)
        return 0;
    const std::uint32_t id = TakeRequestId();
    oxTransformationEquivalent key;
    GetEquivalentTransform(holder->getTransformation(), key);
    if (oxEdgeFeaturesData* cached = getFeatureInternal(geometryId, key)) {
        // This reference belongs to the result event, whose destructor releases it. It keeps the
        // data alive even if another result evicts the entry before this one is delivered.
        cached->IncrementReferences();
        auto* result = new oxMeasureFeatureResultEvent(id, geometryId, cached, key, holder);
        oxMutexLocker locker(mMutex);
        // A hit still travels through mResults, so the caller has the id before the signal
        // arrives, and the entry's recency is refreshed on delivery rather than here.
        mResults.push_back(result);
        return id;
    }
    addEvent(new oxMeasureFeatureEvent(id, geometryId, holder));
    return id;
}

std::uint32_t oxMeasureCache::computeGeometryFeature(oxPointer<oxGeometryFeature>& feature,
                                                     std::shared_ptr<oxGeometryHolder>& holder)
{
    // An empty holder gives no request: its feature would stay computing for ever.
    if (!feature || !holder || holder->isEmpty())
        return 0;
    const std::uint32_t id = TakeRequestId();
    // From here on, each way the request can end has to clear this flag: apply does so on
    // delivery, and the discard overloads do so for what is deleted undelivered.
    feature->setComputing(true);
    // Copying the shared_ptr shares one oxPointer, so events can pass the feature along without
    // changing the feature's own reference count.
    addEvent(
        new oxMeasureGeometryFeatureEvent(id, std::make_shared<oxPointer<oxGeometryFeature>>(feature.get()), holder));
    return id;
}

std::uint32_t oxMeasureCache::computeMeasure(oxMeasurementObject* measurement, const oxSingleFeature* featureA,
                                             const oxGenericTransformation<float>& transformationA,
                                             std::shared_ptr<oxGeometryHolder>& holderA,
                                             const oxSingleFeature* featureB,
                                             const oxGenericTransformation<float>& transformationB,
                                             std::shared_ptr<oxGeometryHolder>& holderB,
                                             oxMeasurementObject::COMPUTATION_MODE mode)
{
    // Refused pairs use up no id. The holders are not checked here and go into the event as they
    // are, null included.
    if (!measurement || !featureA || !featureB || !IsMeasureValid(featureA, featureB, mode))
        return 0;
    const std::uint32_t id = TakeRequestId();
    addEvent(new oxMeasureMeasureEvent(id, std::make_shared<oxPointer<oxMeasurementObject>>(measurement),
                                       std::make_shared<oxPointer<const oxSingleFeature>>(featureA),
                                       std::make_shared<oxPointer<const oxSingleFeature>>(featureB), transformationA,
                                       transformationB, holderA, holderB, mode));
    return id;
}

// Takes ownership of the request. Pushing and waking under the same lock means a worker cannot
// miss the request between testing the queue and going to sleep.
void oxMeasureCache::addEvent(oxMeasureEvent* request)
{
    oxMutexLocker locker(mMutex);
    mQueue.push_back(request);
    mWaitCondition.wakeAll();
}

// Deletes nothing itself: the request waits in mRetired for deleteRetired. It must not lock, since
// the caller already holds mMutex. Once the request has left mRunning, waitForComputation no
// longer counts it, even though the object still exists.
void oxMeasureCache::removeAndDeleteEvent(oxMeasureEvent* request)
{
    mRunning.remove(request);
    mRetired.push_back(request);
}

// The by-value unique_ptr frees the result on return. Null is accepted, because cancelComputation
// passes both of its pointers and at most one is set.
void oxMeasureCache::discard(std::unique_ptr<oxMeasureResultEvent> result)
{
    if (result && result->getKind() == oxMeasureEvent::GEOMETRY_FEATURE) {
        auto& geometry = static_cast<oxMeasureGeometryResultEvent&>(*result);
        if (geometry.feature && geometry.feature->get())
            geometry.feature->get()->setComputing(false);
    }
}

void oxMeasureCache::discard(std::unique_ptr<oxMeasureEvent> request)
{
    if (request && request->getKind() == oxMeasureEvent::GEOMETRY_FEATURE) {
        auto& geometry = static_cast<oxMeasureGeometryFeatureEvent&>(*request);
        if (geometry.feature && geometry.feature->get())
            geometry.feature->get()->setComputing(false);
    }
}

// Searches the running requests, then the queue, then the waiting results. An unknown or already
// delivered id matches nothing and has no effect.
void oxMeasureCache::cancelComputation(std::uint32_t id)
{
    // Declared outside the locked block so that the destructors and setComputing run after the
    // mutex is released.
    std::unique_ptr<oxMeasureEvent> request;
    std::unique_ptr<oxMeasureResultEvent> result;
    {
        oxMutexLocker locker(mMutex);
        for (oxMeasureEvent* running : mRunning) {
            if (running->getRequestId() == id) {
                // A worker is still using this request, so it can only be flagged; deleting or
                // unlinking it here would pull it away from under that thread.
                running->cancel();
                return;
            }
        }
        const auto queued = std::find_if(mQueue.begin(), mQueue.end(),
                                         [id](const oxMeasureEvent* e) { return e->getRequestId() == id; });
        if (queued != mQueue.end()) {
            request.reset(*queued);
            mQueue.erase(queued);
        } else {
            const auto waiting = std::find_if(mResults.begin(), mResults.end(),
                                              [id](const oxMeasureResultEvent* r) { return r->getRequestId() == id; });
            if (waiting != mResults.end()) {
                result.reset(*waiting);
                mResults.erase(waiting);
            }
        }
    }
    discard(std::move(request));
    discard(std::move(result));
}

// Swapping the lists out keeps the lock short and leaves the workers an empty queue. Running
// requests stay in mRunning until their worker retires them, so isComputing can still be true
// afterwards.
void oxMeasureCache::cancelAllComputations()
{
    std::list<oxMeasureEvent*> queue;
    std::vector<oxMeasureResultEvent*> results;
    {
        oxMutexLocker locker(mMutex);
        for (oxMeasureEvent* running : mRunning)
            running->cancel();
        queue.swap(mQueue);
        results.swap(mResults);
    }
    for (oxMeasureEvent* request : queue)
        discard(std::unique_ptr<oxMeasureEvent>(request));
    for (oxMeasureResultEvent* result : results)
        discard(std::unique_ptr<oxMeasureResultEvent>(result));
}

// Leaves the queue as it is: requests not yet started stay there until they are cancelled.
void oxMeasureCache::stopAllComputations()
{
    oxMutexLocker locker(mMutex);
    mRunningFlag = false;
    mWaitCondition.wakeAll();
}

// Also counts results not yet delivered, unlike waitForComputation. After a successful wait this
// can remain true until the next updateController.
bool oxMeasureCache::isComputing() const
{
    oxMutexLocker locker(mMutex);
    return !mQueue.empty() || !mRunning.empty() || !mResults.empty();
}

// Polls in steps of at most 20 ms and delivers nothing itself. With a timeout of 50 and exact
// sleeps, the lists are tested at 0, 20, 40 and 50 ms. A negative timeout returns only once both
// lists are empty, so queued requests need a live worker or a cancellation first.
bool oxMeasureCache::waitForComputation(std::int64_t timeoutMs)
{
    const bool noDeadline = timeoutMs < 0;
    const std::int64_t deadline = oxSystemUtils::GetMSecElapsedSinceEpoch() + (noDeadline ? 0 : timeoutMs);
    std::int64_t now = oxSystemUtils::GetMSecElapsedSinceEpoch();
    while (noDeadline || now <= deadline) {
        {
            // Held for the test only; keeping it during the sleep would stop the workers from
            // retiring the very requests being waited for.
            oxMutexLocker locker(mMutex);
            if (mQueue.empty() && mRunning.empty())
                return true;
        }
        const std::int64_t left = noDeadline ? 20 : std::min<std::int64_t>(20, deadline - now);
        if (left > 0)
            oxThread::msleep(static_cast<unsigned long>(left));
        now = oxSystemUtils::GetMSecElapsedSinceEpoch();
    }
    return false;
}

void oxMeasureCache::clearCache()
{
    // Cancelling first empties the queue and flags the running requests, so the unlimited wait
    // below lasts only until the workers let go of those. The calling thread blocks meanwhile.
    cancelAllComputations();
    // With no worker the queue is already empty: nothing to wait for.
    if (!mWorkers.empty())
        waitForComputation(-1);
    // The entries and the recency list refer to each other and the size sums both, so the three
    // are reset together.
    mFeatureCache.clear();
    mLru.clear();
    mCurrentCacheSize = 0;
    deleteRetired();
}

// Detaches the list under the lock and deletes outside it, so the requests' destructors never run
// with mMutex held.
void oxMeasureCache::deleteRetired()
{
    std::vector<oxMeasureEvent*> retired;
    {
        oxMutexLocker locker(mMutex);
        retired.swap(mRetired);
    }
    for (oxMeasureEvent* request : retired)
        delete request;
}

oxMeasureCache::EntryList::iterator oxMeasureCache::findEntry(EntryList& entries, const oxTransformationEquivalent& key)
{
    return std::find_if(entries.begin(), entries.end(),
                        [&key](const CacheEntry& entry) { return entry.key.isEquivalent(key); });
}

// The pointer is borrowed from the cache entry: take a reference before anything can evict or
// clear it. The lookup leaves the recency order alone.
oxEdgeFeaturesData* oxMeasureCache::getFeatureInternal(std::uint32_t geometryId,
                                                       const oxTransformationEquivalent& key) const
{
    const auto geometry = mFeatureCache.find(geometryId);
    if (geometry == mFeatureCache.end())
        return nullptr;
    for (const CacheEntry& entry : geometry->second) {
        if (entry.key.isEquivalent(key))
            return entry.data.get();
    }
    return nullptr;
}

oxPointer<oxEdgeFeaturesData> oxMeasureCache::getFeature(std::uint32_t geometryId,
                                                         const oxGenericTransformation<float>& transformation)
{
    oxTransformationEquivalent key;
    GetEquivalentTransform(transformation, key);
    return oxPointer<oxEdgeFeaturesData>(getFeatureInternal(geometryId, key));
}

// Adds a computed shape to the cache, or refreshes the one already there, and evicts from the old
// end of mLru until the budget holds. Example with a budget of 100 and 80 in use: adding 40 gives
// 120, evicting an entry of 30 gives 90, and the loop stops. An entry of 150 evicts everything
// else and stays alone, over budget.
void oxMeasureCache::applyFeatureResult(oxMeasureFeatureResultEvent& result)
{
    EntryList& entries = mFeatureCache[result.geometryId];
    const auto existing = findEntry(entries, result.key);
    if (existing != entries.end()) {
        // The cached data stays; only its recency changes.
        mLru.splice(mLru.begin(), mLru, existing->lru);
        return;
    }
    // Stored before the eviction on purpose: if a victim belongs to the same geometry, the list is
    // not left empty, so the map node survives and the iterator taken below stays valid. The
    // entry's lru is unset until the last line.
    entries.push_back(CacheEntry{result.key, oxPointer<oxEdgeFeaturesData>(result.data), {}});
    const EntryList::iterator inserted = std::prev(entries.end());
    const std::uint32_t added = result.data ? std::uint32_t(result.data->getCPUSize()) : 0u;
    std::uint32_t total = mCurrentCacheSize + added;
    while (total > mMaxCacheSize && !mLru.empty()) {
        // Copied, because pop_back destroys the item.
        const LruItem victim = mLru.back();
        mLru.pop_back();
        const auto geometry = mFeatureCache.find(victim.geometryId);
        if (geometry == mFeatureCache.end())
            continue;
        const auto entry = std::find_if(geometry->second.begin(), geometry->second.end(),
                                        [&victim](const CacheEntry& e) { return sameKey(e.key, victim.key); });
        if (entry == geometry->second.end())
            continue;
        // Keeps the data alive past the erase so its size can still be read. The size must not
        // change while cached, or mCurrentCacheSize would drift from the sum of the entries.
        const oxPointer<oxEdgeFeaturesData> held = entry->data;
        geometry->second.erase(entry);
        if (geometry->second.empty())
            mFeatureCache.erase(geometry);
        if (held)
            total -= std::uint32_t(held->getCPUSize());
    }
    mCurrentCacheSize = total;
    // Inserted only now: a new entry is never evicted by its own insertion.
    mLru.push_front(LruItem{result.geometryId, result.key});
    inserted->lru = mLru.begin();
}

void oxMeasureCache::apply(oxMeasureResultEvent& result)
{
    switch (result.getKind()) {
    case oxMeasureEvent::EDGE_FEATURES: applyFeatureResult(static_cast<oxMeasureFeatureResultEvent&>(result)); break;
    case oxMeasureEvent::GEOMETRY_FEATURE: {
        auto& geometry = static_cast<oxMeasureGeometryResultEvent&>(result);
        if (oxGeometryFeature* feature = geometry.feature ? geometry.feature->get() : nullptr) {
            oxGeometryData& data = feature->editGeometryData();
            data.boxMax = geometry.boxMax;
            data.boxMin = geometry.boxMin;
            data.axis0 = geometry.axis0;
            data.axis1 = geometry.axis1;
            data.axis2 = geometry.axis2;
            feature->setWorldInverse(geometry.worldInverse);
            feature->setComputing(false);
        }
        break;
    }
    // Any kind without its own case is cast to a measurement result, so a new event kind needs a
    // case above.
    default: {
        auto& measure = static_cast<oxMeasureMeasureResultEvent&>(result);
        if (oxMeasurementObject* measurement = measure.measurement ? measure.measurement->get() : nullptr)
            measurement->setResult(measure.pointA, measure.pointB, measure.mode, measure.error);
        break;
    }
    }
}

// Delivers one batch per call. The lock covers only the swap, so workers can add results and slots
// can call back into the cache, whose methods take the same mutex. What they add goes to mResults
// and waits for the next call.
void oxMeasureCache::updateController(oxGenericRenderingContext*)
{
    deleteRetired();
    mDelivery.clear();
    {
        oxMutexLocker locker(mMutex);
        if (mResults.empty())
            return;
        mResults.swap(mDelivery);
    }
    for (oxMeasureResultEvent* raw : mDelivery) {
        std::unique_ptr<oxMeasureResultEvent> result(raw);
        const std::uint32_t id = result->getRequestId();
        // 0 is never a valid request id: such a result is dropped without a signal and without
        // being applied.
        if (id == 0) {
            discard(std::move(result));
            continue;
        }
        // Applied and freed before the signal, so a slot already finds the new state in the cache,
        // feature or measurement. The id was read earlier because the result no longer exists by
        // then.
        apply(*result);
        result.reset();
        emit featureProcessed(id);
    }
    mDelivery.clear();
}

// Turns an empty holder into null, so callers have one case to test, and computeFeature and
// computeGeometryFeature answer it with 0.
std::shared_ptr<oxGeometryHolder> oxMeasureCache::share(std::unique_ptr<oxGeometryHolder> holder)
{
    if (!holder || holder->isEmpty())
        return {};
    return std::shared_ptr<oxGeometryHolder>(holder.release());
}

std::shared_ptr<oxGeometryHolder> oxMeasureCache::CreateGeometryHolder(const oxNode* node, bool copy)
{
    return share(std::unique_ptr<oxGeometryHolder>(new oxGeometryHolder(node, copy)));
}

std::shared_ptr<oxGeometryHolder> oxMeasureCache::CreateGeometryHolder(const oxTriMesh* mesh, bool copy,
                                                                       const oxAutoRotationSystem* system)
{
    return share(std::unique_ptr<oxGeometryHolder>(new oxGeometryHolder(mesh, copy, system)));
}

std::shared_ptr<oxGeometryHolder> oxMeasureCache::CreateGeometryHolder(const oxVertexBuffer* vertices,
                                                                       const oxIndexBuffer* indices,
                                                                       const Wm4::Matrix4<float>& M,
                                                                       bool rowVectorLayout, bool copy,
                                                                       const oxAutoRotationSystem* system)
{
    return share(
        std::unique_ptr<oxGeometryHolder>(new oxGeometryHolder(vertices, indices, M, rowVectorLayout, copy, system)));
}

std::shared_ptr<oxGeometryHolder> oxMeasureCache::CreateGeometryHolder(const oxVertexBuffer* vertices,
                                                                       const oxIndexBuffer* indices,
                                                                       const oxGenericTransformation<float>& T,
                                                                       bool copy, const oxAutoRotationSystem* system)
{
    return share(std::unique_ptr<oxGeometryHolder>(new oxGeometryHolder(vertices, indices, T, copy, system)));
}

void oxMeasureCache::GetEquivalentTransform(const oxGenericTransformation<float>& in, oxTransformationEquivalent& out)
{
    out.setTransform(in);
}

// Goes through the key form and back, so the output reflects what the cache compares.
void oxMeasureCache::GetEquivalentTransform(const oxGenericTransformation<float>& in,
                                            oxGenericTransformation<float>& out)
{
    oxTransformationEquivalent(in).getTransform(out);
}

// Some modes constrain both features, others just one. An arc and a point pass
// COMPUTATION_TO_CENTER, which needs one arc, but fail COMPUTATION_CENTER_CENTER, which needs two.
// An unlisted mode is invalid.
bool oxMeasureCache::IsMeasureValid(const oxSingleFeature* a, const oxSingleFeature* b,
                                    oxMeasurementObject::COMPUTATION_MODE mode)
{
    if (!a || !b)
        return false;
    const int ka = a->getFeatureType(), kb = b->getFeatureType();
    auto both = [&](auto test) { return test(ka) && test(kb); };
    auto either = [&](auto test) { return test(ka) || test(kb); };
    auto isArc = [](int k) { return k == FEATURE_ARC_OF_CIRCLE; };
    auto isGeometry = [](int k) { return k == FEATURE_GEOMETRY; };
    switch (mode) {
    case oxMeasurementObject::COMPUTATION_MINIMUM: return true;
    case oxMeasurementObject::COMPUTATION_PLANE_PLANE:
        return both([](int k) { return k == FEATURE_POINT || k == FEATURE_ARC_OF_CIRCLE; });
    case oxMeasurementObject::COMPUTATION_CENTER_CENTER:
    case oxMeasurementObject::COMPUTATION_AXIS_AXIS: return both(isArc);
    case oxMeasurementObject::COMPUTATION_BOX_BOX: return both(isGeometry);
    case oxMeasurementObject::COMPUTATION_CENTER_BOX:
        return both([](int k) { return k == FEATURE_ARC_OF_CIRCLE || k == FEATURE_GEOMETRY; });
    case oxMeasurementObject::COMPUTATION_TO_CENTER: return either(isArc);
    case oxMeasurementObject::COMPUTATION_TO_BOX: return either(isGeometry);
    default: return false;
    }
}

bool oxMeasureCache::IsMeasureRelevant(const oxSingleFeature* a, const oxSingleFeature* b,
                                       const oxGenericTransformation<float>& Ta,
                                       const oxGenericTransformation<float>& Tb,
                                       oxMeasurementObject::COMPUTATION_MODE mode)
{
    // The validity test must stay first: it rejects null features before they are dereferenced. It
    // also limits the two modes handled below to points and arcs, which the casts in normalOf rely
    // on.
    if (!IsMeasureValid(a, b, mode) || !a->isRelevant(Ta) || !b->isRelevant(Tb))
        return false;
    if (mode != oxMeasurementObject::COMPUTATION_PLANE_PLANE && mode != oxMeasurementObject::COMPUTATION_AXIS_AXIS)
        return true;
    auto normalOf = [](const oxSingleFeature* feature) {
        if (feature->getFeatureType() == FEATURE_POINT)
            return static_cast<const oxPointFeature*>(feature)->getPointData().normal;
        if (feature->getFeatureType() == FEATURE_ARC_OF_CIRCLE)
            return static_cast<const oxArcOfCircleFeature*>(feature)->getCircleData().normal;
        return Wm4::Vector3<float>(1.0f, 0.0f, 0.0f);
    };
    // A scaled transformation need not keep normals at unit length.
    Wm4::Vector3<float> na = Ta.ApplyNormal(normalOf(a)), nb = Tb.ApplyNormal(normalOf(b));
    na.Normalize();
    nb.Normalize();
    // The absolute value accepts opposite normals as parallel. The limit of 0.98 is a tilt of
    // about 11.5 degrees: 10 degrees gives 0.985 and passes, 12 degrees gives 0.978 and fails.
    return std::fabs(na.Dot(nb)) > 0.98f;
}

} // namespace ox
