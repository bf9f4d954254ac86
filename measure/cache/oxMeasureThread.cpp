/*
 * Runs the worker loop of a measure cache and the three computations behind it. The loop takes a
 * request under the cache's mutex, computes it unlocked, then locks again to post the result and
 * retire the request in one step. Edge features are computed on a private vertex copy, geometry
 * features yield an oriented box, and measurements either follow a closed formula or reduce both
 * operands to features for one minimum distance search. Cancellation is polled during the work and
 * tested a last time under the lock.
 */
#include "measure/cache/oxMeasureThread.h"

#include "measure/cache/detail/oxMeasureWork.h"
#include "measure/cache/oxMeasureCache.h"
#include "measure/cache/oxMeasureEvents.h"
#include "measure/distance/oxMinimumDistance.h"
#include "measure/edges/oxEdgeFeaturesData.h"
#include "measure/features/oxArcOfCircleFeature.h"
#include "measure/features/oxGeometryDataFeature.h"
#include "measure/features/oxGeometryFeature.h"
#include "measure/features/oxPointFeature.h"
#include "measure/measurement/oxGeometryHolder.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "system/oxLog.h"

#include "platform/wm4/Wm4IntrRay3Plane3.h"

#include <cmath>
#include <utility>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;
using Mode = oxMeasurementObject::COMPUTATION_MODE;

constexpr float kCreaseAngle = 5.0f;
constexpr float kParallel = 0.98f;

bool isSimple(const oxSingleFeature* feature)
{
    return dynamic_cast<const oxSimpleFeature*>(feature) != nullptr;
}

// Maps a feature's stored coordinates to the world: its world inverse first undoes the
// transformation baked into it, then T applies the requested placement. With a baked scale of 2
// and a T that scales by 2 and moves x by 5, a stored x of 4 becomes 2, then 9.
oxGenericTransformation<float> featureTransform(const oxGenericTransformation<float>& T, const oxSingleFeature* feature)
{
    oxGenericTransformation<float> M;
    M.Product(T, feature->getWorldInverse());
    return M;
}

// ApplyNormal of a scaled transformation need not keep unit length: the
// parallel test and the feet need unit normals.
Vec3 mappedNormal(const oxGenericTransformation<float>& M, const Vec3& normal)
{
    Vec3 n = M.ApplyNormal(normal);
    n.Normalize();
    return n;
}

// Keeps the operands a request computes with: features it made itself and holders of its boxes.
struct Operands {
    // These point either at the request's features or at ownA and ownB, so the struct must outlive
    // the distance search.
    const oxSingleFeature* a = nullptr;
    const oxSingleFeature* b = nullptr;
    // Counted pointers, used only for features created by this worker. Wrapping a shared feature
    // here would change its plain count off the GUI thread.
    oxPointer<const oxSingleFeature> ownA, ownB;
    std::shared_ptr<oxGeometryHolder> holderA, holderB;
};

// A whole geometry's exact triangles, in the holder's space.
bool geometryData(const std::shared_ptr<oxGeometryHolder>& holder, const bool* cancel,
                  oxPointer<const oxSingleFeature>& out)
{
    if (!holder)
        return false;
    oxGenericTransformation<float> equivalent, inverse;
    oxMeasureCache::GetEquivalentTransform(holder->getTransformation(), equivalent);
    equivalent.Inverse(inverse);
    oxPointer<oxGeometryDataFeature> data(new oxGeometryDataFeature(inverse));
    // A failed or cancelled fill leaves out untouched, and the half-filled feature is released
    // with the local pointer.
    if (!detail::fillGeometryDataFeature(*holder, *data, cancel))
        return false;
    // Takes a second reference before the local pointer gives up its own, so the feature survives
    // the return.
    out = data.get();
    return true;
}

// Replaces a geometry feature by the triangles of its box. The holder comes back beside the
// feature and must be kept as long, which is why Operands stores both. Returns false for any other
// feature type.
bool boxData(const oxSingleFeature* feature, const oxGenericTransformation<float>& T, const bool* cancel,
             std::shared_ptr<oxGeometryHolder>& holder, oxPointer<const oxSingleFeature>& out)
{
    const auto* geometry = dynamic_cast<const oxGeometryFeature*>(feature);
    if (!geometry)
        return false;
    oxPointer<oxGeometryDataFeature> data;
    if (!detail::makeBoxGeometryDataFeature(*geometry, T, holder, data, cancel))
        return false;
    out = data.get();
    return true;
}

