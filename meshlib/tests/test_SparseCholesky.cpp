/*
 * Compares the sparse Cholesky solver with Eigen and CHOLMOD, then tests bad pivots, mismatched
 * sizes, the solve for 32 right-hand sides at once and the one-shot factorisations of the matrix
 * classes. The usual path is to choose the reordering, factorise, then solve in place, with the
 * right-hand side replaced by the solution. A successful factorisation prints a line about its
 * fill, so such calls run inside printedBy, which returns the text for comparison or keeps it out
 * of the log.
 */
#include "oxSparseTestMatrices.h"

#include "meshlib/solvers/oxMatrixInterface.h"
#include "meshlib/solvers/oxMatrixStatic.h"
#include "meshlib/solvers/oxSparseCholeskySolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace ox {
namespace {

// The largest absolute difference of two entries. The loop follows a's length, so b must be at
// least as long; empty vectors give 0.
double largestDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double d = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

// T is the precision of the solve, while the right-hand side and the result stay in double, so
// both precisions are measured against one reference. The solution comes back in the original
// order of the unknowns with or without reordering.
template <class T, class Matrix>
std::vector<double> solveWith(const Matrix& matrix, unsigned n, bool reorder, const std::vector<double>& b)
{
    oxSparseCholeskySolver<T> solver(n);
    solver.setReordering(reorder);
    bool factorised = false;
    test::printedBy([&] { factorised = solver.factorize(matrix); });
    EXPECT_TRUE(factorised);
    std::vector<T> x(b.begin(), b.end());
    EXPECT_TRUE(solver.solve(x.data()));
    return std::vector<double>(x.begin(), x.end());
}

test::SparseRows tridiagonal(unsigned n)
{
    std::set<std::pair<unsigned, unsigned>> edges;
    // Written as i + 1 < n because n - 1 would wrap around for n = 0. For n = 4 the edges are 0-1,
    // 1-2 and 2-3.
    for (unsigned i = 0; i + 1 < n; ++i)
        edges.insert({i, i + 1});
    return test::laplacian(n, edges, 0.5);
}

TEST(SparseCholesky, SolutionsMatchEigenAndCholmod)
{
    // A plain graph Laplacian is singular, since its rows sum to zero, so these cases need a shift
    // to be positive definite. The 1 x 1 case has no off-diagonal entry and reduces to x = b / 4.
    std::vector<std::pair<const char*, test::SparseRows>> cases = {
        {"shifted 2D Laplacian", test::gridLaplacian2D(15, 0.5)},
        {"shifted sphere Laplacian", test::sphereLaplacian(2, 1.0)},
        {"random diagonally dominant", test::randomDiagonallyDominant(200, 4, 9)},
        {"tridiagonal", tridiagonal(50)},
        {"1 x 1", {{{0u, 4.0}}}},
    };
    for (const auto& [name, rows] : cases) {
        const unsigned n = unsigned(rows.size());
        const std::vector<double> b = test::randomVector(n, 17);
        // Eigen's answer is the reference. CHOLMOD has to agree with it first, so that a later
        // mismatch points to the solver under test.
        const std::vector<double> eigen = test::eigenLDLTSolve(rows, b);
        EXPECT_LT(largestDifference(eigen, test::cholmodSolve(rows, b, true)), 1e-9) << name;
        EXPECT_LT(largestDifference(eigen, test::cholmodSolve(rows, b, false)), 1e-9) << name;
        // Single precision carries about seven digits and elimination loses some of them, hence
        // 1e-3 for float against 1e-9 for double. Float runs from both a map and CSR input to
        // cover the two storage forms.
        for (bool reorder : {false, true}) {
            const std::string label = std::string(name) + (reorder ? ", reordered" : ", natural order");
            EXPECT_LT(largestDifference(solveWith<double>(test::toMap<double>(rows), n, reorder, b), eigen), 1e-9)
                << label << ", double";
            EXPECT_LT(largestDifference(solveWith<float>(test::toMap<float>(rows), n, reorder, b), eigen), 1e-3)
                << label << ", float map";
            EXPECT_LT(largestDifference(solveWith<float>(test::toCSR<float>(rows), n, reorder, b), eigen), 1e-3)
                << label << ", float CSR";
        }
    }
}

TEST(SparseCholesky, FillLineAndTridiagonalWithoutFill)
{
    const unsigned n = 40;
    oxSparseCholeskySolver<double> solver(n);
    solver.setReordering(false);
    const std::string line =
        test::printedBy([&] { EXPECT_TRUE(solver.factorize(test::toMap<double>(tridiagonal(n)))); });
    // Natural order adds no entries to a tridiagonal factor: 40 on the diagonal and 39 beside it
    // make 79.
    EXPECT_EQ(line, "no. non zero = 79 / 40^2\n");

    oxSparseCholeskySolver<float> one(1);
    EXPECT_EQ(test::printedBy([&] {
                  EXPECT_TRUE(one.factorize(test::toMap<float>({{{0u, 1e-6}}})));
              }),
              "no. non zero = 1 / 1^2\n")
        << "the tolerance applies only to rows with off-diagonal entries";

    // The solver is built for 3 unknowns and the matrix has 4, so factorising refuses without
    // printing. The solve then has no factors and must leave the right-hand side as it was.
    oxSparseCholeskySolver<float> mismatch(3);
    EXPECT_EQ(test::printedBy([&] { EXPECT_FALSE(mismatch.factorize(test::toMap<float>(tridiagonal(4)))); }), "");
    float b[3] = {1, 2, 3};
    EXPECT_FALSE(mismatch.solve(b)) << "never factorised";
    EXPECT_EQ(b[0], 1.0f);
}

TEST(SparseCholesky, BadPivotsFailAndKeepThePreviousFactors)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        test::SparseRows rows;
    };
    // Rows with a lone diagonal entry are tested apart because the tolerance does not apply to
    // them: zero, NaN and infinity must still fail there, though 1e-6 passes in the test above. In
    // the fourth case 5e-5 is positive but has an off-diagonal entry beside it, so the tolerance
    // does apply.
    const std::vector<Row> rows = {
        {"zero pivot of a lone row", {{{0u, 2.0}}, {{1u, 0.0}}}},
        {"NaN pivot of a lone row", {{{0u, 2.0}}, {{1u, double(nan)}}}},
        {"infinite pivot of a lone row", {{{0u, 2.0}}, {{1u, double(inf)}}}},
        {"pivot below the tolerance", {{{0u, 5e-5}, {1u, 1e-5}}, {{0u, 1e-5}, {1u, 1.0}}}},
        {"NaN pivot with off-diagonals", {{{0u, double(nan)}, {1u, 1.0}}, {{0u, 1.0}, {1u, 2.0}}}},
        {"missing diagonal", {{{1u, 1.0}}, {{0u, 1.0}, {1u, 2.0}}}},
    };
    const test::SparseRows good = {{{0u, 4.0}, {1u, 1.0}}, {{0u, 1.0}, {1u, 3.0}}};
    for (const Row& row : rows) {
        for (bool reorder : {false, true}) {
            oxSparseCholeskySolver<float> fresh(2);
            fresh.setReordering(reorder);
            EXPECT_EQ(test::printedBy([&] { EXPECT_FALSE(fresh.factorize(test::toMap<float>(row.rows))) << row.name; }),
                      "")
                << row.name;
            float x[2] = {1.0f, 1.0f};
            EXPECT_FALSE(fresh.solve(x)) << row.name << ": a failed first factorisation leaves nothing to solve with";

            // This solver gets good factors first. The failed call that follows must leave them in
            // place, together with their ordering, or the last solve gives a wrong answer.
            oxSparseCholeskySolver<float> solver(2);
            solver.setReordering(reorder);
            test::printedBy([&] { ASSERT_TRUE(solver.factorize(test::toMap<float>(good))); });
            EXPECT_FALSE(solver.factorize(test::toMap<float>(row.rows))) << row.name;
            // 4x + y = 5, x + 3y = 4: x = y = 1 with the kept factors.
            float b[2] = {5.0f, 4.0f};
            ASSERT_TRUE(solver.solve(b)) << row.name;
            EXPECT_NEAR(b[0], 1.0f, 1e-6f) << row.name;
            EXPECT_NEAR(b[1], 1.0f, 1e-6f) << row.name;
        }
    }
}

