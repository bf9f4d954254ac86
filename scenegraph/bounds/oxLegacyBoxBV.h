/*
 * Declares a bound that holds one Wm4::Box3<float> and presents it through the
 * oxLegacyBoundingVolume interface. The side, intersection and containment queries are const
 * members, while Box hands out the shape itself for editing. Code that needs the real box, such as
 * the sphere bound's tests and merges, casts a base pointer to this type and reads GetBox.
 */
#pragma once

#include "scenegraph/bounds/oxLegacyBoundingVolume.h"
#include "platform/wm4/Wm4Box3.h"

namespace ox {

// Legacy box bound; also read under its older type name "oxCore.oxBoxBV".
class oxLegacyBoxBV : public oxLegacyBoundingVolume {
    OX_DECLARE_RTTI
public:
    oxLegacyBoxBV();
    explicit oxLegacyBoxBV(const Wm4::Box3<float>& shape);
    ~oxLegacyBoxBV() override = default;

    const Wm4::Box3<float>& GetBox() const { return mBox; }
    // Writes through this reference change the bound at once, with no check of axes or extents. It
    // refers to the member, so it must not be used after the bound is destroyed.
    Wm4::Box3<float>& Box() { return mBox; }

    int GetBVType() const override;
    void SetCenter(const Wm4::Vector3<float>& center) override;
    void SetRadius(float radius) override;
    const Wm4::Vector3<float>& GetCenter() const override;
    float GetRadius() const override;
    void ComputeFromData(const oxVertexBuffer* buffer) override;
    void ComputeFromData(const oxTSharedArray<Wm4::Vector3<float>>* points) override;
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
    Wm4::Box3<float> mBox;
};

} // namespace ox
