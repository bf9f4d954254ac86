#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxObject.h"
#include "platform/wm4/Wm4Plane3.h"
#include "platform/wm4/Wm4Vector3.h"

namespace ox {

class oxVertexBuffer;
template <class T>
class oxGenericTransformation;
template <class T>
class oxTSharedArray;

// Bound objects of scene streams older than 6.06, which stored a spatial's
// bound as a separate object: an oriented box or a sphere. Owners convert them
// into their oxBoundingVolume at link time.
class OX_SCENEGRAPH_API oxLegacyBoundingVolume : public oxObject {
    OX_DECLARE_RTTI
public:
    enum BVType { SPHERE = 0, BOX = 1 };

    ~oxLegacyBoundingVolume() override = default;
    OX_NO_CONTROLLERS_NO_NAME()

    virtual int GetBVType() const = 0;
    virtual void SetCenter(const Wm4::Vector3<float>& center) = 0;
    virtual void SetRadius(float radius) = 0;
    virtual const Wm4::Vector3<float>& GetCenter() const = 0;
    virtual float GetRadius() const = 0;
    // A buffer whose positions cannot be read (see oxBoundingVolume) changes nothing.
    virtual void ComputeFromData(const oxVertexBuffer* buffer) = 0;
    virtual void ComputeFromData(const oxTSharedArray<Wm4::Vector3<float>>* points) = 0;
    virtual void TransformBy(const oxGenericTransformation<float>& transformation, oxLegacyBoundingVolume* target) = 0;
    virtual int WhichSide(const Wm4::Plane3<float>& plane) const = 0;
    virtual bool TestIntersection(const oxLegacyBoundingVolume* other) const = 0;
    virtual bool TestIntersection(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, float tmin,
                                  float tmax) const = 0;
    virtual void CopyFrom(const oxLegacyBoundingVolume* other) = 0;
    virtual void GrowToContain(const oxLegacyBoundingVolume* other) = 0;
    virtual bool Contains(const Wm4::Vector3<float>& point) const = 0;

protected:
    oxLegacyBoundingVolume() = default;
};

} // namespace ox
