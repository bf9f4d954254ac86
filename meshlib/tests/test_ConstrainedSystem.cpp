/*
 * Tests the solver for min 1/2 x^T A x - b^T x under M x = c, held in mA, mB, mM and mC with the
 * result in mX. A system is filled first, then initialize prepares it, solve writes mX, and
 * addConstraint or removeLastConstraint change the constraint set between solves.
 * solveConstrainedLeastSquares runs the whole course and also takes candidate rows, which it fixes
 * to rounded values one after another. References come from a dense KKT system and a direct
 * factorization in double precision.
 */
#include "oxSparseTestMatrices.h"

#include "meshlib/solvers/oxConstrainedLeastSquares.h"
#include "meshlib/solvers/oxConstrainedSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace ox {
namespace {

using ConstraintRow = std::vector<oxMatrixVectors<float>::tIndexedRowElement>;
using ListRow = oxMatrixVectors<float>::tSparseVectorList;

// Fills the public fields directly and does not initialize. constraints and values run in
// parallel, one value per row.
void setUp(oxConstrainedSystem& system, const test::SparseRows& a, const std::vector<double>& b,
           const std::vector<ConstraintRow>& constraints = {}, const std::vector<float>& values = {})
{
    system.mA = test::toCSR<float>(a);
    // Columns end up ascending whatever order a test wrote them in.
    for (auto& row : system.mA.mRowVectors)
        std::sort(row.begin(), row.end(), [](const auto& x, const auto& y) { return x.index < y.index; });
    system.mB.assign(b.begin(), b.end());
    // The column count comes from A, so a system without constraints still gets a matrix of 0 rows
    // and n columns.
    system.mM = oxMatrixStatic::List<float>(unsigned(constraints.size()), unsigned(a.size()));
    auto it = system.mM.mRowVectors.begin();
    for (const ConstraintRow& row : constraints)
        (it++)->assign(row.begin(), row.end());
    system.mC = values;
}

// x of min 1/2 x^T A x - b^T x under M x = c, from the dense KKT system.
std::vector<double> kktSolution(const test::SparseRows& a, const std::vector<double>& b,
                                const std::vector<ConstraintRow>& m, const std::vector<float>& c)
{
    // The stationary point satisfies A x + M^T l = b together with M x = c, which gives one
    // symmetric system of n plus the number of constraints. The rows of m must be independent, or
    // that system is singular.
    const size_t n = a.size();
    const size_t size = n + m.size();
    std::vector<double> kkt(size * size, 0.0);
    std::vector<double> rhs(size, 0.0);
    for (size_t i = 0; i < n; ++i) {
        for (const auto& [j, v] : a[i])
            kkt[i * size + j] = v;
        rhs[i] = b[i];
    }
    for (size_t k = 0; k < m.size(); ++k) {
        for (const auto& e : m[k]) {
            // Each coefficient is written twice, as M below A and as M^T beside it. With n = 3,
            // column 1 of the first constraint lands at (3, 1) and (1, 3). The lower right block
            // stays zero.
            kkt[(n + k) * size + e.index] = e.value;
            kkt[e.index * size + n + k] = e.value;
        }
        rhs[n + k] = c[k];
    }
    std::vector<double> x = test::eigenDenseSolve(kkt, rhs);
    // The multipliers follow the n unknowns and are cut off.
    x.resize(n);
    return x;
}

std::vector<ConstraintRow> randomRows(size_t count, unsigned n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<unsigned> column(0, n - 1);
    std::uniform_real_distribution<float> value(0.5f, 2.0f);
    std::vector<ConstraintRow> rows(count);
    for (ConstraintRow& row : rows) {
        std::set<unsigned> columns;
        // Drawing continues until three different columns are found, so n must be at least 3 or
        // the loop does not end. The set also hands the columns out in ascending order.
        while (columns.size() < 3)
            columns.insert(column(random));
        // Coefficients start at 0.5, so none of them vanishes and each row really touches three
        // unknowns.
        for (unsigned c : columns)
            row.push_back({c, value(random)});
    }
    return rows;
}

float valueOf(const ConstraintRow& row, const std::vector<float>& x)
{
    float v = 0.0f;
    for (const auto& e : row)
        v += e.value * x[e.index];
    return v;
}

TEST(ConstrainedSystem, EveryAcceptedConstraintHoldsAndMatchesTheKKTSolution)
{
    // The shift of 1 makes A positive definite, so the minimum is unique.
    const test::SparseRows a = test::sphereLaplacian(1, 1.0);
    const unsigned n = unsigned(a.size());
    std::vector<double> b = test::randomVector(n, 21);
    for (double& v : b)
        v *= 4.0;
    const std::vector<ConstraintRow> given = randomRows(3, n, 5);
    const std::vector<float> givenValues = {1.0f, -2.0f, 0.5f};
    oxConstrainedSystem system;
    setUp(system, a, b, given, givenValues);
    bool initialised = false;
    // Only the return value matters here; printedBy keeps the solver's messages out of the test
    // output.
    test::printedBy([&] { initialised = system.initialize(); });
    ASSERT_TRUE(initialised);
    system.solve();

    std::vector<ConstraintRow> accepted = given;
    std::vector<float> values = givenValues;
    for (const ConstraintRow& row : randomRows(20, n, 77)) {
        // The target is the nearest integer to the row's present value, so each new constraint
        // moves that value by at most 0.5. This needs mX from the solve before it.
        const float target = std::round(valueOf(row, system.mX));
        bool added = false;
        test::printedBy([&] { added = system.addConstraint(ListRow(row.begin(), row.end()), target); });
        ASSERT_TRUE(added);
        // Adding a constraint has to be followed by a solve before mX is read, both for the checks
        // here and for the next target.
        system.solve();
        accepted.push_back(row);
        values.push_back(target);
        // The reference is built anew from all constraints so far, 4 after the first round and 23
        // after the last, so drift in the solver's step-by-step updates would show.
        const std::vector<double> expected = kktSolution(a, b, accepted, values);
        for (size_t k = 0; k < accepted.size(); ++k)
            ASSERT_NEAR(valueOf(accepted[k], system.mX), values[k], 2e-4) << "constraint " << k;
        for (unsigned i = 0; i < n; ++i)
            ASSERT_NEAR(system.mX[i], expected[i], 2e-3) << "after " << accepted.size() << " constraints, x" << i;
    }
}

// The quad parameterization's record: filled from an assembled map-row matrix
// and a row-list constraint matrix, it solves as the fields filled by hand.
TEST(ConstrainedLeastSquares, SetSystemAndSetConstraintsFillTheSolve)
{
    // Constructing with a size gives a zero start vector of that length, while the matrices, the
    // right-hand sides and the state stay empty.
    oxConstrainedLeastSquares fresh(4);
    EXPECT_EQ(fresh.mX, std::vector<float>(4, 0.0f));
    EXPECT_EQ(fresh.mA.mNbRows, 0u);
    EXPECT_TRUE(fresh.mB.empty());
    EXPECT_EQ(fresh.mM.mNbRows, 0u);
    EXPECT_TRUE(fresh.mC.empty());
    EXPECT_FALSE(fresh.mState);

    const test::SparseRows a = test::sphereLaplacian(1, 1.0);
    const unsigned n = unsigned(a.size());
    const std::vector<double> b = test::randomVector(n, 3);
    const std::vector<ConstraintRow> given = randomRows(2, n, 9);
    const std::vector<float> values = {0.5f, -1.0f};

    // The same numbers as in the hand-filled system, stored as map rows and narrowed to float in
    // the same way.
    oxMatrixStatic::Map<float> map(n, n);
    for (unsigned i = 0; i < n; ++i)
        for (const auto& [j, v] : a[i])
            map.mRowVectors[i][j] = float(v);
    oxMatrixStatic::List<float> constraints(unsigned(given.size()), n);
    for (size_t k = 0; k < given.size(); ++k)
        constraints.mRowVectors[k].assign(given[k].begin(), given[k].end());
    oxConstrainedLeastSquares filled(n);
    filled.setSystem(map, std::vector<float>(b.begin(), b.end()));
    // The constraint matrix is moved in, so the checks that follow read its size from filled.
    filled.setConstraints(std::move(constraints), values);
    EXPECT_EQ(filled.mM.mNbRows, 2u);
    EXPECT_EQ(filled.mM.mNbCols, n);

    oxConstrainedSystem byHand;
    setUp(byHand, a, b, given, values);
    // The candidate lists are empty, so both solves work with the given constraints alone.
    std::list<ConstraintRow> none, accepted;
    std::list<ConstraintRow> alsoNone, alsoAccepted;
    bool solved = false, solvedByHand = false;
    test::printedBy([&] { solved = filled.solveConstrainedLeastSquares(none, accepted); });
    test::printedBy([&] { solvedByHand = byHand.solveConstrainedLeastSquares(alsoNone, alsoAccepted); });
    ASSERT_TRUE(solved);
    ASSERT_TRUE(solvedByHand);
    // Exact equality is intended: both systems hold the same floats in the same order, so the same
    // computation must give identical results.
    EXPECT_EQ(filled.mX, byHand.mX);
}

TEST(ConstrainedSystem, GreedySolveRoundsHalfUpAndRejectsDependentCandidates)
{
    // With the identity for A, x starts out equal to b and fixing one unknown leaves the others
    // alone, so each rounding can be followed by hand.
    const test::SparseRows identity = {{{0u, 1.0}}, {{1u, 1.0}}, {{2u, 1.0}}};
    oxConstrainedSystem system;
    setUp(system, identity, {2.5, -2.5, 0.2});
    // The first row rounds 2.5 up to 3. The second takes -2.5 to -2, where std::round would give
    // -3. The third repeats the first and the last is empty, so neither adds anything.
    std::list<ConstraintRow> candidates = {
        {{0, 1.0f}},
        {{1, 1.0f}},
        {{0, 1.0f}},
        {},
    };
    std::list<ConstraintRow> accepted;
    bool solved = false;
    const std::string output =
        test::printedBy([&] { solved = system.solveConstrainedLeastSquares(candidates, accepted); });
    ASSERT_TRUE(solved);
    // Candidates are used up whether accepted or rejected.
    EXPECT_TRUE(candidates.empty());
    EXPECT_EQ(accepted.size(), 2u) << "the repeated and the empty row add nothing";
    EXPECT_FLOAT_EQ(system.mX[0], 3.0f);
    EXPECT_FLOAT_EQ(system.mX[1], -2.0f);
    EXPECT_NEAR(system.mX[2], 0.2f, 1e-6f);
    // Searching backwards from position 0 can only match at the very start, so this demands that
    // the output begins with that line.
    EXPECT_EQ(output.rfind("init\n", 0), 0u) << output;
    EXPECT_NE(output.find("done in "), std::string::npos);
    for (float v : system.mX)
        EXPECT_TRUE(std::isfinite(v));

    // A dependent row leaves everything as it was.
    const std::vector<float> before = system.mX;
    const size_t rows = system.mM.mRowVectors.size();
    // The row is twice the first accepted row plus twice the second, and their values 3 and -2
    // already fix it at 2. It is refused for its dependence even though the target 1 differs.
    EXPECT_FALSE(system.addConstraint(ListRow{{0, 2.0f}, {1, 2.0f}}, 1.0f));
    // An empty row and a row with only a zero coefficient are both the zero vector, which depends
    // on any set of rows.
    EXPECT_FALSE(system.addConstraint(ListRow{}, 1.0f));
    EXPECT_FALSE(system.addConstraint(ListRow{{0, 0.0f}}, 1.0f));
    EXPECT_EQ(system.mX, before);
    EXPECT_EQ(system.mM.mRowVectors.size(), rows);
}

TEST(ConstrainedSystem, ATakenBackConstraintLeavesTheSystemAsBefore)
{
    const test::SparseRows a = test::sphereLaplacian(1, 1.0);
    const unsigned n = unsigned(a.size());
    std::vector<double> b = test::randomVector(n, 31);
    const std::vector<ConstraintRow> given = randomRows(2, n, 9);
    oxConstrainedSystem system;
    setUp(system, a, b, given, {1.0f, -1.0f});
    bool initialised = false;
    test::printedBy([&] { initialised = system.initialize(); });
    ASSERT_TRUE(initialised);
    // Only rows added after initialize can be taken back.
    EXPECT_FALSE(system.removeLastConstraint()) << "the given constraints stay";
    system.solve();
    // Two reference results are kept, this one with the given rows only and another with the first
    // extra row, to compare with after the removals.
    const std::vector<float> start = system.mX;

    const std::vector<ConstraintRow> extra = randomRows(3, n, 41);
    ASSERT_TRUE(system.addConstraint(ListRow(extra[0].begin(), extra[0].end()), 2.0f));
    system.solve();
    const std::vector<float> one = system.mX;
    // Depends on the given rows and the first extra one only once it is in.
    ConstraintRow sum = extra[0];
    // Joins two rows into their sum. Columns present in both now appear twice, and sorting puts
    // the copies side by side for merging.
    for (const auto& e : given[0])
        sum.push_back(e);
    std::sort(sum.begin(), sum.end(), [](const auto& x, const auto& y) { return x.index < y.index; });
    ConstraintRow merged;
    // Equal neighbours collapse into one entry: values 1.0 and 0.5 in the same column become 1.5,
    // so the merged row lists each column once.
    for (const auto& e : sum)
        if (!merged.empty() && merged.back().index == e.index)
            merged.back().value += e.value;
        else
            merged.push_back(e);
    // Both summands are in the system at this point, so their sum is dependent.
    EXPECT_TRUE(system.dependsOnConstraints(ListRow(merged.begin(), merged.end())));
    EXPECT_TRUE(system.dependsOnConstraints(ListRow{}));

    for (int k = 1; k < 3; ++k) {
        ASSERT_TRUE(system.addConstraint(ListRow(extra[size_t(k)].begin(), extra[size_t(k)].end()), float(k)));
        system.solve();
    }
    // Removal runs last in, first out, so these two calls take back the second and third extra
    // rows and leave the first.
    EXPECT_TRUE(system.removeLastConstraint());
    EXPECT_TRUE(system.removeLastConstraint());
    // mX is compared only after a new solve, which brings it in line with the reduced constraint
    // set.
    system.solve();
    for (unsigned i = 0; i < n; ++i)
        EXPECT_NEAR(system.mX[i], one[i], 1e-4f) << "x" << i;
    EXPECT_TRUE(system.removeLastConstraint());
    // The first extra row is gone after the call above, and the two given rows are refused again.
    EXPECT_FALSE(system.removeLastConstraint());
    // Without the first extra row the merged row has lost one of its summands and is independent
    // again.
    EXPECT_FALSE(system.dependsOnConstraints(ListRow(merged.begin(), merged.end())));
    system.solve();
    for (unsigned i = 0; i < n; ++i)
        EXPECT_NEAR(system.mX[i], start[i], 1e-4f) << "x" << i;
    // The factors grow again as if nothing had been taken back.
    ASSERT_TRUE(system.addConstraint(ListRow(extra[0].begin(), extra[0].end()), 2.0f));
    system.solve();
    for (unsigned i = 0; i < n; ++i)
        EXPECT_NEAR(system.mX[i], one[i], 1e-4f) << "x" << i;
}

TEST(ConstrainedSystem, DependentGivenRowsAreDroppedAndTheLastMovesIn)
{
    const test::SparseRows a = test::gridLaplacian2D(4, 1.0);
    // Row 2 repeats row 0 with another target, 3 instead of 1, and row 3 is empty. Both must go.
    const std::vector<ConstraintRow> rows = {
        {{0, 1.0f}, {3, 1.0f}}, {{5, 2.0f}}, {{0, 1.0f}, {3, 1.0f}}, {}, {{7, 1.0f}, {8, -1.0f}}};
    oxConstrainedSystem system;
    setUp(system, a, test::randomVector(16, 2), rows, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f});
    std::string output;
    bool ok = false;
    output = test::printedBy([&] { ok = system.initialize(); });
    ASSERT_TRUE(ok);
    ASSERT_EQ(system.mM.mRowVectors.size(), 3u);
    // The targets move together with their rows: the row on unknowns 7 and 8 ends up third and
    // brings its 5 along. For the repeated row the first target wins, so x0 + x3 must be 1.
    EXPECT_EQ(system.mC, (std::vector<float>{1.0f, 2.0f, 5.0f}));
    auto third = std::next(system.mM.mRowVectors.begin(), 2);
    EXPECT_EQ(third->size(), 2u);
    EXPECT_EQ(third->front().index, 7u);
    // Each surviving constraint is then checked on the solution: the sum is 1, twice x5 is 2, and
    // the difference is 5.
    system.solve();
    EXPECT_NEAR(system.mX[0] + system.mX[3], 1.0f, 1e-4f);
    EXPECT_NEAR(2.0f * system.mX[5], 2.0f, 1e-4f);
    EXPECT_NEAR(system.mX[7] - system.mX[8], 5.0f, 1e-4f);
}

