/*
 * Builds symmetric error matrices from faces and segments, adds them across an edge, solves for
 * the point of least error and reports the error there as the collapse cost. Each merge takes the
 * same path: sum the matrices, re-express both quadrics about a common origin, run the regularised
 * solve, and turn to the eigenvalue solve if a component is not a number. The arithmetic is in
 * double and relative to an origin near the two ends; costs and edge placements narrow to float
 * last. The scalar and two-lane costs must change together, since they promise identical bits. For
 * attributes, channels are collected first and their weights then scaled in place, so scaling
 * twice compounds.
 */
#include "simplification/singlemesh/detail/oxQuadricMetric.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "platform/wm4/Wm4Eigen.h"
#include "platform/wm4/Wm4Matrix3.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>

namespace ox::impl {

tQuadricMatrix planeMatrix(const float p0[3], const float p1[3], const float p2[3])
{
    // Each coordinate is widened before the subtraction, so the edge vectors do not take on float
    // rounding.
    const double e1[3] = {double(p1[0]) - p0[0], double(p1[1]) - p0[1], double(p1[2]) - p0[2]};
    const double e2[3] = {double(p2[0]) - p0[0], double(p2[1]) - p0[1], double(p2[2]) - p0[2]};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The negated test also catches a length that is not a number, and isfinite catches an
    // overflowed one; either would spread through every sum this matrix joins.
    if (!(length > 0) || !std::isfinite(length))
        return {};
    // n is as long as twice the area, so dividing n n^T by that length once leaves twice the area
    // times the unit outer product. With edges (2,0,0) and (0,2,0), n is (0,0,4) and a[5] is 16 /
    // 4 = 4, for an area of 2.
    return outerProduct(n, n, 1.0 / length);
}

tQuadricMatrix lineMatrix(const float a[3], const float b[3])
{
    // No division by the length, so a segment of two equal points gives the zero matrix without a
    // special case. For d = (2,0,0), l is 4 and the diagonal is 0, 4, 4: a point 3 off the line in
    // y costs 4 * 9 = 36, and sliding along x costs nothing.
    const double d[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double l = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    tQuadricMatrix m;
    m.a[0] = l - d[0] * d[0];
    m.a[1] = -d[0] * d[1];
    m.a[2] = -d[0] * d[2];
    m.a[3] = l - d[1] * d[1];
    m.a[4] = -d[1] * d[2];
    m.a[5] = l - d[2] * d[2];
    return m;
}

namespace {

// The LDL^T factorisation of the scaled matrix plus eps I and the two
// triangular solves, for one edge (double) or two at once (two lanes, each
// rounding as the double does).
template <typename T>
[[gnu::always_inline]] inline void factorAndSolve(const T a[6], const T rhs[3], double eps, T y[3])
{
    // eps keeps the pivot of an unconstrained direction off zero. In a flat neighbourhood with
    // scaled diagonal (0,0,3), d0 is 1e-4 and a zero rhs[0] gives y[0] = 0, so the point does not
    // slide within the plane.
    const T d0 = a[0] + eps;
    const T i0 = 1.0 / d0;
    const T l10 = a[1] * i0;
    const T l20 = a[2] * i0;
    const T d1 = a[3] + eps - l10 * l10 * d0;
    const T i1 = 1.0 / d1;
    const T l21 = (a[4] - l20 * l10 * d0) * i1;
    const T d2 = a[5] + eps - l20 * l20 * d0 - l21 * l21 * d1;
    // Forward substitution through the unit lower triangle; the lines after it go backwards, y[2]
    // first, because y[1] and y[0] are built from the later components.
    const T z0 = rhs[0];
    const T z1 = rhs[1] - l10 * z0;
    const T z2 = rhs[2] - (l21 * z1 + l20 * z0);
    // A zero pivot still gives a result that is not a number: an infinite
    // reciprocal times zero is one, as zero over zero was.
    y[2] = z2 / d2;
    y[1] = z1 * i1 - l21 * y[2];
    y[0] = z0 * i0 - (l20 * y[2] + l10 * y[1]);
}

// Inlined into the collapse cost, which runs for every edge around every
// collapse: the call and the copies of its arguments cost as much as the
// arithmetic.
[[gnu::always_inline]] inline void regularisedSolve(const tQuadricMatrix& A, const double r[3], double eps, double y[3])
{
    // Divisions cost several multiplications each and this runs for every
    // edge around every collapse: one reciprocal per scale and pivot.
    double a[6];
    // Scaled copies: A and r must stay as they were, since the caller may pass them on to
    // solvePseudoInverse and evaluates the error with the unscaled matrix.
    double rhs[3] = {r[0], r[1], r[2]};
    std::copy(A.a, A.a + 6, a);
    // edgeCollapseCostPair repeats this rounded literal; a different spelling of one third in
    // either place would break the bit-for-bit match.
    const double m = (a[0] + a[3] + a[5]) * 0.333333333333333;
    if (m > 0) {
        // Dividing both sides by m leaves the solution of A y = r alone and makes eps relative to
        // the size of the matrix. A zero matrix skips this, and with a zero right side it solves
        // to y = 0.
        const double inverse = 1.0 / m;
        for (double& v : a)
            v *= inverse;
        for (double& v : rhs)
            v *= inverse;
    }
    factorAndSolve(a, rhs, eps, y);
}

} // namespace

void solveRegularised(const tQuadricMatrix& A, const double r[3], double eps, double y[3])
{
    regularisedSolve(A, r, eps, y);
}

void solvePseudoInverse(const tQuadricMatrix& A, const double r[3], double threshold, double y[3])
{
    Wm4::Matrix3<double> M(A.a[0], A.a[1], A.a[2], A.a[1], A.a[3], A.a[4], A.a[2], A.a[4], A.a[5]);
    double rhs[3] = {r[0], r[1], r[2]};
    // The same scaling by the mean diagonal as in the regularised solve; dividing both sides keeps
    // the solution.
    const double g = (A.a[0] + A.a[3] + A.a[5]) / 3.0;
    if (g > 0) {
        M = M / g;
        for (double& v : rhs)
            v /= g;
    }
    // Zeroed before the finiteness test, so a matrix with an infinite or undefined entry returns a
    // zero offset, which means the quadric's own origin.
    y[0] = y[1] = y[2] = 0;
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(M[i / 3][i % 3]))
            return;
    Wm4::Eigen<double> eigen(M);
    eigen.EigenStuff3();
    double largest = 0;
    // Compared by magnitude, because rounding can turn a tiny eigenvalue negative.
    for (int k = 0; k < 3; ++k)
        largest = std::max(largest, std::fabs(eigen.GetEigenvalue(k)));
    for (int k = 0; k < 3; ++k) {
        const double lambda = eigen.GetEigenvalue(k);
        // The strict comparison also drops every direction of a zero matrix, so there is no
        // division by zero. With eigenvalues 2, 1 and 0.001 and a threshold of 0.001, the cutoff
        // is 0.002 and the third direction adds nothing to y.
        if (!(std::fabs(lambda) > threshold * largest))
            continue;
        const Wm4::Vector3<double> v = eigen.GetEigenvector3(k);
        // The share of the right side along this unit eigenvector, divided by its eigenvalue.
        const double f = (v[0] * rhs[0] + v[1] * rhs[1] + v[2] * rhs[2]) / lambda;
        for (int i = 0; i < 3; ++i)
            y[i] += f * v[i];
    }
}

void solveQuadricPlacement(const tQuadric& q, double point[3], double& error)
{
    double y[3];
    solveRegularised(q.A, q.b, 1e-4, y);
    if (std::isnan(y[0]) || std::isnan(y[1]) || std::isnan(y[2]))
        solvePseudoInverse(q.A, q.b, 0.001, y);
    double Ay[3];
    q.A.apply(y, Ay);
    // Evaluated with the plain matrix, not the regularised one: eps shifts where the point lies
    // but adds no penalty to the error measured there.
    error = (y[0] * Ay[0] + y[1] * Ay[1] + y[2] * Ay[2]) - 2.0 * (q.b[0] * y[0] + q.b[1] * y[1] + q.b[2] * y[2]) + q.c;
    for (int i = 0; i < 3; ++i)
        point[i] = q.origin[i] + y[i];
}

namespace {

// Re-expresses q about a new origin: contributes to b and c.
[[gnu::always_inline]] inline void moveOrigin(const tQuadric& q, const double origin[3], double b[3], double& c)
{
    // Putting x - o = (x - o') + d into the quadric gives b - A d and c + d^T A d - 2 b^T d, while
    // A stays. For A = diag(1,0,0) with b and c zero, moved from 0 to 2 along x, b becomes -2 and
    // c 4; at x = 3 that is 1 + 4 + 4 = 9, as before. The results are added, so b and c must start
    // at zero.
    const double d[3] = {origin[0] - q.origin[0], origin[1] - q.origin[1], origin[2] - q.origin[2]};
    double Ad[3];
    q.A.apply(d, Ad);
    for (int i = 0; i < 3; ++i)
        b[i] += q.b[i] - Ad[i];
    c += q.c + ((Ad[0] - 2 * q.b[0]) * d[0] + (Ad[1] - 2 * q.b[1]) * d[1] + (Ad[2] - 2 * q.b[2]) * d[2]);
}

} // namespace

tQuadric mergeQuadrics(const tQuadric& first, const tQuadric& second)
{
    tQuadric q;
    q.weight = first.weight + second.weight;
    // The weights must not sum to zero. Weights 1 and 3 at positions 0 and 4 put the origin at 3.
    for (int i = 0; i < 3; ++i)
        q.origin[i] = (first.weight * first.origin[i] + second.weight * second.origin[i]) / q.weight;
    q.A = first.A;
    q.A += second.A;
    moveOrigin(first, q.origin, q.b, q.c);
    moveOrigin(second, q.origin, q.b, q.c);
    double x[3];
    double error = 0;
    solveQuadricPlacement(q, x, error);
    tQuadric moved;
    moved.A = q.A;
    moved.weight = q.weight;
    // With y the step to x, the new b is b - A y, which the regularised solve leaves at only eps m
    // y, and the new c is the error at x.
    moveOrigin(q, x, moved.b, moved.c);
    std::copy(x, x + 3, moved.origin);
    return moved;
}

float edgeCollapseCost(const float pa[3], const tQuadricMatrix& qa, const float pb[3], const tQuadricMatrix& qb,
                       float placement[3])
{
    // mergeQuadrics of two unit-weight quadrics without linear or constant
    // terms, step for step, keeping only what the cost and the placement
    // need: this runs for every edge around every collapse.
    tQuadric a, b, q;
    // Example, leaving eps aside: pa = 0 with diag(1,0,0) and pb = 2 on x with diag(3,0,0). The
    // midpoint is 1, the two moves give b = -1 + 3 = 2 and c = 1 + 3 = 4, and 4 y = 2 puts x at
    // 1.5. The cost is 4 + (2 - 4) * 0.5 = 3, which equals 1 * 1.5^2 + 3 * 0.5^2.
    a.A = qa;
    b.A = qb;
    for (int i = 0; i < 3; ++i) {
        a.origin[i] = pa[i];
        b.origin[i] = pb[i];
        q.origin[i] = (a.origin[i] + b.origin[i]) / 2.0;
    }
    q.A = qa;
    q.A += qb;
    moveOrigin(a, q.origin, q.b, q.c);
    moveOrigin(b, q.origin, q.b, q.c);
    double y[3];
    regularisedSolve(q.A, q.b, 1e-4, y);
    if (std::isnan(y[0]) || std::isnan(y[1]) || std::isnan(y[2]))
        solvePseudoInverse(q.A, q.b, 0.001, y);
    double x[3];
    for (int i = 0; i < 3; ++i)
        x[i] = q.origin[i] + y[i];
    // The constant term of q moved to x, as moveOrigin computes it.
    const double d[3] = {x[0] - q.origin[0], x[1] - q.origin[1], x[2] - q.origin[2]};
    // d is taken back from the rounded x and can differ from y in the last bits; using y here
    // would part from mergeQuadrics.
    double Ad[3];
    q.A.apply(d, Ad);
    const double c = 0.0 + (q.c + ((Ad[0] - 2 * q.b[0]) * d[0] + (Ad[1] - 2 * q.b[1]) * d[1] + (Ad[2] - 2 * q.b[2]) * d[2]));
    bool finite = true;
    for (int i = 0; i < 3; ++i) {
        placement[i] = float(x[i]);
        // Tested after narrowing, because a finite double can be too large for a float.
        finite = finite && std::isfinite(placement[i]);
    }
    if (!finite) {
        // A matrix no solver can use: the midpoint keeps the vertex finite.
        for (int i = 0; i < 3; ++i)
            placement[i] = float(0.5 * (double(pa[i]) + double(pb[i])));
        return std::numeric_limits<float>::infinity();
    }
    const float cost = float(c);
    return std::isnan(cost) ? std::numeric_limits<float>::infinity() : cost;
}

namespace {

// Two doubles, one per edge: every operation below is the scalar one of
// edgeCollapseCost, lane by lane, so each lane rounds exactly as it would.
typedef double tLanes __attribute__((vector_size(16)));

} // namespace

void edgeCollapseCostPair(const float pa[3], const tQuadricMatrix& qa, const float* const pb[2],
                          const tQuadricMatrix* const qb[2], float* const placement[2], float cost[2])
{
    // Stands for the b and c that are zero in the scalar code. The terms stay written out because
    // zero - Ad and -Ad differ in the sign of a zero.
    const tLanes zero = {0.0, 0.0};
    tLanes origin[3], d[3], Q[6], A[6], a[6];
    for (int i = 0; i < 3; ++i) {
        const tLanes first = {double(pa[i]), double(pa[i])};
        const tLanes second = {double(pb[0][i]), double(pb[1][i])};
        origin[i] = (first + second) / 2.0;
    }
    for (int k = 0; k < 6; ++k) {
        a[k] = tLanes{qa.a[k], qa.a[k]};
        Q[k] = tLanes{qb[0]->a[k], qb[1]->a[k]};
        A[k] = a[k] + Q[k];
    }
    tLanes b[3] = {zero, zero, zero};
    tLanes c = zero;
    // Both endpoints' quadrics re-expressed about the midpoint.
    auto moveOrigin = [&](const tLanes m[6], const tLanes from[3]) {
        const tLanes dd[3] = {origin[0] - from[0], origin[1] - from[1], origin[2] - from[2]};
        const tLanes Ad[3] = {m[0] * dd[0] + m[1] * dd[1] + m[2] * dd[2], m[1] * dd[0] + m[3] * dd[1] + m[4] * dd[2],
                              m[2] * dd[0] + m[4] * dd[1] + m[5] * dd[2]};
        for (int i = 0; i < 3; ++i)
            b[i] += zero - Ad[i];
        c += zero + ((Ad[0] - 2 * zero) * dd[0] + (Ad[1] - 2 * zero) * dd[1] + (Ad[2] - 2 * zero) * dd[2]);
    };
    const tLanes firstOrigin[3] = {{double(pa[0]), double(pa[0])}, {double(pa[1]), double(pa[1])},
                                   {double(pa[2]), double(pa[2])}};
    const tLanes secondOrigin[3] = {{double(pb[0][0]), double(pb[1][0])}, {double(pb[0][1]), double(pb[1][1])},
                                    {double(pb[0][2]), double(pb[1][2])}};
    moveOrigin(a, firstOrigin);
    moveOrigin(Q, secondOrigin);
    // The regularised solve.
    tLanes s[6], rhs[3] = {b[0], b[1], b[2]};
    for (int k = 0; k < 6; ++k)
        s[k] = A[k];
    const tLanes m = (s[0] + s[3] + s[5]) * 0.333333333333333;
    // Infinite in a lane whose m is zero; the per-lane choice below then takes one instead.
    const tLanes inverse = 1.0 / m;
    const tLanes one = {1.0, 1.0};
    // Multiplying by one changes no value: the lanes whose mean diagonal is
    // not positive stay as they are, as in the scalar solve.
    const tLanes scale = m > 0 ? inverse : one;
    for (tLanes& v : s)
        v *= scale;
    for (tLanes& v : rhs)
        v *= scale;
    tLanes y[3];
    // eps has to equal the one in edgeCollapseCost, or the lanes and the fallback would disagree.
    factorAndSolve(s, rhs, 1e-4, y);
    tLanes x[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = origin[i] + y[i];
        d[i] = x[i] - origin[i];
    }
    const tLanes Ad[3] = {A[0] * d[0] + A[1] * d[1] + A[2] * d[2], A[1] * d[0] + A[3] * d[1] + A[4] * d[2],
                          A[2] * d[0] + A[4] * d[1] + A[5] * d[2]};
    const tLanes error =
        0.0 + (c + ((Ad[0] - 2 * b[0]) * d[0] + (Ad[1] - 2 * b[1]) * d[1] + (Ad[2] - 2 * b[2]) * d[2]));
    for (int lane = 0; lane < 2; ++lane) {
        // These are the two cases in which the scalar code leaves its main path: a solve that is
        // not a number, and a placement that does not fit a float. Only the lane concerned is
        // redone.
        bool plain = !std::isnan(y[0][lane]) && !std::isnan(y[1][lane]) && !std::isnan(y[2][lane]);
        for (int i = 0; i < 3 && plain; ++i)
            plain = std::isfinite(float(x[i][lane]));
        // Lane 0's placement is already written when lane 1 gets here and reads its inputs again,
        // so placement[0] must not overlap pa, qa or the second edge's data.
        if (!plain) {
            // The pseudo-inverse or the midpoint: rare, done one edge at a time.
            cost[lane] = edgeCollapseCost(pa, qa, pb[lane], *qb[lane], placement[lane]);
            continue;
        }
        for (int i = 0; i < 3; ++i)
            placement[lane][i] = float(x[i][lane]);
        const float value = float(error[lane]);
        cost[lane] = std::isnan(value) ? std::numeric_limits<float>::infinity() : value;
    }
}

std::vector<tAttributeChannel> collectAttributeChannels(const oxVertexBuffer& working, const oxVertexBuffer* weights)
{
    std::vector<tAttributeChannel> channels;
    // Without a weights vertex to read, the list is empty and no attribute takes part.
    if (!weights || weights->GetVertexQuantity() < 1 || !weights->getDataByte())
        return channels;
    const oxAttributes& mine = working.GetAttributes();
    const oxAttributes& theirs = weights->GetAttributes();
    const char* weightVertex = weights->getDataByte();
    auto add = [&](oxAttributes::Channel kind, int set) {
        const int count = mine.GetChannels(kind, set);
        if (count <= 0 || theirs.GetChannels(kind, set) <= 0)
            return;
        const int offset = mine.GetOffsetByte(kind, set);
        const int weightOffset = theirs.GetOffsetByte(kind, set);
        const int weightCount = theirs.GetChannels(kind, set);
        for (int c = 0; c < count; ++c) {
            // A component that only the working layout has is still listed, with weight 0: three
            // texture coordinates against two in the weights buffer give the third a 0.
            float weight = 0;
            if (c < weightCount)
                std::memcpy(&weight, weightVertex + weightOffset + 4 * c, 4);
            channels.push_back({uint32_t(offset + 4 * c), weight});
        }
    };
    for (oxAttributes::Channel kind : {oxAttributes::CH_BITANGENT, oxAttributes::CH_BLENDINDICES,
                                       oxAttributes::CH_BLENDWEIGHT, oxAttributes::CH_FOG, oxAttributes::CH_NORMAL,
                                       oxAttributes::CH_PSIZE, oxAttributes::CH_TANGENT})
        add(kind, 0);
    for (int set = 0; set < mine.GetMaxSets(oxAttributes::CH_COLOR); ++set)
        add(oxAttributes::CH_COLOR, set);
    for (int set = 0; set < mine.GetMaxSets(oxAttributes::CH_TCOORD); ++set)
        add(oxAttributes::CH_TCOORD, set);
    return channels;
}

void normaliseChannelWeights(std::vector<tAttributeChannel>& channels, const oxVertexBuffer& working)
{
    const int count = working.GetVertexQuantity();
    if (channels.empty() || count <= 0)
        return;
    const char* data = working.getDataByte();
    const int stride = working.GetVertexSizeByte();
    const int position = working.GetAttributes().GetPositionOffsetByte();
    float lo[3], hi[3];
    for (int i = 0; i < count; ++i) {
        float p[3];
        std::memcpy(p, data + size_t(i) * stride + position, 12);
        for (int k = 0; k < 3; ++k) {
            // The first vertex seeds the bounds, so no sentinel value is needed.
            lo[k] = i == 0 ? p[k] : std::min(lo[k], p[k]);
            hi[k] = i == 0 ? p[k] : std::max(hi[k], p[k]);
        }
    }
    const double extent = std::max({double(hi[0]) - lo[0], double(hi[1]) - lo[1], double(hi[2]) - lo[2]});
    for (tAttributeChannel& channel : channels) {
        float low = 0, high = 0;
        for (int i = 0; i < count; ++i) {
            float v;
            std::memcpy(&v, data + size_t(i) * stride + channel.offset, 4);
            low = i == 0 ? v : std::min(low, v);
            high = i == 0 ? v : std::max(high, v);
        }
        const float range = high - low;
        // A nearly constant channel keeps its weight, which avoids dividing by a range close to
        // zero.
        if (range > 0.001f) {
            const double ratio = extent / range;
            // Squared because the error is a squared distance. An extent of 10 and a range of 2
            // multiply the weight by 25; an extent of 5000 and a range of 1 would give 25 million
            // and stop at the cap.
            channel.weight = float(channel.weight * std::min(1e6, ratio * ratio));
        }
    }
}

tAttributeGradient attributeGradient(const float p0[3], const float p1[3], const float p2[3], const float s[3],
                                     float weight)
{
    const double e1[3] = {double(p1[0]) - p0[0], double(p1[1]) - p0[1], double(p1[2]) - p0[2]};
    const double e2[3] = {double(p2[0]) - p0[0], double(p2[1]) - p0[1], double(p2[2]) - p0[2]};
    const double g11 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
    const double g12 = e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2];
    const double g22 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
    // Equal to the square of twice the area, so it vanishes for a face without area; the
    // substitute 1 keeps r finite, and when all corners coincide the gradient comes out zero.
    double det = g22 * g11 - g12 * g12;
    if (!(det > 0))
        det = 1;
    const double r = 1.0 / det;
    const double d1 = double(s[1]) - s[0];
    const double d2 = double(s[2]) - s[0];
    // The gradient lies in the face as alpha e1 + beta e2 and must satisfy g.e1 = d1 and g.e2 =
    // d2. For e1 = (2,0,0), e2 = (0,1,0) and values 1, 5, 4, det is 4, alpha is 1 and beta is 3,
    // so g = (2,3,0), which gives back the differences 4 and 3.
    const double alpha = r * (g22 * d1 - g12 * d2);
    const double beta = r * (g11 * d2 - g12 * d1);
    tAttributeGradient gradient;
    for (int i = 0; i < 3; ++i)
        gradient.g[i] = alpha * e1[i] + beta * e2[i];
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float area2 = float(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
    // A weight of 0 counts as 1 here and does not switch the channel off; a face without area
    // still gets w = 0.
    gradient.w = double((weight == 0.0f ? 1.0f : weight) * area2);
    return gradient;
}

} // namespace ox::impl
