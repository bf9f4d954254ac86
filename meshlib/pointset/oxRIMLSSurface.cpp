/*
 * Evaluates the surface by fitting a plane to the oriented points around a location, repeating the
 * fit so that normals unlike the current estimate can lose influence. Potential, gradient and
 * projection all go through that one fit and differ in what they read from the plane. Nothing is
 * cached, so each query, and each projection step, searches the neighbourhood again.
 */
#include "meshlib/pointset/oxRIMLSSurface.h"

#include "meshlib/pointset/detail/oxOrientedPoints.h"

#include <cmath>
#include <limits>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;
constexpr float kInf = std::numeric_limits<float>::infinity();

} // namespace

oxRIMLSSurface::oxRIMLSSurface(oxPointSetQuery* pointSet) : oxPointSetSurface(pointSet)
{}

oxRIMLSSurface::oxAlgebraicPlane oxRIMLSSurface::fitPlane(const Vector3& x, const Vector3* normal) const
{
    if (mFitPasses == 0)
        return oxAlgebraicPlane();
    const detail::oxOrientedPoints points(mPointSet);
    if (points.empty())
        return oxAlgebraicPlane(kInf, Vec3(0.0f, 0.0f, 0.0f));

    Vec3 previous = normal ? *normal : Vec3(0.0f, 0.0f, 0.0f);
    // An infinite width weighs every normal alike on an unguided first pass.
    float width = normal ? mSigma : kInf;
    // Each pass averages normals and plane offsets, weighted by closeness to x and by likeness to
    // the previous mean normal. That mean then guides the next pass, and the last pass returns the
    // plane.
    for (unsigned pass = 0; pass < mFitPasses; ++pass) {
        unsigned count = 0;
        double w = 0.0, sd = 0.0, sn[3] = {0.0, 0.0, 0.0};
        const float width2 = width * width;
        points.forEachNeighbour(x, [&](std::uint32_t i, float squared, float h) {
            const Vec3 n = points.normal(i);
            const double weight = double(GaussianWeightFunction((previous - n).SquaredLength(), width2)) *
                                  double(WeightFunction(std::sqrt(squared) / h));
            ++count;
            w += weight;
            sd += weight * double(n.Dot(points.position(i)));
            for (int a = 0; a < 3; ++a)
                sn[a] += weight * double(n[a]);
        });
        // The neighbours are the same on every pass, so only the first can
        // fall back; a vanishing total weight is no fit either.
        if (count < 4 || !(w > 0.0)) {
            const unsigned nearest = mPointSet->getNearestVertex(x, oxPointSetQuery::kNoVertex);
            // The nearest point decides the side. If it is (0, 0, 1) with normal (0, 0, 1) and x
            // is the origin, the product is 1, so x lies behind it and gets -inf, the inside
            // value.
            const bool behind = (points.position(nearest) - x).Dot(points.normal(nearest)) > 0.0f;
            return oxAlgebraicPlane(behind ? -kInf : kInf, Vec3(0.0f, 0.0f, 0.0f));
        }
        // The mean is not rescaled: two perpendicular unit normals of equal weight give a length
        // of about 0.71.
        const Vec3 gradient(float(sn[0] / w), float(sn[1] / w), float(sn[2] / w));
        if (pass + 1 == mFitPasses)
            return oxAlgebraicPlane(float(-sd / w), gradient);
        previous = gradient;
        width = mSigma;
    }
    return oxAlgebraicPlane();
}

float oxRIMLSSurface::computePotential(const Vector3& x) const
{
    return fitPlane(x, nullptr).eval(x);
}

oxRIMLSSurface::Vector3 oxRIMLSSurface::computeGradient(const Vector3& x) const
{
    return fitPlane(x, nullptr).getU123();
}

float oxRIMLSSurface::computePotentialAndGradient(const Vector3& x, Vector3& gradient) const
{
    // One fit serves both results. The gradient is normalised here, unlike the one from
    // computeGradient, while the potential still belongs to the unscaled plane.
    const oxAlgebraicPlane plane = fitPlane(x, nullptr);
    gradient = plane.getU123();
    gradient.Normalize();
    return plane.eval(x);
}

oxRIMLSSurface::Vector3 oxRIMLSSurface::projectOntoSurface(const Vector3& x, const Vector3* normal,
                                                           unsigned iterations) const
{
    Vec3 result = x;
    for (unsigned i = 0; i < iterations; ++i) {
        // The plane changes with the location, so it is fitted again after each move; the caller's
        // normal guides each of these fits.
        const oxAlgebraicPlane plane = fitPlane(result, normal);
        const float g = plane.getU123().SquaredLength();
        if (g != 0.0f) {
            // Moves straight to the zero of the plane. With gradient (0, 0, 0.5) and value 0.2 the
            // shift is 0.2 / 0.25 * 0.5 = 0.4 down in z, which lowers the value by exactly 0.2.
            result -= plane.getU123() * (plane.eval(result) / g);
        } else {
            // A zero gradient gives no direction to follow. The huge shift makes the failure
            // visible to a caller that checks the distance moved.
            const float far = std::numeric_limits<float>::max();
            result -= Vec3(far, far, far);
        }
    }
    return result;
}

} // namespace ox