TEST(ConstrainedSystem, WithoutConstraintsXSolvesA)
{
    // A 5 by 5 grid gives 25 unknowns, and the positive shift keeps A invertible.
    const test::SparseRows a = test::gridLaplacian2D(5, 0.5);
    const std::vector<double> b = test::randomVector(25, 4);
    oxConstrainedSystem system;
    setUp(system, a, b);
    std::list<ConstraintRow> none;
    std::list<ConstraintRow> accepted;
    bool ok = false;
    const std::string output = test::printedBy([&] { ok = system.solveConstrainedLeastSquares(none, accepted); });
    ASSERT_TRUE(ok);
    // Every stage still reports itself without constraints; the reduced matrix M A^-1 M^t then has
    // size 0 by 0, which the third line prints.
    for (const char* line : {" -> consistency check\n", " -> Cholesky of A\n",
                             " -> Computation of  M. A^-1. M^t 0; 0\n", " -> Cholesky of  M. A^-1. M^t\n"})
        EXPECT_NE(output.find(line), std::string::npos) << line << " in " << output;
    const std::vector<double> expected = test::eigenLDLTSolve(a, b);
    for (unsigned i = 0; i < 25; ++i)
        EXPECT_NEAR(system.mX[i], expected[i], 1e-4);
}

TEST(ConstrainedSystem, AsymmetricOrSingularSystemsFail)
{
    oxConstrainedSystem asymmetric;
    // The off-diagonal entries 1.0 and 1.5 differ. The empty output shows that the call gives up
    // before its first message.
    setUp(asymmetric, {{{0u, 2.0}, {1u, 1.0}}, {{0u, 1.5}, {1u, 2.0}}}, {1.0, 1.0});
    std::list<ConstraintRow> candidates = {{{0, 1.0f}}};
    std::list<ConstraintRow> accepted;
    // Starts as true so that the false has to come from the call.
    bool ok = true;
    EXPECT_EQ(test::printedBy([&] { ok = asymmetric.solveConstrainedLeastSquares(candidates, accepted); }), "");
    EXPECT_FALSE(ok);
    EXPECT_TRUE(accepted.empty());

    oxConstrainedSystem singular;
    // This matrix is symmetric, so only its factorization can fail: the second pivot is 1 - 1 = 0.
    setUp(singular, {{{0u, 1.0}, {1u, 1.0}}, {{0u, 1.0}, {1u, 1.0}}}, {1.0, 1.0});
    test::printedBy([&] { ok = singular.solveConstrainedLeastSquares(candidates, accepted); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(accepted.empty());
    EXPECT_FALSE(singular.addConstraint(ListRow{{0, 1.0f}}, 1.0f)) << "no state after a failed initialize";
    // Nothing is checked afterwards; the call only has to return when there is no state to solve
    // with.
    singular.solve();
}

} // namespace
} // namespace ox
