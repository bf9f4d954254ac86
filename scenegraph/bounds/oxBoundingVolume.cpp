/*
 * Keeps a bounding volume as an axis-aligned box: a centre, three half extents and a radius that
 * is normally derived from them. computeRadiusFromExtent answers -1 for unusable extents, which
 * isValid rejects, so empty and overflowing boxes share one invalid state. Queries, transforms and
 * merges check for that state before using the numbers. The generally named operations forward to
 * their box variants. Streams and the older volume classes are converted to and from this same
 * form.
 */
#include "scenegraph/bounds/oxBoundingVolume.h"

#include "scenegraph/bounds/oxLegacyBoxBV.h"
#include "scenegraph/bounds/oxLegacySphereBV.h"
#include "scenegraph/core/oxTSharedArray.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "platform/wm4/Wm4ContBox3.h"
#include "platform/wm4/Wm4IntrBox3Box3.h"
#include "platform/wm4/Wm4IntrLine3Box3.h"
#include "platform/wm4/Wm4IntrRay3Box3.h"
#include "platform/wm4/Wm4IntrSegment3Box3.h"
#include "platform/wm4/Wm4Math.h"
#include "system/oxLog.h"

#include <cmath>
#include <cstring>
#include <string>

namespace ox {

using Wm4::Box3;
using Wm4::Math;
using Wm4::Vector3;

namespace {

constexpr uint32_t kVersion606 = 0x60006;
// The major version sits above the low 16 bits and the minor within them: 0x1C is 28.
constexpr uint32_t kVersion628 = 0x6001C;
constexpr float kLargest = 3.4028235e38f;

} // namespace

// Half the box diagonal: extents 1, 2, 2 give 3. Extents of 1e20 overflow when squared and give
// -1. A NaN extent slips past the checks and comes out as a NaN radius, which isValid rejects.
float oxBoundingVolume::computeRadiusFromExtent(const float* extent)
{
    for (int i = 0; i < 3; ++i)
        if (std::isinf(extent[i]) || extent[i] < 0.0f)
            return -1.0f;
    const float radius = std::sqrt(extent[1] * extent[1] + extent[0] * extent[0] + extent[2] * extent[2]);
    return std::isinf(radius) ? -1.0f : radius;
}

// Returns true whatever the extents are; a caller who needs to know whether they were usable has
// to ask isValid.
bool oxBoundingVolume::setBoxExtent(const Vector3<float>& extent)
{
    for (int i = 0; i < 3; ++i)
        mExtent[i] = extent[i];
    mRadius = computeRadiusFromExtent(mExtent);
    return true;
}

bool oxBoundingVolume::getBBox(Box3<float>& box) const
{
    box.Center = mCenter;
    box.Axis[0] = Vector3<float>::UNIT_X;
    box.Axis[1] = Vector3<float>::UNIT_Y;
    box.Axis[2] = Vector3<float>::UNIT_Z;
    for (int i = 0; i < 3; ++i)
        box.Extent[i] = mExtent[i];
    return true;
}

// Takes centre and extents but not box.Axis, so the box passed in has to be aligned with the
// coordinate axes.
bool oxBoundingVolume::setBBox(const Box3<float>& box)
{
    mCenter = box.Center;
    for (int i = 0; i < 3; ++i)
        mExtent[i] = box.Extent[i];
    mRadius = computeRadiusFromExtent(mExtent);
    return true;
}

bool oxBoundingVolume::isValid() const
{
    // Written so that a NaN fails every comparison and so the test.
    return mRadius >= 0.0f && mExtent[0] >= 0.0f && mExtent[1] >= 0.0f && mExtent[2] >= 0.0f;
}

// An invalid source leaves this volume unchanged, unlike plain assignment.
void oxBoundingVolume::copyFrom(const oxBoundingVolume& other)
{
    if (other.isValid())
        *this = other;
}

void oxBoundingVolume::makeEmptyBox()
{
    mCenter = Vector3<float>(0.0f, 0.0f, 0.0f);
    // Negative extents rather than zero ones mark emptiness, since a zero-sized box is a valid
    // single point.
    mExtent[0] = mExtent[1] = mExtent[2] = -1.0f;
    mRadius = computeRadiusFromExtent(mExtent);
}

void oxBoundingVolume::computeFromPoints(int quantity, const char* first, int stride)
{
    float minimum[3] = {kLargest, kLargest, kLargest};
    float maximum[3] = {-kLargest, -kLargest, -kLargest};
    for (int i = 0; i < quantity; ++i) {
        float p[3];
        std::memcpy(p, first + static_cast<size_t>(i) * static_cast<size_t>(stride), sizeof(p));
        for (int k = 0; k < 3; ++k) {
            // A NaN coordinate fails both comparisons and so doesn't affect the box.
            if (p[k] < minimum[k])
                minimum[k] = p[k];
            if (p[k] > maximum[k])
                maximum[k] = p[k];
        }
    }
    if (quantity <= 0) {
        // No point: the empty volume, whatever was there.
        makeEmptyBox();
        return;
    }
    // Values from -1 to 3 on an axis give centre 1 and half extent 2. A single point gives zero
    // extents and radius 0, which is still valid.
    for (int k = 0; k < 3; ++k) {
        mCenter[k] = 0.5f * (minimum[k] + maximum[k]);
        mExtent[k] = 0.5f * (maximum[k] - minimum[k]);
    }
    mRadius = computeRadiusFromExtent(mExtent);
}

void oxBoundingVolume::computeFromData(const oxTSharedArray<Vector3<float>>* points)
{
    computeFromDataBox(points);
}

void oxBoundingVolume::computeFromDataBox(const oxTSharedArray<Vector3<float>>* points)
{
    // A missing array leaves the volume as it was, whereas an empty one makes it the empty box.
    if (!points)
        return;
    computeFromPoints(points->GetQuantity(), reinterpret_cast<const char*>(points->GetData()),
                      int(sizeof(Vector3<float>)));
}

void oxBoundingVolume::transformBy(const oxGenericTransformation<float>& transformation, oxBoundingVolume& target) const
{
    transformBoxBy(transformation, target);
}

void oxBoundingVolume::transformBoxBy(const oxGenericTransformation<float>& transformation,
                                      oxBoundingVolume& target) const
{
    // An invalid source leaves target untouched rather than making it invalid.
    if (!isValid())
        return;
    // Read everything first: target may alias this volume.
    const Vector3<float> center = mCenter;
    const float extent[3] = {mExtent[0], mExtent[1], mExtent[2]};
    target.mCenter = transformation.ApplyForward(center, true);

    float minimum[3] = {kLargest, kLargest, kLargest};
    float maximum[3] = {-kLargest, -kLargest, -kLargest};
    // The bits of corner choose the signs: 5 is binary 101, so +x, -y, +z.
    for (int corner = 0; corner < 8; ++corner) {
        Vector3<float> p(center[0] + ((corner & 1) ? extent[0] : -extent[0]),
                         center[1] + ((corner & 2) ? extent[1] : -extent[1]),
                         center[2] + ((corner & 4) ? extent[2] : -extent[2]));
        if (!transformation.IsIdentity()) {
            // Scale held apart from the matrix has to be applied first, in the box's own axes,
            // before rotation and translation.
            if (transformation.IsRSMatrix()) {
                const Vector3<float>& scale = transformation.GetScale();
                p = Vector3<float>(p[0] * scale[0], p[1] * scale[1], p[2] * scale[2]);
            }
            p = transformation.GetMatrix() * p + transformation.GetTranslate();
        }
        for (int k = 0; k < 3; ++k) {
            if (p[k] < minimum[k])
                minimum[k] = p[k];
            if (p[k] > maximum[k])
                maximum[k] = p[k];
        }
    }
    // The result is the aligned box around the moved corners, so rotation can enlarge it: half
    // extents of 1 turned 45 degrees about z become about 1.41, 1.41 and 1. Chained transforms can
    // thus be looser than one combined transform.
    for (int k = 0; k < 3; ++k)
        target.mExtent[k] = (maximum[k] - minimum[k]) * 0.5f;
    target.mRadius = computeRadiusFromExtent(target.mExtent);
}

void oxBoundingVolume::growToContain(const oxBoundingVolume& other)
{
    growToContainBox(other);
}

void oxBoundingVolume::growToContainBox(const oxBoundingVolume& other)
{
    if (!other.isValid())
        return;
    // Nothing to merge with yet, so an empty volume can serve as the start of an accumulation.
    if (!isValid()) {
        *this = other;
        return;
    }
    Box3<float> a, b;
    getBBox(a);
    other.getBBox(b);
    // Both boxes carry the unit axes, so the merged one does too and setBBox loses no orientation.
    setBBox(Wm4::MergeBoxes(a, b));
}

int oxBoundingVolume::whichSide(const Wm4::Plane3<float>& plane) const
{
    return whichBoxSide(plane);
}

int oxBoundingVolume::whichBoxSide(const Wm4::Plane3<float>& plane) const
{
    // Answers 0, as for a straddling box, so an invalid bound doesn't get its object culled.
    if (!isValid())
        return 0;
    const float distance = plane.Normal.Dot(mCenter) - plane.Constant;
    // The box's reach along the normal: extents (1, 2, 3) and normal (0, 0, -1) give 3. A box that
    // just touches the plane counts as being on its side, not as straddling.
    const float radius = std::fabs(plane.Normal[0]) * mExtent[0] + std::fabs(plane.Normal[1]) * mExtent[1] +
                         std::fabs(plane.Normal[2]) * mExtent[2];
    if (distance >= radius)
        return 1;
    if (distance <= -radius)
        return -1;
    return 0;
}

bool oxBoundingVolume::testIntersection(const Vector3<float>& origin, const Vector3<float>& direction, float tmin,
                                        float tmax) const
{
    return testIntersectionBox(origin, direction, tmin, tmax);
}

bool oxBoundingVolume::testIntersectionBox(const Vector3<float>& origin, const Vector3<float>& direction, float tmin,
                                           float tmax) const
{
    if (!isValid())
        return false;
    Box3<float> box;
    getBBox(box);
    // The sentinel limits choose the shape: an unbounded tmin means a full line, an unbounded tmax
    // a ray. Otherwise tmin isn't used, and the segment runs from the origin.
    if (tmin == -Math<float>::MAX_REAL)
        return Wm4::IntrLine3Box3<float>(Wm4::Line3<float>(origin, direction), box).Test();
    if (tmax == Math<float>::MAX_REAL)
        return Wm4::IntrRay3Box3<float>(Wm4::Ray3<float>(origin, direction), box).Test();
    // The segment is given by its middle and half length: tmax 10 places the middle 5 along the
    // direction and reaches 5 each way.
    const float half = 0.5f * tmax;
    return Wm4::IntrSegment3Box3<float>(Wm4::Segment3<float>(origin + direction * half, direction, half), box, true)
        .Test();
}

bool oxBoundingVolume::testIntersection(const oxBoundingVolume& other) const
{
    return testIntersectionBox(other);
}

bool oxBoundingVolume::testIntersectionBox(const oxBoundingVolume& other) const
{
    if (!isValid() || !other.isValid())
        return false;
    Box3<float> a, b;
    getBBox(a);
    other.getBBox(b);
    return Wm4::IntrBox3Box3<float>(a, b).Test();
}

bool oxBoundingVolume::contains(const Vector3<float>& point) const
{
    return containsBox(point);
}

bool oxBoundingVolume::containsBox(const Vector3<float>& point) const
{
    if (!isValid())
        return false;
    Box3<float> box;
    getBBox(box);
    return Wm4::InBox(point, box);
}

// The sizes mirror readFromStream. The newer form is radius 4 + extents 12 + centre 12 = 28 bytes.
// The older one is a flag byte and centre, 13, plus 48 for a box's axes and extents or 4 for a
// sphere's radius.
int oxBoundingVolume::getDiskUsed(const oxBaseStream& stream, bool isBox) const
{
    if (stream.IsVersionAtLeast(kVersion628))
        return 28;
    return isBox ? 61 : 17;
}

bool oxBoundingVolume::writeToStream(oxBaseStream& stream) const
{
    if (!stream.IsVersionAtLeast(kVersion628) && stream.IsVersionAtLeast(kVersion606)) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "Bounds cannot be written at stream version " << std::to_string(stream.GetVersion().GetMajor()) << "."
            << std::to_string(stream.GetVersion().GetMinor()) << ": readers of 6.06 to 6.27 expect the older form";
        stream.setStreamError();
        return false;
    }
    stream.Write(mRadius);
    stream.Write(3, mExtent);
    stream.Write(mCenter);
    return true;
}

