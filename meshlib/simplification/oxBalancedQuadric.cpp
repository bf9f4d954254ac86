#include "meshlib/simplification/oxBalancedQuadric.h"

#include "platform/wm4/Wm4Eigen.h"
#include "platform/wm4/Wm4Matrix3.h"

#include <algorithm>
#include <cmath>

namespace ox {

namespace {

struct Sym3 {
    double m[3][3];
};

Sym3 full(const double A[6])
{
    return Sym3{{{A[0], A[1], A[2]}, {A[1], A[3], A[4]}, {A[2], A[4], A[5]}}};
}

// The rows of the full matrix read from the six stored entries; the merge
// multiplies three times per edge cost.
inline __attribute__((always_inline)) void multiply(const double A[6], const double x[3], double out[3])
{
    out[0] = A[0] * x[0] + A[1] * x[1] + A[2] * x[2];
    out[1] = A[1] * x[0] + A[3] * x[1] + A[4] * x[2];
    out[2] = A[2] * x[0] + A[4] * x[1] + A[5] * x[2];
}

double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// y'Ay - 2b'y + c.
double value(const double A[6], const double b[3], double c, const double y[3])
{
    double ay[3];
    multiply(A, y, ay);
    return dot(y, ay) - 2.0 * dot(b, y) + c;
}

} // namespace

double evaluateQuadric(const tBalancedQuadric& q, const double x[3])
{
    const double y[3] = {x[0] - q.origin[0], x[1] - q.origin[1], x[2] - q.origin[2]};
    return value(q.A, q.b, q.c, y);
}

namespace {

// Two lanes of doubles: a division of two pairs is one instruction with the
// throughput of one scalar division, and rounds each lane as the scalar
// division would. The merge divides eighteen times, which was most of its
// arithmetic.
using Pair = double __attribute__((vector_size(16)));

// The truncated pseudo-inverse solution, for the rare system whose LDL'
// solve meets a zero pivot; A and b as scaled for the solve.
__attribute__((noinline, cold)) void pseudoInverseOffset(const double A[6], const double b[3], double y[3])
{
    Sym3 regular = full(A);
    for (int i = 0; i < 3; ++i)
        regular.m[i][i] += 1e-4;
    Wm4::Matrix3<double> m(regular.m[0][0], regular.m[0][1], regular.m[0][2], regular.m[1][0], regular.m[1][1],
                           regular.m[1][2], regular.m[2][0], regular.m[2][1], regular.m[2][2]);
    Wm4::Eigen<double> eigen(m);
    eigen.EigenStuff3();
    double largest = 0.0;
    for (int k = 0; k < 3; ++k)
        largest = std::max(largest, std::fabs(eigen.GetEigenvalue(k)));
    y[0] = y[1] = y[2] = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double lambda = eigen.GetEigenvalue(k);
        if (!(std::fabs(lambda) > 0.001 * largest))
            continue;
        Wm4::Vector3<double> v;
        eigen.GetEigenvector(k, v);
        const double along = (v.X() * b[0] + v.Y() * b[1] + v.Z() * b[2]) / lambda;
        y[0] += along * v.X();
        y[1] += along * v.Y();
        y[2] += along * v.Z();
    }
}

// The regularised minimiser's offset from the origin of a quadric with
// these A and b. The scaling and the LDL' solve are written out term by
// term, in the order of the loops of an LDL' solve and to the same bits: every edge
// cost of a collapse goes through here.
inline __attribute__((always_inline)) void minimizerOffset(const double (&qA)[6], const double (&qb)[3], double y[3])
{
    double a0 = qA[0], a1 = qA[1], a2 = qA[2], a3 = qA[3], a4 = qA[4], a5 = qA[5];
    double b0 = qb[0], b1 = qb[1], b2 = qb[2];
    const double t = (a0 + a3 + a5) * 0.333333333333333;
    if (t > 0.0) {
        const Pair tt = {t, t};
        const Pair p01 = Pair{a0, a1} / tt, p23 = Pair{a2, a3} / tt, p45 = Pair{a4, a5} / tt;
        const Pair q01 = Pair{b0, b1} / tt, q2 = Pair{b2, b2} / tt;
        a0 = p01[0];
        a1 = p01[1];
        a2 = p23[0];
        a3 = p23[1];
        a4 = p45[0];
        a5 = p45[1];
        b0 = q01[0];
        b1 = q01[1];
        b2 = q2[0];
    }
    const double m00 = a0 + 1e-4, m11 = a3 + 1e-4, m22 = a5 + 1e-4;
    // LDL' without pivoting; NaN components when a pivot is 0.
    const double D0 = m00;
    const Pair L1020 = Pair{a1, a2} / Pair{D0, D0};
    const double L10 = L1020[0], L20 = L1020[1];
    const double D1 = m11 - L10 * L10 * D0;
    const double L21 = (a4 - L20 * L10 * D0) / D1;
    const double D2 = m22 - L20 * L20 * D0 - L21 * L21 * D1;
    const double w1 = b1 - L10 * b0;
    const Pair z01 = Pair{b0, w1} / Pair{D0, D1};
    const double z0 = z01[0], z1 = z01[1];
    const double z2 = (b2 - L20 * b0 - L21 * w1) / D2;
    y[2] = z2;
    y[1] = z1 - L21 * z2;
    y[0] = z0 - L10 * y[1] - L20 * z2;
    if (std::isnan(y[0]) || std::isnan(y[1]) || std::isnan(y[2])) {
        const double A[6] = {a0, a1, a2, a3, a4, a5};
        const double b[3] = {b0, b1, b2};
        pseudoInverseOffset(A, b, y);
    }
}

// The merge up to its minimiser: the sum's A, its b and c about the
// weighted mean of the origins o, and the minimiser. The caller starts b
// and c at zero.
inline __attribute__((always_inline)) void mergeAboutMean(const tBalancedQuadric& qa, const tBalancedQuadric& qb, double& weight, double (&o)[3],
                    double (&A)[6], double (&b)[3], double& c, double (&x)[3])
{
    weight = qa.weight + qb.weight;
    if (weight != 0.0) {
        const double n0 = qa.weight * qa.origin[0] + qb.weight * qb.origin[0];
        const double n1 = qa.weight * qa.origin[1] + qb.weight * qb.origin[1];
        const double n2 = qa.weight * qa.origin[2] + qb.weight * qb.origin[2];
        const Pair o01 = Pair{n0, n1} / Pair{weight, weight};
        o[0] = o01[0];
        o[1] = o01[1];
        o[2] = n2 / weight;
    } else {
        for (int i = 0; i < 3; ++i)
            o[i] = 0.5 * (qa.origin[i] + qb.origin[i]);
    }
    for (int i = 0; i < 6; ++i)
        A[i] = qa.A[i] + qb.A[i];
    for (const tBalancedQuadric* k : {&qa, &qb}) {
        // Re-expressed about o: the same function, another origin.
        const double d[3] = {o[0] - k->origin[0], o[1] - k->origin[1], o[2] - k->origin[2]};
        double ad[3];
        multiply(k->A, d, ad);
        for (int i = 0; i < 3; ++i)
            b[i] += k->b[i] - ad[i];
        c += dot(d, ad) - 2.0 * dot(k->b, d) + k->c;
    }
    double y[3];
    minimizerOffset(A, b, y);
    for (int i = 0; i < 3; ++i)
        x[i] = o[i] + y[i];
}

} // namespace

