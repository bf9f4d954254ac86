/*
 * Minimises a quadratic energy under equality constraints while rounding candidate rows to
 * integers one by one. initialize prunes mM, factorises A and the Schur complement S = M A^-1 M^T
 * and fills mState; solve turns these into multipliers lambda and then x; addConstraint borders
 * the factors with a row and removeLastConstraint strips it. The Gram factor of M M^T decides
 * dependence and drives the final projection, the Schur factor yields lambda. mM, mC and their
 * copies in mState must keep the same rows in the same order.
 */
#include "meshlib/solvers/oxConstrainedSystem.h"

#include "meshlib/solvers/detail/oxConstrainedSystemState.h"

#include "system/oxTimer.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <iterator>

namespace ox {

namespace {

using ListRow = oxMatrixVectors<float>::tSparseVectorList;

// Merges the rows by column and sums the products where columns meet. Both must be sorted by
// ascending index, or matches are stepped over.
float dotRows(const ListRow& a, const ListRow& b)
{
    float sum = 0.0f;
    auto x = a.begin();
    auto y = b.begin();
    while (x != a.end() && y != b.end()) {
        if (x->index < y->index) {
            ++x;
        } else if (y->index < x->index) {
            ++y;
        } else {
            sum += x->value * y->value;
            ++x;
            ++y;
        }
    }
    return sum;
}

float dotRow(const ListRow& row, const float* x)
{
    float sum = 0.0f;
    for (const auto& e : row)
        sum += e.value * x[e.index];
    return sum;
}

// g <- L^-1 g over the first g.size() rows of a lower factor whose rows end
// with their diagonal entry.
void forwardGram(const std::vector<ListRow>& lower, std::vector<float>& g)
{
    // Rows run upwards because row j reads the g values already solved. With rows (2) and (1, 3)
    // and g = (4, 11), g[0] = 4 / 2 = 2 and g[1] = (11 - 1 * 2) / 3 = 3.
    for (size_t j = 0; j < g.size(); ++j) {
        float sum = g[j];
        float divisor = 1.0f;
        for (const auto& e : lower[j]) {
            if (e.index == j)
                divisor = e.value;
            else
                sum -= e.value * g[e.index];
        }
        g[j] = sum / divisor;
    }
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

oxConstrainedSystem::oxConstrainedSystem() = default;
oxConstrainedSystem::~oxConstrainedSystem() = default;

// Each round measures all remaining candidates against the current mX, because an accepted one
// moves x and so their values. The chosen row leaves the list whether or not addConstraint takes
// it, which is what ends the loop.
bool oxConstrainedSystem::solveConstrainedLeastSquares(std::list<std::vector<tIndexedRowElement>>& candidates,
                                                       std::list<std::vector<tIndexedRowElement>>& accepted)
{
    if (!mA.isSymmetric())
        return false;
    std::cout << "init" << std::endl;
    if (!initialize())
        return false;
    std::cout << "solve" << std::endl;
    solve();
    oxTimer timer;
    resetProgressValue();
    const size_t all = candidates.size();
    while (!candidates.empty()) {
        setProgressValue(float(all - candidates.size()) / float(all));
        auto chosen = candidates.end();
        float best = 0.0f;
        float rounded = 0.0f;
        for (auto it = candidates.begin(); it != candidates.end(); ++it) {
            float v = 0.0f;
            for (const auto& e : *it)
                v += e.value * mX[e.index];
            // Halves round upwards: 2.5 gives 3, -1.5 gives -1. For v = 2.8 the distance is 0.2;
            // on equal distances the earlier candidate stays chosen.
            const float nearest = std::floor(v + 0.5f);
            const float distance = std::abs(v - nearest);
            if (chosen == candidates.end() || distance < best) {
                chosen = it;
                best = distance;
                rounded = nearest;
            }
        }
        const ListRow row(chosen->begin(), chosen->end());
        if (addConstraint(row, rounded)) {
            accepted.push_back(*chosen);
            solve();
        }
        candidates.erase(chosen);
    }
    std::cout << "done in " << timer.getElapsedMs() << std::endl;
    return true;
}

// The old state goes first, so after a failure mState is null and solve and addConstraint do
// nothing. mM and mC may already have lost dependent rows by then.
bool oxConstrainedSystem::initialize()
{
    mState.reset();
    if (!mA.isSymmetric())
        return false;
    const unsigned n = mA.mNbRows;
    if (mA.mRowVectors.size() != n || mB.size() != n || mM.mRowVectors.size() != mM.mNbRows || mC.size() < mM.mNbRows)
        return false;
    mC.resize(mM.mNbRows);
    auto state = std::make_unique<oxConstrainedSystemState>(n);
    mState = std::move(state);
    oxConstrainedSystemState& s = *mState;
    s.mNbConstraints = mM.mNbRows;

    oxTimer timer;
    checkConstraintConsistency();
    std::cout << timer.getElapsedMs(true) << " -> consistency check" << std::endl;
    // Read only after the consistency check, which may have lowered the count and shrunk mM and mC
    // with it.
    const unsigned m = s.mNbConstraints;

    s.mConstraints = mM;
    s.mValues = mC;
    if (!s.mCholeskyA.factorize(mA)) {
        mState.reset();
        return false;
    }
    std::cout << timer.getElapsedMs(true) << " -> Cholesky of A" << std::endl;

    // Becomes c - M A^-1 b, the right-hand side for lambda. solve works on a copy, so
    // addConstraint only has to append one value.
    s.mReducedRhs = mC;
    mX = mB;
    s.mCholeskyA.solve(mX.data());
    for (unsigned i = 0; i < m; ++i)
        s.mReducedRhs[i] -= dotRow(mM.mRowVectors[i], mX.data());

    // M A^-1 M^T, 32 columns per solve, in the factor's numbering.
    auto schur = std::make_unique<oxConstrainedSystemState::Full>(m, m);
    for (auto& row : schur->mRowVectors)
        row.assign(m, 0.0f);
    // The second half of the permutation, from n on, maps an unknown to its place in the factor;
    // an empty permutation means both numberings agree. Writing and reading the buffer must both
    // go through position.
    const std::vector<unsigned>& permutation = s.mCholeskyA.permutation();
    auto position = [&](unsigned v) { return permutation.empty() ? v : permutation[n + v]; };
    constexpr unsigned kLanes = 32;
    // The 4 spare floats leave room to reach a 16-byte boundary: floats are 4-byte aligned, so at
    // most 3 are skipped.
    std::vector<float> storage(size_t(kLanes) * n + 4);
    float* buffer = storage.data();
    while ((reinterpret_cast<std::uintptr_t>(buffer) & 15u) != 0)
        ++buffer;
    double solving = 0.0;
    double forming = 0.0;
    for (unsigned start = 0; start < m; start += kLanes) {
        const unsigned end = std::min(m, start + kLanes);
        auto t0 = std::chrono::steady_clock::now();
        std::fill(buffer, buffer + size_t(kLanes) * n, 0.0f);
        // Lane j - start holds row j of M as a dense column. With m = 40 the second block runs
        // from 32 to 40, fills lanes 0 to 7 and leaves the rest zero.
        for (unsigned j = start; j < end; ++j)
            for (const auto& e : mM.mRowVectors[j])
                buffer[size_t(position(e.index)) * kLanes + (j - start)] = e.value;
        s.mCholeskyA.solveBlock32(buffer);
        solving += millisecondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        // l also covers the rows of earlier blocks, so each pair is computed once, from solved
        // column j, and mirrored.
        for (unsigned j = start; j < end; ++j)
            for (unsigned l = 0; l <= j; ++l) {
                float sum = 0.0f;
                for (const auto& e : mM.mRowVectors[l])
                    sum += e.value * buffer[size_t(position(e.index)) * kLanes + (j - start)];
                schur->mRowVectors[l][j] = sum;
                schur->mRowVectors[j][l] = sum;
            }
        forming += millisecondsSince(t0);
    }
    std::cout << timer.getElapsedMs(true) << " -> Computation of  M. A^-1. M^t " << solving << "; " << forming
              << std::endl;
    // S is replaced by its upper factor U, with U^T U = S. The transpose copied below lets forward
    // substitution walk along rows.
    if (!schur->choleskyInPlace()) {
        mState.reset();
        return false;
    }
    std::cout << timer.getElapsedMs(true) << " -> Cholesky of  M. A^-1. M^t" << std::endl;
    auto schurT = std::make_unique<oxConstrainedSystemState::Full>(m, m);
    for (unsigned k = 0; k < m; ++k) {
        schurT->mRowVectors[k].assign(k + 1, 0.0f);
        for (unsigned j = 0; j <= k; ++j)
            schurT->mRowVectors[k][j] = schur->mRowVectors[j][k];
    }
    s.mSchurFactor = std::move(schur);
    s.mSchurFactorT = std::move(schurT);
    return true;
}

// Grows the Cholesky factor L of M M^T row by row. For a new row, g holds its coordinates in the
// span of the rows kept, t the squared length of that part, and s - t the squared distance from
// the span. Needs mState.
void oxConstrainedSystem::checkConstraintConsistency()
{
    oxConstrainedSystemState& state = *mState;
    const unsigned n = mA.mNbRows;
    unsigned m = mM.mNbRows;
    auto lower = std::make_unique<List>(m, m);
    std::vector<float> g;
    for (unsigned i = 0; i < m;) {
        const ListRow& row = mM.mRowVectors[i];
        float s = 0.0f;
        for (const auto& e : row)
            s += e.value * e.value;
        g.assign(i, 0.0f);
        for (unsigned j = 0; j < i; ++j)
            g[j] = dotRows(row, mM.mRowVectors[j]);
        forwardGram(lower->mRowVectors, g);
        // With (1, 0) kept and (1, 0.005) new, s = 1.000025 and t = 1, so the ratio is about
        // 2.5e-5 and the row goes. A new row (1, 1) gives (2 - 1) / 2 = 0.5 and stays.
        float t = 0.0f;
        for (float v : g)
            t += v * v;
        // An all-zero row gives 0/0 here: it constrains nothing and is
        // dropped like a dependent one.
        if (!((s - t) / s >= 1e-4f)) {
            // The last row moves into slot i and i does not advance, so that row is tested next.
            // mC moves along to keep each value with its row.
            --m;
            mM.mRowVectors[i].clear();
            std::swap(mM.mRowVectors[i], mM.mRowVectors[m]);
            mM.resize(m, n);
            mC[i] = mC[m];
            mC.resize(m);
            continue;
        }
        const float diagonal = std::sqrt(s - t);
        ListRow& target = lower->mRowVectors[i];
        for (unsigned j = 0; j < i; ++j)
            if (std::abs(g[j]) > diagonal * 1e-6f)
                target.push_back({j, g[j]});
        target.push_back({i, diagonal});
        ++i;
    }
    state.mNbConstraints = m;
    lower->resize(m, m);
    auto upper = std::make_unique<List>();
    lower->transposeInto(*upper);
    state.mGramFactor = std::move(lower);
    state.mGramFactorT = std::move(upper);
}

// Two triangular solves give lambda = S^-1 (c - M A^-1 b), then x = A^-1 (b + M^T lambda). The
// previous mX plays no part, so errors do not build up over the rounds.
void oxConstrainedSystem::solve()
{
    if (!mState)
        return;
    oxConstrainedSystemState& s = *mState;
    const unsigned m = s.mNbConstraints;
    std::vector<float> lambda = s.mReducedRhs;
    for (unsigned i = 0; i < m; ++i) {
        const auto& row = s.mSchurFactorT->mRowVectors[i];
        float sum = lambda[i];
        for (unsigned k = 0; k < i; ++k)
            sum -= row[k] * lambda[k];
        lambda[i] = sum / row[i];
    }
    for (unsigned j = m; j-- > 0;) {
        const auto& row = s.mSchurFactor->mRowVectors[j];
        float sum = lambda[j];
        // Bounded by row.size(), not m: addConstraint may leave a row short when its new entry is
        // negligible, and the missing tail counts as zero.
        for (unsigned k = j + 1; k < row.size(); ++k)
            sum -= row[k] * lambda[k];
        lambda[j] = sum / row[j];
    }
    mX = mB;
    for (unsigned i = 0; i < m; ++i)
        for (const auto& e : mM.mRowVectors[i])
            mX[e.index] += e.value * lambda[i];
    s.mCholeskyA.solve(mX.data());
    // Rounding in the solves leaves M x slightly off c; the projection removes that remainder with
    // the smallest change to x.
    projectOnConstraints(mX.data());
}

// The error c - M x is solved against M M^T through both Gram triangles and spread back along the
// rows. For one constraint (1, 1) with c = 3 and x = (1, 1), the error is 1, u = 0.5 and x becomes
// (1.5, 1.5).
void oxConstrainedSystem::projectOnConstraints(float* x)
{
    oxConstrainedSystemState& s = *mState;
    const unsigned m = s.mNbConstraints;
    std::vector<float> u(m);
    for (unsigned i = 0; i < m; ++i)
        u[i] = s.mValues[i] - dotRow(s.mConstraints.mRowVectors[i], x);
    forwardGram(s.mGramFactor->mRowVectors, u);
    for (unsigned i = m; i-- > 0;) {
        float sum = u[i];
        float divisor = 1.0f;
        for (const auto& e : s.mGramFactorT->mRowVectors[i]) {
            if (e.index == i)
                divisor = e.value;
            else
                sum -= e.value * u[e.index];
        }
        u[i] = sum / divisor;
    }
    for (unsigned i = 0; i < m; ++i)
        for (const auto& e : s.mConstraints.mRowVectors[i])
            x[e.index] += u[i] * e.value;
}

namespace {

// The row's coordinates g in the Gram factor of the constraints held and
// the squared lengths of the row (sq) and of its part in their span (t).
void gramProjection(const oxConstrainedSystemState& s, const ListRow& row, std::vector<float>& g, float& sq, float& t)
{
    const unsigned m = s.mNbConstraints;
    g.assign(m, 0.0f);
    for (unsigned i = 0; i < m; ++i) {
        const ListRow& accepted = s.mConstraints.mRowVectors[i];
        float sum = 0.0f;
        for (const auto& e : row)
            for (const auto& a : accepted)
                if (a.index == e.index) {
                    sum += e.value * a.value;
                    break;
                }
        g[i] = sum;
    }
    sq = 0.0f;
    for (const auto& e : row)
        sq += e.value * e.value;
    forwardGram(s.mGramFactor->mRowVectors, g);
    t = 0.0f;
    for (float v : g)
        t += v * v;
}

} // namespace

bool oxConstrainedSystem::dependsOnConstraints(const ListRow& row) const
{
    if (!mState)
        return false;
    std::vector<float> g;
    float sq = 0.0f;
    float t = 0.0f;
    gramProjection(*mState, row, g, sq, t);
    return !((sq - t) / sq >= 1e-4f);
}

// Cutting row and column m is enough, because addConstraint only borders the factors and leaves
// their leading m by m part alone.
bool oxConstrainedSystem::removeLastConstraint()
{
    if (!mState || mState->mAdded == 0)
        return false;
    oxConstrainedSystemState& s = *mState;
    const unsigned n = s.mNbUnknowns;
    const unsigned m = s.mNbConstraints - 1;
    // Rows of the upper factors can hold an entry in column m, but negligible ones were never
    // stored, so each row is checked before it is cut.
    for (unsigned i = 0; i < m; ++i) {
        ListRow& column = s.mGramFactorT->mRowVectors[i];
        if (!column.empty() && column.back().index == m)
            column.pop_back();
        auto& schurRow = s.mSchurFactor->mRowVectors[i];
        if (schurRow.size() > m)
            schurRow.resize(m);
    }
    s.mGramFactor->resize(m, m);
    s.mGramFactorT->resize(m, m);
    s.mSchurFactor->resize(m, m);
    s.mSchurFactorT->resize(m, m);
    mM.resize(m, n);
    s.mConstraints.resize(m, n);
    mC.resize(m);
    s.mValues.resize(m);
    s.mReducedRhs.resize(m);
    s.mNbConstraints = m;
    --s.mAdded;
    return true;
}

// Solves with A once and derives from it the new border of the Schur factor; g and gramDiagonal
// border the Gram factor. mX is not updated, so solve has to follow an acceptance.
bool oxConstrainedSystem::addConstraint(const ListRow& row, float value)
{
    if (!mState)
        return false;
    oxConstrainedSystemState& s = *mState;
    const unsigned n = s.mNbUnknowns;
    const unsigned m = s.mNbConstraints;
    for (const auto& e : row)
        if (e.index >= n)
            return false;

    // Everything is computed before anything changes, so that a rejected
    // row leaves the system exactly as it was.
    std::vector<float> g;
    float sq = 0.0f;
    float t = 0.0f;
    gramProjection(s, row, g, sq, t);
    if (!((sq - t) / sq >= 1e-4f))
        return false;

    // y becomes A^-1 r for the new row r. Then sigma is the new diagonal entry of S and h = M y
    // its new column, which the substitution below turns into a column of U.
    std::vector<float> y(n, 0.0f);
    for (const auto& e : row)
        y[e.index] = e.value;
    s.mCholeskyA.solve(y.data());
    const float sigma = dotRow(row, y.data());
    std::vector<float> h(m);
    for (unsigned i = 0; i < m; ++i)
        h[i] = dotRow(mM.mRowVectors[i], y.data());
    for (unsigned i = 0; i < m; ++i) {
        const auto& rowT = s.mSchurFactorT->mRowVectors[i];
        float sum = h[i];
        for (unsigned k = 0; k < i; ++k)
            sum -= rowT[k] * h[k];
        h[i] = sum / rowT[i];
    }
    float tau = 0.0f;
    for (float v : h)
        tau += v * v;
    // A row that the Gram test passes can still depend on the others through
    // A's rounding; a non-positive pivot would put NaN into the factor.
    const float schurPivot = sigma - tau;
    // The pivot is the square of the new diagonal of U. With A = I, (1, 0) held and (1, 1) new,
    // sigma = 2, h = (1), tau = 1 and the pivot is 1.
    if (!(schurPivot > 0.0f) || !std::isfinite(schurPivot))
        return false;

    // Changes to the system start here; a further test that can reject the row belongs above this
    // line.
    const float gramDiagonal = std::sqrt(sq - t);
    s.mGramFactor->resize(m + 1, m + 1);
    s.mGramFactorT->resize(m + 1, m + 1);
    ListRow& gramRow = s.mGramFactor->mRowVectors[m];
    for (unsigned i = 0; i < m; ++i)
        if (std::abs(g[i]) > gramDiagonal * 1e-6f) {
            gramRow.push_back({i, g[i]});
            s.mGramFactorT->mRowVectors[i].push_back({m, g[i]});
        }
    gramRow.push_back({m, gramDiagonal});
    s.mGramFactorT->mRowVectors[m] = ListRow{{m, gramDiagonal}};

    mM.resize(m + 1, n);
    mM.mRowVectors[m] = row;
    s.mConstraints.resize(m + 1, n);
    s.mConstraints.mRowVectors[m] = row;
    mC.resize(m + 1);
    mC[m] = value;
    s.mValues.resize(m + 1);
    s.mValues[m] = value;

    // As A is symmetric, value - b^T y equals value - r A^-1 b, so no second solve is needed.
    float reduced = value;
    for (unsigned k = 0; k < n; ++k)
        reduced -= mB[k] * y[k];
    s.mReducedRhs.resize(m + 1);
    s.mReducedRhs[m] = reduced;

    const float schurDiagonal = std::sqrt(schurPivot);
    s.mSchurFactor->resize(m + 1, m + 1);
    s.mSchurFactorT->resize(m + 1, m + 1);
    s.mSchurFactor->mRowVectors[m].assign(m + 1, 0.0f);
    s.mSchurFactorT->mRowVectors[m].assign(m + 1, 0.0f);
    // The transposed row is stored in full, since forward substitution reads it up to the
    // diagonal. A row of the upper factor grows only for an entry worth keeping, zeros filling
    // columns skipped before.
    for (unsigned i = 0; i < m; ++i)
        if (std::abs(h[i]) > schurDiagonal * 1e-6f) {
            auto& r = s.mSchurFactor->mRowVectors[i];
            if (r.size() < m + 1)
                r.resize(m + 1, 0.0f);
            r[m] = h[i];
            s.mSchurFactorT->mRowVectors[m][i] = h[i];
        }
    s.mSchurFactor->mRowVectors[m][m] = schurDiagonal;
    s.mSchurFactorT->mRowVectors[m][m] = schurDiagonal;
    s.mNbConstraints = m + 1;
    ++s.mAdded;
    return true;
}

} // namespace ox
