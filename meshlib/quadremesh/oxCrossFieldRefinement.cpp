/*
 * Lowers the field's energy by moving singular vertices along mesh edges, with the quarter turns
 * per edge held as whole numbers. The angles that minimise the energy for given periods solve a
 * linear system whose matrix does not depend on the periods, so it is factorized once and each
 * trial move changes only two right-hand side entries. Accepted moves stay in the right-hand side,
 * in mEdgePeriods and in mSingularVertices, and a last solve writes the angles. It needs a
 * smoothing that succeeded, with periods and matchings in place.
 */
#include "meshlib/quadremesh/detail/oxCrossFieldData.h"
#include "meshlib/quadremesh/oxCrossField.h"
#include "meshlib/solvers/oxMatrixInterface.h"
#include "meshlib/solvers/oxMatrixStatic.h"

#include <iostream>

namespace ox {

namespace {

using CSR = oxMatrixStatic::CSR<float>;
using List = oxMatrixStatic::List<float>;

// Holds U and its transpose, both by rows, because the forward pass reads rows of U^T and the
// backward pass rows of U. permutation[k] is the original index of row k.
struct RefinementFactor {
    CSR upper;
    CSR lower;
    std::vector<unsigned> permutation;
};

// x with A x = r from P A P^T = U^T U.
std::vector<float> solveWithFactorization(const RefinementFactor& factor, const std::vector<float>& r)
{
    const size_t n = r.size();
    std::vector<float> y(n);
    for (size_t k = 0; k < n; ++k)
        y[k] = r[factor.permutation[k]];
    // Forward substitution with U^T: row k refers only to entries already solved. For U = [2 1; 0
    // 3], no reordering and r = (4, 11), y becomes (2, 3), and the backward pass below gives x =
    // (0.5, 1).
    for (size_t k = 0; k < n; ++k) {
        float sum = y[k];
        float divisor = 1.0f;
        for (const auto& e : factor.lower.mRowVectors[k]) {
            if (e.index == k)
                divisor = e.value;
            else
                sum -= e.value * y[e.index];
        }
        y[k] = sum / divisor;
    }
    for (size_t k = n; k-- > 0;) {
        float sum = y[k];
        float divisor = 1.0f;
        for (const auto& e : factor.upper.mRowVectors[k]) {
            if (e.index == k)
                divisor = e.value;
            else
                sum -= e.value * y[e.index];
        }
        y[k] = sum / divisor;
    }
    std::vector<float> x(n);
    for (size_t k = 0; k < n; ++k)
        x[factor.permutation[k]] = y[k];
    return x;
}

} // namespace

void oxCrossField::refineSingularities()
{
    tComputeData& data = *mComputeData;
    const tEdgeProperty& table = data.properties.edges();
    const uint32_t triangles = mNoTriangles;
    // After a failed smoothing the free triangles' angles are +infinity:
    // moved to the right-hand side they would make every angle NaN. The
    // angles stay as they are.
    if (triangles == 0 || mFailed)
        return;

    // Each connected part needs a fixed triangle: adding one constant to all angles of a free part
    // leaves the energy unchanged, which would make the matrix singular. Triangles at feature
    // edges keep their angles too.
    std::vector<bool> fixed(data.partRoots);
    fixed.resize(triangles, false);
    for (uint32_t e = 0; e < data.noEdges; ++e)
        if (data.matchings[e].isFeature) {
            fixed[table.edges[e].t0] = true;
            fixed[table.edges[e].t1] = true;
        }
    // Period unknowns are numbered after the triangles, hence the subtraction. Callers ask for
    // interior edges only.
    auto periodOf = [&](uint32_t e) -> float& { return mEdgePeriods[data.matchings[e].unknownIndex - triangles]; };

    oxMatrixStatic::Map<float> a(triangles, triangles);
    std::vector<float> r(triangles, 0.0f);
    for (uint32_t t = 0; t < triangles; ++t) {
        auto& row = a.mRowVectors[t];
        if (fixed[t]) {
            row[t] = 1.0f;
            r[t] = mTriangleAngles[t];
            continue;
        }
        float rhs = 0.0f;
        float counter = 0.0f;
        for (uint32_t e : table.triangleEdges[t]) {
            const tEdge& edge = table.edges[e];
            if (!detail::isInteriorEdge(edge) || (edge.t0 != t && edge.t1 != t))
                continue;
            const float s = edge.t0 == t ? 1.0f : -1.0f;
            const uint32_t u = edge.t0 == t ? edge.t1 : edge.t0;
            // A fixed neighbour's term goes to the right-hand side instead of the matrix, which
            // keeps the matrix symmetric as the Cholesky factorization requires.
            if (fixed[u])
                rhs += 2.0f * mTriangleAngles[u];
            else
                row[u] = -2.0f;
            // Setting the derivative of the squared edge terms to zero gives this, with opposite
            // signs for t0 and t1. With transport 0, period 1 and t0 fixed at 0, the row of t1
            // reads 2x = pi; x = pi/2 then makes the edge's energy term 0.
            rhs -= (2.0f * data.matchings[e].transportAngle + detail::kCrossPi * periodOf(e)) * s;
            counter += 2.0f;
        }
        row[t] = counter;
        r[t] = rhs;
    }

    CSR csr = oxMatrixStatic::ToCSR<float>(a);
    List upper;
    RefinementFactor factor;
    // Without a factor there is nothing to compare moves with: the field
    // stays as the smoothing left it.
    if (!csr.choleskyFactorize(upper, &factor.permutation, getProgressNotifier()))
        return;
    List lower;
    upper.transposeInto(lower);
    factor.upper = oxMatrixStatic::ToCSR<float>(upper);
    factor.lower = oxMatrixStatic::ToCSR<float>(lower);

    // Uses the current periods, so a trial must change the period as well as r before calling
    // this.
    auto energy = [&](const std::vector<float>& x) {
        float sum = 0.0f;
        for (uint32_t e = 0; e < data.noEdges; ++e) {
            const tEdge& edge = table.edges[e];
            if (!detail::isInteriorEdge(edge))
                continue;
            const float d =
                x[edge.t0] - x[edge.t1] + data.matchings[e].transportAngle + periodOf(e) * detail::kCrossPi * 0.5f;
            sum += d * d;
        }
        return sum;
    };

    std::vector<float> x = solveWithFactorization(factor, r);
    float best = energy(x);
    std::cout << "cost = " << best << std::endl;

    static constexpr float kMoves[4] = {-1.0f, 1.0f, -2.0f, 2.0f};
    std::vector<bool> done(mSingularVertices.size(), false);
    bool moved = !mSingularVertices.empty();
    // A singular vertex moves at most one edge per pass, so at most five in all. One without an
    // improving move is marked done and not tried again, even if others move later.
    for (int pass = 0; pass < 5 && moved; ++pass) {
        moved = false;
        for (size_t i = 0; i < mSingularVertices.size(); ++i) {
            if (done[i])
                continue;
            const uint32_t v = mSingularVertices[i];
            uint32_t bestEdge = 0xFFFFFFFFu;
            uint32_t bestVertex = 0;
            float bestMove = 0.0f;
            for (uint32_t e : table.vertexEdges[v]) {
                const tEdge& edge = table.edges[e];
                // The entry of a fixed triangle in r is its angle, so adding a move there would
                // turn the triangle.
                if (!detail::isInteriorEdge(edge) || fixed[edge.t0] || fixed[edge.t1])
                    continue;
                const uint32_t w = edge.v0 == v ? edge.v1 : edge.v0;
                for (float m : kMoves) {
                    // Saved and put back as they were: undoing the move by
                    // arithmetic could leave rounding behind.
                    const float r0 = r[edge.t0];
                    const float r1 = r[edge.t1];
                    const float p = periodOf(e);
                    r[edge.t0] -= m * detail::kCrossPi;
                    r[edge.t1] += m * detail::kCrossPi;
                    periodOf(e) += m;
                    const float trial = energy(solveWithFactorization(factor, r));
                    // best is the energy of the moves accepted so far, or of the best trial at
                    // this vertex, so only a real improvement is taken. Each trial costs a full
                    // solve: a vertex with six free edges needs 24.
                    if (trial < best) {
                        best = trial;
                        bestEdge = e;
                        bestVertex = w;
                        bestMove = m;
                    }
                    r[edge.t0] = r0;
                    r[edge.t1] = r1;
                    periodOf(e) = p;
                }
            }
            if (bestEdge == 0xFFFFFFFFu) {
                done[i] = true;
                continue;
            }
            const tEdge& edge = table.edges[bestEdge];
            r[edge.t0] -= bestMove * detail::kCrossPi;
            r[edge.t1] += bestMove * detail::kCrossPi;
            periodOf(bestEdge) += bestMove;
            // Changing an edge's period shifts quarter turns from one end to the other, so the
            // entry follows to the far end.
            mSingularVertices[i] = bestVertex;
            moved = true;
        }
    }

    x = solveWithFactorization(factor, r);
    std::cout << "new cost = " << best << std::endl;
    for (uint32_t t = 0; t < triangles; ++t)
        mTriangleAngles[t] = x[t];
}

} // namespace ox
