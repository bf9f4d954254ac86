#pragma once

#include "measure/oxMeasureApi.h"

#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>

namespace ox {

class oxBaseStream;
class oxCamera;
class oxSpatial;

enum tFeatureType : std::int32_t {
    FEATURE_POINT = 0,
    FEATURE_STRAIGHT_LINE = 1,
    FEATURE_ARC_OF_CIRCLE = 2,
    FEATURE_GEOMETRY = 3,
    FEATURE_GEOMETRY_DATA = 4,
};

// One element the user measures between: a point, a straight edge, an arc of
// circle or a whole geometry. The record lies in feature space; W is the world
// inverse of the space it was taken in, so a feature point p of an instance
// with world transformation T lies in world space at T * W * p.
//
// Reference counted with a plain counter (features are shared on the GUI
// thread only): a new feature has no reference and deletes itself when the
// last one goes.
class OX_MEASURE_API oxSingleFeature {
public:
    oxSingleFeature(const oxSingleFeature&) = delete;
    oxSingleFeature& operator=(const oxSingleFeature&) = delete;
    virtual ~oxSingleFeature();

    // A new display node: transformation T, one child carrying W, the marker below it.
    virtual oxSpatial* instanciateGeometry(const oxGenericTransformation<float>& T) const = 0;
    // Whether the sub-feature point (a line's midpoint, an arc's centre) lies in
    // the pick octagon of tolerance pixels around the screen position (origin at
    // the bottom left) nearer than *depth (any depth when null). *depth is not changed.
    virtual bool pickSubFeature(const oxCamera* camera, const Wm4::Vector2<float>& viewportSize,
                                const Wm4::Vector2<float>& screenPosition, const oxGenericTransformation<float>& T,
                                float tolerance, float* depth) const;
    // A new, unreferenced feature for the sub-feature, or null.
    virtual oxSingleFeature* createSubFeature() const;
    virtual bool isComputing() const;
    // Reads the data record; stream errors stay in the stream.
    [[nodiscard]] virtual bool load(oxBaseStream& stream) = 0;
    // Kind, world inverse and data record.
    virtual void save(oxBaseStream& stream) const;
    virtual std::uint32_t getDiskUsed(const oxBaseStream& stream) const;
    // Whether the feature still describes its geometry when the instance has
    // the world transformation T.
    virtual bool isRelevant(const oxGenericTransformation<float>& T) const;

    tFeatureType getFeatureType() const { return mKind; }
    const oxGenericTransformation<float>& getWorldInverse() const { return mWorldInverse; }
    void setWorldInverse(const oxGenericTransformation<float>& W) { mWorldInverse = W; }

    void IncrementReferences() const { ++mReferences; }
    void DecrementReferences() const;
    std::uint32_t GetReferences() const { return mReferences; }
    void ClearReferences() { mReferences = 0; }

    // One record written by save, as a new unreferenced feature; null for the
    // records of streams before 6.21, for a record without feature (kind -1)
    // and for kinds that are never loaded. instanceId is written only for
    // streams before 6.29.
    [[nodiscard]] static oxSingleFeature* LoadAndCreate(oxBaseStream& stream, unsigned& instanceId);
    // The payload size of a kind in streams before 6.21.
    static unsigned GetDiskUsedInvalid(tFeatureType kind);
    // The length of the vector of float spacings at the three coordinates.
    static float ComputePositionError(const Wm4::Vector3<float>& p);

    // The record written for a missing feature: kind -1 and an identity world
    // inverse, which LoadAndCreate reads as no feature.
    static void SaveMissing(oxBaseStream& stream);
    static std::uint32_t GetDiskUsedMissing();

protected:
    oxSingleFeature(tFeatureType kind, const oxGenericTransformation<float>& W);

    // Writes the data record only; the common part is written by save.
    virtual void saveData(oxBaseStream& stream) const;
    virtual std::uint32_t getDataDiskUsed() const;

private:
    tFeatureType mKind;
    mutable std::uint32_t mReferences = 0;
    oxGenericTransformation<float> mWorldInverse;
};

// The kinds the edge features are made of (points, lines, arcs) and the
// transient geometry data of the distance worker.
class OX_MEASURE_API oxSimpleFeature : public oxSingleFeature {
protected:
    oxSimpleFeature(tFeatureType kind, const oxGenericTransformation<float>& W) : oxSingleFeature(kind, W) {}
};

} // namespace ox
