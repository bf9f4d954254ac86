/*
 * Fits one vertex to a block of distance samples by least squares in four coordinates, the
 * position plus a field value t. Samples with their gradients act as planes, summed into a quadric
 * whose energy is X·AX - 2 b·X + c. fitVerticesInVoxelBlock collects them and calls
 * computeCellVertex, which minimises inside the block through minimizeMaskedQuadric, where a mask
 * of 1 holds a coordinate. scanSampleRange then measures the worst error, which decides whether a
 * second fit with t free follows.
 */
#include "meshlib/dualoctree/oxDualContouring.h"

#include "meshlib/dualoctree/oxDualOctreeInit.h"

#include "addons/box/oxBBox.h"
#include "platform/wm4/Wm4Eigen.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ox {

namespace {

// Adds w * (n·(x - p) + d - t)^2 to the quadric. Both u = (n, -1) and r = n·p - d are scaled by
// the root of w, so their products carry w once; w must not be negative. For p = (1, 0, 0), n =
// (1, 0, 0) and d = 0.25 the term is (x - t - 0.75)^2.
template <class Real>
void accumulate(const Wm4::Vector3<float>& p, const Wm4::Vector3<float>& n, float d, tPlaneQuadric<Real>& q, float w)
{
    // The fits weigh every plane 1: a weight of 1 scales by exactly 1, so its
    // root and products are left out.
    const bool unit = w == 1.0f;
    const Real s = unit ? Real(1) : std::sqrt(Real(w));
    const Real u[4] = {unit ? Real(n.X()) : s * Real(n.X()), unit ? Real(n.Y()) : s * Real(n.Y()),
                       unit ? Real(n.Z()) : s * Real(n.Z()), -s};
    const Real np = Real(n.X()) * Real(p.X()) + Real(n.Y()) * Real(p.Y()) + Real(n.Z()) * Real(p.Z());
    const Real r = unit ? np - Real(d) : s * (np - Real(d));
    // The matrix is symmetric: each product serves both of its entries.
    for (int i = 0; i < 4; ++i) {
        q.A[5 * i] += u[i] * u[i];
        for (int j = i + 1; j < 4; ++j) {
            const Real product = u[i] * u[j];
            q.A[4 * i + j] += product;
            q.A[4 * j + i] += product;
        }
        q.b[i] += r * u[i];
    }
    q.c += r * r;
}

template <class Real>
tVector4<Real> timesA(const tPlaneQuadric<Real>& q, const tVector4<Real>& x)
{
    tVector4<Real> out{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i] += q.A[4 * i + j] * x[j];
    return out;
}

template <class Real>
Real dot4(const tVector4<Real>& a, const tVector4<Real>& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

template <class Real>
Real dot3(const tVector4<Real>& a, const tVector4<Real>& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

void accumulatePlaneQuadric(const Wm4::Vector3<float>& p, const Wm4::Vector3<float>& n, float d,
                            tPlaneQuadric<float>& q, float w)
{
    accumulate(p, n, d, q, w);
}

void accumulatePlaneQuadric(const Wm4::Vector3<float>& p, const Wm4::Vector3<float>& n, float d,
                            tPlaneQuadric<double>& q, float w)
{
    accumulate(p, n, d, q, w);
}

// A[15] sums the squares of the -s entries, which is the total weight, so this turns sums into
// averages without moving the minimum. The tiny added term prevents a division by zero for an
// empty quadric, whose entries stay zero.
template <class Real>
void normalizePlaneQuadric(tPlaneQuadric<Real>& q)
{
    const Real inv = Real(1) / (q.A[15] + Real(std::numeric_limits<float>::min()));
    for (Real& a : q.A)
        a *= inv;
    for (Real& b : q.b)
        b *= inv;
    q.c *= inv;
}

// Removes from v its part along the span of N, measured in the first three coordinates but
// subtracted from all four, so t moves along with the position. For v = (1, 1, 0, 2) and the
// single vector (1, 0, 0, 1) the result is (0, 1, 0, 1).
template <class Real>
tVector4<Real> projectOutConstraints(const tVector4<Real>& v, const std::vector<tVector4<Real>>& N)
{
    if (N.empty())
        return v;
    tVector4<Real> out = v;
    if (N.size() == 1) {
        const tVector4<Real>& n = N[0];
        // A vector that points almost wholly along t has next to no spatial length; dividing by it
        // would blow up the factor, so v stays unchanged.
        const Real s = dot3(n, n);
        if (s > Real(0.01)) {
            const Real f = dot3(v, n) / s;
            for (int i = 0; i < 4; ++i)
                out[i] -= n[i] * f;
        }
        return out;
    }
    // Several vectors need not be orthogonal in their first three coordinates, so the factors come
    // from the eigenvectors of their dot product matrix. Eigenvalues up to 1% of the largest are
    // skipped, which also avoids dividing by zero when all of them are zero.
    const int k = int(N.size());
    Wm4::Eigen<Real> eigen(k);
    std::vector<Real> g(std::size_t(k), Real(0));
    for (int j = 0; j < k; ++j) {
        g[std::size_t(j)] = dot3(N[std::size_t(j)], v);
        for (int l = 0; l < k; ++l)
            eigen(j, l) = dot3(N[std::size_t(j)], N[std::size_t(l)]);
    }
    eigen.EigenStuff();
    Real largest = 0;
    for (int i = 0; i < k; ++i)
        largest = std::max(largest, std::abs(eigen.GetEigenvalue(i)));
    std::vector<Real> a(std::size_t(k), Real(0));
    for (int i = 0; i < k; ++i) {
        const Real mu = eigen.GetEigenvalue(i);
        if (!(std::abs(mu) > Real(0.01) * largest))
            continue;
        Real h = 0;
        for (int j = 0; j < k; ++j)
            h += eigen.GetEigenvector(j, i) * g[std::size_t(j)];
        for (int j = 0; j < k; ++j)
            a[std::size_t(j)] += h / mu * eigen.GetEigenvector(j, i);
    }
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < 4; ++i)
            out[i] -= a[std::size_t(j)] * N[std::size_t(j)][i];
    return out;
}

// Minimises over the coordinates with mask 0, holds those with mask 1 at x0 and returns the energy
// at X. Free entries of x0 must be 0, because x0 is added to the right-hand side without masking.
template <class Real>
Real minimizeMaskedQuadric(const tPlaneQuadric<Real>& q, const tVector4<Real>& mask, const tVector4<Real>& x0,
                           tVector4<Real>& X)
{
    const tVector4<Real> ax0 = timesA(q, x0);
    tVector4<Real> y;
    for (int i = 0; i < 4; ++i)
        y[i] = (Real(1) - mask[i]) * (q.b[i] - ax0[i]) + x0[i];
    Wm4::Eigen<Real> eigen(4);
    // Held rows and columns become those of the identity, so their equation reads X[i] = x0[i];
    // their pull on the free coordinates is already in y through ax0. Masking both sides keeps the
    // matrix symmetric.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            eigen(i, j) = (Real(1) - mask[i]) * q.A[4 * i + j] * (Real(1) - mask[j]) + (i == j ? mask[i] : Real(0));
    eigen.EigenStuffN();
    Real largest = 0;
    for (int k = 0; k < 4; ++k)
        largest = std::max(largest, std::abs(eigen.GetEigenvalue(k)));
    // Eigenvalues under 0.1% of the largest count as zero. Dividing by them would throw the vertex
    // far along a direction the planes hardly constrain, such as the two tangent directions of a
    // flat area.
    const Real tau = Real(0.001) * largest;
    tVector4<Real> z{};
    std::vector<tVector4<Real>> nullSpace;
    tVector4<Real> columns[4];
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 4; ++i)
            columns[k][i] = eigen.GetEigenvector(i, k);
        z[k] = dot4(columns[k], y);
        if (std::abs(eigen.GetEigenvalue(k)) < tau)
            nullSpace.push_back(columns[k]);
    }
    X = tVector4<Real>{};
    for (int k = 0; k < 4; ++k) {
        const Real lambda = eigen.GetEigenvalue(k);
        if (!(std::abs(lambda) > tau))
            continue;
        // Taking the null space out of each column picks, among nearly equal minima, the position
        // closest to the origin, which is the block's centre when fitVerticesInVoxelBlock is the
        // caller.
        const tVector4<Real> v = projectOutConstraints(columns[k], nullSpace);
        for (int i = 0; i < 4; ++i)
            X[i] += z[k] / lambda * v[i];
    }
    const tVector4<Real> ax = timesA(q, X);
    tVector4<Real> r;
    for (int i = 0; i < 4; ++i)
        r[i] = ax[i] - Real(2) * q.b[i];
    return dot4(X, r) + q.c;
}

