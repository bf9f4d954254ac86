/*
 * Declares a bound that holds one Wm4::Sphere3<float> and presents it through the
 * oxLegacyBoundingVolume interface. Fitting, copying, growing and loading replace the stored
 * sphere, and the queries read it without changing it. GetSphere gives read access to the whole
 * shape and Sphere lets callers edit it in place.
 */
#pragma once

#include "scenegraph/bounds/oxLegacyBoundingVolume.h"
#include "platform/wm4/Wm4Sphere3.h"

namespace ox {

// Legacy sphere bound; also read under its older type name "oxCore.oxSphereBV".
class oxLegacySphereBV : public oxLegacyBoundingVolume {
    OX_DECLARE_RTTI
public:
    oxLegacySphereBV();
    explicit oxLegacySphereBV(const Wm4::Sphere3<float>& shape);
    ~oxLegacySphereBV() override = default;

    const Wm4::Sphere3<float>& GetSphere() const { return mSphere; }
    // Edits take effect at once and are not checked, so a caller must keep the radius meaningful.
    Wm4::Sphere3<float>& Sphere() { return mSphere; }

    int GetBVType() const override;
    void SetCenter(const Wm4::Vector3<float>& center) override;
    void SetRadius(float radius) override;
    // Refers to the stored centre, so a held reference shows later changes; copy it to keep the
    // old value.
    const Wm4::Vector3<float>& GetCenter() const override;
    float GetRadius() const override;
    void ComputeFromData(const oxVertexBuffer* buffer) override;
    // Sphere around the average of the positions.
    void ComputeFromData2(const oxVertexBuffer* buffer);
    void ComputeFromData(const oxTSharedArray<Wm4::Vector3<float>>* points) override;
    // The target must itself be a sphere bound; otherwise it is left untouched.
    void TransformBy(const oxGenericTransformation<float>& transformation, oxLegacyBoundingVolume* target) override;
    int WhichSide(const Wm4::Plane3<float>& plane) const override;
    bool TestIntersection(const oxLegacyBoundingVolume* other) const override;
    bool TestIntersection(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, float tmin,
                          float tmax) const override;
    void CopyFrom(const oxLegacyBoundingVolume* other) override;
    void GrowToContain(const oxLegacyBoundingVolume* other) override;
    bool Contains(const Wm4::Vector3<float>& point) const override;

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

private:
    Wm4::Sphere3<float> mSphere;
};

} // namespace ox
