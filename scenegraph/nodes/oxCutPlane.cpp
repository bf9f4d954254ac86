/*
 * Implements a scene node that stands for a cutting plane and has no visible geometry or bound
 * update of its own. The plane equation is derived from the world transform on each call, so it is
 * as current as the last world update. Ids and groups are runtime state assigned by
 * oxCutPlaneManager; they are neither streamed, compared nor cloned here.
 */
#include "scenegraph/nodes/oxCutPlane.h"

#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxCutPlane, "oxCore.oxCutPlane", oxSpatial)
OX_IMPLEMENT_FACTORY(oxCutPlane)

oxCutPlane::oxCutPlane(uint16_t id) : mId(id)
{}

oxCutPlane::~oxCutPlane() = default;

// Column 0 of the world matrix is the image of the local X axis. For n = (1, 0, 0) and a
// translation of (5, 0, 0) the result is (1, 0, 0, -5), which is zero at x = 5.
Wm4::Vector4<float> oxCutPlane::getPlaneEquation() const
{
    const oxGenericTransformation<float>& world = getWorldTransform();
    const Wm4::Matrix3<float>& r = world.GetMatrix();
    const Wm4::Vector3<float> n(r[0][0], r[1][0], r[2][0]);
    return Wm4::Vector4<float>(n.X(), n.Y(), n.Z(), -n.Dot(world.GetTranslate()));
}

// Each mask tests one binary digit of the index. For 0x0400 the 8 and 2 tests hit, giving 10. With
// several bits set the digits mix: 0x0006 gives 3, so callers need a one-bit id.
int oxCutPlane::ComputeBitIndexFromCutPlaneId(uint32_t id)
{
    return (id > 0xffffu ? 16 : 0) | ((id & 0xff00ff00u) ? 8 : 0) | ((id & 0xf0f0f0f0u) ? 4 : 0) |
           ((id & 0xccccccccu) ? 2 : 0) | ((id & 0xaaaaaaaau) ? 1 : 0);
}

void oxCutPlane::GetVisibleSet(oxCuller&, bool, bool)
{}

uint32_t oxCutPlane::setDirtyDown(bool all)
{
    orFlags(all ? SF_CUT_PLANE : SF_WORLD_DATA);
    return getDirtinessFlags();
}

void oxCutPlane::UpdateWorldBound()
{}

void oxCutPlane::Load(oxBaseStream& stream, oxLink* link)
{
    oxSpatial::Load(stream, link);
    float color[3] = {0.0f, 0.0f, 0.0f};
    stream.Read(3, color);
    mColor = Wm4::ColorRGB(color[0], color[1], color[2]);
    stream.Read(mEnabled);
    stream.Read(mSceneBoxCulling);
}

void oxCutPlane::Link(oxBaseStream& stream, oxLink* link)
{
    oxSpatial::Link(stream, link);
}

bool oxCutPlane::Register(oxBaseStream& stream) const
{
    return oxSpatial::Register(stream);
}

void oxCutPlane::Save(oxBaseStream& stream) const
{
    oxSpatial::Save(stream);
    const float color[3] = {mColor.R(), mColor.G(), mColor.B()};
    stream.Write(3, color);
    stream.Write(mEnabled);
    stream.Write(mSceneBoxCulling);
}

int64_t oxCutPlane::GetDiskUsed(const oxBaseStream& stream) const
{
    // Three floats and two one-byte flags: 12 + 2, matching Save.
    return oxSpatial::GetDiskUsed(stream) + 14;
}

bool oxCutPlane::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxSpatial::Equals(other))
        return false;
    return mColor == static_cast<const oxCutPlane*>(other)->mColor;
}

bool oxCutPlane::Clone(oxRttiInterface*& target) const
{
    // A plane made here starts with kNoId, so a copy does not claim the original's id.
    if (!target)
        target = new oxCutPlane;
    else if (!target->IsDerived(TYPE))
        return false;
    static_cast<oxCutPlane*>(target)->mColor = mColor;
    return oxSpatial::Clone(target);
}

} // namespace ox