// Replaces an arc by a point feature at its centre, so that the general distance search can
// measure to the centre instead of the curve.
bool centrePoint(const oxSingleFeature* feature, oxPointer<const oxSingleFeature>& out)
{
    oxPointer<oxPointFeature> point;
    if (!detail::makeCentrePointFeature(dynamic_cast<const oxArcOfCircleFeature*>(feature), point))
        return false;
    out = point.get();
    return true;
}

} // namespace

oxMeasureThread::oxMeasureThread(oxMeasureCache& cache) : mCache(cache)
{}

oxMeasureThread::~oxMeasureThread()
{
    // Only waits, and does not ask the loop to stop. The cache's running flag must already be
    // cleared and sleeping workers woken, otherwise this join never returns.
    waitThread(kInfinite);
}

void oxMeasureThread::run()
{
    // The mutex is held at every loop test and released only while waiting or computing; each path
    // back to the top must hold it again.
    mCache.mMutex.lock();
    for (;;) {
        // Tested before the queue, so a stopping worker leaves queued requests where they are.
        if (!mCache.mRunningFlag)
            break;
        if (mCache.mQueue.empty()) {
            // The wait gives up the mutex while asleep. Waking proves nothing, as another worker
            // may have taken the request, so both conditions are tested again.
            mCache.mWaitCondition.wait(&mCache.mMutex);
            continue;
        }
        oxMeasureEvent* request = mCache.mQueue.front();
        mCache.mQueue.pop_front();
        // Moved from queue to running list under one lock, so other threads holding the mutex
        // always find the request in one of the two and can still cancel it.
        mCache.mRunning.push_back(request);
        mCache.mMutex.unlock();

        oxMeasureResultEvent* result = nullptr;
        switch (request->getKind()) {
        case oxMeasureEvent::EDGE_FEATURES:
            result = processFeatureRequest(static_cast<oxMeasureFeatureEvent&>(*request));
            break;
        case oxMeasureEvent::GEOMETRY_FEATURE:
            result = processGeometryFeatureRequest(static_cast<oxMeasureGeometryFeatureEvent&>(*request));
            break;
        default: result = processMeasureRequest(static_cast<oxMeasureMeasureEvent&>(*request)); break;
        }

        mCache.mMutex.lock();
        // With the lock held, cancellation is settled for good. A geometry request must post
        // something even when it failed, an edge request swaps its data for a discarded result,
        // and a cancelled measurement posts nothing.
        if (request->getKind() == oxMeasureEvent::GEOMETRY_FEATURE && (!result || request->isCancelled())) {
            delete result;
            // Its delivery clears the feature's computing flag, without a signal.
            result = new oxMeasureGeometryResultEvent(0, static_cast<oxMeasureGeometryFeatureEvent&>(*request).feature,
                                                      static_cast<oxMeasureGeometryFeatureEvent&>(*request).holder);
        } else if (request->getKind() == oxMeasureEvent::EDGE_FEATURES && result && request->isCancelled() &&
                   result->getRequestId() != 0) {
            // Reached when the cancel came after processFeatureRequest made its own test. The
            // replacement copies key and holder from the computed result, so that one is deleted
            // afterwards.
            auto* computed = static_cast<oxMeasureFeatureResultEvent*>(result);
            result = new oxMeasureFeatureResultEvent(0, 0, nullptr, computed->key, computed->holder);
            delete computed;
        } else if (request->getKind() == oxMeasureEvent::MEASUREMENT && result && request->isCancelled()) {
            // The request still holds the same shared pointers, so this delete cannot drop the
            // last one on a worker.
            delete result;
            result = nullptr;
        }
        if (result)
            mCache.mResults.push_back(result);
        // Done under the same lock as the push: nobody can see the request gone while its result
        // is not yet there.
        mCache.removeAndDeleteEvent(request);
    }
    mCache.mMutex.unlock();
}

