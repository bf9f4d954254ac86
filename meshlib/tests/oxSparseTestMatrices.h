/*
 * Builds symmetric test matrices by gathering entries in one map per row and flattening the maps
 * into SparseRows with ascending, unique columns. The grid and sphere builders differ only in the
 * edge set they hand to laplacian; the random builder fills its maps directly. The finished rows
 * go through toCSR or toMap into the solver's storages, while multiply and randomVector supply
 * double-precision vectors for the same rows. Random data depends only on its seed, so a test can
 * be repeated.
 */
#pragma once

// Sparse symmetric systems built by code for the solver tests: grid and
// sphere-mesh Laplacians and random diagonally dominant matrices, as plain
// rows that convert into every storage and feed the references.

#include "oxMeshLibTestMeshes.h"

#include "meshlib/solvers/oxMatrixInterface.h"
#include "meshlib/solvers/oxMatrixStatic.h"
#include "meshlib/testsupport/oxSparseReference.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace ox::test {

// What one call prints on standard output.
template <class F>
std::string printedBy(F&& call)
{
    std::ostringstream captured;
    std::streambuf* previous = std::cout.rdbuf(captured.rdbuf());
    call();
    // The old buffer must return before captured is destroyed, or std::cout would keep writing
    // into a dead object.
    std::cout.rdbuf(previous);
    return captured.str();
}

// Walking a map yields its columns in ascending order without duplicates, so each row inherits
// that order.
inline SparseRows rowsFromMaps(const std::vector<std::map<unsigned, double>>& maps)
{
    SparseRows rows(maps.size());
    for (size_t i = 0; i < maps.size(); ++i)
        rows[i].assign(maps[i].begin(), maps[i].end());
    return rows;
}

// The graph Laplacian of the edges plus shift on the diagonal.
inline SparseRows laplacian(unsigned n, const std::set<std::pair<unsigned, unsigned>>& edges, double shift)
{
    std::vector<std::map<unsigned, double>> m(n);
    // Every vertex gets a diagonal entry, even one without edges. Rows sum to shift, so a positive
    // shift makes the matrix positive definite, while zero leaves it singular.
    for (unsigned i = 0; i < n; ++i)
        m[i][i] = shift;
    // An undirected edge may appear in one orientation only; holding both (a, b) and (b, a) would
    // count it twice. With shift 1, a grid corner with two neighbours gets 3 on the diagonal and
    // two entries of -1.
    for (const auto& [a, b] : edges) {
        m[a][b] -= 1.0;
        m[b][a] -= 1.0;
        m[a][a] += 1.0;
        m[b][b] += 1.0;
    }
    return rowsFromMaps(m);
}

inline SparseRows gridLaplacian2D(unsigned k, double shift)
{
    std::set<std::pair<unsigned, unsigned>> edges;
    for (unsigned y = 0; y < k; ++y)
        for (unsigned x = 0; x < k; ++x) {
            const unsigned v = y * k + x;
            // Linking only to the next column and the next row lists each edge once. The bound
            // stops wrapping: with k = 4, vertex 3 must not connect to 4, which starts the next
            // row.
            if (x + 1 < k)
                edges.insert({v, v + 1});
            if (y + 1 < k)
                edges.insert({v, v + k});
        }
    return laplacian(k * k, edges, shift);
}

inline SparseRows gridLaplacian3D(unsigned k, double shift)
{
    std::set<std::pair<unsigned, unsigned>> edges;
    for (unsigned z = 0; z < k; ++z)
        for (unsigned y = 0; y < k; ++y)
            for (unsigned x = 0; x < k; ++x) {
                // For k = 3, the point (1, 1, 1) is vertex 13, and its forward neighbours are 14,
                // 16 and 22.
                const unsigned v = (z * k + y) * k + x;
                if (x + 1 < k)
                    edges.insert({v, v + 1});
                if (y + 1 < k)
                    edges.insert({v, v + k});
                if (z + 1 < k)
                    edges.insert({v, v + k * k});
            }
    return laplacian(k * k * k, edges, shift);
}

inline SparseRows sphereLaplacian(int levels, double shift)
{
    const MeshData sphere = icosphere(levels);
    std::set<std::pair<unsigned, unsigned>> edges;
    for (size_t t = 0; t + 2 < sphere.indices.size(); t += 3)
        for (int c = 0; c < 3; ++c) {
            const unsigned a = sphere.indices[t + size_t(c)];
            const unsigned b = sphere.indices[t + size_t((c + 1) % 3)];
            // Neighbouring triangles with matching winding run along their shared edge in opposite
            // directions. Ordering the ends folds both into one entry of the set.
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    return laplacian(unsigned(sphere.positions.size()), edges, shift);
}

// Random symmetric pattern, off-diagonal values in [-1, 1], diagonal above
// the row's absolute sum.
inline SparseRows randomDiagonallyDominant(unsigned n, unsigned perRow, uint32_t seed)
{
    std::mt19937 random(seed);
    // Both bounds are inclusive, so n must be at least 1 or n - 1 wraps around.
    std::uniform_int_distribution<unsigned> column(0, n - 1);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<std::map<unsigned, double>> m(n);
    for (unsigned i = 0; i < n; ++i)
        for (unsigned k = 0; k < perRow; ++k) {
            const unsigned j = column(random);
            // Skipped diagonal hits and repeated columns leave fewer than perRow new entries,
            // while mirrored writes from other rows add some. A repeated column overwrites both
            // halves, which keeps the matrix symmetric.
            if (j == i)
                continue;
            const double v = value(random);
            m[i][j] = v;
            m[j][i] = v;
        }
    for (unsigned i = 0; i < n; ++i) {
        // Starting from 1 puts the diagonal above the off-diagonal sum, which makes the symmetric
        // matrix positive definite. Off-diagonals 0.5 and -0.25 give 1.75.
        double sum = 1.0;
        for (const auto& [j, v] : m[i])
            if (j != i)
                sum += std::abs(v);
        m[i][i] = sum;
    }
    return rowsFromMaps(m);
}

template <class T>
oxMatrixInterface<typename oxMatrixVectors<T>::tSparseVectorCSR> toCSR(const SparseRows& rows)
{
    // The matrix is square, sized by the row count. Entries are appended in source order and
    // narrowed to T.
    oxMatrixInterface<typename oxMatrixVectors<T>::tSparseVectorCSR> m(unsigned(rows.size()), unsigned(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        for (const auto& [j, v] : rows[i])
            m.mRowVectors[i].push_back({j, T(v)});
    return m;
}

template <class T>
oxMatrixInterface<typename oxMatrixVectors<T>::tSparseVectorMap> toMap(const SparseRows& rows)
{
    // Assignment by column means a repeated column would keep its last value, where toCSR would
    // append both.
    oxMatrixInterface<typename oxMatrixVectors<T>::tSparseVectorMap> m(unsigned(rows.size()), unsigned(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        for (const auto& [j, v] : rows[i])
            m.mRowVectors[i][j] = T(v);
    return m;
}

inline std::vector<double> multiply(const SparseRows& rows, const std::vector<double>& x)
{
    // An empty row gives 0. x needs an element for every column that occurs in the rows.
    std::vector<double> y(rows.size(), 0.0);
    for (size_t i = 0; i < rows.size(); ++i)
        for (const auto& [j, v] : rows[i])
            y[i] += v * x[j];
    return y;
}

inline std::vector<double> randomVector(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v)
        x = value(random);
    return v;
}

} // namespace ox::test