TEST(SparseCholesky, BlockSolveEquals32SingleSolves)
{
    const test::SparseRows rows = test::sphereLaplacian(2, 0.7);
    const unsigned n = unsigned(rows.size());
    for (bool reorder : {true, false}) {
        oxSparseCholeskySolver<float> solver(n);
        solver.setReordering(reorder);
        test::printedBy([&] { ASSERT_TRUE(solver.factorize(test::toCSR<float>(rows))); });
        // Empty in natural order. Otherwise entry n + v gives the place of the original unknown v
        // in the factor's order.
        const std::vector<unsigned>& permutation = solver.permutation();
        auto position = [&](unsigned v) { return permutation.empty() ? v : permutation[n + v]; };
        // The 32 values of one unknown lie side by side: lane 5 at position 3 is entry 3 * 32 + 5
        // = 101. There is room for 200 unknowns, which is checked before the first write. The
        // array is static, but values left from the first round do no harm, as the entries in use
        // are written again.
        alignas(16) static float block[32 * 200];
        ASSERT_LE(n, 200u);
        std::vector<std::vector<float>> singles;
        for (unsigned lane = 0; lane < 32; ++lane) {
            const std::vector<double> b = test::randomVector(n, 100 + lane);
            std::vector<float> x(b.begin(), b.end());
            // Has to come before solve, which overwrites x. The block solve works in the factor's
            // order, so the unknowns are placed by position here, whereas solve takes them in
            // their original order.
            for (unsigned v = 0; v < n; ++v)
                block[size_t(position(v)) * 32 + lane] = x[v];
            ASSERT_TRUE(solver.solve(x.data()));
            singles.push_back(x);
        }
        ASSERT_TRUE(solver.solveBlock32(block));
        for (unsigned lane = 0; lane < 32; ++lane)
            for (unsigned v = 0; v < n; ++v)
                ASSERT_NEAR(block[size_t(position(v)) * 32 + lane], singles[lane][v], 1e-5f)
                    << (reorder ? "reordered" : "natural order") << ", lane " << lane << ", unknown " << v;
    }
}

