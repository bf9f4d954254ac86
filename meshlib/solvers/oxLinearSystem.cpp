/*
 * Rounds chosen unknowns of a linear system to integers, one after another.
 * solveSparseSystemIterative has solveReduced compute the real solution, then loops:
 * pickNextRounding takes a candidate, its integer goes into mX and mFixed, and localGaussSeidel
 * repairs the neighbours, with conjugateGradient as the fallback. They share mX, updated in place,
 * and mFixed, the mask of values not to move. solveReduced and both repairs need mFactor, which
 * lives only for the duration of the solve.
 */
#include "meshlib/solvers/oxLinearSystem.h"

#include "system/oxLog.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace ox {

oxLinearSystem::oxLinearSystem(unsigned n) : mX(n, 0.0f)
{}

oxLinearSystem::~oxLinearSystem() = default;

bool oxLinearSystem::solveSparseSystemIterative(std::list<unsigned>& candidates)
{
    const unsigned n = mA.mNbRows;
    if (mA.mRowVectors.size() != n || mB.size() != n || mX.size() != n || mFixed.size() > n)
        return false;
    // A shorter mFixed is allowed: the unknowns it does not reach count as free.
    mFixed.resize(n, false);
    for (unsigned i = 0; i < n; ++i)
        if (!mFixed[i])
            mX[i] = 0.0f;
    mFactor = std::make_unique<oxLinearSystemFactor>(n, mA);
    if (!solveReduced()) {
        mFactor.reset();
        return false;
    }
    resetProgressValue();
    const size_t all = candidates.size();
    size_t rounded = 0;
    size_t unsettledLocally = 0;
    size_t unsettled = 0;
    float largestResidual = 0.0f;
    while (!candidates.empty()) {
        setProgressValue(float(all - candidates.size() + 1) / float(all));
        float value = 0.0f;
        const unsigned i = pickNextRounding(candidates, value);
        if (i == 0xFFFFFFFFu)
            break;
        // Marked fixed before the repair, so that neither repair can move it off its integer. The
        // factorisation is not redone; the repairs use only the factor's diagonal.
        mFixed[i] = true;
        mX[i] = value;
        ++rounded;
        if (localGaussSeidel(i))
            continue;
        ++unsettledLocally;
        // A pass that stops short still leaves every value finite and
        // nearer the solution; the candidates left are rounded from there,
        // so that every one of them ends an integer.
        if (!conjugateGradient()) {
            ++unsettled;
            largestResidual = std::max(largestResidual, mResidual);
        }
    }
    mFactor.reset();
    // One record for the whole solve: a remesh may round thousands of
    // unknowns, and a record for each repair would drown the log.
    if (unsettled > 0)
        oxLogObject(oxLogType::WARNING, "MeshLib", oxLog::msInstance, nullptr)
            << "Integer rounding of " << rounded << " unknowns: repairs unsettled locally " << unsettledLocally
            << ", of which by conjugate gradients too " << unsettled << " (largest residual " << largestResidual
            << "); the rounding went on from the values they reached";
    else if (unsettledLocally > 0)
        oxLogObject(oxLogType::DEBUG, "MeshLib", oxLog::msInstance, nullptr)
            << "Integer rounding of " << rounded << " unknowns: repairs unsettled locally " << unsettledLocally
            << ", all completed by conjugate gradients";
    return true;
}

// Known values move to the right-hand side, then two triangular solves run in the factor's
// numbering, where inverse[i] is the place of unknown i. With b = 2 and an entry -1 towards an
// unknown fixed at 3, the free row starts from 2 - (-1 * 3) = 5.
bool oxLinearSystem::solveReduced()
{
    if (!mFactor->factorizeReduced(mA, mFixed, getProgressNotifier()))
        return false;
    const unsigned n = mA.mNbRows;
    const unsigned* perm = mFactor->mPermutation.data();
    const unsigned* inverse = perm + n;
    std::vector<float> y(n);
    for (unsigned i = 0; i < n; ++i) {
        if (mFixed[i]) {
            y[inverse[i]] = mX[i];
            continue;
        }
        float value = mB[i];
        for (const auto& e : mA.mRowVectors[i])
            if (mFixed[e.index])
                value -= e.value * mX[e.index];
        y[inverse[i]] = value;
    }
    for (unsigned k = 0; k < n; ++k) {
        float divisor = 1.0f;
        float sum = y[k];
        for (const auto& e : mFactor->mLower->mRowVectors[k]) {
            if (e.index == k)
                divisor = e.value;
            else
                sum -= e.value * y[e.index];
        }
        y[k] = sum / divisor;
    }
    for (unsigned k = n; k-- > 0;) {
        float divisor = 1.0f;
        float sum = y[k];
        for (const auto& e : mFactor->mUpper->mRowVectors[k]) {
            if (e.index == k)
                divisor = e.value;
            else
                sum -= e.value * y[e.index];
        }
        y[k] = sum / divisor;
        if (!mFixed[perm[k]])
            mX[perm[k]] = y[k];
    }
    return true;
}

