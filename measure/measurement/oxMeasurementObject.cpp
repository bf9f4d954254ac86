/*
 * Carries one measurement from request to result. computeMeasure takes hold of two features,
 * queues an event at the cache and keeps its request id; setResult later stores the closest points
 * and clears that id. The stored points and mode then feed the display lines and the stream
 * record. The feature slots change only through setFeature, which keeps the reference counts
 * balanced when features are replaced, cleared, loaded or destroyed. save, getDiskUsed and load
 * describe one record layout, so a change to one needs the same change in the others.
 */
#include "measure/measurement/oxMeasurementObject.h"

#include "measure/cache/oxMeasureCache.h"
#include "measure/cache/oxMeasureEvents.h"
#include "measure/features/detail/oxFeatureDisplay.h"
#include "measure/features/detail/oxFeatureStreamVersions.h"
#include "measure/features/oxArcOfCircleFeature.h"
#include "measure/features/oxPointFeature.h"
#include "measure/features/oxSingleFeature.h"

#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <cmath>
#include <string>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;

Vec3 unit(const Vec3& v)
{
    Vec3 out = v;
    out.Normalize();
    return out;
}

} // namespace

oxMeasurementObject::oxMeasurementObject(unsigned id) : mId(id)
{}

oxMeasurementObject::~oxMeasurementObject()
{
    setFeature(mFeatureA, nullptr);
    setFeature(mFeatureB, nullptr);
}

// The count starts at 0, so an owner has to increment before it decrements. At 0 the object
// deletes itself; it must therefore live on the heap, and the caller must not touch it after
// releasing the last reference.
void oxMeasurementObject::DecrementReferences()
{
    if (--mReferences == 0)
        delete this;
}

void oxMeasurementObject::setFeature(const oxSingleFeature*& slot, const oxSingleFeature* feature)
{
    // The new feature gains its reference before the old one loses its own. If both are the same
    // object and the slot holds the last reference, the reverse order would destroy the feature
    // while it is being stored.
    if (feature)
        feature->IncrementReferences();
    const oxSingleFeature* old = slot;
    slot = feature;
    if (old)
        old->DecrementReferences();
}

// The two points keep their old values, so callers check isComputedDistanceValid before they read
// them.
void oxMeasurementObject::clearMeasure()
{
    mMode = COMPUTATION_NONE;
    mError = mLength = 0.0f;
    setFeature(mFeatureA, nullptr);
    setFeature(mFeatureB, nullptr);
}

bool oxMeasurementObject::computeMeasure(oxMeasureCache* cache, const oxSingleFeature* a,
                                         const oxGenericTransformation<float>& Ta,
                                         std::shared_ptr<oxGeometryHolder>& Ha, const oxSingleFeature* b,
                                         const oxGenericTransformation<float>& Tb,
                                         std::shared_ptr<oxGeometryHolder>& Hb, COMPUTATION_MODE mode)
{
    // The event below wraps this object in a counting pointer. With no reference held elsewhere,
    // releasing that pointer would delete the measurement under its caller.
    if (!a || !b || mReferences <= 0)
        return false;
    // There is room for one request id, so the pending request is cancelled before another is
    // queued. Without a cache the id is merely forgotten.
    if (mRequestId != 0) {
        if (cache)
            cache->cancelComputation(mRequestId);
        mRequestId = 0;
    }
    setFeature(mFeatureA, a);
    setFeature(mFeatureB, b);
    mError = mLength = 0.0f;
    // Id 0 means that no request is pending; it stays 0 when there is no cache or the mode rejects
    // the pair.
    std::uint32_t id = 0;
    if (cache && oxMeasureCache::IsMeasureValid(a, b, mode)) {
        id = oxMeasureCache::TakeRequestId();
        // Each counting pointer sits inside a shared_ptr, so passing the handle on changes the
        // shared_ptr's count and leaves the object's plain counter alone.
        cache->addEvent(new oxMeasureMeasureEvent(id, std::make_shared<oxPointer<oxMeasurementObject>>(this),
                                                  std::make_shared<oxPointer<const oxSingleFeature>>(a),
                                                  std::make_shared<oxPointer<const oxSingleFeature>>(b), Ta, Tb, Ha, Hb,
                                                  mode));
    }
    // Stored before the callback, so that an override of computingDistanceImpl can already read
    // the new id.
    mRequestId = id;
    if (id == 0)
        return false;
    computingDistanceImpl();
    return true;
}