// Solves without the box first. Free coordinates that end on or beyond a face are then fixed there
// and the others solved again, so they adapt to the clamping. mask and x0 are passed by value
// because the second solve alters them. The returned energy is that of the last solve, before the
// final projection into the shrunk box.
template <class Real>
Real computeCellVertex(const tPlaneQuadric<Real>& q, tVector4<Real> mask, tVector4<Real> x0, const oxBBox& box,
                       float shrink, tVector4<float>& out)
{
    tVector4<Real> X;
    Real energy = minimizeMaskedQuadric(q, mask, x0, X);
    Wm4::Vector3<float> p{float(X[0]), float(X[1]), float(X[2])};
    p = box.projectOntoBBox(p);
    bool hit = false;
    tVector4<Real> T{};
    for (int i = 0; i < 3; ++i) {
        // Axes already held are left out: in a flat box both bounds coincide with the held value
        // and would always register as a hit.
        if (mask[i] == Real(0) && (p[i] == box.getMinPoint()[i] || p[i] == box.getMaxPoint()[i])) {
            hit = true;
            mask[i] = Real(1);
            x0[i] = Real(0);
            T[i] = Real(p[i]);
        }
    }
    if (!hit) {
        out = {p[0], p[1], p[2], float(X[3])};
        return energy;
    }
    // Re-solved in the frame of the clamped point, the hit axes held on
    // their faces.
    tPlaneQuadric<Real> moved = q;
    // Substituting X = T + R gives the new terms b - A T and c - 2 b·T + T·A T, so R is 0 on the
    // clamped axes. T[3] is 0, so a held t keeps its value from x0.
    const tVector4<Real> at = timesA(q, T);
    Real bt = 0;
    for (int i = 0; i < 4; ++i) {
        moved.b[i] = q.b[i] - at[i];
        bt += q.b[i] * T[i];
    }
    moved.c = q.c - Real(2) * bt + dot4(T, at);
    tVector4<Real> R;
    energy = minimizeMaskedQuadric(moved, mask, x0, R);
    const Wm4::Vector3<float> centre = box.getCenter();
    // Pulls the faces towards the centre so that a clamped vertex ends just inside: bounds -1 and
    // 1 with shrink 0.01 become -0.99 and 0.99.
    Wm4::Vector3<float> lo = box.getMinPoint() * (1.0f - shrink) + centre * shrink;
    Wm4::Vector3<float> hi = box.getMaxPoint() * (1.0f - shrink) + centre * shrink;
    const oxBBox shrunk = oxBBox::Make(lo, hi);
    p = shrunk.projectOntoBBox(Wm4::Vector3<float>(float(T[0] + R[0]), float(T[1] + R[1]), float(T[2] + R[2])));
    out = {p[0], p[1], p[2], float(T[3] + R[3])};
    return energy;
}

