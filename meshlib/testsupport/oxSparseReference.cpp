/*
 * Wraps CHOLMOD, AMD, SYMAMD and Eigen behind plain vectors, to give reference orderings, factor
 * sizes and solutions of linear systems. The sparse routines take rows of (column, value) pairs of
 * a symmetric matrix and convert them either to compressed columns for the C libraries or to an
 * Eigen matrix. The dense solver takes a plain array and needs no symmetry.
 */
#include "oxSparseReference.h"

#include <Eigen/Dense>
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCholesky>

#include <amd.h>
#include <cholmod.h>
#include <colamd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace ox::test {

namespace {

// Compressed columns of the full pattern (the matrix is symmetric, so rows
// serve as columns), rows sorted.
struct Compressed {
    // Column j occupies entries start[j] up to start[j + 1] of index and value, so start has one
    // more element than there are columns.
    std::vector<int> start;
    std::vector<int> index;
    std::vector<double> value;
};

// Sorts a copy of each row, leaving the input as it is. For the rows (2, 1) and (1, 3) with
// lowerOnly, start is 0, 2, 3, index is 0, 1, 1 and value is 2, 1, 3.
Compressed compress(const SparseRows& a, bool lowerOnly)
{
    Compressed c;
    c.start.push_back(0);
    for (unsigned j = 0; j < a.size(); ++j) {
        std::vector<std::pair<unsigned, double>> column = a[j];
        std::sort(column.begin(), column.end());
        for (const auto& [i, v] : column)
            if (!lowerOnly || i >= j) {
                c.index.push_back(int(i));
                c.value.push_back(v);
            }
        c.start.push_back(int(c.index.size()));
    }
    return c;
}

// Ties the CHOLMOD workspace to a scope. Whatever is allocated through common has to be freed
// before this object is destroyed, as the functions below do. The matrix from lower belongs to the
// caller.
class Cholmod {
public:
    Cholmod() { cholmod_start(&common); }
    ~Cholmod() { cholmod_finish(&common); }
    // The lower triangle, stype -1.
    cholmod_sparse* lower(const SparseRows& a)
    {
        const Compressed c = compress(a, true);
        // The two ones declare the columns sorted and packed, which holds because compress sorts
        // them and leaves no gaps.
        cholmod_sparse* m =
            cholmod_allocate_sparse(a.size(), a.size(), c.index.size(), 1, 1, -1, CHOLMOD_REAL, &common);
        std::copy(c.start.begin(), c.start.end(), static_cast<int*>(m->p));
        std::copy(c.index.begin(), c.index.end(), static_cast<int*>(m->i));
        std::copy(c.value.begin(), c.value.end(), static_cast<double*>(m->x));
        return m;
    }
    cholmod_common common;
};

// Stores both triangles as given; setFromTriplets adds up entries that share a position.
Eigen::SparseMatrix<double> eigenMatrix(const SparseRows& a)
{
    std::vector<Eigen::Triplet<double>> triplets;
    for (unsigned i = 0; i < a.size(); ++i)
        for (const auto& [j, v] : a[i])
            triplets.emplace_back(int(i), int(j), v);
    Eigen::SparseMatrix<double> m(int(a.size()), int(a.size()));
    m.setFromTriplets(triplets.begin(), triplets.end());
    return m;
}

} // namespace

// Counts the entries of the Cholesky factor, diagonal included, for the given elimination order,
// from symbolic analysis alone. For a 4 by 4 matrix with one full row and column and otherwise
// only a diagonal, eliminating the full one first gives 4 + 3 + 2 + 1 = 10, and last 2 + 2 + 2 + 1
// = 7.
size_t cholmodFactorNonZeros(const SparseRows& a, const std::vector<unsigned>& perm)
{
    Cholmod cm;
    // Limits the analysis to the caller's permutation. Otherwise CHOLMOD could try orderings of
    // its own, and postordering would permute the columns further.
    cm.common.nmethods = 1;
    cm.common.method[0].ordering = CHOLMOD_GIVEN;
    cm.common.postorder = false;
    cm.common.supernodal = CHOLMOD_SIMPLICIAL;
    cholmod_sparse* m = cm.lower(a);
    std::vector<int> p(perm.begin(), perm.end());
    cholmod_factor* l = cholmod_analyze_p(m, p.data(), nullptr, 0, &cm.common);
    size_t count = 0;
    const int* colCount = static_cast<const int*>(l->ColCount);
    for (size_t j = 0; j < a.size(); ++j)
        count += size_t(colCount[j]);
    cholmod_free_factor(&l, &cm.common);
    cholmod_free_sparse(&m, &cm.common);
    return count;
}

