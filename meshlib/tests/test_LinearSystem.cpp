/*
 * Checks oxLinearSystem on sparse matrices whose answers can be worked out by hand or by another
 * solver. fill loads the matrix and right-hand side and frees the unknowns; a test then fixes
 * unknowns of its own, and runSolve solves with a list of candidates to round to integers while it
 * captures the console. Results are read back from mX and mFixed, and in some tests from the log.
 * One test goes round the full solve and calls the two repairs, localGaussSeidel and
 * conjugateGradient, directly on a factor it builds itself.
 */
#include "oxSparseTestMatrices.h"

#include "meshlib/solvers/oxLinearSystem.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <list>
#include <sstream>
#include <string>
#include <vector>

namespace ox {
namespace {

struct Solved {
    bool ok = false;
    std::string output;
};

// The list is taken by value, so a caller can still walk its own candidates afterwards, whatever
// the solve does with its copy. The old stream buffer goes back before captured is destroyed;
// otherwise std::cout would keep pointing at a dead buffer.
Solved runSolve(oxLinearSystem& system, std::list<unsigned> candidates)
{
    Solved result;
    std::ostringstream captured;
    std::streambuf* previous = std::cout.rdbuf(captured.rdbuf());
    result.ok = system.solveSparseSystemIterative(candidates);
    std::cout.rdbuf(previous);
    result.output = captured.str();
    return result;
}

// Narrows the double test data to the solver's float. It resets mFixed, so fixed flags must be set
// after this call, and it leaves mX alone.
void fill(oxLinearSystem& system, const test::SparseRows& rows, const std::vector<double>& b)
{
    system.mA = test::toCSR<float>(rows);
    system.mB.assign(b.begin(), b.end());
    system.mFixed.assign(rows.size(), false);
}

TEST(LinearSystem, WithoutCandidatesTheReducedSystemIsSolved)
{
    const test::SparseRows rows = test::sphereLaplacian(2, 0.5);
    const unsigned n = unsigned(rows.size());
    const std::vector<double> b = test::randomVector(n, 3);
    oxLinearSystem system(n);
    fill(system, rows, b);
    // Every seventh unknown fixed at a value of its own.
    std::vector<unsigned> freeOnes;
    // -1 marks a fixed unknown; a free one gets its place in the reduced system. Unknown 0 is
    // fixed, 1 to 6 become 0 to 5, 7 is fixed at 0.25 * (7 % 5) = 0.5, and 8 becomes 6.
    std::vector<int> reducedIndex(n, -1);
    for (unsigned i = 0; i < n; ++i) {
        if (i % 7 == 0) {
            system.mFixed[i] = true;
            system.mX[i] = 0.25f * float(i % 5);
        } else {
            reducedIndex[i] = int(freeOnes.size());
            freeOnes.push_back(i);
        }
    }
    const std::vector<float> before = system.mX;
    ASSERT_TRUE(runSolve(system, {}).ok);

    // The expected answer comes from eliminating the fixed unknowns by hand: each free row keeps
    // its free columns, and a fixed column j moves to the right-hand side as -v * x[j].
    test::SparseRows reduced(freeOnes.size());
    std::vector<double> reducedB(freeOnes.size());
    for (size_t k = 0; k < freeOnes.size(); ++k) {
        reducedB[k] = b[freeOnes[k]];
        for (const auto& [j, v] : rows[freeOnes[k]]) {
            if (reducedIndex[j] >= 0)
                reduced[k].push_back({unsigned(reducedIndex[j]), v});
            else
                reducedB[k] -= v * double(before[j]);
        }
    }
    // Two references in double, one direct and one iterative, so a slip in either would show as a
    // disagreement between them.
    const std::vector<double> ldlt = test::eigenLDLTSolve(reduced, reducedB);
    const std::vector<double> cg = test::eigenConjugateGradientSolve(reduced, reducedB);
    for (size_t k = 0; k < freeOnes.size(); ++k) {
        EXPECT_NEAR(system.mX[freeOnes[k]], ldlt[k], 1e-4) << freeOnes[k];
        EXPECT_NEAR(system.mX[freeOnes[k]], cg[k], 1e-4) << freeOnes[k];
    }
    for (unsigned i = 0; i < n; i += 7)
        EXPECT_EQ(system.mX[i], before[i]) << "fixed unknowns keep their values";
}

TEST(LinearSystem, CandidatesEndIntegralAndPreFixedOnesAreDropped)
{
    const test::SparseRows rows = test::gridLaplacian2D(8, 0.3);
    const unsigned n = unsigned(rows.size());
    std::vector<double> b = test::randomVector(n, 8);
    for (double& v : b)
        v *= 3.0;
    oxLinearSystem system(n);
    fill(system, rows, b);
    system.mFixed[5] = true;
    system.mX[5] = 0.75f;
    std::list<unsigned> candidates;
    for (unsigned i = 0; i < n; i += 3)
        candidates.push_back(i);
    const Solved solved = runSolve(system, candidates);
    ASSERT_TRUE(solved.ok) << solved.output;
    EXPECT_EQ(system.mX[5], 0.75f) << "a pre-fixed candidate is not rounded again";
    for (unsigned i : candidates) {
        if (i == 5)
            continue;
        EXPECT_TRUE(system.mFixed[i]) << i;
        // Compared without a tolerance: a rounded unknown must hold an exact integer at the end,
        // so later repairs must not have moved it.
        EXPECT_EQ(system.mX[i], std::round(system.mX[i])) << i;
    }
}

TEST(LinearSystem, RoundingChoosesTheCheaperIntegerAndLowOnTies)
{
    oxLinearSystem system(2);
    // The matrix is the identity, so the unrounded solution is 2.5 and 1.75. In 0.5*x*x - b*x, 2
    // and 3 both cost -3 for b = 2.5, a tie that goes low where std::round would give 3; for b =
    // 1.75, 2 costs -1.5 against -1.25 for 1.
    fill(system, {{{0u, 1.0}}, {{1u, 1.0}}}, {2.5, 1.75});
    std::list<unsigned> candidates = {0, 1};
    const Solved solved = runSolve(system, candidates);
    ASSERT_TRUE(solved.ok);
    EXPECT_EQ(system.mX[0], 2.0f) << "2.5 rounds down";
    EXPECT_EQ(system.mX[1], 2.0f);

    // One unknown leaves the local repair no budget: conjugate gradients
    // complete it, told in one DEBUG record, nothing on the console.
    test::oxTestLogCapture log;
    oxLinearSystem single(1);
    // 4x = 6 gives 1.5, again a tie: 0.5*4*x*x - 6x is -4 at both 1 and 2, so 1 is expected. The
    // log capture starts after the first solve, so the single record below belongs to this one.
    fill(single, {{{0u, 4.0}}}, {6.0});
    const Solved one = runSolve(single, {0});
    EXPECT_TRUE(one.ok);
    EXPECT_EQ(single.mX[0], 1.0f);
    EXPECT_EQ(one.output.find("gauss seidel"), std::string::npos) << one.output;
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].type, oxLogType::DEBUG);
}

