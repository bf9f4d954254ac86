/*
 * Fits a plane or a sphere to the points around a query position, giving nearer points more
 * weight. Both fits draw their points from the tree through gatherPoints, which needs build and
 * then computeBBoxes to have run. FitPlane reduces them to moments and takes the direction of
 * least spread as normal, on request in up to three reweighted passes. FitSphere sets up a 5 by 5
 * generalised eigenproblem, which CholeskyMat5 turns into an ordinary symmetric one. Both work in
 * one shared scratch object, so two fits must not run at the same time.
 */
#include "meshlib/pointset/oxPointSetProcessing.h"

#include "meshlib/pointset/detail/oxPointSetFitScratch.h"

#include "addons/box/oxBBox.h"
#include "platform/wm4/Wm4Eigen.h"

#include <cmath>
#include <limits>

namespace ox {

namespace {

using Node = oxPointSetProcessing::oxMiniBVHNode;

// (1 - d^2 / r^2)^4 inside the radius, 0 on it and beyond (and for a zero
// radius).
double spatialWeight(const float* p, const double* q, double squaredRadius)
{
    const double dx = double(p[0]) - q[0], dy = double(p[1]) - q[1], dz = double(p[2]) - q[2];
    // At half the radius t is 0.25 and the weight 0.75^4, about 0.316. The negated test below also
    // catches NaN, which a zero radius gives at q itself as 0 / 0.
    const double t = (dx * dx + dy * dy + dz * dz) / squaredRadius;
    if (!(t < 1.0))
        return 0.0;
    const double s = 1.0 - t;
    return (s * s) * (s * s);
}

// Every point of the leaves whose box touches the sphere (q, radius), left
// before right, with its weight.
template <class Visit>
void gatherPoints(const oxPointSetProcessing::oxMiniBVH& bvh, const double* q, double radius, Visit&& visit)
{
    if (bvh.getNoNodes() == 0)
        return;
    const float* points = bvh.getPoints();
    const std::uint32_t stride = bvh.getStride();
    const Wm4::Vector3<float> centre{float(q[0]), float(q[1]), float(q[2])};
    // The float test only prunes; weights use the unrounded radius. A leaf can reach beyond the
    // sphere, so visit also receives points of weight 0.
    const float squaredRadiusF = float(radius * radius);
    const double squaredRadius = radius * radius;
    // An inner node replaces one entry by two, so the stack holds at most one entry more than the
    // tree has levels of splits: 31 for a tree of depth 10, with its 30 code bits.
    std::uint32_t stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const std::uint32_t index = stack[--top];
        if (!bvh.getNodeBBox(index).overlapsSphere(centre, squaredRadiusF))
            continue;
        const Node& node = bvh.getNode(index);
        if (node.isLeaf()) {
            const std::uint32_t first = node.getFirstPrimIdx();
            const std::uint32_t last = first + node.getNoPrimitives();
            for (std::uint32_t i = first; i < last; ++i) {
                const float* p = points + std::size_t(i) * stride;
                visit(i, p, spatialWeight(p, q, squaredRadius));
            }
        } else {
            const std::uint32_t left = bvh.nodeIndex(node.leftChildNode());
            // The left child is pushed last and popped first, so points are visited in ascending
            // index.
            stack[top++] = left + 1;
            stack[top++] = left;
        }
    }
}

struct PlaneMoments {
    double sum = 0.0;
    double first[3] = {0.0, 0.0, 0.0};
    double second[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}; // xx xy xz yy yz zz

    void add(const double* p, double w)
    {
        sum += w;
        for (int a = 0; a < 3; ++a)
            first[a] += w * p[a];
        second[0] += w * p[0] * p[0];
        second[1] += w * p[0] * p[1];
        second[2] += w * p[0] * p[2];
        second[3] += w * p[1] * p[1];
        second[4] += w * p[1] * p[2];
        second[5] += w * p[2] * p[2];
    }

