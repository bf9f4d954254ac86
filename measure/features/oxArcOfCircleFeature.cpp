/*
 * Shows, picks, saves and loads a circular arc feature. The data lies in the feature's own space,
 * and the stored world inverse followed by T takes it to the world. Points on the arc are centre +
 * (U cos a + V sin a) * radius, with a running from 0 to the angle in degrees. The arc's centre
 * acts as its sub-feature: pickSubFeature hits it and createSubFeature makes it a point feature.
 */
#include "measure/features/oxArcOfCircleFeature.h"

#include "measure/features/detail/oxFeatureDisplay.h"
#include "measure/features/detail/oxFeatureStreamVersions.h"
#include "measure/features/detail/oxPickVolume.h"
#include "measure/features/oxPointFeature.h"
#include "measure/measurement/oxTransformationEquivalent.h"

#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/geometry/oxPoint.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <algorithm>
#include <cmath>

namespace ox {

namespace {

constexpr float kTwoPi = 6.2831853f;

} // namespace

oxArcOfCircleFeature::oxArcOfCircleFeature(const oxGenericTransformation<float>& W)
    : oxSimpleFeature(FEATURE_ARC_OF_CIRCLE, W)
{}

oxArcOfCircleFeature::oxArcOfCircleFeature(const oxArcOfCircleData& data, const oxGenericTransformation<float>& W)
    : oxSimpleFeature(FEATURE_ARC_OF_CIRCLE, W), mData(data)
{}

oxSpatial* oxArcOfCircleFeature::instanciateGeometry(const oxGenericTransformation<float>& T) const
{
    using namespace detail;
    using Vec3 = Wm4::Vector3<float>;
    const float f = mData.angle / 360.0f;
    const Vec3& c = mData.center;
    const Vec3& u = mData.axisU;
    const Vec3& v = mData.axisV;
    const float r = mData.radius;
    std::vector<oxSpatial*> markers;
    std::vector<Vec3> arc, rest;
    if (f != 0.0f) {
        // A full circle gets 80 segments, so a quarter gets 20; a very short arc still gets one.
        const int n = std::max(1, int(f * 80.0f + 0.5f));
        for (int i = 0; i <= n; ++i) {
            const float a = f * kTwoPi * float(i) / float(n);
            arc.push_back(c + (u * std::cos(a) + v * std::sin(a)) * r);
        }
        markers.push_back(newFeatureLines(arc, {}, true, kFeatureRed, 1.0f, 3.0f, 0));
    }
    // The faint remainder is left out only for exactly 360 degrees, where it would have no length.
    if (f != 1.0f) {
        const int m = std::max(1, int((1.0f - f) * 80.0f + 0.5f));
        for (int i = 0; i <= m; ++i) {
            const float a = (1.0f - f) * kTwoPi * float(i) / float(m);
            // The minus sign runs the remainder backwards from the start. For a quarter arc it
            // sweeps 270 degrees the other way and meets the arc's end.
            rest.push_back(c + (u * std::cos(a) - v * std::sin(a)) * r);
        }
        markers.push_back(newFeatureLines(rest, {}, true, kFeatureBlack, 0.5f, 3.0f, 0));
    }
    // End dots make sense only when the circle is split. The smaller black dots are added after
    // the red ones, leaving a red rim.
    if (!arc.empty() && !rest.empty()) {
        markers.push_back(newFeaturePoints({arc.front(), arc.back()}, 7.0f, kFeatureRed));
        markers.push_back(newFeaturePoints({arc.front(), arc.back()}, 3.0f, kFeatureBlack));
    }
    if (!arc.empty() || !rest.empty()) {
        // The axis reaches ten radii to either side of the centre, and the centre cross has arms
        // of a fifth of a radius.
        const Vec3 axis = mData.normal * (10.0f * r);
        markers.push_back(newFeatureLines({c + axis, c - axis}, {}, false, kFeatureRed, 0.5f, 1.0f, 1));
        const Vec3 cu = u * (0.2f * r), cv = v * (0.2f * r);
        markers.push_back(newFeatureLines({c + cu, c - cu, c + cv, c - cv}, {}, false, kFeatureRed, 1.0f, 1.0f, 0));
    }
    return newFeatureRoot(T, getWorldInverse(), markers);
}

bool oxArcOfCircleFeature::pickSubFeature(const oxCamera* camera, const Wm4::Vector2<float>& viewportSize,
                                          const Wm4::Vector2<float>& screenPosition,
                                          const oxGenericTransformation<float>& T, float tolerance, float* depth) const
{
    oxGenericTransformation<float> M;
    M.Product(T, getWorldInverse());
    const Wm4::Vector3<float> centre = M.ApplyForward(mData.center, true);
    return detail::pickWorldPoint(camera, viewportSize, screenPosition, tolerance, depth, centre);
}

oxSingleFeature* oxArcOfCircleFeature::createSubFeature() const
{
    oxPointData point;
    point.position = mData.center;
    point.normal = mData.normal;
    // The uncertainty of the radius stands in for that of the centre.
    point.positionError = mData.radiusError;
    point.frameU = mData.axisU;
    point.frameV = mData.axisV;
    point.radius = mData.radius;
    point.sourceType = 2;
    return new oxPointFeature(point, getWorldInverse());
}

// Tells whether the feature still fits T, by deriving the world inverse from T again and comparing
// it with the stored one.
bool oxArcOfCircleFeature::isRelevant(const oxGenericTransformation<float>& T) const
{
    oxGenericTransformation<float> equivalent, inverse;
    oxTransformationEquivalent(T).getTransform(equivalent);
    equivalent.Inverse(inverse);
    return inverse.Equals(getWorldInverse());
}

// The order of these writes is the stream format; load must read the same fields in the same
// order.
void oxArcOfCircleFeature::saveData(oxBaseStream& stream) const
{
    stream.Write(mData.center);
    stream.Write(mData.normal);
    stream.Write(mData.axisU);
    stream.Write(mData.axisV);
    stream.Write(mData.radius);
    stream.Write(mData.angle);
    stream.Write(mData.radiusError);
    stream.Write(mData.angleError);
}

bool oxArcOfCircleFeature::load(oxBaseStream& stream)
{
    stream.Read(mData.center);
    // Older streams hold no normal, so it is cleared first and no value from earlier data remains.
    // Code using the normal must therefore expect zero.
    mData.normal = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    if (stream.IsVersionAtLeast(detail::kFeatureStream626))
        stream.Read(mData.normal);
    stream.Read(mData.axisU);
    stream.Read(mData.axisV);
    stream.Read(mData.radius);
    stream.Read(mData.angle);
    stream.Read(mData.radiusError);
    stream.Read(mData.angleError);
    return true;
}

} // namespace ox