TEST(SparseCholesky, OneShotFactorisations)
{
    // R^T R of the one-shot sparse factorisation equals P A P^T.
    const test::SparseRows rows = test::randomDiagonallyDominant(60, 3, 4);
    auto a = test::toCSR<float>(rows);
    oxMatrixStatic::List<float> r;
    std::vector<unsigned> permutation;
    // The call reorders the matrix itself, so the dense copy made afterwards is the permuted one
    // that R^T R has to match. A copy made before would be in the wrong order.
    test::printedBy([&] { ASSERT_TRUE(a.choleskyFactorize(r, &permutation, nullptr)); });
    const auto dense = oxMatrixStatic::ToFull<float>(r);
    const auto permuted = oxMatrixStatic::ToFull<float>(a);
    for (unsigned i = 0; i < 60; ++i)
        for (unsigned j = 0; j < 60; ++j) {
            float sum = 0.0f;
            // Entry (i, j) of R^T R is the dot product of columns i and j of R.
            for (unsigned k = 0; k < 60; ++k)
                sum += dense.mRowVectors[k][i] * dense.mRowVectors[k][j];
            ASSERT_NEAR(sum, permuted.mRowVectors[i][j], 1e-4f) << i << "," << j;
        }

    struct Row {
        const char* name;
        std::vector<double> diagonal;
        bool ok;
    };
    // Here the pivot limit also counts for rows with a lone diagonal entry: 5e-5 fails, whereas
    // the solver class accepted 1e-6 in such a row. 1e-4 itself still passes.
    for (const Row& row : std::vector<Row>{{"all 1e-4 or more", {1e-4, 1.0, 2.0}, true},
                                           {"one 5e-5", {1.0, 5e-5, 2.0}, false},
                                           {"NaN", {1.0, std::nan(""), 2.0}, false}}) {
        test::SparseRows d(3);
        for (unsigned i = 0; i < 3; ++i)
            d[i] = {{i, row.diagonal[i]}};
        auto m = test::toCSR<float>(d);
        oxMatrixStatic::List<float> factor;
        const std::string out =
            test::printedBy([&] { EXPECT_EQ(m.choleskyFactorize(factor, nullptr, nullptr), row.ok) << row.name; });
        EXPECT_EQ(out.empty(), !row.ok) << row.name;
    }

    // The dense RtR in place: (4 2; 2 2) gives (2 1; 0 1).
    oxMatrixStatic::Full<float> s(2, 2);
    s.mRowVectors = {{4, 2}, {2, 2}};
    // The steps are sqrt(4) = 2, then 2 / 2 = 1, then sqrt(2 - 1 * 1) = 1, and the entry below the
    // diagonal is set to zero.
    ASSERT_TRUE(s.choleskyInPlace());
    EXPECT_EQ(s.mRowVectors, (std::vector<std::vector<float>>{{2, 1}, {0, 1}}));
    // The failing pivots are, in turn, 0 at the start, 1 - 1 * 1 = 0 in the second row, NaN, and
    // -1 - 2 * 2 = -5.
    for (const auto& bad : std::vector<std::vector<std::vector<float>>>{
             {{0, 1}, {1, 2}}, {{4, 2}, {2, 1}}, {{std::nanf(""), 0}, {0, 1}}, {{1, 2}, {2, -1}}}) {
        oxMatrixStatic::Full<float> m(2, 2);
        m.mRowVectors = bad;
        EXPECT_FALSE(m.choleskyInPlace()) << bad[0][0] << " " << bad[1][1];
    }
    oxMatrixStatic::Full<float> notSquare(2, 3);
    EXPECT_FALSE(notSquare.choleskyInPlace());
    // With no rows there is no pivot that could fail, so the empty matrix counts as factorised.
    oxMatrixStatic::Full<float> empty(0, 0);
    EXPECT_TRUE(empty.choleskyInPlace());
}

} // namespace
} // namespace ox
