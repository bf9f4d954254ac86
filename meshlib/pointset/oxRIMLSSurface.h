#pragma once

#include "meshlib/pointset/oxPointSetSurface.h"

#include <cmath>

namespace ox {

// The point-set surface of robustly reweighted local planes: at a location
// the normals and plane offsets of the neighbouring points are averaged, and
// the average is repeated with weights that fade the points whose normal
// differs from the current estimate, so that neighbours across a sharp edge
// count less. The potential is the weighted mean signed distance to the
// neighbours' tangent planes.
class OX_MESHLIB_API oxRIMLSSurface : public oxPointSetSurface {
public:
    // p(y) = u0 + u123.y. A fallback plane has u123 = 0 and u0 = -inf
    // (inside) or +inf (outside).
    class OX_MESHLIB_API oxAlgebraicPlane {
    public:
        oxAlgebraicPlane() = default;
        oxAlgebraicPlane(float u0, const Vector3& u123) : mU0(u0), mU123(u123) {}

        float getU0() const { return mU0; }
        const Vector3& getU123() const { return mU123; }
        float eval(const Vector3& y) const { return mU0 + mU123.Dot(y); }
        Vector3 geometricGradientAt(const Vector3&) const { return mU123; }

    private:
        float mU0 = 0.0f;
        Vector3 mU123{0.0f, 0.0f, 0.0f};
    };

    explicit oxRIMLSSurface(oxPointSetQuery* pointSet);

    // exp(-x / s).
    static float GaussianWeightFunction(float x, float s) { return std::exp(-(x / s)); }

    // With a normal, the first pass already weighs the neighbours by how
    // close their normals are to it; without one it weighs by distance only.
    oxAlgebraicPlane fitPlane(const Vector3& x, const Vector3* normal) const;

    float computePotential(const Vector3& x) const override;
    Vector3 computeGradient(const Vector3& x) const override;
    // The gradient comes out normalised.
    float computePotentialAndGradient(const Vector3& x, Vector3& gradient) const override;
    // Moves the estimate onto the plane fitted at it, `iterations` times,
    // each fit started with normal. A failed fit throws the estimate about
    // the largest float away, for callers to reject by its distance.
    Vector3 projectOntoSurface(const Vector3& x, const Vector3* normal, unsigned iterations) const override;

    // Reweighting passes of a fit (4); 0 gives the zero plane.
    unsigned getFitPasses() const { return mFitPasses; }
    void setFitPasses(unsigned passes) { mFitPasses = passes; }
    // Width of the normal weight (0.5).
    float getSigma() const { return mSigma; }
    void setSigma(float sigma) { mSigma = sigma; }

private:
    unsigned mFitPasses = 4;
    float mSigma = 0.5f;
};

} // namespace ox