double scanSampleRange(unsigned i0, unsigned i1, unsigned j0, unsigned j1, unsigned k0, unsigned k1,
                       const Wm4::Vector3<float>& mn, const Wm4::Vector3<float>& mx, float halfExtent,
                       const oxDualOctree::tInitContext& context, const Wm4::Vector3<float>& vertex, float t)
{
    const unsigned n = context.samples;
    const float g = 1.0f / float(n - 1);
    auto at = [&](unsigned i, unsigned j, unsigned k) {
        return Wm4::Vector3<float>((1.0f - float(i) * g) * mn.X() + float(i) * g * mx.X(),
                                   (1.0f - float(j) * g) * mn.Y() + float(j) * g * mx.Y(),
                                   (1.0f - float(k) * g) * mn.Z() + float(k) * g * mx.Z());
    };
    const Wm4::Vector3<float> lo = at(i0, j0, k0), hi = at(i1, j1, k1);
    const Wm4::Vector3<float> c = (lo + hi) * 0.5f;
    const oxBBox B = oxBBox::Make(lo - c, hi - c);
    double r = 0.0;
    if (k1 < k0)
        return 0.0;
    for (unsigned k = k0; k <= k1; ++k)
        for (unsigned j = j0; j <= j1; ++j)
            for (unsigned i = i0; i <= i1; ++i) {
                const unsigned index = (k * n + j) * n + i;
                const float d = context.values[index] / halfExtent;
                if (!(d < std::numeric_limits<float>::infinity()))
                    continue;
                const Wm4::Vector3<float> p = at(i, j, k);
                const Wm4::Vector3<float> gr = context.sampleGradients.get(index);
                // Box and plane are both expressed relative to c. Samples whose zero plane misses
                // the block are passed over, as in the fit, so the error is judged on the planes
                // that shaped the vertex.
                if (!B.overlapsPlane(gr, d - gr.Dot(p - c)))
                    continue;
                const float U = gr.Dot(vertex - p) + d - t;
                r = std::max(r, double(U) * double(U));
            }
    return r;
}