// Computes the edge features of a holder with exactly one geometry. Any other count, or no holder,
// leaves data null and ends in a logged, discarded result.
oxMeasureResultEvent* oxMeasureThread::processFeatureRequest(oxMeasureFeatureEvent& request)
{
    const oxGeometryHolder* holder = request.holder.get();
    const oxTransformationEquivalent key(holder ? holder->getTransformation() : oxGenericTransformation<float>());
    oxEdgeFeaturesData* data = nullptr;
    if (holder && holder->getGeometryCount() == 1) {
        oxGenericTransformation<float> T;
        // Taken back from the key rather than from the holder, so that the data belongs to the
        // very transformation the key describes.
        key.getTransform(T);
        data = new oxEdgeFeaturesData;
        const oxMeasureGeometryContent& content = holder->getContents().front();
        oxVertexBuffer* vertices = content.vertexBuffer.get();
        oxIndexBuffer* indices = content.indexBuffer.get();
        // Loading may fail, so residency is tested again before the buffers are used.
        if (!vertices->isCPUResident())
            oxRendererInterface::LoadCPUData(vertices);
        if (!indices->isCPUResident())
            oxRendererInterface::LoadCPUData(indices);
        // A private copy: the crease set references its vertex buffer, and the
        // shared buffer's count belongs to the GUI thread.
        oxPointer<oxVertexBuffer> baked;
        oxRttiInterface* target = nullptr;
        if (vertices->isCPUResident() && vertices->CloneVertexBuffer(target, true)) {
            baked = static_cast<oxVertexBuffer*>(target);
            if (!T.IsIdentity())
                baked->BakeFromTransformation(T);
            vertices = baked.get();
        }
        // The vertices already contain T, so a default transformation is passed. The outcome is
        // ignored: data is posted even if no edges were computed.
        if (baked && indices->isCPUResident())
            (void)data->computeEdgeFeatures(vertices, indices, oxGenericTransformation<float>(), request.cancelFlag(),
                                            kCreaseAngle);
        oxGenericTransformation<float> inverse;
        T.Inverse(inverse);
        // Lets featureTransform undo the baking later; without it the transformation would count
        // twice in a measurement.
        data->setWorldInverse(inverse);
        // This is the reference the result takes over, or that the cancelled path below gives
        // back.
        data->IncrementReferences();
    }
    // The caller tests the flag again under the lock before posting.
    if (request.isCancelled() || !data) {
        if (data)
            data->DecrementReferences();
        if (!data && !request.isCancelled())
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
                << "Internal error while computing data, request is discarded";
        return new oxMeasureFeatureResultEvent(0, 0, nullptr, key, request.holder);
    }
    return new oxMeasureFeatureResultEvent(request.getRequestId(), request.geometryId, data, key, request.holder);
}

// Returns null on missing input, failure or cancellation; run() turns that into a discarded result
// so that the feature does not stay marked as computing.
oxMeasureGeometryResultEvent* oxMeasureThread::processGeometryFeatureRequest(oxMeasureGeometryFeatureEvent& request)
{
    if (!request.holder || !request.feature || !request.feature->get())
        return nullptr;
    oxGeometryData box;
    if (!detail::computeOrientedBox(*request.holder, request.cancelFlag(), box))
        return nullptr;
    auto* result = new oxMeasureGeometryResultEvent(request.getRequestId(), request.feature, request.holder);
    // Uses the holder's full transformation, whereas edge features use the one from their key.
    request.holder->getTransformation().Inverse(result->worldInverse);
    result->boxMax = box.boxMax;
    result->boxMin = box.boxMin;
    result->axis0 = box.axis0;
    result->axis1 = box.axis1;
    result->axis2 = box.axis2;
    return result;
}