void minimizeQuadric(const tBalancedQuadric& q, double minimizer[3], double& result)
{
    double y[3];
    minimizerOffset(q.A, q.b, y);
    for (int i = 0; i < 3; ++i)
        minimizer[i] = q.origin[i] + y[i];
    result = value(q.A, q.b, q.c, y);
}

tBalancedQuadric mergeQuadrics(const tBalancedQuadric& qa, const tBalancedQuadric& qb)
{
    tBalancedQuadric m;
    double o[3], x[3];
    mergeAboutMean(qa, qb, m.weight, o, m.A, m.b, m.c, x);
    const double delta[3] = {x[0] - o[0], x[1] - o[1], x[2] - o[2]};
    double aDelta[3];
    multiply(m.A, delta, aDelta);
    const double bOld[3] = {m.b[0], m.b[1], m.b[2]};
    for (int i = 0; i < 3; ++i)
        m.b[i] = bOld[i] - aDelta[i];
    m.c = (aDelta[0] - 2.0 * bOld[0]) * delta[0] + (aDelta[1] - 2.0 * bOld[1]) * delta[1] +
          (aDelta[2] - 2.0 * bOld[2]) * delta[2] + m.c;
    std::copy(x, x + 3, m.origin);
    return m;
}

double mergedMinimum(const tBalancedQuadric& qa, const tBalancedQuadric& qb, double minimizer[3])
{
    double weight, o[3], A[6], b[3] = {0.0, 0.0, 0.0}, c = 0.0, x[3];
    mergeAboutMean(qa, qb, weight, o, A, b, c, x);
    const double delta[3] = {x[0] - o[0], x[1] - o[1], x[2] - o[2]};
    double aDelta[3];
    multiply(A, delta, aDelta);
    std::copy(x, x + 3, minimizer);
    return (aDelta[0] - 2.0 * b[0]) * delta[0] + (aDelta[1] - 2.0 * b[1]) * delta[1] +
           (aDelta[2] - 2.0 * b[2]) * delta[2] + c;
}

namespace {

// The records of two merges, a field in each lane.
struct Lanes {
    Pair A[6], b[3], c, origin[3], weight;
};

Lanes lanesOf(const tBalancedQuadric& x, const tBalancedQuadric& y)
{
    Lanes l;
    for (int i = 0; i < 6; ++i)
        l.A[i] = Pair{x.A[i], y.A[i]};
    for (int i = 0; i < 3; ++i) {
        l.b[i] = Pair{x.b[i], y.b[i]};
        l.origin[i] = Pair{x.origin[i], y.origin[i]};
    }
    l.c = Pair{x.c, y.c};
    l.weight = Pair{x.weight, y.weight};
    return l;
}

inline Pair splat(double x)
{
    return Pair{x, x};
}

} // namespace

