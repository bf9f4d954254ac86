/*
 * Supplies seeded random shapes and slow reference measurements for checking library queries. The
 * shape generators build on each other: points feed unit vectors, unit vectors feed frames, and
 * frames feed boxes. They draw from one shared engine, so adding, dropping or reordering a draw
 * changes the shapes that follow from the same object. The free functions keep no state; they map
 * points into box frames, sample triangles and convert between float and double.
 */
#pragma once

#include <random>

#include "platform/wm4/Wm4Box3.h"
#include "platform/wm4/Wm4Segment3.h"
#include "platform/wm4/Wm4Triangle3.h"
#include "platform/wm4/Wm4Vector3.h"

// Generators of random inputs for the query tests; fixed seeds keep every run alike.
namespace QueryTest {

using Wm4::Box3;
using Wm4::Segment3;
using Wm4::Triangle3;
using Wm4::Vector3;

class Random {
public:
    explicit Random(unsigned seed) : m_engine(seed) {}

    double Uniform(double min, double max) { return std::uniform_real_distribution<double>(min, max)(m_engine); }
    // Both bounds are inclusive, so Index(2) gives 0 or 1; count must be at least 1 to leave a
    // valid range.
    int Index(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_engine); }

    template <class Real>
    Vector3<Real> Point(double range)
    {
        return Vector3<Real>(Real(Uniform(-range, range)), Real(Uniform(-range, range)), Real(Uniform(-range, range)));
    }

    template <class Real>
    Vector3<Real> UnitVector()
    {
        // Only points of the unit ball are kept, as the corners of the cube would otherwise favour
        // diagonal directions; about half the draws pass. Lengths up to 0.1 are redrawn because
        // dividing by them would magnify rounding.
        for (;;) {
            Vector3<Real> v = Point<Real>(1.0);
            Real length = v.Length();
            if (length > Real(0.1) && length <= Real(1)) {
                return v / length;
            }
        }
    }

    template <class Real>
    void Frame(Vector3<Real> axis[3])
    {
        // axis[2] must be set first: the other two axes are built from it.
        axis[2] = UnitVector<Real>();
        Vector3<Real>::GenerateComplementBasis(axis[0], axis[1], axis[2]);
    }

    template <class Real>
    Box3<Real> OrientedBox(double centreRange, double minExtent, double maxExtent)
    {
        Box3<Real> box;
        box.Center = Point<Real>(centreRange);
        Frame(box.Axis);
        for (int i = 0; i < 3; ++i) {
            // Extents are half-lengths: InsideBox compares them with the distance from the centre
            // along each axis.
            box.Extent[i] = Real(Uniform(minExtent, maxExtent));
        }
        return box;
    }

    template <class Real>
    Triangle3<Real> Triangle(double centreRange, double size)
    {
        Vector3<Real> centre = Point<Real>(centreRange);
        return Triangle3<Real>(centre + Point<Real>(size), centre + Point<Real>(size), centre + Point<Real>(size));
    }

private:
    std::mt19937 m_engine;
};

// Point of a triangle from its weights.
template <class Real>
Vector3<Real> At(const Triangle3<Real>& triangle, Real b0, Real b1, Real b2)
{
    return triangle.V[0] * b0 + triangle.V[1] * b1 + triangle.V[2] * b2;
}

// Coordinates of a point in a box's frame.
template <class Real>
Vector3<Real> Local(const Box3<Real>& box, const Vector3<Real>& p)
{
    Vector3<Real> d = p - box.Center;
    return Vector3<Real>(d.Dot(box.Axis[0]), d.Dot(box.Axis[1]), d.Dot(box.Axis[2]));
}

template <class Real>
bool InsideBox(const Box3<Real>& box, const Vector3<Real>& p, Real margin)
{
    Vector3<Real> local = Local(box, p);
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(local[i]) > box.Extent[i] + margin)
            return false;
    }
    return true;
}

// Brute-force squared distance from a point to a triangle by dense sampling of
// its weights: never below the true value, and close above it.
template <class Real>
double SampledPointTriangle(const Vector3<Real>& p, const Triangle3<Real>& t, int steps)
{
    double best = 1e300;
    // The grid has (steps + 1)(steps + 2) / 2 samples: steps = 2 gives the three vertices and the
    // three edge midpoints. steps must be positive, since it divides the weights.
    for (int i = 0; i <= steps; ++i) {
        for (int j = 0; i + j <= steps; ++j) {
            double b1 = double(i) / steps, b2 = double(j) / steps, b0 = 1.0 - b1 - b2;
            double d2 = 0.0;
            for (int k = 0; k < 3; ++k) {
                double c = b0 * t.V[0][k] + b1 * t.V[1][k] + b2 * t.V[2][k] - p[k];
                d2 += c * c;
            }
            if (d2 < best)
                best = d2;
        }
    }
    return best;
}

// The double-precision copy of a float input, for reference computations.
inline Wm4::Vector3d ToDouble(const Wm4::Vector3f& v)
{
    return Wm4::Vector3d(v[0], v[1], v[2]);
}

inline Wm4::Vector3f ToFloat(const Wm4::Vector3d& v)
{
    return Wm4::Vector3f(float(v[0]), float(v[1]), float(v[2]));
}

inline Wm4::Triangle3d ToDouble(const Wm4::Triangle3f& t)
{
    return Wm4::Triangle3d(ToDouble(t.V[0]), ToDouble(t.V[1]), ToDouble(t.V[2]));
}

} // namespace QueryTest