std::vector<unsigned> amdOrdering(const SparseRows& a)
{
    const Compressed c = compress(a, false);
    std::vector<int> p(a.size());
    // Anything but AMD_OK throws, including the status AMD returns for unsorted or duplicate
    // entries; sorting in compress rules out the first.
    if (amd_order(int(a.size()), c.start.data(), c.index.data(), p.data(), nullptr, nullptr) != AMD_OK)
        throw std::runtime_error("amd_order failed");
    return std::vector<unsigned>(p.begin(), p.end());
}

std::vector<unsigned> symamdOrdering(const SparseRows& a)
{
    const Compressed c = compress(a, false);
    // symamd requires n + 1 entries of output space; the extra one is cut off below.
    std::vector<int> p(a.size() + 1);
    int stats[COLAMD_STATS];
    // symamd takes non-const pointers, hence the copies of the const arrays.
    std::vector<int> index = c.index;
    std::vector<int> start = c.start;
    if (!symamd(int(a.size()), index.data(), start.data(), p.data(), nullptr, stats, &calloc, &free))
        throw std::runtime_error("symamd failed");
    p.resize(a.size());
    return std::vector<unsigned>(p.begin(), p.end());
}

// Without reorder the matrix is factorised in its own row order; with it, CHOLMOD's default
// ordering strategy applies. b must have one entry per row, because the right-hand side is
// allocated for exactly a.size() values.
std::vector<double> cholmodSolve(const SparseRows& a, const std::vector<double>& b, bool reorder)
{
    Cholmod cm;
    if (!reorder) {
        cm.common.nmethods = 1;
        cm.common.method[0].ordering = CHOLMOD_NATURAL;
        cm.common.postorder = false;
    }
    cholmod_sparse* m = cm.lower(a);
    cholmod_factor* l = cholmod_analyze(m, &cm.common);
    cholmod_factorize(m, l, &cm.common);
    cholmod_dense* rhs = cholmod_allocate_dense(a.size(), 1, a.size(), CHOLMOD_REAL, &cm.common);
    std::copy(b.begin(), b.end(), static_cast<double*>(rhs->x));
    // CHOLMOD_A solves the whole system and undoes the factor's permutation, so x is in the
    // original order.
    cholmod_dense* x = cholmod_solve(CHOLMOD_A, l, rhs, &cm.common);
    const double* values = static_cast<const double*>(x->x);
    // The values are copied out before x is freed.
    std::vector<double> result(values, values + a.size());
    cholmod_free_dense(&x, &cm.common);
    cholmod_free_dense(&rhs, &cm.common);
    cholmod_free_factor(&l, &cm.common);
    cholmod_free_sparse(&m, &cm.common);
    return result;
}

std::vector<double> eigenLDLTSolve(const SparseRows& a, const std::vector<double>& b)
{
    // The constructor already factorises, and reads only the lower triangle, which is the default.
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> solver(eigenMatrix(a));
    const Eigen::VectorXd x = solver.solve(Eigen::Map<const Eigen::VectorXd>(b.data(), Eigen::Index(b.size())));
    return std::vector<double>(x.data(), x.data() + x.size());
}

std::vector<double> eigenConjugateGradientSolve(const SparseRows& a, const std::vector<double>& b)
{
    // Lower | Upper makes the products use both stored triangles; the default would read only the
    // lower one.
    Eigen::ConjugateGradient<Eigen::SparseMatrix<double>, Eigen::Lower | Eigen::Upper> solver;
    // The limit applies to the residual relative to the norm of b.
    solver.setTolerance(1e-12);
    // The solver keeps a reference to its matrix.
    const Eigen::SparseMatrix<double> matrix = eigenMatrix(a);
    solver.compute(matrix);
    const Eigen::VectorXd x = solver.solve(Eigen::Map<const Eigen::VectorXd>(b.data(), Eigen::Index(b.size())));
    return std::vector<double>(x.data(), x.data() + x.size());
}

// a holds n * n values row by row, with n taken from b. The map names that layout because Eigen's
// default is by columns, which would solve the transposed system. Full pivoting suits matrices
// that are neither symmetric nor definite.
std::vector<double> eigenDenseSolve(const std::vector<double>& a, const std::vector<double>& b)
{
    const Eigen::Index n = Eigen::Index(b.size());
    const Eigen::MatrixXd m =
        Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(a.data(), n, n);
    const Eigen::VectorXd x = m.fullPivLu().solve(Eigen::Map<const Eigen::VectorXd>(b.data(), n));
    return std::vector<double>(x.data(), x.data() + x.size());
}

} // namespace ox::test
