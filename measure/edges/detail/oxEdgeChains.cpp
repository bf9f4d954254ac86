/*
 * Groups the segments of polylines into straight chains, circular arcs and leftovers.
 * classifyEdgeChains walks the segments in their given order and grows a chain greedily, testing
 * each further segment on a copy of the running sums. isStraight and fitCircle work from those
 * sums alone, so a test costs the same however long the chain is. The output is written only after
 * the walk, so a cancelled call leaves it untouched.
 */
#include "measure/edges/detail/oxEdgeChains.h"

#include "measure/distance/detail/oxDistancePrimitives.h"

#include <algorithm>
#include <cmath>

namespace ox::detail {

namespace {

using Vec3 = Wm4::Vector3<float>;
using Vec3d = Wm4::Vector3<double>;
using Mat = double[3][3];

// sin^2(0.1 degree)
constexpr double kStraightTolerance = 3.04617e-6;
// The square of 1%, as it is compared with squared lengths: at radius 10 the mean squared residual
// must stay below 0.01.
constexpr double kResidualTolerance = 1e-4;

void multiply(const Mat a, const Mat b, Mat out)
{
    // The local result lets out be one of the inputs, as in multiply(m, m, m).
    Mat r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = r[i][j];
}

// The dominant eigenvector of a symmetric positive semi-definite matrix by
// repeated squaring: four rounds, each scaling by the largest diagonal entry
// and squaring twice, then the row of the largest diagonal entry.
Vec3d dominantDirection(const Mat start)
{
    Mat m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = start[i][j];
    auto largestDiagonal = [&m]() {
        int k = 0;
        for (int i = 1; i < 3; ++i)
            if (m[i][i] > m[k][k])
                k = i;
        return k;
    };
    // Each round raises the matrix to the fourth power, so four rounds give the 256th, in which an
    // eigenvalue ratio of 0.9 shrinks to about 2e-12. The scaling keeps the entries from
    // overflowing.
    for (int round = 0; round < 4; ++round) {
        const double scale = m[largestDiagonal()][largestDiagonal()];
        if (!(scale > 0.0))
            break;
        for (auto& row : m)
            for (double& entry : row)
                entry /= scale;
        multiply(m, m, m);
        multiply(m, m, m);
    }
    const int k = largestDiagonal();
    // By now each row is nearly a multiple of the eigenvector. For (0, 0, 1) the first two rows
    // vanish, so the row has to be chosen.
    Vec3d row(m[k][0], m[k][1], m[k][2]);
    const double length = row.Length();
    return length > 0.0 ? row / length : Vec3d(1.0, 0.0, 0.0);
}

double quadratic(const Mat S, const Vec3d& v)
{
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            sum += v[i] * S[i][j] * v[j];
    return sum;
}

// Two unit vectors completing u to an orthonormal frame.
void completeFrame(const Vec3d& u, Vec3d& p, Vec3d& q)
{
    p = std::fabs(u[1]) >= std::fabs(u[0]) ? u.Cross(Vec3d(1.0, 0.0, 0.0)) : u.Cross(Vec3d(0.0, 1.0, 0.0));
    p.Normalize();
    q = p.Cross(u);
}

} // namespace

void oxChainSums::add(const Vec3& start, const Vec3& end)
{
    Vec3 direction = end - start;
    if (safeNormalize(direction) == 0.0f)
        return;
    const Vec3d d(direction[0], direction[1], direction[2]);
    const Vec3 mid = (start + end) * 0.5f;
    // The segment's bisector plane is the set of x with d . x = a, and a circle's centre lies on
    // it for each chord. From (0,0,0) to (2,0,0), a is 1.
    const double a = d.Dot(Vec3d(mid[0], mid[1], mid[2]));
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            S[i][j] += d[i] * d[j];
        b[i] += a * d[i];
    }
    c += a * a;
    n += 1.0;
}

bool oxChainSums::isStraight() const
{
    // Zero-length segments alone count as straight, so they do not break a line.
    if (n == 0.0)
        return true;
    Mat square;
    multiply(S, S, square);
    const Vec3d u = dominantDirection(square);
    Vec3d p, q;
    completeFrame(u, p, q);
    return n * kStraightTolerance > quadratic(S, p) + quadratic(S, q);
}

