/*
 * Streams, compares and copies three scene-wide physics values. Their record follows that of the
 * base class, and Load and Save must keep the same field order, since nothing in the data names
 * the fields.
 */
#include "scenegraph/nodes/oxPhysicsSceneParameters.h"

#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxPhysicsSceneParameters, "oxCore.oxPhysicsSceneParameters", oxObject)
OX_IMPLEMENT_FACTORY(oxPhysicsSceneParameters)

void oxPhysicsSceneParameters::Load(oxBaseStream& stream, oxLink* link)
{
    oxObject::Load(stream, link);
    stream.Read(mWorldScale);
    stream.Read(mCollisionTolerance);
    stream.Read(mGravity);
}

void oxPhysicsSceneParameters::Save(oxBaseStream& stream) const
{
    oxObject::Save(stream);
    stream.Write(mWorldScale);
    stream.Write(mCollisionTolerance);
    stream.Write(mGravity);
}

int64_t oxPhysicsSceneParameters::GetDiskUsed(const oxBaseStream& stream) const
{
    // Two floats of 4 bytes and a vector of three make 4 + 4 + 12 = 20; a new streamed field must
    // be added here too.
    return oxObject::GetDiskUsed(stream) + 20;
}

bool oxPhysicsSceneParameters::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE))
        return false;
    const oxPhysicsSceneParameters* p = static_cast<const oxPhysicsSceneParameters*>(other);
    // The floats are compared exactly, without tolerance, so a NaN makes an object unequal even to
    // itself.
    return mWorldScale == p->mWorldScale && mCollisionTolerance == p->mCollisionTolerance && mGravity == p->mGravity &&
           oxObject::Equals(other);
}

bool oxPhysicsSceneParameters::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxPhysicsSceneParameters;
    else if (!target->IsDerived(TYPE))
        return false;
    oxPhysicsSceneParameters* p = static_cast<oxPhysicsSceneParameters*>(target);
    p->mWorldScale = mWorldScale;
    p->mCollisionTolerance = mCollisionTolerance;
    p->mGravity = mGravity;
    // The values are already copied by now, even if the base class then answers false.
    return oxObject::Clone(target);
}

} // namespace ox
