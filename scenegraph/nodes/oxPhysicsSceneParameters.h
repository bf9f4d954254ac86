/*
 * Holds the physics settings of a scene as plain values that take part in streaming, comparison
 * and cloning like other scene objects. An oxScene keeps a reference to one and streams it as a
 * separate linked object, so several scenes can share it and a change is seen by all of them.
 */
#pragma once

#include "scenegraph/core/oxObject.h"
#include "platform/wm4/Wm4Vector3.h"

namespace ox {

// World scale, collision tolerance and gravity of a scene.
class oxPhysicsSceneParameters : public oxObject {
    OX_DECLARE_RTTI
public:
    oxPhysicsSceneParameters() = default;
    ~oxPhysicsSceneParameters() override = default;
    OX_NO_CONTROLLERS_NO_NAME()

    float getWorldScale() const { return mWorldScale; }
    // The setters store what they are given, without a range check or any notification.
    void setWorldScale(float scale) { mWorldScale = scale; }
    float getCollisionTolerance() const { return mCollisionTolerance; }
    void setCollisionTolerance(float tolerance) { mCollisionTolerance = tolerance; }
    // Returned by value: changing the result does not change the object, so use setGravity.
    Wm4::Vector3<float> getGravity() const { return mGravity; }
    void setGravity(const Wm4::Vector3<float>& gravity) { mGravity = gravity; }
    void setGravity(float x, float y, float z) { mGravity = Wm4::Vector3<float>(x, y, z); }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

private:
    // Zero until set: a new object has no values of its own.
    float mWorldScale = 0.0f;
    float mCollisionTolerance = 0.0f;
    Wm4::Vector3<float> mGravity{0.0f, 0.0f, 0.0f};
};

} // namespace ox
