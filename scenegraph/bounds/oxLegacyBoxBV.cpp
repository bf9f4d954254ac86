/*
 * Implements the oriented-box form of the legacy bounds: fitting to points, transforming,
 * intersecting, merging and streaming a single Wm4 box. Operations that take another bound look at
 * its actual type, use a box directly and, when copying or merging, turn a sphere into the
 * axis-aligned cube around it. The class registers its factory under two names, so stream objects
 * stored under either one are created as this type. Load, Save and GetDiskUsed must agree on the
 * same layout.
 */
#include "scenegraph/bounds/oxLegacyBoxBV.h"

#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/bounds/oxLegacySphereBV.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxTSharedArray.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "platform/wm4/Wm4ContBox3.h"
#include "platform/wm4/Wm4IntrBox3Box3.h"
#include "platform/wm4/Wm4IntrBox3Sphere3.h"
#include "platform/wm4/Wm4IntrLine3Box3.h"
#include "platform/wm4/Wm4IntrRay3Box3.h"
#include "platform/wm4/Wm4IntrSegment3Box3.h"
#include "platform/wm4/Wm4Math.h"

#include <cmath>
#include <iostream>

namespace ox {

using Wm4::Box3;
using Wm4::Math;
using Wm4::Vector3;

const oxRtti oxLegacyBoxBV::TYPE("oxCore.oxLegacyBoxBV", &oxLegacyBoundingVolume::TYPE);
OX_IMPLEMENT_FACTORY(oxLegacyBoxBV)

namespace {
const char* const kOldTypeName = "oxCore.oxBoxBV";
} // namespace

bool oxLegacyBoxBV::RegisterFactory()
{
    // Both registrations run before the results are combined; joining the calls with && would skip
    // the second name if the first failed.
    const bool current = RegisterFactoryFunction(TYPE.GetName(), &Factory);
    const bool old = RegisterFactoryFunction(kOldTypeName, &Factory);
    return current && old;
}

bool oxLegacyBoxBV::UnRegisterFactory()
{
    const bool current = UnregisterFactoryFunction(TYPE.GetName());
    const bool old = UnregisterFactoryFunction(kOldTypeName);
    return current && old;
}

oxLegacyBoxBV::oxLegacyBoxBV()
{
    mBox.Extent[0] = mBox.Extent[1] = mBox.Extent[2] = 1.0f;
}

oxLegacyBoxBV::oxLegacyBoxBV(const Box3<float>& box) : mBox(box)
{}

int oxLegacyBoxBV::GetBVType() const
{
    return BOX;
}

void oxLegacyBoxBV::SetCenter(const Vector3<float>& center)
{
    mBox.Center = center;
}

void oxLegacyBoxBV::SetRadius(float radius)
{
    // The radius becomes the half edge of a cube, so the box encloses a sphere of that radius. The
    // axes are kept.
    mBox.Extent[0] = mBox.Extent[1] = mBox.Extent[2] = radius;
}

const Vector3<float>& oxLegacyBoxBV::GetCenter() const
{
    return mBox.Center;
}

float oxLegacyBoxBV::GetRadius() const
{
    // The largest half extent, not the distance to a corner: extents 3, 4 and 12 give 12, while
    // the corners are 13 away.
    return std::max(mBox.Extent[0], std::max(mBox.Extent[1], mBox.Extent[2]));
}

void oxLegacyBoxBV::ComputeFromData(const oxVertexBuffer* buffer)
{
    int stride = 0;
    const char* first = oxBoundingVolume::residentPositions(buffer, stride);
    // With no readable positions or no vertices the box keeps its former value.
    if (!first || buffer->GetVertexQuantity() <= 0)
        return;
    // The stride lets the fit step over the other attributes interleaved with the positions.
    mBox = Wm4::ContOrientedBox(buffer->GetVertexQuantity(), reinterpret_cast<const Vector3<float>*>(first), stride);
}

void oxLegacyBoxBV::ComputeFromData(const oxTSharedArray<Vector3<float>>* points)
{
    if (!points || points->GetQuantity() <= 0)
        return;
    mBox = Wm4::ContOrientedBox(points->GetQuantity(), points->GetData());
}

void oxLegacyBoxBV::TransformBy(const oxGenericTransformation<float>& transformation, oxLegacyBoundingVolume* target)
{
    oxLegacyBoxBV* box = oxStaticCast<oxLegacyBoxBV>(target);
    // A target that is not a box is reported on the console and left unchanged.
    if (!box) {
        std::cout << "BoxBV::TransformBy assertion failed" << std::endl;
        return;
    }
    // Read everything before writing: the target may be this box.
    const Box3<float> source = mBox;
    const float norm = transformation.GetNorm();
    box->mBox.Center = transformation.ApplyForward(source.Center, true);
    for (int i = 0; i < 3; ++i) {
        // The axes take the matrix as it is and the size goes into the extents through the norm:
        // norm 2 turns extents 1, 2, 3 into 2, 4, 6. The axes stay orthonormal only if the matrix
        // is a pure rotation.
        box->mBox.Axis[i] = transformation.GetMatrix() * source.Axis[i];
        box->mBox.Extent[i] = norm * source.Extent[i];
    }
}

int oxLegacyBoxBV::WhichSide(const Wm4::Plane3<float>& plane) const
{
    const float distance = plane.Normal.Dot(mBox.Center) - plane.Constant;
    // Half the box's width as projected on the plane normal. For normal (0.6, 0.8, 0), axes along
    // X, Y, Z and extents of 1 it is 1.4, so a centre at distance 2 is in front and one at
    // distance 1 straddles. This expects a unit normal for distances in scene units, though the
    // sign holds for any length.
    float radius = 0.0f;
    for (int i = 0; i < 3; ++i)
        radius += std::fabs(plane.Normal.Dot(mBox.Axis[i])) * mBox.Extent[i];
    // A box that just touches the plane counts as wholly on its side, not as straddling.
    if (distance >= radius)
        return 1;
    if (distance <= -radius)
        return -1;
    return 0;
}

bool oxLegacyBoxBV::TestIntersection(const oxLegacyBoundingVolume* other) const
{
    if (const oxLegacyBoxBV* box = oxStaticCast<oxLegacyBoxBV>(other))
        return Wm4::IntrBox3Box3<float>(mBox, box->mBox).Test();
    if (const oxLegacySphereBV* sphere = oxStaticCast<oxLegacySphereBV>(other))
        return Wm4::IntrBox3Sphere3<float>(mBox, sphere->GetSphere()).Test();
    // A bound that is neither box nor sphere is reported as not intersecting.
    return false;
}

bool oxLegacyBoxBV::TestIntersection(const Vector3<float>& origin, const Vector3<float>& direction, float tmin,
                                     float tmax) const
{
    // The limits are compared exactly with Wm4's largest real, so an unbounded query must pass
    // that very constant; infinity would not match.
    if (tmin == -Math<float>::MAX_REAL)
        return Wm4::IntrLine3Box3<float>(Wm4::Line3<float>(origin, direction), mBox).Test();
    if (tmax == Math<float>::MAX_REAL)
        return Wm4::IntrRay3Box3<float>(Wm4::Ray3<float>(origin, direction), mBox).Test();
    const float half = 0.5f * tmax;
    return Wm4::IntrSegment3Box3<float>(Wm4::Segment3<float>(origin + direction * half, direction, half), mBox, true)
        .Test();
}

void oxLegacyBoxBV::CopyFrom(const oxLegacyBoundingVolume* other)
{
    if (const oxLegacyBoxBV* box = oxStaticCast<oxLegacyBoxBV>(other)) {
        mBox = box->mBox;
    } else if (const oxLegacySphereBV* sphere = oxStaticCast<oxLegacySphereBV>(other)) {
        // The cube around the sphere is larger than the sphere: radius 2 gives extents of 2 and
        // corners about 3.46 from the centre. The old orientation is discarded.
        mBox.Center = sphere->GetSphere().Center;
        mBox.Axis[0] = Vector3<float>::UNIT_X;
        mBox.Axis[1] = Vector3<float>::UNIT_Y;
        mBox.Axis[2] = Vector3<float>::UNIT_Z;
        mBox.Extent[0] = mBox.Extent[1] = mBox.Extent[2] = sphere->GetSphere().Radius;
    }
}

void oxLegacyBoxBV::GrowToContain(const oxLegacyBoundingVolume* other)
{
    if (const oxLegacyBoxBV* box = oxStaticCast<oxLegacyBoxBV>(other)) {
        // The merged box gets axes of its own, so growing can turn the box as well as enlarge it.
        mBox = Wm4::MergeBoxes(mBox, box->mBox);
    } else if (const oxLegacySphereBV* sphere = oxStaticCast<oxLegacySphereBV>(other)) {
        const float r = sphere->GetSphere().Radius;
        // The merge works on boxes only, so the sphere is replaced by its enclosing cube.
        const Box3<float> cube(sphere->GetSphere().Center, Vector3<float>::UNIT_X, Vector3<float>::UNIT_Y,
                               Vector3<float>::UNIT_Z, r, r, r);
        mBox = Wm4::MergeBoxes(mBox, cube);
    }
}

bool oxLegacyBoxBV::Contains(const Vector3<float>& point) const
{
    return Wm4::InBox(point, mBox);
}

void oxLegacyBoxBV::Load(oxBaseStream& stream, oxLink* link)
{
    // Base data comes first, then centre, axes and extents. The order must match Save exactly,
    // since nothing read here marks the fields.
    oxLegacyBoundingVolume::Load(stream, link);
    stream.Read(mBox.Center);
    stream.Read(3, mBox.Axis);
    stream.Read(3, mBox.Extent);
}

void oxLegacyBoxBV::Save(oxBaseStream& stream) const
{
    oxLegacyBoundingVolume::Save(stream);
    stream.Write(mBox.Center);
    stream.Write(3, mBox.Axis);
    stream.Write(3, mBox.Extent);
}

int64_t oxLegacyBoxBV::GetDiskUsed(const oxBaseStream& stream) const
{
    // Three floats for the centre, nine for the axes and three for the extents make 15 values of 4
    // bytes, 60 in all. Change this together with Load and Save.
    return oxLegacyBoundingVolume::GetDiskUsed(stream) + 60;
}

bool oxLegacyBoxBV::Equals(const oxRttiInterface* other) const
{
    // The type check must precede the cast below.
    if (!other || !other->IsDerived(TYPE) || !oxLegacyBoundingVolume::Equals(other))
        return false;
    const Box3<float>& box = static_cast<const oxLegacyBoxBV*>(other)->mBox;
    if (!(mBox.Center == box.Center))
        return false;
    // Compares exactly, without tolerance, so a box and its recomputed twin may differ by
    // rounding. An extent that is NaN makes the box unequal even to itself.
    for (int i = 0; i < 3; ++i)
        if (!(mBox.Axis[i] == box.Axis[i]) || !(mBox.Extent[i] == box.Extent[i]))
            return false;
    return true;
}

bool oxLegacyBoxBV::Clone(oxRttiInterface*& target) const
{
    // A null target is replaced by a new box that the caller receives through the reference; an
    // existing one is overwritten in place. A target of another type is refused before anything is
    // written.
    if (!target)
        target = new oxLegacyBoxBV;
    else if (!target->IsDerived(TYPE))
        return false;
    static_cast<oxLegacyBoxBV*>(target)->mBox = mBox;
    // The target is never null here, so the base part has an object to fill.
    return oxLegacyBoundingVolume::Clone(target);
}

} // namespace ox
