/*
 * Checks the Full, List, CSR and Map matrix storages against each other and against small tables
 * written by hand. Most tests build a matrix in one storage, convert or change it, and compare
 * either its stored entries through entriesOf, which also checks their order, or its dense form
 * through ToFull, which checks values alone. Conversions from dense take a factor that sets which
 * entries are dropped, so tests that need the whole matrix pass 0.
 */
#include "oxSparseTestMatrices.h"

#include "meshlib/solvers/oxMatrixInterface.h"
#include "meshlib/solvers/oxMatrixStatic.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

namespace ox {
namespace {

using FullF = oxMatrixStatic::Full<float>;
using ListF = oxMatrixStatic::List<float>;
using CSRF = oxMatrixStatic::CSR<float>;
using Entries = std::vector<std::pair<unsigned, float>>;

// The first row sets the column count, so the rows should be equally long; no rows at all give a 0
// by 0 matrix.
FullF denseOf(const std::vector<std::vector<float>>& rows)
{
    FullF m(unsigned(rows.size()), rows.empty() ? 0u : unsigned(rows[0].size()));
    for (size_t i = 0; i < rows.size(); ++i)
        m.mRowVectors[i] = rows[i];
    return m;
}

// Works for rows of List and CSR alike, since it needs only elements with index and value. The
// stored order is kept, so a comparison fails on unsorted entries too.
template <class Row>
Entries entriesOf(const Row& row)
{
    Entries e;
    for (const auto& x : row)
        e.push_back({x.index, x.value});
    return e;
}

TEST(MatrixStorages, DenseToSparseKeepsEntriesStrictlyAboveTheThreshold)
{
    struct Row {
        const char* name;
        std::vector<std::vector<float>> dense;
        float factor;
        std::vector<Entries> expected;
    };
    // The threshold is the factor times the smallest diagonal entry, and magnitudes are compared
    // with it, so -1 passes a threshold of 0. In the second case it is 1 * 2 = 2: the diagonal 2
    // of the middle row is itself dropped and only the 3 stays. In the third it is 0.5 * 2 = 1,
    // which drops both 1s.
    const std::vector<Row> rows = {
        {"a zero diagonal keeps every non-zero",
         {{0, 3, 0}, {3, 2, -1}, {0, -1, 5}},
         1.0f,
         {{{1, 3}}, {{0, 3}, {1, 2}, {2, -1}}, {{1, -1}, {2, 5}}}},
        {"factor 1 keeps what exceeds the smallest diagonal",
         {{4, 2, 0.5f}, {2, 2, 3}, {0.5f, 3, 6}},
         1.0f,
         {{{0, 4}}, {{2, 3}}, {{1, 3}, {2, 6}}}},
        {"an entry equal to the threshold is dropped", {{2, 1}, {1, 2}}, 0.5f, {{{0, 2}}, {{1, 2}}}},
        {"factor 0 keeps every non-zero",
         {{2, 0, 1e-9f}, {0, 1, 0}, {1e-9f, 0, 3}},
         0.0f,
         {{{0, 2}, {2, 1e-9f}}, {{1, 1}}, {{0, 1e-9f}, {2, 3}}}},
    };
    for (const Row& row : rows) {
        const FullF dense = denseOf(row.dense);
        const ListF list = oxMatrixStatic::ToList<float>(dense, row.factor);
        const CSRF csr = oxMatrixStatic::ToCSR<float>(dense, row.factor);
        // Must hold before the loop, which would otherwise advance an iterator past the last row.
        ASSERT_EQ(list.mRowVectors.size(), row.expected.size()) << row.name;
        for (size_t i = 0; i < row.expected.size(); ++i) {
            auto it = list.mRowVectors.begin();
            std::advance(it, i);
            EXPECT_EQ(entriesOf(*it), row.expected[i]) << row.name << " row " << i;
            EXPECT_EQ(entriesOf(csr.mRowVectors[i]), row.expected[i]) << row.name << " row " << i;
        }
    }
}

TEST(MatrixStorages, EmptyMatricesAndFullRowsConvert)
{
    // With no rows to look at, the column count can come only from mNbCols, so each conversion has
    // to carry the 7 along.
    oxMatrixStatic::Map<double> emptyMap(0, 7);
    const auto csr = oxMatrixStatic::ToCSR<double>(emptyMap);
    EXPECT_EQ(csr.mNbRows, 0u);
    EXPECT_EQ(csr.mNbCols, 7u);
    EXPECT_TRUE(csr.mRowVectors.empty());
    EXPECT_EQ(oxMatrixStatic::ToFull<double>(oxMatrixStatic::ToList<double>(csr)).mNbCols, 7u);

    ListF list(1, 4);
    list.mRowVectors[0].push_back({2, 5.0f});
    const FullF full = oxMatrixStatic::ToFull<float>(list);
    EXPECT_EQ(full.mRowVectors[0], (std::vector<float>{0, 0, 5, 0}));

    oxMatrixStatic::Map<float> map(2, 3);
    // Column 2 is set before column 0; the converted row must still come out in column order.
    map.mRowVectors[0][2] = 1.0f;
    map.mRowVectors[0][0] = 2.0f;
    map.mRowVectors[1][1] = 3.0f;
    const ListF fromMap = oxMatrixStatic::ToList<float>(map);
    EXPECT_EQ(entriesOf(fromMap.mRowVectors.front()), (Entries{{0, 2.0f}, {2, 1.0f}}));
    EXPECT_EQ(entriesOf(oxMatrixStatic::ToCSR<float>(map).mRowVectors[1]), (Entries{{1, 3.0f}}));
}

TEST(MatrixStorages, RandomRoundTripsBetweenListCSRAndFullAgree)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::bernoulli_distribution present(0.3);
    for (int trial = 0; trial < 20; ++trial) {
        // Rows run through 1 to 7 and columns through 1, 4 and 7. The cycles of 7 and 3 have no
        // common factor, so the 20 trials give 20 different shapes.
        const unsigned rows = 1 + unsigned(trial % 7);
        const unsigned cols = 1 + unsigned((trial * 3) % 9);
        FullF dense(rows, cols);
        for (auto& row : dense.mRowVectors) {
            row.assign(cols, 0.0f);
            for (float& v : row)
                v = present(random) ? value(random) : 0.0f;
        }
        // Factor 0 drops only zeros. A larger factor could lose small values, and the exact
        // comparisons below would fail.
        const ListF list = oxMatrixStatic::ToList<float>(dense, 0.0f);
        const CSRF csr = oxMatrixStatic::ToCSR<float>(list);
        EXPECT_EQ(oxMatrixStatic::ToFull<float>(list).mRowVectors, dense.mRowVectors) << "trial " << trial;
        EXPECT_EQ(oxMatrixStatic::ToFull<float>(csr).mRowVectors, dense.mRowVectors) << "trial " << trial;
        const ListF back = oxMatrixStatic::ToList<float>(csr);
        EXPECT_EQ(oxMatrixStatic::ToFull<float>(back).mRowVectors, dense.mRowVectors) << "trial " << trial;
        EXPECT_EQ(back.mNbCols, cols);
    }
}

TEST(MatrixStorages, TransposeSortsAndTwiceGivesTheSortedMatrix)
{
    CSRF a(2, 3);
    // Both rows are stored out of column order on purpose of the check: entry (2, 1.0) of row 0
    // becomes (0, 1.0) in row 2 of the transpose, and transposing again returns row 0 as columns
    // 0, 2.
    a.mRowVectors[0] = {{2, 1.0f}, {0, 2.0f}};
    a.mRowVectors[1] = {{1, 3.0f}, {0, 4.0f}};
    CSRF t;
    a.transposeInto(t);
    EXPECT_EQ(t.mNbRows, 3u);
    EXPECT_EQ(t.mNbCols, 2u);
    EXPECT_EQ(entriesOf(t.mRowVectors[0]), (Entries{{0, 2.0f}, {1, 4.0f}}));
    EXPECT_EQ(entriesOf(t.mRowVectors[1]), (Entries{{1, 3.0f}}));
    EXPECT_EQ(entriesOf(t.mRowVectors[2]), (Entries{{0, 1.0f}}));
    CSRF tt;
    t.transposeInto(tt);
    EXPECT_EQ(entriesOf(tt.mRowVectors[0]), (Entries{{0, 2.0f}, {2, 1.0f}}));
    EXPECT_EQ(entriesOf(tt.mRowVectors[1]), (Entries{{0, 4.0f}, {1, 3.0f}}));

    // The list is compared in dense form, so this part checks its values and not the order of its
    // entries.
    ListF list = oxMatrixStatic::ToList<float>(a);
    ListF listT;
    list.transposeInto(listT);
    EXPECT_EQ(oxMatrixStatic::ToFull<float>(listT).mRowVectors, oxMatrixStatic::ToFull<float>(t).mRowVectors);
}

TEST(MatrixStorages, PermuteSymmetricEqualsDensePAPt)
{
    const test::SparseRows rows = test::randomDiagonallyDominant(300, 4, 11);
    const unsigned n = unsigned(rows.size());
    std::vector<unsigned> perm(n);
    std::iota(perm.begin(), perm.end(), 0u);
    std::shuffle(perm.begin(), perm.end(), std::mt19937(3));
    std::vector<unsigned> permutation(perm);
    permutation.resize(2 * n);
    // permuteSymmetric gets one array of 2n: perm[k], the old index that lands at k, and then the
    // inverse. For perm {2, 0, 1} the array is {2, 0, 1, 1, 2, 0}, and the old entry (2, 0) moves
    // to (0, 1).
    for (unsigned k = 0; k < n; ++k)
        permutation[n + perm[k]] = k;

    CSRF csr = test::toCSR<float>(rows);
    // Reversed rows check that the result is sorted whatever the input order.
    for (auto& row : csr.mRowVectors)
        std::reverse(row.begin(), row.end());
    // The list and the dense reference must be taken before csr is permuted, because
    // permuteSymmetric works in place.
    ListF list = oxMatrixStatic::ToList<float>(csr);
    const FullF dense = oxMatrixStatic::ToFull<float>(csr);
    csr.permuteSymmetric(permutation.data());
    list.permuteSymmetric(permutation.data());
    const FullF permuted = oxMatrixStatic::ToFull<float>(csr);
    for (unsigned i = 0; i < n; ++i) {
        EXPECT_TRUE(std::is_sorted(csr.mRowVectors[i].begin(), csr.mRowVectors[i].end(),
                                   [](const auto& a, const auto& b) { return a.index < b.index; }));
        for (unsigned j = 0; j < n; ++j)
            ASSERT_EQ(permuted.mRowVectors[i][j], dense.mRowVectors[perm[i]][perm[j]]) << i << "," << j;
    }
    EXPECT_EQ(oxMatrixStatic::ToFull<float>(list).mRowVectors, permuted.mRowVectors);

    // The identity only sorts.
    CSRF unsorted(300, 300);
    // The columns go beyond 255, so a sort that looked at the low byte alone would put 256 level
    // with 0 and fail here.
    unsorted.mRowVectors[0] = {{299, 1.0f}, {256, 2.0f}, {0, 3.0f}, {1, 4.0f}};
    // The identity is its own inverse, so both halves of the array are 0 to 299.
    std::vector<unsigned> identity(600);
    for (unsigned k = 0; k < 600; ++k)
        identity[k] = k % 300;
    unsorted.permuteSymmetric(identity.data());
    EXPECT_EQ(entriesOf(unsorted.mRowVectors[0]), (Entries{{0, 3.0f}, {1, 4.0f}, {256, 2.0f}, {299, 1.0f}}));
}

TEST(MatrixStorages, MoveResizeAndClear)
{
    CSRF a(3, 3);
    a.mRowVectors[1] = {{1, 2.0f}};
    CSRF b;
    // After the move the source must have given up its rows, not merely copied them.
    b = std::move(a);
    EXPECT_EQ(b.mNbRows, 3u);
    EXPECT_EQ(entriesOf(b.mRowVectors[1]), (Entries{{1, 2.0f}}));
    EXPECT_TRUE(a.mRowVectors.empty());

    ListF list(2, 2);
    list.mRowVectors.front().push_back({1, 1.0f});
    // Growing keeps the rows already there, so the entry in the first row must survive.
    list.resize(4, 5);
    EXPECT_EQ(list.mRowVectors.size(), 4u);
    EXPECT_EQ(list.mNbCols, 5u);
    EXPECT_EQ(list.mRowVectors.front().size(), 1u);
    list.resize(1, 5);
    EXPECT_EQ(list.mRowVectors.size(), 1u);
    // clearRows drops the row storage but leaves mNbRows, so after it the count and the size of
    // mRowVectors differ until the rows are set up again.
    list.clearRows();
    EXPECT_TRUE(list.mRowVectors.empty());
    EXPECT_EQ(list.mNbRows, 1u);
}

TEST(MatrixStorages, SymmetryCheckUsesTheDiagonalScale)
{
    struct Row {
        const char* name;
        std::vector<std::vector<float>> dense;
        bool symmetric;
    };
    // The allowed difference grows with the diagonal: for 1000 it is 1000 * 1e-4 = 0.1, so 1
    // against 1.05 passes, while for a diagonal of 4 it is 0.0004 and 1 against 1.5 fails. A
    // missing mirror entry counts as a difference from 0.
    const std::vector<Row> rows = {
        {"symmetric", {{4, 1, 0}, {1, 4, 2}, {0, 2, 4}}, true},
        {"within 1e-4 of the diagonal", {{1000, 1, 0}, {1.05f, 1000, 0}, {0, 0, 1000}}, true},
        {"mirror differs", {{4, 1, 0}, {1.5f, 4, 0}, {0, 0, 4}}, false},
        {"missing mirror", {{4, 1, 0}, {0, 4, 0}, {0, 0, 4}}, false},
        {"empty", {}, true},
    };
    // Factor 0 matters: with factor 1 the threshold would be 4, the off-diagonal 1 and 1.5 would
    // vanish, and the unsymmetric cases would pass as symmetric.
    for (const Row& row : rows)
        EXPECT_EQ(oxMatrixStatic::ToCSR<float>(denseOf(row.dense), 0.0f).isSymmetric(), row.symmetric) << row.name;
}

} // namespace
} // namespace ox