bool oxChainSums::fitCircle(const Vec3& p0f, Vec3d& centre, Vec3d& normal) const
{
    if (n == 0.0)
        return false;
    // The smallest eigenvalue of S is the largest of the adjugate of S + nI.
    Mat shifted, adjugate;
    // The shift keeps the adjugate from vanishing when S has rank 1. For n = 2 and eigenvalues 1,
    // 1, 0 the shifted ones are 3, 3, 2 and the adjugate's 6, 6, 9, so the normal's is largest.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            shifted[i][j] = S[i][j] + (i == j ? n : 0.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            adjugate[i][j] = shifted[r0][c0] * shifted[r1][c1] - shifted[r0][c1] * shifted[r1][c0];
        }
    Mat square;
    multiply(adjugate, adjugate, square);
    normal = dominantDirection(square);
    if (!(quadratic(S, normal) <= n * kStraightTolerance))
        return false;
    Vec3d e1, e2;
    completeFrame(normal, e1, e2);
    const Vec3d p0(p0f[0], p0f[1], p0f[2]);
    Vec3d Sp0;
    for (int i = 0; i < 3; ++i)
        Sp0[i] = S[i][0] * p0[0] + S[i][1] * p0[1] + S[i][2] * p0[2];
    // Least squares asks for S x = b; with x = p0 + alpha e1 + beta e2 this leaves two equations
    // in the plane, solved below by Cramer's rule.
    const Vec3d rhs = Vec3d(b[0], b[1], b[2]) - Sp0;
    auto bilinear = [this](const Vec3d& x, const Vec3d& y) {
        double sum = 0.0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                sum += x[i] * S[i][j] * y[j];
        return sum;
    };
    const double m11 = bilinear(e1, e1), m12 = bilinear(e1, e2), m22 = bilinear(e2, e2);
    const double r1 = e1.Dot(rhs), r2 = e2.Dot(rhs);
    const double det = m11 * m22 - m12 * m12;
    if (!(std::fabs(det) > 1e-12 * std::max(1.0, m11 * m22)))
        return false;
    const double alpha = (r1 * m22 - r2 * m12) / det;
    const double beta = (m11 * r2 - m12 * r1) / det;
    centre = p0 + e1 * alpha + e2 * beta;
    // This expands the sum of (d . centre - a)^2. The chords (1,0,0) to (0,1,0) to (-1,0,0) have
    // both offsets 0, which puts the centre at the origin with residual 0.
    const double residual = quadratic(S, centre) - 2.0 * Vec3d(b[0], b[1], b[2]).Dot(centre) + c;
    return (centre - p0).SquaredLength() * n * kResidualTolerance > residual;
}

bool classifyEdgeChains(const std::vector<Vec3>& positions, const std::vector<std::uint32_t>& segments,
                        const std::vector<bool>& straight, const bool* cancel, oxEdgeChains& out)
{
    const std::uint32_t count = std::uint32_t(segments.size() / 2);
    auto flag = [&straight](std::uint32_t s) { return s < straight.size() && straight[s]; };
    auto startOf = [&](std::uint32_t s) { return segments[2 * s]; };
    auto endOf = [&](std::uint32_t s) { return segments[2 * s + 1]; };
    std::vector<std::uint32_t> lineSegments, leftovers, lineCounts;
    std::vector<std::vector<std::uint32_t>> arcChains;
    std::uint32_t i = 0;
    while (i < count) {
        // The flag is read only where a new connected run begins. The test of i keeps endOf(i - 1)
        // in range.
        if (i == 0 || startOf(i) != endOf(i - 1)) {
            if (cancelRequested(cancel))
                return false;
        }
        const bool isStraight = flag(i);
        oxChainSums sums;
        sums.add(positions[startOf(i)], positions[endOf(i)]);
        const Vec3& p0 = positions[startOf(i)];
        std::uint32_t j = i + 1;
        while (j < count && startOf(j) == endOf(j - 1) && flag(j) == isStraight) {
            oxChainSums grown = sums;
            grown.add(positions[startOf(j)], positions[endOf(j)]);
            Vec3d centre, normal;
            if (!(isStraight ? grown.isStraight() : grown.fitCircle(p0, centre, normal)))
                break;
            sums = grown;
            ++j;
        }
        if (isStraight) {
            for (std::uint32_t s = i; s < j; ++s)
                lineSegments.push_back(s);
            lineCounts.push_back(j - i);
            i = j;
        } else if (j - i >= 3) {
            // Two chords that meet at an angle always fit some circle, so an arc is accepted only
            // from three segments on.
            arcChains.emplace_back();
            for (std::uint32_t s = i; s < j; ++s)
                arcChains.back().push_back(s);
            i = j;
        } else {
            // Only the first segment is given up; the next one starts a new chain and may still
            // open an arc.
            leftovers.push_back(i);
            i = i + 1;
        }
    }
    out.indices.clear();
    // Line counts 2 and 1 and arcs of 3 and then 4 segments give offsets 0, 2, 3, 7, 10. Leftovers
    // follow from segment 10 on and get no offset.
    out.offsets.assign(1, 0);
    auto append = [&](std::uint32_t s) {
        out.indices.push_back(startOf(s));
        out.indices.push_back(endOf(s));
    };
    for (std::uint32_t s : lineSegments)
        append(s);
    for (std::uint32_t n : lineCounts)
        out.offsets.push_back(out.offsets.back() + n);
    // Arcs were filled from the back of the buffer: the last found comes first.
    for (auto chain = arcChains.rbegin(); chain != arcChains.rend(); ++chain) {
        for (std::uint32_t s : *chain)
            append(s);
        out.offsets.push_back(out.offsets.back() + std::uint32_t(chain->size()));
    }
    for (std::uint32_t s : leftovers)
        append(s);
    out.lines = std::uint32_t(lineCounts.size());
    out.arcs = std::uint32_t(arcChains.size());
    return true;
}

} // namespace ox::detail
