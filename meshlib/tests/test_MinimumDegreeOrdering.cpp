/*
 * The tests order small sparse matrices by minimum degree and judge the permutation that comes
 * back. A helper builds a matrix from rows of (column, value) pairs, captures what the ordering
 * prints and returns a vector of 2n entries: the first n name the old variable at each new
 * position, the last n the new position of each old variable. The checks go from exact orders on
 * tiny graphs, through agreement of the two halves, to the fill of a Cholesky factor against other
 * orderings.
 */
#include "oxSparseTestMatrices.h"

#include "meshlib/solvers/oxMatrixInterface.h"
#include "meshlib/solvers/oxMinimumDegreeOrdering.h"

#include "system/oxProgressNotifier.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace ox {
namespace {

// Runs the ordering of the float CSR instance, with its standard output.
std::vector<unsigned> orderingOf(const test::SparseRows& rows, std::string* output = nullptr)
{
    const auto csr = test::toCSR<float>(rows);
    std::vector<unsigned> permutation;
    std::ostringstream captured;
    // The printed text is caught by swapping the stream's buffer for this one call. The old buffer
    // has to be back before captured is destroyed, or std::cout would keep a pointer to a dead
    // object.
    std::streambuf* previous = std::cout.rdbuf(captured.rdbuf());
    csr.computeMinimumDegreeOrdering(permutation, nullptr);
    std::cout.rdbuf(previous);
    if (output)
        *output = captured.str();
    return permutation;
}

// Keeps the first n of the 2n entries: {2, 0, 1, 1, 2, 0} gives {2, 0, 1}.
std::vector<unsigned> newToOld(const std::vector<unsigned>& permutation)
{
    return std::vector<unsigned>(permutation.begin(), permutation.begin() + long(permutation.size() / 2));
}

// Only the entries on and above the diagonal: a pattern that is not
// symmetric.
test::SparseRows upperOnly(test::SparseRows rows)
{
    for (unsigned i = 0; i < rows.size(); ++i)
        std::erase_if(rows[i], [i](const auto& e) { return e.first < i; });
    return rows;
}

test::SparseRows pathOf(unsigned n)
{
    std::set<std::pair<unsigned, unsigned>> edges;
    // Written as i + 1 < n because n - 1 would wrap around for n = 0. With n = 1 there is no edge.
    for (unsigned i = 0; i + 1 < n; ++i)
        edges.insert({i, i + 1});
    return test::laplacian(n, edges, 1.0);
}

TEST(MinimumDegreeOrdering, SmallCases)
{
    EXPECT_TRUE(orderingOf({}).empty());
    EXPECT_EQ(orderingOf({{{0u, 5.0}}}), (std::vector<unsigned>{0, 0}));

    // A diagonal: every degree 0, the variables leave in increasing order.
    test::SparseRows diagonal(8);
    for (unsigned i = 0; i < 8; ++i)
        diagonal[i] = {{i, 1.0}};
    EXPECT_EQ(newToOld(orderingOf(diagonal)), (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7}));

    // A path: an end (degree 1) goes first, never an interior variable.
    const auto path = newToOld(orderingOf(pathOf(9)));
    EXPECT_TRUE(path[0] == 0 || path[0] == 8) << path[0];
}

TEST(MinimumDegreeOrdering, IndistinguishableVariablesLeaveAsOneBlock)
{
    // 1 and 2 are adjacent, share neighbours 0 and 3 and become one
    // supervariable when 0 (degree 2) is eliminated; 3 has degree 4.
    std::set<std::pair<unsigned, unsigned>> edges = {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}, {3, 4}, {3, 5}};
    const auto permutation = orderingOf(test::laplacian(6, edges, 1.0));
    const auto order = newToOld(permutation);
    // The second half is indexed by old variable, so entry 6 + 1 is the position at which variable
    // 1 leaves.
    const unsigned at1 = permutation[6 + 1];
    const unsigned at2 = permutation[6 + 2];
    EXPECT_EQ(at2, at1 + 1) << "1 and 2 leave together, in increasing order";
}

