/*
 * Carries work between the GUI thread and the workers of a measure cache. A request object holds
 * all the inputs of one computation, and a worker picks the matching computation from its kind,
 * then answers with a result object of the same kind and request id. Results copy the shared
 * pointers they need, so they stay usable once the request is gone. Apart from the cancel flag,
 * which is accessed atomically, a request's own fields are not written while it is computed.
 */
#pragma once

#include "measure/oxMeasureApi.h"

#include "measure/features/oxGeometryFeature.h"
#include "measure/features/oxSingleFeature.h"
#include "measure/measurement/oxMeasurementObject.h"
#include "measure/measurement/oxTransformationEquivalent.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Vector3.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace ox {

class oxEdgeFeaturesData;
class oxGeometryHolder;

// The shared pointers keep their objects alive while a request or result
// exists. The objects' own counts are plain, so requests and results are
// deleted on the GUI thread only; workers hand finished requests back.
using oxFeatureRef = std::shared_ptr<oxPointer<const oxSingleFeature>>;
using oxGeometryFeatureRef = std::shared_ptr<oxPointer<oxGeometryFeature>>;
using oxMeasurementRef = std::shared_ptr<oxPointer<oxMeasurementObject>>;

// A queued or running request: kind 0 edge features, 1 geometry feature, 2 measurement.
class OX_MEASURE_API oxMeasureEvent {
public:
    // The kind must match the concrete class: the worker reads it and then uses static_cast, so a
    // wrong value would make it read members that do not exist.
    enum Kind : std::int32_t { EDGE_FEATURES = 0, GEOMETRY_FEATURE = 1, MEASUREMENT = 2 };

    oxMeasureEvent(std::int32_t kind, std::uint32_t requestId) : mKind(kind), mRequestId(requestId) {}
    oxMeasureEvent(const oxMeasureEvent&) = delete;
    oxMeasureEvent& operator=(const oxMeasureEvent&) = delete;
    // Virtual because requests of different classes are kept in one queue and handled through base
    // pointers.
    virtual ~oxMeasureEvent() = default;

    std::int32_t getKind() const { return mKind; }
    std::uint32_t getRequestId() const { return mRequestId; }

    // Set by the GUI thread, read by the computations without the lock; only
    // ever set, never cleared.
    void cancel() { std::atomic_ref<bool>(mCancelled).store(true, std::memory_order_relaxed); }
    // The const_cast is needed because atomic_ref binds to a non-const bool; load does not change
    // the flag. Relaxed order is enough, as the flag announces no other data.
    bool isCancelled() const
    {
        return std::atomic_ref<bool>(const_cast<bool&>(mCancelled)).load(std::memory_order_relaxed);
    }
    // For the computations that poll a plain flag through atomic reads.
    bool* cancelFlag() { return &mCancelled; }

private:
    std::int32_t mKind;
    std::uint32_t mRequestId;
    // A plain bool lets the address go out as bool*; the alignment is what atomic_ref demands of
    // the object it refers to.
    alignas(std::atomic_ref<bool>::required_alignment) bool mCancelled = false;
};

class OX_MEASURE_API oxMeasureFeatureEvent : public oxMeasureEvent {
public:
    oxMeasureFeatureEvent(std::uint32_t requestId, std::uint32_t geometryId, std::shared_ptr<oxGeometryHolder> holder)
        : oxMeasureEvent(EDGE_FEATURES, requestId), geometryId(geometryId), holder(std::move(holder))
    {}

    // Not used by the computation, only handed on to the result; a discarded result carries 0
    // instead.
    std::uint32_t geometryId;
    std::shared_ptr<oxGeometryHolder> holder;
};

class OX_MEASURE_API oxMeasureGeometryFeatureEvent : public oxMeasureEvent {
public:
    oxMeasureGeometryFeatureEvent(std::uint32_t requestId, oxGeometryFeatureRef feature,
                                  std::shared_ptr<oxGeometryHolder> holder)
        : oxMeasureEvent(GEOMETRY_FEATURE, requestId), feature(std::move(feature)), holder(std::move(holder))
    {}

    oxGeometryFeatureRef feature;
    // Source of the triangles for the oriented box and of the transformation whose inverse the
    // result returns.
    std::shared_ptr<oxGeometryHolder> holder;
};

class OX_MEASURE_API oxMeasureMeasureEvent : public oxMeasureEvent {
public:
    oxMeasureMeasureEvent(std::uint32_t requestId, oxMeasurementRef measurement, oxFeatureRef featureA,
                          oxFeatureRef featureB, const oxGenericTransformation<float>& transformationA,
                          const oxGenericTransformation<float>& transformationB,
                          std::shared_ptr<oxGeometryHolder> holderA, std::shared_ptr<oxGeometryHolder> holderB,
                          oxMeasurementObject::COMPUTATION_MODE mode)
        : oxMeasureEvent(MEASUREMENT, requestId),
          measurement(std::move(measurement)),
          featureA(std::move(featureA)),
          featureB(std::move(featureB)),
          transformationA(transformationA),
          transformationB(transformationB),
          holderA(std::move(holderA)),
          holderB(std::move(holderB)),
          mode(mode)
    {}