// mergeAboutMean, minimizerOffset and mergedMinimum lane by lane, each
// operation the scalar one in the scalar order; the scalar branches become
// both sides worked out and one kept per lane.
void mergedMinima(const tBalancedQuadric& a0, const tBalancedQuadric& b0, const tBalancedQuadric& a1,
                  const tBalancedQuadric& b1, double minimizer0[3], double minimizer1[3], double cost[2])
{
    const Lanes qa = lanesOf(a0, a1), qb = lanesOf(b0, b1);
    const Pair weight = qa.weight + qb.weight;
    const auto weighted = weight != splat(0.0);
    Pair o[3];
    for (int i = 0; i < 3; ++i) {
        const Pair n = qa.weight * qa.origin[i] + qb.weight * qb.origin[i];
        o[i] = weighted ? n / weight : splat(0.5) * (qa.origin[i] + qb.origin[i]);
    }
    Pair A[6];
    for (int i = 0; i < 6; ++i)
        A[i] = qa.A[i] + qb.A[i];
    Pair b[3] = {splat(0.0), splat(0.0), splat(0.0)}, c = splat(0.0);
    for (const Lanes* k : {&qa, &qb}) {
        const Pair d[3] = {o[0] - k->origin[0], o[1] - k->origin[1], o[2] - k->origin[2]};
        const Pair ad[3] = {k->A[0] * d[0] + k->A[1] * d[1] + k->A[2] * d[2],
                            k->A[1] * d[0] + k->A[3] * d[1] + k->A[4] * d[2],
                            k->A[2] * d[0] + k->A[4] * d[1] + k->A[5] * d[2]};
        for (int i = 0; i < 3; ++i)
            b[i] += k->b[i] - ad[i];
        const Pair dAd = d[0] * ad[0] + d[1] * ad[1] + d[2] * ad[2];
        const Pair bd = k->b[0] * d[0] + k->b[1] * d[1] + k->b[2] * d[2];
        c += dAd - splat(2.0) * bd + k->c;
    }

    // The minimiser's offset.
    const Pair t = (A[0] + A[3] + A[5]) * splat(0.333333333333333);
    const auto scaled = t > splat(0.0);
    Pair a[6], s[3];
    for (int i = 0; i < 6; ++i)
        a[i] = scaled ? A[i] / t : A[i];
    for (int i = 0; i < 3; ++i)
        s[i] = scaled ? b[i] / t : b[i];
    const Pair m11 = a[3] + splat(1e-4), m22 = a[5] + splat(1e-4);
    const Pair D0 = a[0] + splat(1e-4);
    const Pair L10 = a[1] / D0, L20 = a[2] / D0;
    const Pair D1 = m11 - L10 * L10 * D0;
    const Pair L21 = (a[4] - L20 * L10 * D0) / D1;
    const Pair D2 = m22 - L20 * L20 * D0 - L21 * L21 * D1;
    const Pair w1 = s[1] - L10 * s[0];
    const Pair z0 = s[0] / D0, z1 = w1 / D1;
    const Pair z2 = (s[2] - L20 * s[0] - L21 * w1) / D2;
    Pair y[3];
    y[2] = z2;
    y[1] = z1 - L21 * z2;
    y[0] = z0 - L10 * y[1] - L20 * z2;
    const auto failed = (y[0] != y[0]) | (y[1] != y[1]) | (y[2] != y[2]);
    for (int lane = 0; lane < 2; ++lane)
        if (failed[lane]) [[unlikely]] {
            const double laneA[6] = {a[0][lane], a[1][lane], a[2][lane], a[3][lane], a[4][lane], a[5][lane]};
            const double laneB[3] = {s[0][lane], s[1][lane], s[2][lane]};
            double laneY[3];
            pseudoInverseOffset(laneA, laneB, laneY);
            for (int i = 0; i < 3; ++i)
                y[i][lane] = laneY[i];
        }

    Pair x[3], delta[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = o[i] + y[i];
        delta[i] = x[i] - o[i];
    }
    const Pair aDelta[3] = {A[0] * delta[0] + A[1] * delta[1] + A[2] * delta[2],
                            A[1] * delta[0] + A[3] * delta[1] + A[4] * delta[2],
                            A[2] * delta[0] + A[4] * delta[1] + A[5] * delta[2]};
    const Pair value = (aDelta[0] - splat(2.0) * b[0]) * delta[0] + (aDelta[1] - splat(2.0) * b[1]) * delta[1] +
                       (aDelta[2] - splat(2.0) * b[2]) * delta[2] + c;
    for (int i = 0; i < 3; ++i) {
        minimizer0[i] = x[i][0];
        minimizer1[i] = x[i][1];
    }
    cost[0] = value[0];
    cost[1] = value[1];
}

} // namespace ox