    // Centroid and covariance; the normal is the eigenvector of the smallest
    // absolute eigenvalue (the first of equals).
    void solve(Wm4::Eigen<double>& eigen, double* centroid, double* normal) const
    {
        // Divides by sum, so callers make sure first that it is positive.
        for (int a = 0; a < 3; ++a)
            centroid[a] = first[a] / sum;
        // Mean of products minus product of means. Rounding in this difference can push an
        // eigenvalue near zero slightly below it, hence the absolute values in the choice below.
        const double c[6] = {second[0] / sum - centroid[0] * centroid[0], second[1] / sum - centroid[0] * centroid[1],
                             second[2] / sum - centroid[0] * centroid[2], second[3] / sum - centroid[1] * centroid[1],
                             second[4] / sum - centroid[1] * centroid[2], second[5] / sum - centroid[2] * centroid[2]};
        eigen(0, 0) = c[0];
        eigen(0, 1) = eigen(1, 0) = c[1];
        eigen(0, 2) = eigen(2, 0) = c[2];
        eigen(1, 1) = c[3];
        eigen(1, 2) = eigen(2, 1) = c[4];
        eigen(2, 2) = c[5];
        eigen.EigenStuff3();
        int best = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(eigen.GetEigenvalue(i)) < std::fabs(eigen.GetEigenvalue(best)))
                best = i;
        for (int a = 0; a < 3; ++a)
            normal[a] = eigen.GetEigenvector(a, best);
    }
};

} // namespace

namespace detail {

oxPointSetFitScratch& oxPointSetFitScratch::instance()
{
    static oxPointSetFitScratch scratch;
    return scratch;
}

oxPointSetFitScratch::oxPointSetFitScratch() : eigen3(3), eigen5(5)
{
    samples.reserve(kMaxSamples);
}

} // namespace detail

// The unnamed parameters are not read; the points come from bvh. The result is true in every case,
// so a neighbourhood without weight shows only in a zero normal, with the centroid left at the
// query position.
bool oxPointSetProcessing::FitPlane(float x, float y, float z, std::uint32_t /*count*/, const float* /*points*/,
                                    std::uint32_t /*stride*/, const float* /*radii*/, std::uint32_t /*radiusStride*/,
                                    const oxMiniBVH& bvh, double radius, double* plane, double* centroid, bool robust)
{
    detail::oxPointSetFitScratch& scratch = detail::oxPointSetFitScratch::instance();
    const double q[3] = {x, y, z};
    for (int a = 0; a < 4; ++a)
        plane[a] = 0.0;
    for (int a = 0; a < 3; ++a)
        centroid[a] = q[a];

    if (!robust) {
        PlaneMoments moments;
        gatherPoints(bvh, q, radius, [&](std::uint32_t, const float* p, double w) {
            if (w > 0.0) {
                const double d[3] = {p[0], p[1], p[2]};
                moments.add(d, w);
            }
        });
        if (!(moments.sum > 0.0))
            return true;
        double normal[3];
        moments.solve(scratch.eigen3, centroid, normal);
        // This branch writes the normal alone: plane[3] keeps its zero, and the centroid tells
        // where the plane lies.
        const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        if (length > 0.0)
            for (int a = 0; a < 3; ++a)
                plane[a] = normal[a] / length;
        return true;
    }

    auto& samples = scratch.samples;
    samples.clear();
    // Samples are stored so that the passes below need not walk the tree again. Once kMaxSamples
    // are held, points of higher index are dropped.
    gatherPoints(bvh, q, radius, [&](std::uint32_t i, const float* p, double w) {
        if (samples.size() < detail::oxPointSetFitScratch::kMaxSamples)
            samples.push_back({i, w, {p[0], p[1], p[2]}, 1.0});
    });
    for (int iteration = 0; iteration < 3; ++iteration) {
        PlaneMoments moments;
        for (auto& s : samples) {
            // In the first pass plane is all zeros, so h is 0 and the spatial weights act alone.
            // Later h is the signed distance to the previous plane over the radius: half a radius
            // away the factor is 0.75, and from a full radius on it is 0.
            const double h =
                (plane[0] * s.position[0] + plane[1] * s.position[1] + plane[2] * s.position[2] + plane[3]) / radius;
            s.robustWeight = std::max(0.0, 1.0 - h * h);
            const double w = s.robustWeight * s.weight;
            if (w > 0.0) {
                const double d[3] = {s.position[0], s.position[1], s.position[2]};
                moments.add(d, w);
            }
        }
        // Nothing left within reach of the plane: keep the last fit.
        if (!(moments.sum > 0.0))
            break;
        double normal[3];
        moments.solve(scratch.eigen3, centroid, normal);
        for (int a = 0; a < 3; ++a)
            plane[a] = normal[a];
        plane[3] = -(normal[0] * centroid[0] + normal[1] * centroid[1] + normal[2] * centroid[2]);
    }
    return true;
}