TEST(LinearSystem, AFailedFactorisationReturnsFalse)
{
    oxLinearSystem system(2);
    // Eliminating the first unknown leaves a second pivot of 1 - 1 * 1 = 0, so the matrix is
    // singular.
    fill(system, {{{0u, 1.0}, {1u, 1.0}}, {{0u, 1.0}, {1u, 1.0}}}, {1.0, 1.0});
    EXPECT_FALSE(runSolve(system, {0}).ok);
    EXPECT_EQ(system.mX, (std::vector<float>{0.0f, 0.0f}));
}

TEST(LinearSystem, RepairsWithoutAStepLeaveTheValues)
{
    // A zero diagonal has no Gauss-Seidel step; an indefinite pair gives
    // p.Ap = 0 and no conjugate-gradient step.
    oxLinearSystem system(2);
    fill(system, {{{0u, 1.0}, {1u, 0.0}}, {{0u, 0.0}, {1u, -1.0}}}, {1.0, -1.0});
    // The repairs are called without the solve around them, so the factor has to be supplied here.
    // It is built from a regular matrix, and its diagonal is altered only afterwards.
    system.mFactor = std::make_unique<oxLinearSystemFactor>(2, system.mA);
    system.mFactor->mDiagonal[1] = 0.0f;
    system.mB = {1.0f, 1.0f};
    system.mX = {0.0f, 0.0f};
    system.mFixed[0] = true;
    EXPECT_FALSE(system.localGaussSeidel(0));
    EXPECT_EQ(system.mX, (std::vector<float>{0.0f, 0.0f}));
    // Both unknowns must be free for the zero: from x = 0 the residual is (1, 1), and a direction
    // (1, 1) or (1, -1) gives p.Ap = 1 - 1 = 0. With unknown 0 fixed only the -1 would remain.
    system.mFixed[0] = false;
    EXPECT_FALSE(system.conjugateGradient());
    EXPECT_EQ(system.mX, (std::vector<float>{0.0f, 0.0f}));

    system.mFactor->mDiagonal[1] = -1.0f;
    std::ostringstream captured;
    std::streambuf* previous = std::cout.rdbuf(captured.rdbuf());
    const bool converged = system.conjugateGradient();
    std::cout.rdbuf(previous);
    EXPECT_FALSE(converged);
    EXPECT_EQ(system.mX, (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(captured.str(), "") << "the solve reports, not each pass";
}

TEST(LinearSystem, AFixThatNoRepairSettlesStillRoundsEveryCandidate)
{
    // A long, nearly singular path: fixing its middle moves every unknown,
    // further than either repair reaches within its budget.
    const unsigned n = 2500;
    std::set<std::pair<unsigned, unsigned>> edges;
    for (unsigned i = 0; i + 1 < n; ++i)
        edges.insert({i, i + 1});
    const test::SparseRows rows = test::laplacian(n, edges, 1e-6);
    oxLinearSystem system(n);
    // A constant vector is in the null space of a path Laplacian, so with 1e-6 on the diagonal the
    // solution is 0.3 throughout. Rounding the middle to an integer therefore pulls on a long
    // stretch of the path.
    fill(system, rows, std::vector<double>(n, 0.3e-6));
    test::oxTestLogCapture log;
    const Solved solved = runSolve(system, {n / 2, n / 2 + 1});
    EXPECT_TRUE(solved.ok);
    EXPECT_EQ(solved.output.find("gauss seidel"), std::string::npos) << "nothing on the console";
    EXPECT_EQ(solved.output.find("max residual"), std::string::npos) << "nothing on the console";
    for (unsigned i : {n / 2, n / 2 + 1}) {
        EXPECT_TRUE(system.mFixed[i]) << i;
        EXPECT_EQ(system.mX[i], std::round(system.mX[i])) << i;
    }
    for (float v : system.mX)
        ASSERT_TRUE(std::isfinite(v));
    ASSERT_EQ(log.records().size(), 1u) << "one record for the whole solve";
    EXPECT_EQ(log.records()[0].type, oxLogType::WARNING);
    // Two candidates are rounded, yet the counts are 1: they count the fixes that stayed
    // unsettled, not the candidates.
    EXPECT_NE(log.records()[0].text.find("repairs unsettled locally 1, of which by conjugate gradients too 1"),
              std::string::npos)
        << log.records()[0].text;
}

} // namespace
} // namespace ox
