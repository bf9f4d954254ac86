/*
 * Fits one algebraic sphere to the points around a location and reads potential, gradient and
 * projection from it. The surface queries all go through fitSphere, and no fit is kept between
 * calls, so asking for potential and gradient together saves a whole fit. Where no sphere can be
 * fitted, the result has an infinite u0 and zeros elsewhere; its gradient is zero, so code that
 * divides by the gradient's length has to test for it first.
 */
#include "meshlib/pointset/oxAPSSSurface.h"

#include "meshlib/pointset/detail/oxOrientedPoints.h"

#include <cmath>
#include <limits>
#include <utility>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;
constexpr float kInf = std::numeric_limits<float>::infinity();

} // namespace

float oxAPSSSurface::oxAlgebraicSphere::getRadius() const
{
    // Completing the square gives centre = d * u123 and radius^2 = |centre|^2 - u0 / u4. With u123
    // = 0, u0 = 2 and u4 = -0.5 this is sqrt(0 + 4) = 2.
    const float d = -0.5f / mU4;
    const float x = d * mU123[0], y = d * mU123[1], z = d * mU123[2];
    return std::sqrt(x * x + y * y + z * z - mU0 / mU4);
}

void oxAPSSSurface::oxAlgebraicSphere::normalize()
{
    const float s = 1.0f / (mU0 * mU0 + mU123.SquaredLength() + mU4 * mU4);
    mU0 *= s;
    mU123 *= s;
    mU4 *= s;
}

oxAPSSSurface::oxAlgebraicSphere& oxAPSSSurface::oxAlgebraicSphere::setCenterRadius(const Vector3& centre, float radius)
{
    mU123 = centre;
    mU4 = -0.5f;
    mU0 = -0.5f * (centre.SquaredLength() - radius * radius);
    return *this;
}

oxAPSSSurface::Vector3 oxAPSSSurface::oxAlgebraicSphere::getProjectDirection(const Vector3& y) const
{
    Vec3 g = geometricGradientAt(y);
    if (g.Length() > 1e-4f)
        g.Normalize();
    return g;
}

bool oxAPSSSurface::oxAlgebraicSphere::intersectRay(const Vector3& origin, const Vector3& direction, float& t) const
{
    const float a = mU4 * direction.SquaredLength();
    const float b = 2.0f * mU4 * origin.Dot(direction) + mU123.Dot(direction);
    const float c = eval(origin);
    const float delta = std::sqrt(b * b - 4.0f * a * c);
    // The sign of b picks the sum that does not cancel; the other root then follows from c / q.
    // For a unit sphere from setCenterRadius at the origin, a ray from (0, 0, -3) along +z has a =
    // -0.5, b = 3, c = -4, so delta = 1, q = -2 and the roots are 2 and 4.
    const float q = b > 0.0f ? -0.5f * (b + delta) : -0.5f * (b - delta);
    float first = c / q;
    float second = q / a;
    if (second < first)
        std::swap(first, second);
    // A miss has a negative discriminant, whose NaN square root passes through q into first.
    if (std::isnan(first))
        return false;
    t = first;
    if (!std::isnan(second) && first < 0.0f)
        t = second;
    return true;
}

float oxAPSSSurface::oxAlgebraicSphere::signedDistance(const Vector3& y, const Vector3& g, float gLength) const
{
    // u4 is not used as a divisor, so a plane works too: u0 = -2, u123 = (0, 0, 1), u4 = 0 and y =
    // (0, 0, 5) give 2 * (5 + 2) / 2 - 10 = -3, the step along the gradient that lands on z = 2.
    const float u = mU123.SquaredLength();
    return 2.0f * ((mU4 * y.SquaredLength() + mU123.Dot(y)) * u / (gLength * gLength) - mU0) /
               (std::sqrt(u - 4.0f * mU0 * mU4) + u / gLength) -
           (g.Dot(y) + mU123.Dot(y)) / gLength;
}

float oxAPSSSurface::oxAlgebraicSphere::distanceToSurface(const Vector3& y) const
{
    // The zero gradient of a fallback sphere would make the division in signedDistance NaN.
    if (std::isinf(mU0))
        return kInf;
    const Vec3 g = geometricGradientAt(y);
    return std::fabs(signedDistance(y, g, g.Length()));
}

oxAPSSSurface::Vector3 oxAPSSSurface::oxAlgebraicSphere::projectOntoSphere(const Vector3& y) const
{
    const Vec3 g = geometricGradientAt(y);
    const float length = g.Length();
    const float delta = signedDistance(y, g, length);
    return y + (delta / length) * g;
}