void oxMeasurementObject::setResult(const Vec3& pointA, const Vec3& pointB, COMPUTATION_MODE mode, float error)
{
    storeResult(pointA, pointB, mode, error);
    // Cleared before the callback: an override of onDistanceComputed may start a new computation,
    // and its id must not be wiped afterwards.
    mRequestId = 0;
    onDistanceComputed();
}

void oxMeasurementObject::storeResult(const Vec3& pointA, const Vec3& pointB, COMPUTATION_MODE mode, float error)
{
    mPointA = pointA;
    mPointB = pointB;
    mError = error;
    mMode = mode;
    // The length follows from the points and is not passed in: (0, 0, 0) and (3, 4, 0) give 5.
    mLength = (pointB - pointA).Length();
}

void oxMeasurementObject::cancelRequest(oxMeasureCache* cache)
{
    if (mRequestId == 0)
        return;
    if (cache)
        cache->cancelComputation(mRequestId);
    mRequestId = 0;
}

// A null feature fails both casts and so gets the fallback too.
Vec3 oxMeasurementObject::GetPlanePlanePos(const oxSingleFeature* feature)
{
    if (const auto* point = dynamic_cast<const oxPointFeature*>(feature))
        return point->getPointData().position;
    if (const auto* arc = dynamic_cast<const oxArcOfCircleFeature*>(feature))
        return arc->getCircleData().center;
    return Vec3(0.0f, 0.0f, 0.0f);
}

Vec3 oxMeasurementObject::GetPlanePlaneNormal(const oxSingleFeature* feature)
{
    if (const auto* point = dynamic_cast<const oxPointFeature*>(feature))
        return point->getPointData().normal;
    if (const auto* arc = dynamic_cast<const oxArcOfCircleFeature*>(feature))
        return arc->getCircleData().normal;
    return Vec3(1.0f, 0.0f, 0.0f);
}

bool oxMeasurementObject::instanciateMeasureSegment(oxNode* node, const oxGenericTransformation<float>& Ta,
                                                    const oxGenericTransformation<float>& Tb)
{
    using namespace detail;
    if (!node)
        return false;
    node->removeAllChildren();
    node->attachChild(newFeatureLines({mPointA, mPointB}, {}, true, kMeasureSegmentColor, 1.0f, 3.0f, 0));
    if (mMode == COMPUTATION_PLANE_PLANE && mFeatureA) {
        oxGenericTransformation<float> M;
        // M applies the feature's world inverse first and Ta second, which moves the feature's
        // data to where Ta places it now. With translations of 1 in the feature's world and 4 in
        // Ta, the data moves by 3.
        M.Product(Ta, mFeatureA->getWorldInverse());
        const Vec3 P = M.ApplyForward(GetPlanePlanePos(mFeatureA), true);
        node->attachChild(newFeatureLines({P, mPointA}, {}, false, kFeatureBlack, 1.0f, 1.0f, 1));
        const Vec3 d = unit(P - mPointA);
        // e is perpendicular to d and to the segment, so d and e span the square of side 2 drawn
        // around A. For A at the origin, P = (5, 0, 0) and B = (0, 0, 2), d is (1, 0, 0) and e is
        // (0, -1, 0): the square lies in z = 0, across the segment.
        const Vec3 e = unit(d.Cross(mPointB - mPointA));
        const Vec3& A = mPointA;
        node->attachChild(newFeatureLines({A + d + e, A + d - e, A - d - e, A - d + e, A + d + e}, {0, 1, 2, 3, 0},
                                          true, kFeatureBlack, 1.0f, 2.0f, 0));
    } else if (mMode == COMPUTATION_AXIS_AXIS) {
        if (const auto* arc = dynamic_cast<const oxArcOfCircleFeature*>(mFeatureB)) {
            oxGenericTransformation<float> M;
            M.Product(Tb, arc->getWorldInverse());
            const Vec3 K = M.ApplyForward(arc->getCircleData().center, true);
            const Vec3 n = unit(M.ApplyNormal(arc->getCircleData().normal));
            // Signed height of B over the plane of the arc; its sign picks the side on which the
            // hint is drawn. For h = 20 and r = 1 the line runs from height 22 down to height 10.
            const float h = n.Dot(mPointB - K);
            if (std::fabs(h) > 10.0f) {
                const float s = h > 0.0f ? 1.0f : -1.0f;
                const float r = arc->getCircleData().radius;
                node->attachChild(newFeatureLines({mPointB + n * (s * 2.0f * r), K + n * (s * 10.0f * r)}, {}, false,
                                                  kFeatureRed, 1.0f, 1.0f, 1));
            }
        }
    }
    return true;
}