    // Never read by the computation; it travels through so that the result names the measurement
    // it belongs to.
    oxMeasurementRef measurement;
    oxFeatureRef featureA;
    oxFeatureRef featureB;
    // Held by value, so the worker computes with the placement at request time even if the objects
    // move meanwhile.
    oxGenericTransformation<float> transformationA;
    oxGenericTransformation<float> transformationB;
    // Read only when the operand on that side is a whole geometry measured by its triangles. A
    // null holder then means no result.
    std::shared_ptr<oxGeometryHolder> holderA;
    std::shared_ptr<oxGeometryHolder> holderB;
    oxMeasurementObject::COMPUTATION_MODE mode;
};

// A finished result waiting for delivery; request id 0 marks a discarded
// request, delivered without effect or signal.
class OX_MEASURE_API oxMeasureResultEvent {
public:
    oxMeasureResultEvent(std::int32_t kind, std::uint32_t requestId) : mKind(kind), mRequestId(requestId) {}
    oxMeasureResultEvent(const oxMeasureResultEvent&) = delete;
    oxMeasureResultEvent& operator=(const oxMeasureResultEvent&) = delete;
    virtual ~oxMeasureResultEvent() = default;

    std::int32_t getKind() const { return mKind; }
    std::uint32_t getRequestId() const { return mRequestId; }

private:
    std::int32_t mKind;
    std::uint32_t mRequestId;
};

class OX_MEASURE_API oxMeasureFeatureResultEvent : public oxMeasureResultEvent {
public:
    // Takes over one reference on data (may be null).
    oxMeasureFeatureResultEvent(std::uint32_t requestId, std::uint32_t geometryId, oxEdgeFeaturesData* data,
                                const oxTransformationEquivalent& key, std::shared_ptr<oxGeometryHolder> holder);
    ~oxMeasureFeatureResultEvent() override;

    std::uint32_t geometryId;
    // Raw pointer that stands for one counted reference owned by this result; null in a discarded
    // result.
    oxEdgeFeaturesData* data;
    oxTransformationEquivalent key;
    std::shared_ptr<oxGeometryHolder> holder;
};

class OX_MEASURE_API oxMeasureGeometryResultEvent : public oxMeasureResultEvent {
public:
    oxMeasureGeometryResultEvent(std::uint32_t requestId, oxGeometryFeatureRef feature,
                                 std::shared_ptr<oxGeometryHolder> holder)
        : oxMeasureResultEvent(oxMeasureEvent::GEOMETRY_FEATURE, requestId),
          feature(std::move(feature)),
          holder(std::move(holder))
    {}

    // Kept by discarded results too: their delivery clears the computing flag.
    oxGeometryFeatureRef feature;
    // The box and axes stay zero in a discarded result, so they mean something only when the
    // request id is not 0.
    Wm4::Vector3<float> boxMax{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> boxMin{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> axis0{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> axis1{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> axis2{0.0f, 0.0f, 0.0f};
    // The feature's new world inverse, written at delivery.
    oxGenericTransformation<float> worldInverse;
    std::shared_ptr<oxGeometryHolder> holder;
};

class OX_MEASURE_API oxMeasureMeasureResultEvent : public oxMeasureResultEvent {
public:
    // Copies the shared pointers, which raises their atomic counts and leaves the plain counts
    // inside the features untouched. That makes it usable on a worker.
    explicit oxMeasureMeasureResultEvent(const oxMeasureMeasureEvent& request)
        : oxMeasureResultEvent(oxMeasureEvent::MEASUREMENT, request.getRequestId()),
          measurement(request.measurement),
          featureA(request.featureA),
          featureB(request.featureB),
          transformationA(request.transformationA),
          transformationB(request.transformationB),
          holderA(request.holderA),
          holderB(request.holderB),
          mode(request.mode)
    {}

    oxMeasurementRef measurement;
    oxFeatureRef featureA;
    oxFeatureRef featureB;
    oxGenericTransformation<float> transformationA;
    oxGenericTransformation<float> transformationB;
    std::shared_ptr<oxGeometryHolder> holderA;
    std::shared_ptr<oxGeometryHolder> holderB;
    // Points in world space, pointA on the side of featureA and pointB on that of featureB, in
    // whichever order the distance code took the operands.
    Wm4::Vector3<float> pointA{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> pointB{0.0f, 0.0f, 0.0f};
    // Stays 0 for plane, centre and axis modes, which are computed by formula; the minimum
    // distance search fills in its own bound.
    float error = 0.0f;
    oxMeasurementObject::COMPUTATION_MODE mode;
};

} // namespace ox