// The cost of a rounding is the sum of squared changes it causes in the residuals, read from the
// unknown's own row as A is symmetric. For v = 2.3 and entries 4 and -1, going to 2 costs 1.44 +
// 0.09 = 1.53 and going to 3 costs 7.84 + 0.49 = 8.33, so 2 wins.
unsigned oxLinearSystem::pickNextRounding(std::list<unsigned>& candidates, float& roundedValue)
{
    float best = std::numeric_limits<float>::infinity();
    auto chosen = candidates.end();
    float chosenValue = 0.0f;
    for (auto it = candidates.begin(); it != candidates.end();) {
        const unsigned i = *it;
        if (mFixed[i]) {
            it = candidates.erase(it);
            continue;
        }
        const float v = mX[i];
        const float lo = std::floor(v);
        const float hi = std::ceil(v);
        float costLo = 0.0f;
        float costHi = 0.0f;
        for (const auto& e : mA.mRowVectors[i]) {
            const float a = e.value * (lo - v);
            const float b = e.value * (hi - v);
            costLo += a * a;
            costHi += b * b;
        }
        // Strict comparisons let the earlier candidate win a tie, and the lower integer when v
        // lies halfway.
        if (costLo < best) {
            best = costLo;
            chosen = it;
            chosenValue = lo;
        }
        if (costHi < best) {
            best = costHi;
            chosen = it;
            chosenValue = hi;
        }
        ++it;
    }
    if (chosen == candidates.end()) {
        roundedValue = 0.0f;
        return 0xFFFFFFFFu;
    }
    const unsigned result = *chosen;
    candidates.erase(chosen);
    roundedValue = chosenValue;
    return result;
}

// Spreads the change outwards from the fixed unknown: row i names the equations that x[i] enters,
// and each free unknown that has to move is queued so that its own neighbours are checked in turn.
bool oxLinearSystem::localGaussSeidel(unsigned fixedUnknown)
{
    const unsigned n = mA.mNbRows;
    const std::vector<float>& diagonal = mFactor->mDiagonal;
    std::deque<unsigned> queue{fixedUnknown};
    // An empty queue is noticed only when a visit begins. If the last visit allowed empties it,
    // the result is still false, and conjugateGradient then finds the residual small and returns
    // at once.
    for (unsigned taken = 0; taken + 1 < n; ++taken) {
        if (queue.empty())
            return true;
        const unsigned i = queue.front();
        queue.pop_front();
        for (const auto& entry : mA.mRowVectors[i]) {
            const unsigned j = entry.index;
            if (mFixed[j])
                continue;
            float r = mB[j];
            for (const auto& e : mA.mRowVectors[j])
                r -= e.value * mX[e.index];
            const float d = diagonal[j];
            // A zero diagonal has no Gauss-Seidel step: leave x to the caller.
            if (d == 0.0f || !std::isfinite(d))
                return false;
            // Tests the size of the step r / d against 1e-4. With d = 4, r = 0.002 means a step of
            // 0.0005 and is taken; r = 0.0003 is left alone.
            if (std::abs(r) > d * 1e-4f) {
                mX[j] = (r + d * mX[j]) / d;
                queue.push_back(j);
            }
        }
    }
    return false;
}

// Starts from the current mX, so the work of the local repair is kept. Convergence is judged by
// the largest |r| / diagonal over the free unknowns, which is why their diagonals are checked
// first.
bool oxLinearSystem::conjugateGradient()
{
    const unsigned n = unsigned(mB.size());
    const std::vector<float>& diagonal = mFactor->mDiagonal;
    for (unsigned l = 0; l < n; ++l)
        if (!mFixed[l] && (diagonal[l] == 0.0f || !std::isfinite(diagonal[l])))
            return false;
    std::vector<float> r(n), p(n), q(n, 0.0f);
    float e = 0.0f;
    for (unsigned l = 0; l < n; ++l) {
        float value = mB[l];
        for (const auto& entry : mA.mRowVectors[l])
            value -= entry.value * mX[entry.index];
        r[l] = value;
        p[l] = value;
        if (!mFixed[l])
            e = std::max(e, std::abs(value) / diagonal[l]);
    }
    mResidual = e;
    if (e < 1e-4f)
        return true;
    const std::vector<float> before(mX);
    auto stopShort = [&] {
        for (float value : mX)
            if (!std::isfinite(value)) {
                mX = before;
                break;
            }
        return false;
    };
    // The limit grows with the square root of n: 100 unknowns get 16 * 10 = 160 iterations.
    const unsigned limit = std::max(16u, 16u * unsigned(std::ceil(std::sqrt(double(n)))));
    for (unsigned iteration = 0; iteration < limit; ++iteration) {
        float rr = 0.0f;
        float pq = 0.0f;
        float pmax = 0.0f;
        for (unsigned k = 0; k < n; ++k) {
            q[k] = 0.0f;
            // Fixed unknowns stay out of the products and sums: they do not move, and their share
            // is already in the initial residual. Their entries in r and p are never read here.
            if (mFixed[k])
                continue;
            for (const auto& entry : mA.mRowVectors[k])
                if (!mFixed[entry.index])
                    q[k] += entry.value * p[entry.index];
            rr += r[k] * r[k];
            pq += p[k] * q[k];
            pmax = std::max(pmax, std::abs(p[k]));
        }
        const float alpha = rr / pq;
        // pq = 0 gives no step; taking it would fill x with infinities.
        if (!std::isfinite(alpha) || std::abs(alpha) * pmax < 1e-10f)
            return stopShort();
        float rrNext = 0.0f;
        e = 0.0f;
        for (unsigned l = 0; l < n; ++l) {
            if (mFixed[l])
                continue;
            mX[l] += alpha * p[l];
            r[l] -= alpha * q[l];
            e = std::max(e, std::abs(r[l]) / diagonal[l]);
            rrNext += r[l] * r[l];
        }
        mResidual = e;
        if (e < 1e-4f)
            return true;
        const float beta = rrNext / rr;
        // The new direction needs the updated r, and beta needs rr from before the step, so this
        // comes last in the iteration.
        for (unsigned l = 0; l < n; ++l)
            p[l] = beta * p[l] + r[l];
    }
    return stopShort();
}

} // namespace ox
