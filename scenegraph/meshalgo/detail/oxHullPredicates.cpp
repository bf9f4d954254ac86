#include "scenegraph/meshalgo/detail/oxHullPredicates.h"

#include <cmath>

namespace ox::detail {

namespace {

// Expansion arithmetic: a number held as a sum of non-overlapping doubles in
// increasing magnitude, zero terms left out. Every operation below is exact;
// the sign of an expansion is the sign of its largest term.
template <int Capacity>
struct Expansion {
    double term[Capacity];
    int size = 0;

    int sign() const { return size == 0 ? 0 : (term[size - 1] > 0.0) - (term[size - 1] < 0.0); }
};

inline void twoSum(double a, double b, double& x, double& y)
{
    x = a + b;
    const double bv = x - a;
    const double av = x - bv;
    y = (a - av) + (b - bv);
}

inline void fastTwoSum(double a, double b, double& x, double& y)
{
    x = a + b;
    y = b - (x - a);
}

template <int C>
Expansion<C> difference(double a, double b)
{
    Expansion<C> e;
    double x, y;
    twoSum(a, -b, x, y);
    if (y != 0.0)
        e.term[e.size++] = y;
    if (x != 0.0)
        e.term[e.size++] = x;
    return e;
}

template <int C, int A>
Expansion<C> scale(const Expansion<A>& e, double b)
{
    static_assert(C >= 2 * A);
    Expansion<C> h;
    if (e.size == 0 || b == 0.0)
        return h;
    double q = e.term[0] * b;
    double low = std::fma(e.term[0], b, -q);
    if (low != 0.0)
        h.term[h.size++] = low;
    for (int i = 1; i < e.size; ++i) {
        const double high = e.term[i] * b;
        const double product = std::fma(e.term[i], b, -high);
        double sum, rest;
        twoSum(q, product, sum, rest);
        if (rest != 0.0)
            h.term[h.size++] = rest;
        fastTwoSum(high, sum, q, rest);
        if (rest != 0.0)
            h.term[h.size++] = rest;
    }
    if (q != 0.0)
        h.term[h.size++] = q;
    return h;
}

template <int C, int A, int B>
Expansion<C> sum(const Expansion<A>& e, const Expansion<B>& f)
{
    // The caller sizes C for the terms that can actually occur (at most
    // e.size + f.size).
    Expansion<C> h;
    if (e.size == 0) {
        for (int i = 0; i < f.size; ++i)
            h.term[h.size++] = f.term[i];
        return h;
    }
    if (f.size == 0) {
        for (int i = 0; i < e.size; ++i)
            h.term[h.size++] = e.term[i];
        return h;
    }
    // Merge by magnitude, carrying one running sum (Shewchuk's linear
    // expansion sum with zero elimination).
    int ei = 0, fi = 0;
    const auto takeSmaller = [&]() {
        if (fi >= f.size || (ei < e.size && std::abs(e.term[ei]) < std::abs(f.term[fi])))
            return e.term[ei++];
        return f.term[fi++];
    };
    double q = takeSmaller();
    double next = takeSmaller();
    double rest;
    fastTwoSum(next, q, q, rest);
    if (rest != 0.0)
        h.term[h.size++] = rest;
    while (ei < e.size || fi < f.size) {
        next = takeSmaller();
        twoSum(q, next, q, rest);
        if (rest != 0.0)
            h.term[h.size++] = rest;
    }
    if (q != 0.0)
        h.term[h.size++] = q;
    return h;
}

template <int C, int A>
Expansion<C> negate(Expansion<A> e)
{
    Expansion<C> h;
    for (int i = 0; i < e.size; ++i)
        h.term[h.size++] = -e.term[i];
    return h;
}

template <int C, int A, int B>
Expansion<C> product(const Expansion<A>& e, const Expansion<B>& f)
{
    static_assert(C >= 2 * A * B);
    Expansion<C> h;
    for (int j = 0; j < f.size; ++j)
        h = sum<C>(h, scale<2 * A>(e, f.term[j]));
    return h;
}

using E2 = Expansion<2>;

// u x v . w with every coordinate an exact two-term difference.
int exactTriple(const E2 u[3], const E2 v[3], const E2 w[3])
{
    Expansion<192> total;
    for (int k = 0; k < 3; ++k) {
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        const Expansion<16> minor = sum<16>(product<8>(u[i], v[j]), negate<8>(product<8>(u[j], v[i])));
        total = sum<192>(total, product<64>(minor, w[k]));
    }
    return total.sign();
}

} // namespace

int hullOrient3d(const Wm4::Vector3<double>& a, const Wm4::Vector3<double>& b, const Wm4::Vector3<double>& c,
                 const Wm4::Vector3<double>& d)
{
    const double ux = b.X() - a.X(), uy = b.Y() - a.Y(), uz = b.Z() - a.Z();
    const double vx = c.X() - a.X(), vy = c.Y() - a.Y(), vz = c.Z() - a.Z();
    const double wx = d.X() - a.X(), wy = d.Y() - a.Y(), wz = d.Z() - a.Z();
    const double mx = uy * vz - uz * vy, my = uz * vx - ux * vz, mz = ux * vy - uy * vx;
    const double det = mx * wx + my * wy + mz * wz;
    const double permanent = (std::abs(uy * vz) + std::abs(uz * vy)) * std::abs(wx) +
                             (std::abs(uz * vx) + std::abs(ux * vz)) * std::abs(wy) +
                             (std::abs(ux * vy) + std::abs(uy * vx)) * std::abs(wz);
    // Shewchuk's first-stage bound for the determinant of rounded differences.
    const double bound = 7.7715611723761027e-16 * permanent;
    if (det > bound)
        return 1;
    if (det < -bound)
        return -1;
    if (!std::isfinite(det))
        return 0;
    const E2 u[3] = {difference<2>(b.X(), a.X()), difference<2>(b.Y(), a.Y()), difference<2>(b.Z(), a.Z())};
    const E2 v[3] = {difference<2>(c.X(), a.X()), difference<2>(c.Y(), a.Y()), difference<2>(c.Z(), a.Z())};
    const E2 w[3] = {difference<2>(d.X(), a.X()), difference<2>(d.Y(), a.Y()), difference<2>(d.Z(), a.Z())};
    return exactTriple(u, v, w);
}

int hullOrient2d(double ax, double ay, double bx, double by, double cx, double cy)
{
    const double left = (bx - ax) * (cy - ay), right = (by - ay) * (cx - ax);
    const double det = left - right;
    const double bound = 3.3306690738754716e-16 * (std::abs(left) + std::abs(right));
    if (det > bound)
        return 1;
    if (det < -bound)
        return -1;
    if (!std::isfinite(det))
        return 0;
    const E2 ux = difference<2>(bx, ax), uy = difference<2>(by, ay);
    const E2 vx = difference<2>(cx, ax), vy = difference<2>(cy, ay);
    return sum<16>(product<8>(ux, vy), negate<8>(product<8>(uy, vx))).sign();
}

} // namespace ox::detail
