#pragma once

#include "measure/oxMeasureApi.h"

#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Vector3.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace ox {

class oxBaseStream;
class oxGeometryHolder;
class oxMeasureCache;
class oxNode;
class oxSingleFeature;

// One measurement between two features: its identity and name, its features,
// the pending request that computes it and the result (two closest points in
// world space, length, error, computation mode). Reference counted with a
// plain counter; it holds one reference on each of its features. Used on the
// GUI thread only.
class OX_MEASURE_API oxMeasurementObject {
public:
    enum COMPUTATION_MODE : std::int32_t {
        COMPUTATION_MINIMUM = 0,
        COMPUTATION_UNUSED = 1,
        COMPUTATION_PLANE_PLANE = 2,
        COMPUTATION_CENTER_CENTER = 3,
        COMPUTATION_AXIS_AXIS = 4,
        COMPUTATION_BOX_BOX = 5,
        COMPUTATION_CENTER_BOX = 6,
        COMPUTATION_TO_CENTER = 7,
        COMPUTATION_TO_BOX = 8,
        COMPUTATION_NONE = 9,
    };

    explicit oxMeasurementObject(unsigned id);
    oxMeasurementObject(const oxMeasurementObject&) = delete;
    oxMeasurementObject& operator=(const oxMeasurementObject&) = delete;
    virtual ~oxMeasurementObject();

    // No result and no features (mode 9); the request id is left alone.
    virtual void clearMeasure();

    unsigned getId() const { return mId; }
    const QString& getName() const { return mName; }
    void setName(const QString& name) { mName = name; }
    const oxSingleFeature* getFeatureA() const { return mFeatureA; }
    const oxSingleFeature* getFeatureB() const { return mFeatureB; }
    std::uint32_t getRequestId() const { return mRequestId; }

    void IncrementReferences() { ++mReferences; }
    void DecrementReferences();
    std::int32_t GetReferences() const { return mReferences; }

    bool isComputedDistanceValid() const { return mMode != COMPUTATION_NONE; }
    // Point A for 0, point B otherwise.
    const Wm4::Vector3<float>& getComputedDistancePoint(int i) const { return i == 0 ? mPointA : mPointB; }
    float getComputedDistanceLength() const { return mLength; }
    float getComputedDistanceError() const { return mError; }
    COMPUTATION_MODE getComputationMode() const { return mMode; }

    // Replaces the features and queues the computation at the cache (cancelling
    // the pending one). False, with request id 0, when nothing was queued: a
    // missing feature or an unreferenced measurement (then nothing changes),
    // or a pair of kinds the mode does not accept (the features are still replaced).
    bool computeMeasure(oxMeasureCache* cache, const oxSingleFeature* a, const oxGenericTransformation<float>& Ta,
                        std::shared_ptr<oxGeometryHolder>& Ha, const oxSingleFeature* b,
                        const oxGenericTransformation<float>& Tb, std::shared_ptr<oxGeometryHolder>& Hb,
                        COMPUTATION_MODE mode);

    // The result segment (and the plane or axis hints of modes 2 and 4) as the
    // node's only children, in world space. False for a null node.
    bool instanciateMeasureSegment(oxNode* node, const oxGenericTransformation<float>& Ta,
                                   const oxGenericTransformation<float>& Tb);

    // Position of a point or centre of an arc, else the origin.
    static Wm4::Vector3<float> GetPlanePlanePos(const oxSingleFeature* feature);
    // Normal of a point or an arc, else (1, 0, 0).
    static Wm4::Vector3<float> GetPlanePlaneNormal(const oxSingleFeature* feature);

protected:
    friend class oxMeasureCache;

    void setId(unsigned id) { mId = id; }
    // Stores the result (on the GUI thread, from the cache's delivery).
    void setResult(const Wm4::Vector3<float>& pointA, const Wm4::Vector3<float>& pointB, COMPUTATION_MODE mode,
                   float error);
    virtual void computingDistanceImpl() {}
    virtual void onDistanceComputed() {}

    // For measurements that manage their features and results themselves:
    // cancelling drops the pending request at the cache (null: forgets it
    // only); storing a result calls no callback.
    void cancelRequest(oxMeasureCache* cache);
    void replaceFeatureA(const oxSingleFeature* feature) { setFeature(mFeatureA, feature); }
    void replaceFeatureB(const oxSingleFeature* feature) { setFeature(mFeatureB, feature); }
    void storeResult(const Wm4::Vector3<float>& pointA, const Wm4::Vector3<float>& pointB, COMPUTATION_MODE mode,
                     float error);
    void clearResultLength() { mError = mLength = 0.0f; }

    // The instance ids come back only from streams before 6.29. A measurement
    // without feature A is saved with an empty record that reads back as none.
    [[nodiscard]] bool load(oxBaseStream& stream, unsigned& instanceIdA, unsigned& instanceIdB);
    void save(oxBaseStream& stream) const;
    std::uint32_t getDiskUsed(const oxBaseStream& stream) const;

private:
    void setFeature(const oxSingleFeature*& slot, const oxSingleFeature* feature);

    std::int32_t mReferences = 0;
    unsigned mId;
    std::uint32_t mRequestId = 0;
    QString mName;
    const oxSingleFeature* mFeatureA = nullptr;
    const oxSingleFeature* mFeatureB = nullptr;
    Wm4::Vector3<float> mPointA{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> mPointB{0.0f, 0.0f, 0.0f};
    float mError = 0.0f;
    float mLength = 0.0f;
    COMPUTATION_MODE mMode = COMPUTATION_NONE;
};

} // namespace ox
