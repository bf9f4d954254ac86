#include "scenegraph/meshalgo/detail/oxHullPredicates.h"

#include <cmath>

namespace ox::detail {

namespace {

// Expansion arithmetic: a number held as a sum of non-overlapping doubles in
// increasing magnitude, zero terms left out, in caller-provided arrays sized
// for the terms that can occur. Every operation below is exact; the sign of
// an expansion is the sign of its largest term.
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

int sign(const double* e, int n)
{
    return n == 0 ? 0 : (e[n - 1] > 0.0) - (e[n - 1] < 0.0);
}

// a - b: at most 2 terms.
int difference(double a, double b, double* h)
{
    double x, y;
    twoSum(a, -b, x, y);
    int n = 0;
    if (y != 0.0)
        h[n++] = y;
    if (x != 0.0)
        h[n++] = x;
    return n;
}

// e * b: at most 2 n terms.
int scale(const double* e, int n, double b, double* h)
{
    if (n == 0 || b == 0.0)
        return 0;
    int size = 0;
    double q = e[0] * b;
    const double low = std::fma(e[0], b, -q);
    if (low != 0.0)
        h[size++] = low;
    for (int i = 1; i < n; ++i) {
        const double high = e[i] * b;
        const double product = std::fma(e[i], b, -high);
        double sum, rest;
        twoSum(q, product, sum, rest);
        if (rest != 0.0)
            h[size++] = rest;
        fastTwoSum(high, sum, q, rest);
        if (rest != 0.0)
            h[size++] = rest;
    }
    if (q != 0.0)
        h[size++] = q;
    return size;
}

// e + f: at most ne + nf terms (Shewchuk's linear expansion sum with zero
// elimination: merge by magnitude, carrying one running sum).
int sum(const double* e, int ne, const double* f, int nf, double* h)
{
    if (ne == 0 || nf == 0) {
        const double* only = ne == 0 ? f : e;
        const int n = ne == 0 ? nf : ne;
        for (int i = 0; i < n; ++i)
            h[i] = only[i];
        return n;
    }
    int ei = 0, fi = 0, size = 0;
    const auto takeSmaller = [&]() {
        if (fi >= nf || (ei < ne && std::abs(e[ei]) < std::abs(f[fi])))
            return e[ei++];
        return f[fi++];
    };
    double q = takeSmaller();
    double rest;
    fastTwoSum(takeSmaller(), q, q, rest);
    if (rest != 0.0)
        h[size++] = rest;
    while (ei < ne || fi < nf) {
        twoSum(q, takeSmaller(), q, rest);
        if (rest != 0.0)
            h[size++] = rest;
    }
    if (q != 0.0)
        h[size++] = q;
    return size;
}

// e * f for a two-term f: at most 4 ne terms.
int product(const double* e, int ne, const double* f, int nf, double* h)
{
    double low[64], high[64];
    const int nl = nf > 0 ? scale(e, ne, f[0], low) : 0;
    const int nh = nf > 1 ? scale(e, ne, f[1], high) : 0;
    return sum(low, nl, high, nh, h);
}

// A two-term difference per coordinate.
struct ExactVector {
    double term[3][2];
    int size[3];

    ExactVector(const Wm4::Vector3<double>& to, const Wm4::Vector3<double>& from)
    {
        for (int k = 0; k < 3; ++k)
            size[k] = difference(to[k], from[k], term[k]);
    }
};

// u_i v_j - u_j v_i: at most 16 terms.
int minor(const ExactVector& u, const ExactVector& v, int i, int j, double* h)
{
    double left[8], right[8];
    const int nl = product(u.term[i], u.size[i], v.term[j], v.size[j], left);
    const int nr = product(u.term[j], u.size[j], v.term[i], v.size[i], right);
    for (int k = 0; k < nr; ++k)
        right[k] = -right[k];
    return sum(left, nl, right, nr, h);
}

// (u x v) . w
int exactTriple(const ExactVector& u, const ExactVector& v, const ExactVector& w)
{
    double total[2][192];
    int size = 0, at = 0;
    for (int k = 0; k < 3; ++k) {
        double m[16], term[64];
        const int nm = minor(u, v, (k + 1) % 3, (k + 2) % 3, m);
        const int nt = product(m, nm, w.term[k], w.size[k], term);
        size = sum(total[at], size, term, nt, total[1 - at]);
        at = 1 - at;
    }
    return sign(total[at], size);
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
    return exactTriple(ExactVector(b, a), ExactVector(c, a), ExactVector(d, a));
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
    const Wm4::Vector3<double> a(ax, ay, 0.0), b(bx, by, 0.0), c(cx, cy, 0.0);
    double m[16];
    return sign(m, minor(ExactVector(b, a), ExactVector(c, a), 0, 1, m));
}

} // namespace ox::detail