// Writes position and t and returns the squared residual of the fit that produced them. If no
// sample contributes a plane, the solve leaves the position at the block's centre with t at iso,
// and the residual is 0.
template <class Real>
double fitVerticesInVoxelBlock(unsigned i0, unsigned i1, unsigned j0, unsigned j1, unsigned k0, unsigned k1,
                               const Wm4::Vector3<float>& mn, const Wm4::Vector3<float>& mx, float halfExtent,
                               const oxDualOctree::tInitContext& context, Wm4::Vector3<float>& position, float& t)
{
    const unsigned n = context.samples;
    const float g = 1.0f / float(n - 1);
    auto at = [&](unsigned i, unsigned j, unsigned k) {
        return Wm4::Vector3<float>((1.0f - float(i) * g) * mn.X() + float(i) * g * mx.X(),
                                   (1.0f - float(j) * g) * mn.Y() + float(j) * g * mx.Y(),
                                   (1.0f - float(k) * g) * mn.Z() + float(k) * g * mx.Z());
    };
    const Wm4::Vector3<float> lo = at(i0, j0, k0), hi = at(i1, j1, k1);
    const Wm4::Vector3<float> ctr = (lo + hi) * 0.5f;
    const oxBBox B = oxBBox::Make(lo - ctr, hi - ctr);
    // An axis whose range is a single sample index has no extent and is held at 0, the centre. t
    // begins held at the iso value.
    tVector4<Real> mask{Real(i0 == i1), Real(j0 == j1), Real(k0 == k1), Real(1)};
    tVector4<Real> x0{0, 0, 0, Real(context.iso)};

    tPlaneQuadric<Real> q;
    for (unsigned k = k0; k <= k1; ++k)
        for (unsigned j = j0; j <= j1; ++j)
            for (unsigned i = i0; i <= i1; ++i) {
                const unsigned index = (k * n + j) * n + i;
                const float d = context.values[index] / halfExtent;
                // Written as a negated comparison so that NaN is skipped as well as infinity;
                // either would spoil every sum in the quadric.
                if (!(d < std::numeric_limits<float>::infinity()))
                    continue;
                const Wm4::Vector3<float> p = at(i, j, k) - ctr;
                const Wm4::Vector3<float> nv = context.sampleGradients.get(index);
                if (B.overlapsPlane(nv, d - nv.Dot(p)))
                    accumulatePlaneQuadric(p, nv, d, q, 1.0f);
            }
    normalizePlaneQuadric(q);

    tVector4<float> X;
    computeCellVertex(q, mask, x0, B, 0.01f, X);
    position = Wm4::Vector3<float>(X[0], X[1], X[2]) + ctr;
    t = X[3];
    double residual = scanSampleRange(i0, i1, j0, j1, k0, k1, mn, mx, halfExtent, context, position, t);
    // The residual is already squared and is compared with precision as it stands. Freeing t lets
    // the vertex settle at another field value when the iso level fits poorly; x0[3] returns to 0
    // because minimizeMaskedQuadric needs zeros in free entries.
    if (residual > double(context.precision)) {
        mask[3] = Real(0);
        x0[3] = Real(0);
        computeCellVertex(q, mask, x0, B, 0.01f, X);
        position = Wm4::Vector3<float>(X[0], X[1], X[2]) + ctr;
        t = X[3];
        residual = scanSampleRange(i0, i1, j0, j1, k0, k1, mn, mx, halfExtent, context, position, t);
    }
    return residual;
}

// The templates are defined in this source file, so code elsewhere can link only to the float and
// double versions instantiated here; another Real needs its own lines.
template OX_MESHLIB_API void normalizePlaneQuadric(tPlaneQuadric<float>&);
template OX_MESHLIB_API void normalizePlaneQuadric(tPlaneQuadric<double>&);
template OX_MESHLIB_API tVector4<float> projectOutConstraints(const tVector4<float>&,
                                                              const std::vector<tVector4<float>>&);
template OX_MESHLIB_API tVector4<double> projectOutConstraints(const tVector4<double>&,
                                                               const std::vector<tVector4<double>>&);
template OX_MESHLIB_API float minimizeMaskedQuadric(const tPlaneQuadric<float>&, const tVector4<float>&,
                                                    const tVector4<float>&, tVector4<float>&);
template OX_MESHLIB_API double minimizeMaskedQuadric(const tPlaneQuadric<double>&, const tVector4<double>&,
                                                     const tVector4<double>&, tVector4<double>&);
template OX_MESHLIB_API float computeCellVertex(const tPlaneQuadric<float>&, tVector4<float>, tVector4<float>,
                                                const oxBBox&, float, tVector4<float>&);
template OX_MESHLIB_API double computeCellVertex(const tPlaneQuadric<double>&, tVector4<double>, tVector4<double>,
                                                 const oxBBox&, float, tVector4<float>&);
template OX_MESHLIB_API double fitVerticesInVoxelBlock<float>(unsigned, unsigned, unsigned, unsigned, unsigned,
                                                              unsigned, const Wm4::Vector3<float>&,
                                                              const Wm4::Vector3<float>&, float,
                                                              const oxDualOctree::tInitContext&, Wm4::Vector3<float>&,
                                                              float&);
template OX_MESHLIB_API double fitVerticesInVoxelBlock<double>(unsigned, unsigned, unsigned, unsigned, unsigned,
                                                               unsigned, const Wm4::Vector3<float>&,
                                                               const Wm4::Vector3<float>&, float,
                                                               const oxDualOctree::tInitContext&, Wm4::Vector3<float>&,
                                                               float&);

} // namespace ox