// Factors M + shift * Q as U^T U, where u^T Q u = u1^2 + u2^2 + u3^2 - 4 u0 u4. S receives U^-T Q
// U^-1, and R receives U mirrored below the diagonal. On false both are untouched, so the caller
// can retry with another shift.
bool oxPointSetProcessing::CholeskyMat5(const double* M, double* R, double* S, double shift)
{
    double A[5][5];
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            A[r][c] = M[5 * r + c];
    // Only the upper triangle is shifted, because the factorisation reads nothing below the
    // diagonal. M[6 * i] is the diagonal element 5 * i + i.
    A[0][4] = M[4] - 2.0 * shift;
    for (int i = 1; i < 4; ++i)
        A[i][i] = M[6 * i] + shift;

    double U[5][5] = {};
    for (int i = 0; i < 5; ++i) {
        double pivot = A[i][i];
        for (int k = 0; k < i; ++k)
            pivot -= U[k][i] * U[k][i];
        // Zero, negative or NaN: the shifted matrix is not positive definite, and the pivot's root
        // could not serve as a divisor.
        if (!(pivot > 0.0))
            return false;
        U[i][i] = std::sqrt(pivot);
        for (int j = i + 1; j < 5; ++j) {
            double v = A[i][j];
            for (int k = 0; k < i; ++k)
                v -= U[k][i] * U[k][j];
            U[i][j] = v / U[i][i];
        }
    }
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            R[5 * r + c] = c >= r ? U[r][c] : U[c][r];

    double Q[5][5] = {};
    Q[0][4] = Q[4][0] = -2.0;
    Q[1][1] = Q[2][2] = Q[3][3] = 1.0;
    // U^T X = Q, column by column.
    double X[5][5];
    for (int c = 0; c < 5; ++c)
        for (int i = 0; i < 5; ++i) {
            double v = Q[i][c];
            for (int k = 0; k < i; ++k)
                v -= U[k][i] * X[k][c];
            X[i][c] = v / U[i][i];
        }
    // Y U = X, row by row.
    for (int r = 0; r < 5; ++r)
        for (int j = 0; j < 5; ++j) {
            double v = X[r][j];
            for (int k = 0; k < j; ++k)
                v -= S[5 * r + k] * U[k][j];
            S[5 * r + j] = v / U[j][j];
        }
    return true;
}

namespace {

// S y = mu y with mu = 1 / (lambda + shift), lambda an eigenvalue of
// M u = lambda Q u: the eigenvector whose mu gives the smallest
// |1 / (mu - shift)| (the first of equals); -1 when that is not a number.
int chooseSphereEigenvector(const Wm4::Eigen<double>& eigen, double shift)
{
    int best = 0;
    double bestValue = std::fabs(1.0 / (eigen.GetEigenvalue(0) - shift));
    for (int i = 1; i < 5; ++i) {
        const double value = std::fabs(1.0 / (eigen.GetEigenvalue(i) - shift));
        if (value < bestValue) {
            best = i;
            bestValue = value;
        }
    }
    return std::isnan(bestValue) ? -1 : best;
}

} // namespace

