/*
 * Keeps a light's frame, cone and bounding data consistent, and streams, compares and clones the
 * light. setDirection rebuilds the frame that computeBoundingVolume relies on for spot lights, and
 * setBoundingVolume measures depth from the position and direction held at that moment. For
 * streaming, Register and Save write the light, while Load reads the fields and leaves the
 * geometry reference for Link to resolve. Save, Load and GetDiskUsed describe one layout, so a
 * field added to one must be added to the others under the same version test.
 */
#include "scenegraph/lights/oxLight.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxLink.h"
#include "scenegraph/geometry/detail/oxVertexView.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/lights/oxAbstractShadowMap.h"
#include "scenegraph/stream/oxBaseStream.h"

#include "platform/wm4/Wm4Math.h"

#include <algorithm>
#include <cmath>

namespace ox {

// The names follow the order of LightType, so a type's value is its index here.
OX_IMPLEMENT_RTTI(oxLight, "oxCore.oxLight", oxObject)
OX_IMPLEMENT_FACTORY(oxLight)

const char* const oxLight::ms_aacType[4] = {"LT_AMBIENT", "LT_DIRECTIONAL", "LT_POINT", "LT_SPOT"};
// Read once by each constructor; changing it later leaves existing lights as they are.
bool oxLight::msShouldUpdateShadows = false;

using Vec3 = Wm4::Vector3<float>;

namespace {

// The major version sits above the low 16 bits and the minor version in them: 0x5000A is 5.10 and
// 0x50012 is 5.18. Each constant marks the version from which a group of fields is in the stream.
constexpr uint32_t kVersion407 = 0x40007;
constexpr uint32_t kVersion408 = 0x40008;
constexpr uint32_t kVersion510 = 0x5000A;
constexpr uint32_t kVersion518 = 0x50012;
constexpr uint32_t kVersion520 = 0x50014;

// An absolute tolerance, whatever the size of the values. A NaN is close to nothing, itself
// included, so a light holding one does not equal itself.
bool close(float a, float b)
{
    return std::fabs(a - b) < 1e-6f;
}

// The limit applies to the squared length, so vectors up to about 0.001 apart match: a gap of
// 0.0005 gives 0.00000025 and passes, though close would reject the same gap between two floats.
bool closeVector(const Vec3& a, const Vec3& b)
{
    return (a - b).SquaredLength() < 1e-6f;
}

} // namespace

// Leaves the header's initial values in place, among them an all-zero frame that isValidFrame
// rejects. Clone starts from such a light and then overwrites the frame.
oxLight::oxLight() : mShouldUpdateShadow(msShouldUpdateShadows)
{}

// Starts with a valid frame looking down -Z, and with a cosine and sine that match the angle of
// pi. The colours stay black until they are set.
oxLight::oxLight(LightType type)
    : mDirection(0.0f, 0.0f, -1.0f),
      mUp(0.0f, 1.0f, 0.0f),
      mRight(1.0f, 0.0f, 0.0f),
      mConstant(1.0f),
      mIntensity(1.0f),
      mAngle(float(M_PI)),
      mCosAngle(-1.0f),
      mSinAngle(0.0f),
      mShadowMapSize(512),
      mType(type),
      mShouldUpdateShadow(msShouldUpdateShadows)
{}

oxLight::~oxLight()
{
    // The renderer frees what it bound to the light first.
    release();
}

// U is built perpendicular to D by swapping two of D's components and negating one, with the third
// left at zero. For D = (0, 0, -1) the first branch gives U = (1, 0, 0) and R = (0, -1, 0). That
// is a quarter turn about D from the constructor's frame, so the roll is not kept.
void oxLight::setDirection(const Vec3& direction)
{
    mDirection = detail::normalisedOrZero(direction);
    const Vec3& d = mDirection;
    // Leaving out the smaller of X and Y keeps the divisor away from zero for any unit direction.
    if (std::fabs(d.X()) >= std::fabs(d.Y())) {
        const float length = std::sqrt(d.X() * d.X() + d.Z() * d.Z());
        // Here the length is zero only for a zero direction, which then yields a zero U and R.
        mUp = length > 0.0f ? Vec3(-d.Z(), 0.0f, d.X()) / length : Vec3(0.0f, 0.0f, 0.0f);
    } else {
        // No zero test is needed: |Y| is strictly greater than |X| in this branch, so Y is not
        // zero.
        const float length = std::sqrt(d.Y() * d.Y() + d.Z() * d.Z());
        mUp = Vec3(0.0f, d.Z(), -d.Y()) / length;
    }
    mRight = mDirection.Cross(mUp);
}

bool oxLight::isValidFrame() const
{
    constexpr float tolerance = Wm4::Math<float>::ZERO_TOLERANCE;
    // The three dot products test that the axes are perpendicular, and the triple product D . (U x
    // R) must be 1. A mirrored frame gives -1 and a zero frame gives 0, so both fail.
    return std::fabs(mDirection.Dot(mUp)) <= tolerance && std::fabs(mDirection.Dot(mRight)) <= tolerance &&
           std::fabs(mUp.Dot(mRight)) <= tolerance && std::fabs(1.0f - mDirection.Dot(mUp.Cross(mRight))) <= tolerance;
}

// Takes radians. The cosine and sine are kept beside the angle, so the angle must change through
// here for the three to agree.
void oxLight::setAngle(float angle)
{
    mAngle = angle;
    mCosAngle = std::cos(angle);
    mSinAngle = std::sin(angle);
}

void oxLight::setDirty(bool dirty)
{
    mDirty = dirty;
    // Only shadow maps bind themselves to lights.
    if (oxResourceIdentifier* identifier = getIdentifier())
        static_cast<oxAbstractShadowMap*>(identifier)->markDirty(true);
}

void oxLight::setBoundingVolume(oxGeometry* geometry, bool computeDepth)
{
    // The geometry is stored even when no depth is asked for; the previous depth then stays as it
    // was.
    mBoundingVolume = geometry;
    if (!computeDepth)
        return;
    float farthest = 0.0f;
    const detail::oxVertexView view(geometry ? geometry->getVertexBuffer() : nullptr);
    if (view.valid()) {
        // Starting from minus infinity lets vertices behind the light count as negative depths.
        // Depths of -3 and 5 give 5, while -3 alone, or no vertices at all, ends as 0 through the
        // clamp below.
        farthest = -std::numeric_limits<float>::infinity();
        for (int i = 0; i < view.count(); ++i)
            farthest = std::max(farthest, (view.position(i) - mPosition).Dot(mDirection));
    }
    mMaxVisibleDepth = farthest > 0.0f ? farthest : 0.0f;
}

void oxLight::sortLightVector(std::vector<oxLight*>& lights)
{
    // Null entries fail the test and end up behind the casters, among the lights that cast no
    // shadow.
    std::partition(lights.begin(), lights.end(), [](const oxLight* light) { return light && light->mCastShadow; });
}

// A point light gets planes that touch the sphere of radius mFarEnd, a spot light gets a pyramid
// around its cone, and the other types append nothing. The work is done in double, although the
// light stores floats.
void oxLight::computeBoundingVolume(int count, std::vector<Wm4::Vector4<double>>& planes) const
{
    using V = Wm4::Vector3<double>;
    const V position(mPosition.X(), mPosition.Y(), mPosition.Z());
    const double reach = mFarEnd;
    // The plane of inward normal n through point p.
    auto addPlane = [&planes](const V& n, const V& p) { planes.emplace_back(n.X(), n.Y(), n.Z(), -n.Dot(p)); };
    if (mType == LT_POINT) {
        addPlane(V(0, 0, 1), position - V(0, 0, reach));
        addPlane(V(0, 0, -1), position + V(0, 0, reach));
        // There are n rings of 2n planes each, plus the two caps: a count of 8 gives n = 4 and 2 +
        // 4 * 8 = 34 planes. A count below 2 leaves only the caps.
        const int n = count / 2;
        for (int i = 0; i < n; ++i) {
            // Rings sit at the middle of equal height slices: with a reach of 1 and n = 4 the
            // heights are -0.75, -0.25, 0.25 and 0.75.
            const double h = -reach + (i + 0.5) * 2.0 * reach / n;
            // The max keeps a rounding error from putting a negative number under the root.
            const double rho = std::sqrt(std::max(reach * reach - h * h, 0.0));
            for (int j = 0; j < 2 * n; ++j) {
                const double theta = (j + 0.5) * M_PI / n;
                const V offset(rho * std::cos(theta), rho * std::sin(theta), h);
                const double length = offset.Length();
                // The offset runs from the centre to the sphere, so its negated unit vector points
                // inward. With a reach of 0 there is no direction, and the normal becomes zero.
                addPlane(length > 0.0 ? -offset / length : V(0, 0, 0), position + offset);
            }
        }
    } else if (mType == LT_SPOT) {
        const V d(mDirection.X(), mDirection.Y(), mDirection.Z());
        const V u(mUp.X(), mUp.Y(), mUp.Z());
        const V r(mRight.X(), mRight.Y(), mRight.Z());
        // The near plane is kept slightly in front of the light even when mNearStart is 0,
        // provided the reach is positive.
        addPlane(d, position + d * std::max(double(mNearStart), 1e-6 * reach));
        addPlane(-d, position + d * reach);
        // mAngle is measured from the axis to the side of the cone, so t is the cone's radius at
        // distance 1.
        const double t = std::tan(double(mAngle));
        for (int i = 0; i < count; ++i) {
            const double phi = i * 2.0 * M_PI / count;
            const V s = (u * std::cos(phi) + r * std::sin(phi)) * t;
            // g runs along the side of the cone. Crossing it with d x s gives t * t * d - s for a
            // perpendicular frame of unit length: perpendicular to g and leaning towards the axis.
            // With t = 1, D = (0, 0, -1) and s = (0, 1, 0) this is (0, -1, -1) before normalising.
            const V g = d + s;
            V normal = g.Cross(d.Cross(s));
            const double length = normal.Length();
            normal = length > 0.0 ? normal / length : V(0, 0, 0);
            // Every side plane passes through the light's position, which is the tip of the cone.
            addPlane(normal, position);
        }
    }
}

// Streaming.

bool oxLight::Register(oxBaseStream& stream) const
{
    if (!oxObject::Register(stream))
        return false;
    // The geometry is registered under the same version test as the reference that Save writes to
    // it.
    if (stream.IsVersionAtLeast(kVersion518) && mBoundingVolume)
        return mBoundingVolume->Register(stream);
    return true;
}

// The order of the writes is the file format: Load reads the same fields in the same order under
// the same tests.
void oxLight::Save(oxBaseStream& stream) const
{
    oxObject::Save(stream);
    if (stream.IsVersionAtLeast(kVersion407))
        stream.Write(int32_t(mType));
    for (const Vec3* v : {&mPosition, &mDirection, &mUp, &mRight})
        stream.Write(*v);
    stream.Write(mAmbient);
    stream.Write(mDiffuse);
    stream.Write(mSpecular);
    for (float value : {mIntensity, mConstant, mLinear, mQuadratic, mAngle, mCosAngle, mSinAngle, mExponent})
        stream.Write(value);
    if (stream.IsVersionAtLeast(kVersion408)) {
        for (float value : {mNearStart, mNearEnd, mFarStart, mFarEnd})
            stream.Write(value);
        stream.Write(mShape);
        for (float value : {mHotSpot, mFalloff, mNearOn, mFarOn})
            stream.Write(value);
        // Fills a slot whose value Load discards; without it every later field would be read 12
        // bytes too early.
        stream.Write(Vec3(0.0f, 0.0f, 0.0f));
        stream.Write(mCastShadow);
        stream.Write(mOn);
        stream.Write(mShadowMapSize);
        stream.Write(mBias);
        stream.Write(mSampleRange);
        stream.Write(mDiffuseUsed);
        stream.Write(mSpecularUsed);
    }
    if (stream.IsVersionAtLeast(kVersion510)) {
        stream.Write(mShadowDegradation);
        stream.Write(mHighQualityShadow);
        stream.Write(mBleedValue);
        stream.Write(mOffset);
    }
    if (stream.IsVersionAtLeast(kVersion518)) {
        stream.Write(static_cast<const oxRttiInterface*>(mBoundingVolume.get()));
        stream.Write(mMaxVisibleDepth);
    }
    if (stream.IsVersionAtLeast(kVersion520))
        stream.Write(mCascadeScattering);
}

int64_t oxLight::GetDiskUsed(const oxBaseStream& stream) const
{
    // The 116 bytes are four vectors and three colours of 12 each plus eight floats. Version 4.8
    // adds 64: eleven 4-byte values, one vector, four one-byte flags and the 4-byte shape. The 13
    // below are three floats and a flag, and the 12 are an 8-byte reference and a float.
    int64_t size = oxObject::GetDiskUsed(stream) + (stream.IsVersionAtLeast(kVersion408) ? 180 : 116);
    if (stream.IsVersionAtLeast(kVersion407))
        size += 4;
    if (stream.IsVersionAtLeast(kVersion510))
        size += 13;
    if (stream.IsVersionAtLeast(kVersion518))
        size += 12;
    if (stream.IsVersionAtLeast(kVersion520))
        size += 4;
    return size;
}

void oxLight::Load(oxBaseStream& stream, oxLink* link)
{
    oxObject::Load(stream, link);
    // Streams older than 4.7 carry no type, so their lights are ambient.
    mType = LT_AMBIENT;
    if (stream.IsVersionAtLeast(kVersion407)) {
        int32_t type = 0;
        stream.Read(type);
        // A number outside the enum becomes ambient, so later uses of mType see only declared
        // values.
        mType = type >= LT_AMBIENT && type <= LT_SPOT ? LightType(type) : LT_AMBIENT;
    }
    for (Vec3* v : {&mPosition, &mDirection, &mUp, &mRight})
        stream.Read(*v);
    stream.Read(mAmbient);
    stream.Read(mDiffuse);
    stream.Read(mSpecular);
    for (float* value : {&mIntensity, &mConstant, &mLinear, &mQuadratic, &mAngle, &mCosAngle, &mSinAngle, &mExponent})
        stream.Read(*value);
    if (stream.IsVersionAtLeast(kVersion408)) {
        for (float* value : {&mNearStart, &mNearEnd, &mFarStart, &mFarEnd})
            stream.Read(*value);
        stream.Read(mShape);
        for (float* value : {&mHotSpot, &mFalloff, &mNearOn, &mFarOn})
            stream.Read(*value);
        Vec3 reserved;
        stream.Read(reserved);
        stream.Read(mCastShadow);
        stream.Read(mOn);
        stream.Read(mShadowMapSize);
        stream.Read(mBias);
        stream.Read(mSampleRange);
        stream.Read(mDiffuseUsed);
        stream.Read(mSpecularUsed);
    }
    if (stream.IsVersionAtLeast(kVersion510)) {
        stream.Read(mShadowDegradation);
        stream.Read(mHighQualityShadow);
        stream.Read(mBleedValue);
        stream.Read(mOffset);
    }
    if (stream.IsVersionAtLeast(kVersion518)) {
        oxRttiInterface* id = nullptr;
        stream.Read(id);
        // The value read is only an id, not a usable pointer; it is queued here and turned into
        // the geometry by Link.
        stream.addObjectReference(link, id);
        stream.Read(mMaxVisibleDepth);
    }
    if (stream.IsVersionAtLeast(kVersion520))
        stream.Read(mCascadeScattering);
    // Keeps the end of a positive far range at least 0.1 % beyond its start: with a start of 100,
    // an end of 50 becomes 100.1. This runs for every stream version.
    const float start = mFarStart + 0.001f * mFarStart;
    if (mFarEnd <= start)
        mFarEnd = start;
}

void oxLight::Link(oxBaseStream& stream, oxLink* link)
{
    oxObject::Link(stream, link);
    // Must use the same test as Load, since only then was a reference queued for this light.
    if (stream.IsVersionAtLeast(kVersion518))
        mBoundingVolume = stream.ResolveLink<oxGeometry>(link);
}

bool oxLight::Equals(const oxRttiInterface* other) const
{
    // The type test has to come before the cast below.
    if (!other || !other->IsDerived(TYPE) || !oxObject::Equals(other))
        return false;
    const auto* l = static_cast<const oxLight*>(other);
    return mType == l->mType && mAmbient.Equals(l->mAmbient) && mDiffuse.Equals(l->mDiffuse) &&
           mSpecular.Equals(l->mSpecular) && close(mConstant, l->mConstant) && close(mLinear, l->mLinear) &&
           close(mQuadratic, l->mQuadratic) && close(mIntensity, l->mIntensity) && close(mAngle, l->mAngle) &&
           close(mCosAngle, l->mCosAngle) && close(mSinAngle, l->mSinAngle) && close(mExponent, l->mExponent) &&
           close(mNearStart, l->mNearStart) && close(mNearEnd, l->mNearEnd) && close(mFarStart, l->mFarStart) &&
           close(mFarEnd, l->mFarEnd) && close(mHotSpot, l->mHotSpot) && close(mFalloff, l->mFalloff) &&
           mShape == l->mShape && mNearOn == l->mNearOn && mFarOn == l->mFarOn && mCastShadow == l->mCastShadow &&
           mOn == l->mOn && mShadowMapSize == l->mShadowMapSize && close(mBias, l->mBias) &&
           close(mSampleRange, l->mSampleRange) && close(mShadowDegradation, l->mShadowDegradation) &&
           mHighQualityShadow == l->mHighQualityShadow && close(mBleedValue, l->mBleedValue) &&
           close(mOffset, l->mOffset) && mDiffuseUsed == l->mDiffuseUsed && mSpecularUsed == l->mSpecularUsed &&
           closeVector(mPosition, l->mPosition) && closeVector(mDirection, l->mDirection) && closeVector(mUp, l->mUp) &&
           closeVector(mRight, l->mRight);
}

// With a null target a new light is created and handed back through the reference; otherwise the
// given object is overwritten, provided it is a light. The base part is cloned first, and its
// failure ends the copy.
bool oxLight::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxLight;
    else if (!target->IsDerived(TYPE))
        return false;
    if (!oxObject::Clone(target))
        return false;
    auto* l = static_cast<oxLight*>(target);
    l->mType = mType;
    l->mAmbient = mAmbient;
    l->mDiffuse = mDiffuse;
    l->mSpecular = mSpecular;
    l->mConstant = mConstant;
    l->mLinear = mLinear;
    l->mQuadratic = mQuadratic;
    l->mIntensity = mIntensity;
    l->mAngle = mAngle;
    l->mCosAngle = mCosAngle;
    l->mSinAngle = mSinAngle;
    l->mExponent = mExponent;
    l->mNearStart = mNearStart;
    l->mNearEnd = mNearEnd;
    l->mFarStart = mFarStart;
    l->mFarEnd = mFarEnd;
    l->mShape = mShape;
    l->mHotSpot = mHotSpot;
    l->mFalloff = mFalloff;
    l->mNearOn = mNearOn;
    l->mFarOn = mFarOn;
    l->mCastShadow = mCastShadow;
    l->mOn = mOn;
    l->mShadowMapSize = mShadowMapSize;
    l->mBias = mBias;
    l->mSampleRange = mSampleRange;
    l->mShadowDegradation = mShadowDegradation;
    l->mHighQualityShadow = mHighQualityShadow;
    l->mBleedValue = mBleedValue;
    l->mOffset = mOffset;
    l->mDiffuseUsed = mDiffuseUsed;
    l->mSpecularUsed = mSpecularUsed;
    l->mPosition = mPosition;
    l->mDirection = mDirection;
    l->mUp = mUp;
    l->mRight = mRight;
    return true;
}

} // namespace ox
