#pragma once

// Independent references for the mesh library's sparse solvers: SuiteSparse
// (AMD, COLAMD, CHOLMOD) and Eigen, behind plain types so that their headers
// stay out of the tests.

#include <cstddef>
#include <utility>
#include <vector>

namespace ox::test {

// A symmetric matrix as full rows of (column, value), both triangles.
using SparseRows = std::vector<std::vector<std::pair<unsigned, double>>>;

// Fill of L (diagonal included) that CHOLMOD's symbolic analysis counts for
// the elimination order perm (new-to-old).
size_t cholmodFactorNonZeros(const SparseRows& a, const std::vector<unsigned>& perm);
// The orderings of AMD (amd_order) and COLAMD (symamd), new-to-old.
std::vector<unsigned> amdOrdering(const SparseRows& a);
std::vector<unsigned> symamdOrdering(const SparseRows& a);

// Solutions of A x = b: CHOLMOD (natural order or its own), Eigen's
// SimplicialLDLT and ConjugateGradient.
std::vector<double> cholmodSolve(const SparseRows& a, const std::vector<double>& b, bool reorder);
std::vector<double> eigenLDLTSolve(const SparseRows& a, const std::vector<double>& b);
std::vector<double> eigenConjugateGradientSolve(const SparseRows& a, const std::vector<double>& b);
// A dense solve (row-major n x n), by Eigen's pivoted LU.
std::vector<double> eigenDenseSolve(const std::vector<double>& a, const std::vector<double>& b);

} // namespace ox::test