// On success sphere holds a, b, e of f(p) = a |p|^2 + b . p + e, which is zero on the surface and
// scaled so that |b|^2 - 4 a e = 1. Radius 2 about the origin gives (0.25, 0, 0, 0, -1) or its
// negative. sphere is filled only at the end, so a false return leaves it all zero.
bool oxPointSetProcessing::FitSphere(float x, float y, float z, std::uint32_t /*count*/, const float* /*points*/,
                                     std::uint32_t /*stride*/, const float* /*radii*/, std::uint32_t /*radiusStride*/,
                                     const oxMiniBVH& bvh, double radius, double* sphere, double* secondOutput,
                                     double& residual)
{
    detail::oxPointSetFitScratch& scratch = detail::oxPointSetFitScratch::instance();
    const double q[3] = {x, y, z};
    for (int a = 0; a < 5; ++a)
        sphere[a] = 0.0;
    for (int a = 0; a < 3; ++a)
        secondOutput[a] = 0.0;
    residual = 0.0;

    double sum = 0.0, first[3] = {0.0, 0.0, 0.0}, squares = 0.0;
    gatherPoints(bvh, q, radius, [&](std::uint32_t, const float* p, double w) {
        sum += w;
        for (int a = 0; a < 3; ++a)
            first[a] += w * p[a];
        squares += w * (double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
    });
    if (!(sum > 0.0))
        return false;
    const double c[3] = {first[0] / sum, first[1] / sum, first[2] / sum};
    // Weighted root mean square distance from the centroid. Should rounding make the difference
    // negative, sqrt gives NaN, which the negated test below rejects.
    const double sigma = std::sqrt(squares / sum - (c[0] * c[0] + c[1] * c[1] + c[2] * c[2]));
    const double scale = 1.0 / sigma;
    // One weighted point, or all on one spot: no sphere.
    if (!(sigma > 0.0) || !std::isfinite(scale))
        return false;

    // Centring on c and dividing by sigma keeps the entries of M comparable for large or distant
    // neighbourhoods. After the division by sum, M[24] and M[4], the mean of |xs|^2, are both 1 up
    // to rounding.
    double M[25] = {};
    gatherPoints(bvh, q, radius, [&](std::uint32_t, const float* p, double w) {
        if (w <= 0.0)
            return;
        const double xs[3] = {(p[0] - c[0]) * scale, (p[1] - c[1]) * scale, (p[2] - c[2]) * scale};
        const double v[5] = {xs[0] * xs[0] + xs[1] * xs[1] + xs[2] * xs[2], xs[0], xs[1], xs[2], 1.0};
        for (int r = 0; r < 5; ++r)
            for (int k = 0; k < 5; ++k)
                M[5 * r + k] += w * v[r] * v[k];
    });
    for (double& m : M)
        m /= sum;

    double shift = 0.1;
    double* R = scratch.factor;
    double S[25];
    // Points that share one z give M a zero fourth row, whose diagonal the shift lifts to 0.1. Q
    // is indefinite, though, so a shift can also be too large; it is halved until the
    // factorisation succeeds or the shift underflows to zero.
    while (!CholeskyMat5(M, R, S, shift)) {
        shift *= 0.5;
        if (!(shift > 0.0))
            return false;
    }
    Wm4::Eigen<double>& eigen = scratch.eigen5;
    for (int r = 0; r < 5; ++r)
        for (int k = 0; k < 5; ++k)
            eigen(r, k) = S[5 * r + k];
    eigen.EigenStuffN();
    const int chosen = chooseSphereEigenvector(eigen, shift);
    if (chosen < 0)
        return false;
    double u[5];
    // Turns the eigenvector y back into u by solving U u = y from the last row up; only the upper
    // half of R is read.
    for (int i = 4; i >= 0; --i) {
        double v = eigen.GetEigenvector(i, chosen);
        for (int k = i + 1; k < 5; ++k)
            v -= R[5 * i + k] * u[k];
        u[i] = v / R[5 * i + i];
    }
    // This is u^T Q u: positive for a real sphere or a plane (u[0] = 0), zero for a single point,
    // negative for an imaginary radius.
    const double norm = u[1] * u[1] + u[2] * u[2] + u[3] * u[3] - 4.0 * u[0] * u[4];
    if (!(norm > 0.0) || !std::isfinite(norm))
        return false;
    const double inverseNorm = 1.0 / std::sqrt(norm);
    for (double& value : u)
        value *= inverseNorm;
    // u^T M u is the weighted mean of f^2 in scaled coordinates, so the residual does not grow
    // when points and radius are enlarged together.
    double r = 0.0;
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 5; ++k)
            r += u[i] * M[5 * i + k] * u[k];
    residual = r;

    const double k = scale;
    // Puts xs = k (p - c) into f and collects the powers of p, which gives the coefficients in the
    // original coordinates.
    const double a = k * k * u[0];
    double b[3];
    for (int i = 0; i < 3; ++i)
        b[i] = k * u[1 + i] - 2.0 * k * k * u[0] * c[i];
    const double e =
        k * k * u[0] * (c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) - k * (u[1] * c[0] + u[2] * c[1] + u[3] * c[2]) + u[4];
    // The substitution multiplies the normalised value 1 by k^2: with a scale of 2 this is 4, and
    // dividing the coefficients by its root, 2, brings it back to 1.
    const double world = b[0] * b[0] + b[1] * b[1] + b[2] * b[2] - 4.0 * a * e;
    if (!(world > 0.0) || !std::isfinite(world))
        return false;
    const double inverseWorld = 1.0 / std::sqrt(world);
    sphere[0] = a * inverseWorld;
    for (int i = 0; i < 3; ++i)
        sphere[1 + i] = b[i] * inverseWorld;
    sphere[4] = e * inverseWorld;
    return true;
}

} // namespace ox