// Produces one point per side. Each mode either sets both points directly and clears minimum, or
// prepares operands.a and operands.b for the search at the end. Operands that do not fit the mode
// return null, and nothing is posted.
oxMeasureMeasureResultEvent* oxMeasureThread::processMeasureRequest(oxMeasureMeasureEvent& request)
{
    if (!request.featureA || !request.featureB || !request.featureA->get() || !request.featureB->get())
        return nullptr;
    const oxSingleFeature* A = request.featureA->get();
    const oxSingleFeature* B = request.featureB->get();
    const bool* cancel = request.cancelFlag();
    const oxGenericTransformation<float>& Ta = request.transformationA;
    const oxGenericTransformation<float>& Tb = request.transformationB;
    const int kindA = A->getFeatureType(), kindB = B->getFeatureType();
    Vec3 pointA(0.0f, 0.0f, 0.0f), pointB(0.0f, 0.0f, 0.0f);
    float error = 0.0f;
    Operands operands;
    operands.a = A;
    operands.b = B;
    bool minimum = true;

    switch (request.mode) {
    case oxMeasurementObject::COMPUTATION_MINIMUM:
        // A whole geometry is measured by its triangles, taken from the holder; other operands
        // must be simple features, used as they are.
        if (kindA == FEATURE_GEOMETRY) {
            if (!geometryData(request.holderA, cancel, operands.ownA))
                return nullptr;
            operands.a = operands.ownA.get();
        } else if (!isSimple(A)) {
            return nullptr;
        }
        if (kindB == FEATURE_GEOMETRY) {
            if (!geometryData(request.holderB, cancel, operands.ownB))
                return nullptr;
            operands.b = operands.ownB.get();
        } else if (!isSimple(B)) {
            return nullptr;
        }
        break;
    case oxMeasurementObject::COMPUTATION_PLANE_PLANE: {
        if (!isSimple(A) || !isSimple(B))
            return nullptr;
        const oxGenericTransformation<float> Ma = featureTransform(Ta, A), Mb = featureTransform(Tb, B);
        const Vec3 pA = Ma.ApplyForward(oxMeasurementObject::GetPlanePlanePos(A), true);
        const Vec3 pB = Mb.ApplyForward(oxMeasurementObject::GetPlanePlanePos(B), true);
        const Vec3 nA = mappedNormal(Ma, oxMeasurementObject::GetPlanePlaneNormal(A));
        const Vec3 nB = mappedNormal(Mb, oxMeasurementObject::GetPlanePlaneNormal(B));
        // Planes that are not parallel have no distance: no result.
        if (!(std::fabs(nA.Dot(nB)) >= kParallel))
            return nullptr;
        // The ray from pB has to run towards plane A, as a ray finds no hit behind its origin.
        // With pA at the origin, nA = (0, 0, 1) and pB = (1, 2, 5) the difference is 5, so the
        // direction is -nA, the ray parameter 5 and pointA (1, 2, 0).
        const Vec3 direction = nA.Dot(pB) - nA.Dot(pA) > 0.0f ? -nA : nA;
        Wm4::IntrRay3Plane3<float> intersection(Wm4::Ray3<float>(pB, direction), Wm4::Plane3<float>(nA, pA));
        if (!intersection.Find())
            return nullptr;
        pointA = pB + direction * intersection.GetRayT();
        pointB = pB;
        minimum = false;
        break;
    }
    case oxMeasurementObject::COMPUTATION_CENTER_CENTER: {
        const auto* arcA = dynamic_cast<const oxArcOfCircleFeature*>(A);
        const auto* arcB = dynamic_cast<const oxArcOfCircleFeature*>(B);
        if (!arcA || !arcB)
            return nullptr;
        pointA = featureTransform(Ta, A).ApplyForward(arcA->getCircleData().center, true);
        pointB = featureTransform(Tb, B).ApplyForward(arcB->getCircleData().center, true);
        minimum = false;
        break;
    }
    case oxMeasurementObject::COMPUTATION_AXIS_AXIS: {
        const auto* arcA = dynamic_cast<const oxArcOfCircleFeature*>(A);
        const auto* arcB = dynamic_cast<const oxArcOfCircleFeature*>(B);
        if (!arcA || !arcB)
            return nullptr;
        const oxGenericTransformation<float> Ma = featureTransform(Ta, A), Mb = featureTransform(Tb, B);
        const Vec3 nA = mappedNormal(Ma, arcA->getCircleData().normal);
        const Vec3 nB = mappedNormal(Mb, arcB->getCircleData().normal);
        // Written as a negated comparison so that a NaN from a degenerate normal is rejected too.
        if (!(std::fabs(nA.Dot(nB)) >= kParallel))
            return nullptr;
        const Vec3 cA = Ma.ApplyForward(arcA->getCircleData().center, true);
        const Vec3 cB = Mb.ApplyForward(arcB->getCircleData().center, true);
        pointA = cA;
        // Removes the part of cB - cA that runs along the axis, leaving the offset between the
        // axes; this needs nA at unit length. For nA = (0, 0, 1) and cB - cA = (3, 4, 7) the cross
        // products give (3, 4, 0), a distance of 5.
        pointB = cA + nA.Cross((cB - cA).Cross(nA));
        minimum = false;
        break;
    }
    case oxMeasurementObject::COMPUTATION_BOX_BOX:
        if (kindA != FEATURE_GEOMETRY || kindB != FEATURE_GEOMETRY)
            return nullptr;
        if (!boxData(A, Ta, cancel, operands.holderA, operands.ownA) ||
            !boxData(B, Tb, cancel, operands.holderB, operands.ownB))
            return nullptr;
        operands.a = operands.ownA.get();
        operands.b = operands.ownB.get();
        break;
    case oxMeasurementObject::COMPUTATION_CENTER_BOX:
        if (kindA == FEATURE_GEOMETRY && kindB == FEATURE_ARC_OF_CIRCLE) {
            if (!boxData(A, Ta, cancel, operands.holderA, operands.ownA) || !centrePoint(B, operands.ownB))
                return nullptr;
        } else if (kindA == FEATURE_ARC_OF_CIRCLE && kindB == FEATURE_GEOMETRY) {
            if (!centrePoint(A, operands.ownA) || !boxData(B, Tb, cancel, operands.holderB, operands.ownB))
                return nullptr;
        } else {
            return nullptr;
        }
        operands.a = operands.ownA.get();
        operands.b = operands.ownB.get();
        break;
    case oxMeasurementObject::COMPUTATION_TO_CENTER: {
        // If both operands are arcs, A is reduced to its centre and B is measured as a curve.
        const bool arcIsA = kindA == FEATURE_ARC_OF_CIRCLE;
        if (!arcIsA && kindB != FEATURE_ARC_OF_CIRCLE)
            return nullptr;
        // References select the sides once, so the code below serves both orders and writes
        // straight into operands.
        oxPointer<const oxSingleFeature>& ownArc = arcIsA ? operands.ownA : operands.ownB;
        oxPointer<const oxSingleFeature>& ownOther = arcIsA ? operands.ownB : operands.ownA;
        const oxSingleFeature*& arcOperand = arcIsA ? operands.a : operands.b;
        const oxSingleFeature*& otherOperand = arcIsA ? operands.b : operands.a;
        if (!centrePoint(arcOperand, ownArc))
            return nullptr;
        arcOperand = ownArc.get();
        // A shared feature is only read here: its plain count stays with the GUI thread.
        if (otherOperand->getFeatureType() == FEATURE_GEOMETRY) {
            if (!geometryData(arcIsA ? request.holderB : request.holderA, cancel, ownOther))
                return nullptr;
            otherOperand = ownOther.get();
        } else if (!isSimple(otherOperand)) {
            return nullptr;
        }
        break;
    }
    case oxMeasurementObject::COMPUTATION_TO_BOX: {
        const bool boxIsA = kindA == FEATURE_GEOMETRY;
        if (!boxIsA && kindB != FEATURE_GEOMETRY)
            return nullptr;
        const oxSingleFeature* other = boxIsA ? B : A;
        // Tested before the box is built, so an unsuitable partner costs no work.
        if (!isSimple(other))
            return nullptr;
        if (boxIsA) {
            if (!boxData(A, Ta, cancel, operands.holderA, operands.ownA))
                return nullptr;
            operands.a = operands.ownA.get();
        } else {
            if (!boxData(B, Tb, cancel, operands.holderB, operands.ownB))
                return nullptr;
            operands.b = operands.ownB.get();
        }
        break;
    }
    default: minimum = false; break;
    }

    if (minimum) {
        bool swapped = false;
        Vec3 first, second;
        const oxDistanceResult distance =
            computeMinimumDistance(operands.a, operands.b, Ta, Tb, cancel, first, second, swapped);
        // A distance that cannot be computed posts nothing: no result at the origin.
        if (distance.error < 0.0f || !std::isfinite(distance.length))
            return nullptr;
        // The search may exchange its operands; this puts each point back on the side the request
        // gave it.
        pointA = swapped ? second : first;
        pointB = swapped ? first : second;
        error = distance.error;
    }
    // Saves building a useless result; a cancel arriving after this is caught by run() under the
    // lock.
    if (request.isCancelled())
        return nullptr;
    auto* result = new oxMeasureMeasureResultEvent(request);
    result->pointA = pointA;
    result->pointB = pointB;
    result->error = error;
    return result;
}

} // namespace ox
