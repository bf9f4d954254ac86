#pragma once

#include "meshlib/pointset/oxPointSetSurface.h"

namespace ox {

// The point-set surface of local algebraic spheres: at every location a
// sphere s(y) = u0 + u123.y + u4 |y|^2 is fitted to the positions and normals
// of the neighbouring points (weighted least squares); s at the location is
// the potential and its gradient the surface gradient. u4 = 0 is a plane, so
// flat and curved regions are fitted alike.
class OX_MESHLIB_API oxAPSSSurface : public oxPointSetSurface {
public:
    // One fitted sphere. A fallback sphere (too few neighbours) has
    // u123 = 0, u4 = 0 and u0 = -inf (inside) or +inf (outside).
    class OX_MESHLIB_API oxAlgebraicSphere {
    public:
        oxAlgebraicSphere() = default;
        oxAlgebraicSphere(float u0, const Vector3& u123, float u4) : mU0(u0), mU123(u123), mU4(u4) {}

        float getU0() const { return mU0; }
        const Vector3& getU123() const { return mU123; }
        float getU4() const { return mU4; }
        // Meaningful for u4 != 0.
        Vector3 getCenter() const { return (-0.5f / mU4) * mU123; }
        float getRadius() const;
        // A fallback sphere; u0 is not looked at.
        bool isInvalid() const { return mU123[0] == 0.0f && mU123[1] == 0.0f && mU123[2] == 0.0f && mU4 == 0.0f; }
        // Scales the coefficients by the reciprocal of their sum of squares.
        void normalize();
        // s(y) = -((y - centre)^2 - radius^2) / 2: u123 = centre, u4 = -1/2.
        oxAlgebraicSphere& setCenterRadius(const Vector3& centre, float radius);
        // The gradient, normalised only when longer than 1e-4.
        Vector3 getProjectDirection(const Vector3& y) const;
        // The root along origin + t direction: the first one ahead of the
        // origin when one root is behind it, else the smaller; false when
        // the ray misses.
        bool intersectRay(const Vector3& origin, const Vector3& direction, float& t) const;
        // Unsigned; +inf for a fallback sphere.
        float distanceToSurface(const Vector3& y) const;
        // The nearest point of the sphere (of the plane when u4 = 0). Not
        // for a fallback sphere.
        Vector3 projectOntoSphere(const Vector3& y) const;
        float eval(const Vector3& y) const { return mU0 + mU123.Dot(y) + mU4 * y.SquaredLength(); }
        Vector3 geometricGradientAt(const Vector3& y) const { return mU123 + (2.0f * mU4) * y; }

    private:
        // Signed distance along the gradient, stable as u4 goes to 0.
        float signedDistance(const Vector3& y, const Vector3& g, float gLength) const;

        float mU0 = 0.0f;
        Vector3 mU123{0.0f, 0.0f, 0.0f};
        float mU4 = 0.0f;
    };

    explicit oxAPSSSurface(oxPointSetQuery* pointSet);

    oxAlgebraicSphere fitSphere(const Vector3& x) const;

    float computePotential(const Vector3& x) const override;
    Vector3 computeGradient(const Vector3& x) const override;
    // The gradient comes out normalised.
    float computePotentialAndGradient(const Vector3& x, Vector3& gradient) const override;
    // Projects x onto the sphere fitted at the previous result, `iterations`
    // times; the origin when a fit fails. normal is not used.
    Vector3 projectOntoSurface(const Vector3& x, const Vector3* normal, unsigned iterations) const override;
};

} // namespace ox