void oxMeasurementObject::save(oxBaseStream& stream) const
{
    stream.Write(std::uint32_t(mId));
    // load needs this flag before anything else of B, because both feature B and the result block
    // are absent without it.
    stream.Write(mFeatureB != nullptr);
    if (mFeatureA)
        mFeatureA->save(stream);
    else
        oxSingleFeature::SaveMissing(stream);
    if (mFeatureB)
        mFeatureB->save(stream);
    stream.Write(mName.toUtf8().toStdString());
    if (!mFeatureB)
        return;
    stream.Write(mPointA);
    stream.Write(mPointB);
    stream.Write(mError);
    stream.Write(mLength);
    stream.Write(std::int32_t(mMode));
}

std::uint32_t oxMeasurementObject::getDiskUsed(const oxBaseStream& stream) const
{
    // 5 bytes for id and flag, 4 for the length of the name, then its UTF-8 bytes: "abc" makes 12.
    // The 36 added with feature B are two points of 12 bytes and three values of 4.
    std::uint32_t size = 5 + 4 + std::uint32_t(mName.toUtf8().size());
    size += mFeatureA ? mFeatureA->getDiskUsed(stream) : oxSingleFeature::GetDiskUsedMissing();
    if (mFeatureB)
        size += mFeatureB->getDiskUsed(stream) + 36;
    return size;
}

bool oxMeasurementObject::load(oxBaseStream& stream, unsigned& instanceIdA, unsigned& instanceIdB)
{
    setFeature(mFeatureA, nullptr);
    setFeature(mFeatureB, nullptr);
    std::uint32_t id = 0;
    bool hasB = false;
    stream.Read(id);
    stream.Read(hasB);
    mId = id;
    setFeature(mFeatureA, oxSingleFeature::LoadAndCreate(stream, instanceIdA));
    if (hasB)
        setFeature(mFeatureB, oxSingleFeature::LoadAndCreate(stream, instanceIdB));
    std::string name;
    stream.Read(name);
    mName = QString::fromUtf8(name.data(), int(name.size()));
    if (hasB) {
        stream.Read(mPointA);
        stream.Read(mPointB);
        stream.Read(mError);
        stream.Read(mLength);
        if (stream.IsVersionAtLeast(detail::kFeatureStream626)) {
            std::int32_t mode = COMPUTATION_NONE;
            stream.Read(mode);
            // A damaged record must not invent a mode: out of range is no result.
            mMode = mode >= 0 && mode <= COMPUTATION_NONE ? COMPUTATION_MODE(mode) : COMPUTATION_NONE;
        }
    }
    // Streams older than this version end the record with one more byte. It has to be consumed, or
    // the next object would be read one byte too early.
    if (!stream.IsVersionAtLeast(detail::kFeatureStream629)) {
        unsigned char dropped = 0;
        stream.Read(dropped);
    }
    return true;
}

} // namespace ox