// The result tells box from sphere, not success from failure: false means that an older sphere
// record was read.
bool oxBoundingVolume::readFromStream(oxBaseStream& stream)
{
    if (stream.IsVersionAtLeast(kVersion628)) {
        stream.Read(mRadius);
        stream.Read(3, mExtent);
        stream.Read(mCenter);
        return true;
    }
    bool sphere = false;
    stream.Read(sphere);
    stream.Read(mCenter);
    if (sphere) {
        float radius = -1.0f;
        stream.Read(radius);
        // The box is drawn around the sphere, so mRadius grows to the box's half diagonal: a
        // stored radius of 2 becomes about 3.46.
        mExtent[0] = mExtent[1] = mExtent[2] = radius;
        mRadius = computeRadiusFromExtent(mExtent);
        return false;
    }
    Vector3<float> axes[3];
    // Read to move the stream on to the extents; the axes themselves aren't kept.
    stream.Read(3, axes);
    stream.Read(3, mExtent);
    mRadius = computeRadiusFromExtent(mExtent);
    return true;
}

oxLegacyBoundingVolume* oxBoundingVolume::createLegacyVolume() const
{
    if (!isValid())
        return nullptr;
    // mRadius is the half diagonal, so the sphere encloses the whole box. The object is newly
    // allocated for the caller.
    return new oxLegacySphereBV(Wm4::Sphere3<float>(mCenter, mRadius));
}

void oxBoundingVolume::assign(const oxLegacyBoundingVolume* legacy)
{
    if (!legacy)
        return;
    if (legacy->GetBVType() != oxLegacyBoundingVolume::SPHERE) {
        // Only a real box has extents to take; anything else is left alone.
        const oxLegacyBoxBV* boxVolume = oxStaticCast<oxLegacyBoxBV>(legacy);
        if (!boxVolume)
            return;
        const Box3<float>& box = boxVolume->GetBox();
        mCenter = box.Center;
        for (int i = 0; i < 3; ++i)
            mExtent[i] = box.Extent[i];
        mRadius = computeRadiusFromExtent(mExtent);
        return;
    }
    mCenter = legacy->GetCenter();
    const float r = legacy->GetRadius();
    mExtent[0] = mExtent[1] = mExtent[2] = r;
    // The half diagonal of a cube with half extent r. A negative r still gives a positive radius
    // here, but its negative extents make isValid fail.
    mRadius = std::sqrt(3.0f * r * r);
}

} // namespace ox