TEST(MinimumDegreeOrdering, PermutationAndInverseAgreeWithoutReports)
{
    std::vector<std::pair<const char*, test::SparseRows>> cases = {
        {"2D grid", test::gridLaplacian2D(20, 0.1)},
        {"3D grid", test::gridLaplacian3D(8, 0.1)},
        {"sphere", test::sphereLaplacian(3, 0.1)},
        {"random", test::randomDiagonallyDominant(400, 3, 5)},
        {"path", pathOf(50)},
        {"upper triangle of a 2D grid", upperOnly(test::gridLaplacian2D(15, 0.1))},
    };
    for (const auto& [name, rows] : cases) {
        std::string output;
        const auto permutation = orderingOf(rows, &output);
        const size_t n = rows.size();
        ASSERT_EQ(permutation.size(), 2 * n) << name;
        // Besides matching the halves, this rules out a variable listed twice: one entry of the
        // second half cannot equal two different k.
        for (size_t k = 0; k < n; ++k)
            ASSERT_EQ(permutation[n + permutation[k]], k) << name;
        EXPECT_EQ(output.find("err"), std::string::npos) << name << ": " << output;
    }

    // The map instances read the same pattern.
    const auto rows = test::gridLaplacian2D(12, 0.1);
    std::vector<unsigned> fromMapF;
    std::vector<unsigned> fromMapD;
    test::toMap<float>(rows).computeMinimumDegreeOrdering(fromMapF, nullptr);
    test::toMap<double>(rows).computeMinimumDegreeOrdering(fromMapD, nullptr);
    EXPECT_EQ(fromMapF, orderingOf(rows));
    EXPECT_EQ(fromMapD, fromMapF);
}

TEST(MinimumDegreeOrdering, FillStaysCloseToAMD)
{
    std::vector<std::pair<const char*, test::SparseRows>> cases = {
        {"2D grid 40", test::gridLaplacian2D(40, 0.1)},
        {"3D grid 12", test::gridLaplacian3D(12, 0.1)},
        {"sphere level 4", test::sphereLaplacian(4, 0.1)},
    };
    for (const auto& [name, rows] : cases) {
        const size_t ours = test::cholmodFactorNonZeros(rows, newToOld(orderingOf(rows)));
        const size_t amd = test::cholmodFactorNonZeros(rows, test::amdOrdering(rows));
        const size_t colamd = test::cholmodFactorNonZeros(rows, test::symamdOrdering(rows));
        std::vector<unsigned> natural(rows.size());
        std::iota(natural.begin(), natural.end(), 0u);
        const size_t none = test::cholmodFactorNonZeros(rows, natural);
        std::cout << name << ": ours " << ours << ", AMD " << amd << ", symamd " << colamd << ", natural " << none
                  << std::endl;
        // Only the AMD count sets a limit: if it is 10000, up to 12000 passes. The symamd and
        // natural counts are printed for comparison.
        EXPECT_LE(double(ours), 1.2 * double(amd)) << name;
    }
}

TEST(MinimumDegreeOrdering, SetOperations)
{
    std::set<unsigned> a = {1, 2, 3, 4, 5};
    const std::vector<unsigned> rep = {0, 1, 1, 3, 4, 5};
    // rep names the variable that stands for each one. rep[2] is 1, so 2 is dropped, while 9
    // changes nothing because a does not hold it.
    DiffSets(a, {3, 9}, &rep);
    EXPECT_EQ(a, (std::set<unsigned>{1, 4, 5})) << "2 is not principal, 3 is in b";
    // 2 is left out here too, as rep[2] is 1. The sum 1 + 4 + 7 = 12 is taken modulo 6 - 1, which
    // gives 2.
    EXPECT_EQ(Hash({1, 2, 4}, {7}, 6, rep), (1u + 4u + 7u) % 5u);
    // The neighbour sets match once each variable joins its own: both become {1, 2, 3}. In the
    // second call 2 gives {1, 2, 4} instead, and in the third only the last sets differ.
    EXPECT_TRUE(AreIndistiguishable(1, {2, 3}, {7}, 2, {1, 3}, {7}));
    EXPECT_FALSE(AreIndistiguishable(1, {2, 3}, {7}, 2, {1, 4}, {7}));
    EXPECT_FALSE(AreIndistiguishable(1, {2, 3}, {7}, 2, {1, 3}, {8}));
    // Adds the sizes of blocks 0 and 2, so 2 + 3; block 1 is not asked for.
    EXPECT_EQ(Cardinal({0, 2}, {{0, 5}, {1}, {2, 3, 4}}), 5u);
}

TEST(MinimumDegreeOrdering, ReportsProgressThroughTheNotifier)
{
    oxProgressNotifier notifier;
    const auto csr = test::toCSR<float>(test::gridLaplacian2D(10, 0.1));
    std::vector<unsigned> permutation;
    csr.computeMinimumDegreeOrdering(permutation, &notifier);
    double progress = 0.0;
    double maximum = 0.0;
    notifier.getCurrentStepProgress(progress, maximum);
    // The last report comes before the last pivot, whose supervariable can
    // hold the final separator of the grid (10 of 100 variables, or more).
    EXPECT_GT(progress, 0.7);
    // A last block of 10 of the 100 variables would leave the progress at 0.9; the lower bound of
    // 0.7 still admits a block of 29.
    EXPECT_LT(progress, 1.0);
}

} // namespace
} // namespace ox
