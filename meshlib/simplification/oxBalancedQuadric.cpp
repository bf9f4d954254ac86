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

void multiply(const double A[6], const double x[3], double out[3])
{
    const Sym3 s = full(A);
    for (int i = 0; i < 3; ++i)
        out[i] = s.m[i][0] * x[0] + s.m[i][1] * x[1] + s.m[i][2] * x[2];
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

// LDL' without pivoting; NaN components when a pivot is 0.
void solveLdlt(const Sym3& a, const double rhs[3], double y[3])
{
    double L[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double D[3];
    for (int j = 0; j < 3; ++j) {
        double d = a.m[j][j];
        for (int k = 0; k < j; ++k)
            d -= L[j][k] * L[j][k] * D[k];
        D[j] = d;
        for (int i = j + 1; i < 3; ++i) {
            double s = a.m[i][j];
            for (int k = 0; k < j; ++k)
                s -= L[i][k] * L[j][k] * D[k];
            L[i][j] = s / d;
        }
    }
    double z[3];
    for (int i = 0; i < 3; ++i) {
        z[i] = rhs[i];
        for (int k = 0; k < i; ++k)
            z[i] -= L[i][k] * z[k];
    }
    for (int i = 0; i < 3; ++i)
        z[i] /= D[i];
    for (int i = 2; i >= 0; --i) {
        y[i] = z[i];
        for (int k = i + 1; k < 3; ++k)
            y[i] -= L[k][i] * y[k];
    }
}

} // namespace

double evaluateQuadric(const tBalancedQuadric& q, const double x[3])
{
    const double y[3] = {x[0] - q.origin[0], x[1] - q.origin[1], x[2] - q.origin[2]};
    return value(q.A, q.b, q.c, y);
}

namespace {

// The regularised minimiser's offset from the origin of a quadric with
// these A and b.
void minimizerOffset(const double (&qA)[6], const double (&qb)[3], double y[3])
{
    double A[6];
    double b[3];
    std::copy(qA, qA + 6, A);
    std::copy(qb, qb + 3, b);
    const double t = (A[0] + A[3] + A[5]) * 0.333333333333333;
    if (t > 0.0) {
        for (double& a : A)
            a /= t;
        for (double& v : b)
            v /= t;
    }
    Sym3 regular = full(A);
    for (int i = 0; i < 3; ++i)
        regular.m[i][i] += 1e-4;
    solveLdlt(regular, b, y);
    if (std::isnan(y[0]) || std::isnan(y[1]) || std::isnan(y[2])) {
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
}

// The merge up to its minimiser: the sum's A, its b and c about the
// weighted mean of the origins o, and the minimiser. The caller starts b
// and c at zero.
void mergeAboutMean(const tBalancedQuadric& qa, const tBalancedQuadric& qb, double& weight, double (&o)[3],
                    double (&A)[6], double (&b)[3], double& c, double (&x)[3])
{
    weight = qa.weight + qb.weight;
    for (int i = 0; i < 3; ++i)
        o[i] = weight != 0.0 ? (qa.weight * qa.origin[i] + qb.weight * qb.origin[i]) / weight
                             : 0.5 * (qa.origin[i] + qb.origin[i]);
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

} // namespace ox
