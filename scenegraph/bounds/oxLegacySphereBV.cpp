/*
 * Keeps one Wm4 sphere that can be fitted to points, transformed, merged with other bounds and
 * tested against planes, bounds and linear components. Other bounds arrive as base class pointers
 * and are told apart with oxStaticCast. A box is replaced by its enclosing sphere when it is
 * copied or merged, but is tested as a box. Streams hold the base class data first, then centre
 * and radius, and both registered type names lead to the same factory.
 */
#include "scenegraph/bounds/oxLegacySphereBV.h"

#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/bounds/oxLegacyBoxBV.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxTSharedArray.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "platform/wm4/Wm4ContSphere3.h"
#include "platform/wm4/Wm4IntrBox3Sphere3.h"
#include "platform/wm4/Wm4IntrLine3Sphere3.h"
#include "platform/wm4/Wm4IntrRay3Sphere3.h"
#include "platform/wm4/Wm4IntrSegment3Sphere3.h"
#include "platform/wm4/Wm4IntrSphere3Sphere3.h"
#include "platform/wm4/Wm4Math.h"

#include <cmath>
#include <iostream>

namespace ox {

using Wm4::Math;
using Wm4::Sphere3;
using Wm4::Vector3;

const oxRtti oxLegacySphereBV::TYPE("oxCore.oxLegacySphereBV", &oxLegacyBoundingVolume::TYPE);
OX_IMPLEMENT_FACTORY(oxLegacySphereBV)

namespace {
const char* const kOldTypeName = "oxCore.oxSphereBV";

// Gives half of the full diagonal, because Wm4 extents are measured from the box centre: extents
// 1, 2, 2 give sqrt(1 + 4 + 4) = 3, the radius of the sphere through the corners.
float boxDiagonal(const Wm4::Box3<float>& box)
{
    return std::sqrt(box.Extent[0] * box.Extent[0] + box.Extent[1] * box.Extent[1] + box.Extent[2] * box.Extent[2]);
}
} // namespace

bool oxLegacySphereBV::RegisterFactory()
{
    // Both calls run before their results are combined, so a failure under one name does not keep
    // the other from being registered.
    const bool current = RegisterFactoryFunction(TYPE.GetName(), &Factory);
    const bool old = RegisterFactoryFunction(kOldTypeName, &Factory);
    return current && old;
}

bool oxLegacySphereBV::UnRegisterFactory()
{
    const bool current = UnregisterFactoryFunction(TYPE.GetName());
    const bool old = UnregisterFactoryFunction(kOldTypeName);
    return current && old;
}

oxLegacySphereBV::oxLegacySphereBV() = default;

oxLegacySphereBV::oxLegacySphereBV(const Sphere3<float>& sphere) : mSphere(sphere)
{}

int oxLegacySphereBV::GetBVType() const
{
    return SPHERE;
}

void oxLegacySphereBV::SetCenter(const Vector3<float>& center)
{
    mSphere.Center = center;
}

void oxLegacySphereBV::SetRadius(float radius)
{
    mSphere.Radius = radius;
}

const Vector3<float>& oxLegacySphereBV::GetCenter() const
{
    return mSphere.Center;
}

float oxLegacySphereBV::GetRadius() const
{
    return mSphere.Radius;
}

void oxLegacySphereBV::ComputeFromData(const oxVertexBuffer* buffer)
{
    int stride = 0;
    const char* first = oxBoundingVolume::residentPositions(buffer, stride);
    // Without readable positions or vertices the previous sphere is kept, not reset.
    if (!first || buffer->GetVertexQuantity() <= 0)
        return;
    // The centre is the middle of the axis-aligned box of the points: x values 0, 1 and 10 on one
    // axis give centre 5 and radius 5, however the points cluster.
    mSphere =
        Wm4::ContSphereOfAABB(buffer->GetVertexQuantity(), reinterpret_cast<const Vector3<float>*>(first), stride);
}

void oxLegacySphereBV::ComputeFromData2(const oxVertexBuffer* buffer)
{
    int stride = 0;
    const char* first = oxBoundingVolume::residentPositions(buffer, stride);
    if (!first || buffer->GetVertexQuantity() <= 0)
        return;
    // The centre follows the point density: x values 0, 1 and 10 give centre 3.67 and, to reach
    // the farthest point, radius 6.33.
    mSphere =
        Wm4::ContSphereAverage(buffer->GetVertexQuantity(), reinterpret_cast<const Vector3<float>*>(first), stride);
}

void oxLegacySphereBV::ComputeFromData(const oxTSharedArray<Vector3<float>>* points)
{
    if (points && points->GetQuantity() > 0)
        mSphere = Wm4::ContSphereAverage(points->GetQuantity(), points->GetData());
    std::cout << "Update bounding volume from sphereBV" << std::endl;
}

void oxLegacySphereBV::TransformBy(const oxGenericTransformation<float>& transformation, oxLegacyBoundingVolume* target)
{
    oxLegacySphereBV* sphere = oxStaticCast<oxLegacySphereBV>(target);
    if (!sphere) {
        std::cout << "oxLegacySphereBV::TransformBy assertion failed" << std::endl;
        return;
    }
    // The copy keeps the inputs fixed while the target is written, which matters when the target
    // is this same bound.
    const Sphere3<float> source = mSphere;
    sphere->mSphere.Center = transformation.ApplyForward(source.Center, true);
    // The sphere stays a sphere under scaling, so its radius takes the single factor GetNorm: a
    // norm of 2 turns radius 3 into 6.
    sphere->mSphere.Radius = transformation.GetNorm() * source.Radius;
}

int oxLegacySphereBV::WhichSide(const Wm4::Plane3<float>& plane) const
{
    // This is a signed distance comparable with the radius only if the plane normal has unit
    // length.
    const float distance = plane.Normal.Dot(mSphere.Center) - plane.Constant;
    // Touching counts as being on one side: radius 2 gives -1 at distance -2, 0 at distance 1 and
    // 1 at distance 2. A sphere of radius 0 lying on the plane gives -1, as this test comes first.
    if (distance <= -mSphere.Radius)
        return -1;
    if (distance >= mSphere.Radius)
        return 1;
    return 0;
}

bool oxLegacySphereBV::TestIntersection(const oxLegacyBoundingVolume* other) const
{
    if (const oxLegacyBoxBV* box = oxStaticCast<oxLegacyBoxBV>(other))
        return Wm4::IntrBox3Sphere3<float>(box->GetBox(), mSphere).Test();
    if (const oxLegacySphereBV* sphere = oxStaticCast<oxLegacySphereBV>(other))
        return Wm4::IntrSphere3Sphere3<float>(mSphere, sphere->mSphere).Test();
    // A bound that is neither box nor sphere is reported as not intersecting.
    return false;
}

bool oxLegacySphereBV::TestIntersection(const Vector3<float>& origin, const Vector3<float>& direction, float tmin,
                                        float tmax) const
{
    // The bounds select the kind of component by exact comparison with MAX_REAL, so an infinity
    // does not stand in for it. This test comes first: with tmin at -MAX_REAL a line is used
    // whatever tmax is.
    if (tmin == -Math<float>::MAX_REAL)
        return Wm4::IntrLine3Sphere3<float>(Wm4::Line3<float>(origin, direction), mSphere).Test();
    if (tmax == Math<float>::MAX_REAL)
        return Wm4::IntrRay3Sphere3<float>(Wm4::Ray3<float>(origin, direction), mSphere).Test();
    // Wm4 segments are stored as centre, direction and half length: tmax 10 gives a centre 5 along
    // the direction and an extent of 5.
    const float half = 0.5f * tmax;
    return Wm4::IntrSegment3Sphere3<float>(Wm4::Segment3<float>(origin + direction * half, direction, half), mSphere)
        .Test();
}

void oxLegacySphereBV::CopyFrom(const oxLegacyBoundingVolume* other)
{
    if (const oxLegacySphereBV* sphere = oxStaticCast<oxLegacySphereBV>(other)) {
        mSphere = sphere->mSphere;
    } else if (const oxLegacyBoxBV* box = oxStaticCast<oxLegacyBoxBV>(other)) {
        mSphere.Center = box->GetBox().Center;
        mSphere.Radius = boxDiagonal(box->GetBox());
    }
}

void oxLegacySphereBV::GrowToContain(const oxLegacyBoundingVolume* other)
{
    if (const oxLegacySphereBV* sphere = oxStaticCast<oxLegacySphereBV>(other)) {
        mSphere = Wm4::MergeSpheres(mSphere, sphere->mSphere);
    } else if (const oxLegacyBoxBV* box = oxStaticCast<oxLegacyBoxBV>(other)) {
        // The box is enclosed in a sphere before merging, so the result contains the box but can
        // be larger than needed. Other bound types leave this sphere unchanged.
        mSphere = Wm4::MergeSpheres(mSphere, Sphere3<float>(box->GetBox().Center, boxDiagonal(box->GetBox())));
    }
}

bool oxLegacySphereBV::Contains(const Vector3<float>& point) const
{
    return Wm4::InSphere(point, mSphere);
}

void oxLegacySphereBV::Load(oxBaseStream& stream, oxLink* link)
{
    // The reading order must mirror Save: base class data, centre, then radius.
    oxLegacyBoundingVolume::Load(stream, link);
    stream.Read(mSphere.Center);
    stream.Read(mSphere.Radius);
}

void oxLegacySphereBV::Save(oxBaseStream& stream) const
{
    oxLegacyBoundingVolume::Save(stream);
    stream.Write(mSphere.Center);
    stream.Write(mSphere.Radius);
}

int64_t oxLegacySphereBV::GetDiskUsed(const oxBaseStream& stream) const
{
    // Three 4-byte floats for the centre and one for the radius; this must change together with
    // Save.
    return oxLegacyBoundingVolume::GetDiskUsed(stream) + 16;
}

bool oxLegacySphereBV::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxLegacyBoundingVolume::Equals(other))
        return false;
    // The cast relies on the IsDerived check above.
    const Sphere3<float>& sphere = static_cast<const oxLegacySphereBV*>(other)->mSphere;
    // The centre limit is squared, so centres may lie almost 0.001 apart, while radii may differ
    // by almost 0.0001.
    return (mSphere.Center - sphere.Center).SquaredLength() < 1e-6f &&
           std::fabs(double(mSphere.Radius) - double(sphere.Radius)) < 1e-4;
}

bool oxLegacySphereBV::Clone(oxRttiInterface*& target) const
{
    // A null target receives a new object that the caller must manage; a target of an unrelated
    // type is refused before anything is written to it.
    if (!target)
        target = new oxLegacySphereBV;
    else if (!target->IsDerived(TYPE))
        return false;
    static_cast<oxLegacySphereBV*>(target)->mSphere = mSphere;
    return oxLegacyBoundingVolume::Clone(target);
}

} // namespace ox