oxAPSSSurface::oxAPSSSurface(oxPointSetQuery* pointSet) : oxPointSetSurface(pointSet)
{}

oxAPSSSurface::oxAlgebraicSphere oxAPSSSurface::fitSphere(const Vector3& x) const
{
    const detail::oxOrientedPoints points(mPointSet);
    // Nothing to read: outside everywhere.
    if (points.empty())
        return oxAlgebraicSphere(kInf, Vec3(0.0f, 0.0f, 0.0f), 0.0f);

    // Sums in double: the denominator is a small difference of large terms.
    unsigned count = 0;
    double w = 0.0, spp = 0.0, spn = 0.0, sp[3] = {0.0, 0.0, 0.0}, sn[3] = {0.0, 0.0, 0.0};
    points.forEachNeighbour(x, [&](std::uint32_t i, float squared, float h) {
        const double weight = WeightFunction(std::sqrt(squared) / h);
        const Vec3 p = points.position(i);
        const Vec3 n = points.normal(i);
        ++count;
        w += weight;
        spp += weight * double(p.SquaredLength());
        spn += weight * double(n.Dot(p));
        for (int a = 0; a < 3; ++a) {
            sp[a] += weight * double(p[a]);
            sn[a] += weight * double(n[a]);
        }
    });

    if (count > 3 && w > 0.0) {
        const double spsp = sp[0] * sp[0] + sp[1] * sp[1] + sp[2] * sp[2];
        const double spsn = sp[0] * sn[0] + sp[1] * sn[1] + sp[2] * sn[2];
        const double denominator = spp - spsp / w;
        // All neighbours at one position fix no sphere: the fallback below.
        if (denominator != 0.0) {
            // Check with points on the unit sphere around the origin whose normals equal their
            // positions: spn = spp and spsn = spsp, so u4 = 0.5, u123 = 0 and u0 = -0.5. The fit
            // is (|y|^2 - 1) / 2, negative inside.
            const double u4 = 0.5 * (spn - spsn / w) / denominator;
            double u123[3];
            for (int a = 0; a < 3; ++a)
                u123[a] = (sn[a] - 2.0 * u4 * sp[a]) / w;
            const double u0 = -(sp[0] * u123[0] + sp[1] * u123[1] + sp[2] * u123[2] + spp * u4) / w;
            // Tested after narrowing, because a finite double can still overflow a float.
            const oxAlgebraicSphere sphere{float(u0), Vec3(float(u123[0]), float(u123[1]), float(u123[2])), float(u4)};
            if (std::isfinite(sphere.getU0()) && std::isfinite(sphere.getU4()) &&
                std::isfinite(sphere.getU123().SquaredLength()))
                return sphere;
        }
    }

    // Only a side can be told here: x counts as inside when the nearest point's normal points away
    // from it.
    const unsigned nearest = mPointSet->getNearestVertex(x, oxPointSetQuery::kNoVertex);
    const bool behind = (points.position(nearest) - x).Dot(points.normal(nearest)) > 0.0f;
    return oxAlgebraicSphere(behind ? -kInf : kInf, Vec3(0.0f, 0.0f, 0.0f), 0.0f);
}

float oxAPSSSurface::computePotential(const Vector3& x) const
{
    return fitSphere(x).eval(x);
}

oxAPSSSurface::Vector3 oxAPSSSurface::computeGradient(const Vector3& x) const
{
    return fitSphere(x).geometricGradientAt(x);
}

float oxAPSSSurface::computePotentialAndGradient(const Vector3& x, Vector3& gradient) const
{
    const oxAlgebraicSphere sphere = fitSphere(x);
    gradient = sphere.geometricGradientAt(x);
    gradient.Normalize();
    return sphere.eval(x);
}

oxAPSSSurface::Vector3 oxAPSSSurface::projectOntoSurface(const Vector3& x, const Vector3*, unsigned iterations) const
{
    // Zero iterations return x unchanged.
    Vec3 result = x;
    for (unsigned i = 0; i < iterations; ++i) {
        const oxAlgebraicSphere sphere = fitSphere(result);
        if (sphere.isInvalid())
            return Vec3(0.0f, 0.0f, 0.0f);
        // Always x itself onto the newer fit, never the last estimate.
        result = sphere.projectOntoSphere(x);
    }
    return result;
}

} // namespace ox
