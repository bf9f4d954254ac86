// The mesh library's sparse solvers against SuiteSparse and Eigen, on the
// same matrices in one run.
// - Matrices: 5-point Laplacians of 300^2 and 1000^2 grids, 7-point ones of
//   40^3 and 60^3 grids, and Laplacians of 100k- and 1M-vertex sphere meshes
//   (latitude-longitude triangulations), each shifted by 0.01 on the
//   diagonal so that it is positive definite.
// - Ordering: our minimum-degree ordering against AMD (amd_order), its fill
//   counted by CHOLMOD's symbolic analysis for both ("fill_ratio"; goal 1.2).
// - Factorise plus solve: oxSparseCholeskySolver<double> (ordering included)
//   against CHOLMOD's analysis, factorisation and solve, and Eigen's
//   SimplicialLDLT ("factor_solve_ratio" over CHOLMOD; goal 2).
// - The constrained least-squares solver on the 100k sphere system with 500
//   and 2,000 integer candidates (three unknowns each).
// Counters are processor milliseconds of one run (run with
// OPENBLAS_NUM_THREADS=1 for single-thread figures) and the largest residual
// of each solution.
#include "meshlib/solvers/oxConstrainedSystem.h"
#include "meshlib/solvers/oxMatrixInterface.h"
#include "meshlib/solvers/oxMatrixStatic.h"
#include "meshlib/solvers/oxSparseCholeskySolver.h"

#include <benchmark/benchmark.h>

#include <Eigen/SparseCholesky>
#include <amd.h>
#include <cholmod.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iostream>
#include <list>
#include <random>
#include <sstream>
#include <vector>

namespace {

using CSRD = ox::oxMatrixInterface<ox::oxMatrixVectors<double>::tSparseVectorCSR>;
using CSRF = ox::oxMatrixInterface<ox::oxMatrixVectors<float>::tSparseVectorCSR>;
using MapD = ox::oxMatrixInterface<ox::oxMatrixVectors<double>::tSparseVectorMap>;

// std::clock counts the processor time of the whole process, so on POSIX systems the work of
// several threads adds up and waiting costs nothing. Use the result as the difference of two
// calls.
double cpuMs()
{
    return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC;
}

// Rows of a shifted graph Laplacian, sorted, with their diagonal.
struct Graph {
    unsigned n = 0;
    std::vector<std::vector<unsigned>> neighbours;
    // Stores the edge at both ends, which keeps the matrix symmetric. Add an undirected edge once:
    // a second call would repeat the neighbour, so laplacian() would raise the diagonal and write
    // the same column twice.
    void edge(unsigned a, unsigned b)
    {
        neighbours[a].push_back(b);
        neighbours[b].push_back(a);
    }
};

// Vertex (x, y) has the number y * k + x, and each vertex adds the edges to its right and lower
// neighbours, so no edge is added twice. With k = 3, vertex 4 adds 4-5 and 4-7; 1-4 and 3-4 come
// from vertices 1 and 3.
Graph grid2D(unsigned k)
{
    Graph g{k * k, std::vector<std::vector<unsigned>>(k * k)};
    for (unsigned y = 0; y < k; ++y)
        for (unsigned x = 0; x < k; ++x) {
            // Without this bound the last vertex of a row would be tied to the first of the next:
            // for k = 300, vertex 299 to vertex 300.
            if (x + 1 < k)
                g.edge(y * k + x, y * k + x + 1);
            if (y + 1 < k)
                g.edge(y * k + x, (y + 1) * k + x);
        }
    return g;
}

Graph grid3D(unsigned k)
{
    Graph g{k * k * k, std::vector<std::vector<unsigned>>(k * k * k)};
    for (unsigned z = 0; z < k; ++z)
        for (unsigned y = 0; y < k; ++y)
            for (unsigned x = 0; x < k; ++x) {
                // x runs fastest, then y, then z, so neighbours lie 1, k and k * k apart. With k =
                // 40, (x, y, z) = (1, 2, 3) is (3 * 40 + 2) * 40 + 1 = 4881.
                const unsigned v = (z * k + y) * k + x;
                if (x + 1 < k)
                    g.edge(v, v + 1);
                if (y + 1 < k)
                    g.edge(v, v + k);
                if (z + 1 < k)
                    g.edge(v, v + k * k);
            }
    return g;
}

// Latitude-longitude sphere: two poles and rings x (2 rings) vertices,
// every quad split along one diagonal.
Graph sphere(unsigned vertices)
{
    // Rounding down makes the mesh a little smaller than asked for: 100000 gives 223 rings of 446
    // vertices, and with the poles 99460 in all. The counter "n" reports the real size.
    const unsigned rings = unsigned(std::sqrt(double(vertices) / 2.0));
    const unsigned around = 2 * rings;
    const unsigned n = 2 + rings * around;
    Graph g{n, std::vector<std::vector<unsigned>>(n)};
    // Numbers 0 and 1 are the poles, so the rings start at 2. The modulo closes a ring: the vertex
    // after the last one is its first.
    auto at = [&](unsigned r, unsigned s) { return 2 + r * around + s % around; };
    // Each pole touches a whole ring, which gives the matrix two long rows: for 100000 requested
    // vertices, 446 neighbours and a diagonal of 446.01.
    for (unsigned s = 0; s < around; ++s) {
        g.edge(0, at(0, s));
        g.edge(1, at(rings - 1, s));
    }
    for (unsigned r = 0; r < rings; ++r)
        for (unsigned s = 0; s < around; ++s) {
            // Each vertex adds its edge along the ring, its edge to the next ring and the quad's
            // diagonal. The opposite three come from its neighbours, so a vertex away from the
            // poles and end rings has six neighbours.
            g.edge(at(r, s), at(r, s + 1));
            if (r + 1 < rings) {
                g.edge(at(r, s), at(r + 1, s));
                g.edge(at(r, s), at(r + 1, s + 1));
            }
        }
    return g;
}

// The diagonal is the number of neighbours plus 0.01 and each neighbour gets -1, so every row sums
// to 0.01. That strict dominance makes the matrix positive definite. An inner vertex of a 2D grid
// gets 4.01 and four entries of -1, a corner 2.01 and two.
CSRD laplacian(const Graph& g)
{
    CSRD m(g.n, g.n);
    for (unsigned i = 0; i < g.n; ++i) {
        std::vector<unsigned> columns = g.neighbours[i];
        columns.push_back(i);
        // lower() declares its columns as sorted, and the map rows in runSystem are filled with a
        // hint at the end; both depend on this order.
        std::sort(columns.begin(), columns.end());
        for (unsigned j : columns)
            m.mRowVectors[i].push_back({j, j == i ? double(g.neighbours[i].size()) + 0.01 : -1.0});
    }
    return m;
}

// Ties CHOLMOD's workspace to a scope. Objects allocated with common must be freed with it before
// this object is destroyed.
struct Cholmod {
    Cholmod() { cholmod_start(&common); }
    ~Cholmod() { cholmod_finish(&common); }
    // Copies the lower triangle into CHOLMOD's compressed columns; the caller frees the result.
    // The matrix is symmetric, so the entries of row j from the diagonal onwards are also column j
    // from the diagonal down. Row 1 of the 300 grid has columns 0, 1, 2 and 301, and column 1 here
    // receives 1, 2 and 301.
    cholmod_sparse* lower(const CSRD& a)
    {
        // The entries are counted first because the allocation needs their number.
        size_t nnz = 0;
        for (unsigned j = 0; j < a.mNbRows; ++j)
            for (const auto& e : a.mRowVectors[j])
                nnz += e.index >= j;
        // The flags after nnz say sorted and packed; -1 says that the matrix is symmetric with its
        // lower triangle stored. The indices can be written as int because cholmod_start selects
        // the int interface.
        cholmod_sparse* m = cholmod_allocate_sparse(a.mNbRows, a.mNbRows, nnz, 1, 1, -1, CHOLMOD_REAL, &common);
        int* p = static_cast<int*>(m->p);
        int* i = static_cast<int*>(m->i);
        double* x = static_cast<double*>(m->x);
        size_t k = 0;
        for (unsigned j = 0; j < a.mNbRows; ++j) {
            p[j] = int(k);
            for (const auto& e : a.mRowVectors[j])
                if (e.index >= j) {
                    i[k] = int(e.index);
                    x[k++] = e.value;
                }
        }
        p[a.mNbRows] = int(k);
        return m;
    }
    // Counts the entries of the factor L, diagonal included, that the given elimination order
    // leads to. This is symbolic analysis, with no numeric factorisation. It works in its own
    // cholmod_common so that these settings don't reach the timed runs.
    size_t fillOf(cholmod_sparse* m, std::vector<int>& perm)
    {
        cholmod_common c;
        cholmod_start(&c);
        // One method, set to the given permutation, stops CHOLMOD from trying other orderings and
        // keeping a better one, which would hide the difference being measured.
        c.nmethods = 1;
        c.method[0].ordering = CHOLMOD_GIVEN;
        c.postorder = false;
        c.supernodal = CHOLMOD_SIMPLICIAL;
        cholmod_factor* l = cholmod_analyze_p(m, perm.data(), nullptr, 0, &c);
        size_t fill = 0;
        // ColCount holds the number of entries in each column of L, so their sum is the fill.
        for (size_t j = 0; j < m->nrow; ++j)
            fill += size_t(static_cast<const int*>(l->ColCount)[j]);
        cholmod_free_factor(&l, &c);
        cholmod_finish(&c);
        return fill;
    }
    cholmod_common common;
};

// Runs all solvers on one matrix and one right-hand side. Conversions into each library's format
// stay outside the timed spans, which are the stretches between two cpuMs() calls.
void runSystem(benchmark::State& state, const Graph& graph)
{
    const CSRD a = laplacian(graph);
    const unsigned n = a.mNbRows;
    std::vector<double> b(n);
    std::mt19937 random(1);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (double& v : b)
        v = value(random);
    // Counters are assigned, not accumulated, so with more iterations the last one would be
    // reported. The benchmark's own time covers the whole body, conversions and residuals
    // included; the comparison is in the counters.
    for (auto _ : state) {
        Cholmod cm;
        cholmod_sparse* lower = cm.lower(a);

        // Orderings and their fill.
        double t = cpuMs();
        std::vector<unsigned> ours;
        a.computeMinimumDegreeOrdering(ours, nullptr);
        const double oursOrderMs = cpuMs() - t;
        // AMD gets the full pattern, both triangles. Since it is symmetric, these row lists serve
        // equally as the column lists that AMD expects.
        std::vector<int> pattern(a.mNbRows + 1);
        std::vector<int> index;
        for (unsigned j = 0; j < n; ++j) {
            pattern[j] = int(index.size());
            for (const auto& e : a.mRowVectors[j])
                index.push_back(int(e.index));
        }
        pattern[n] = int(index.size());
        std::vector<int> amd(n);
        t = cpuMs();
        amd_order(int(n), pattern.data(), index.data(), amd.data(), nullptr, nullptr);
        const double amdOrderMs = cpuMs() - t;
        // CHOLMOD takes int permutations. The first n entries are used, so the ordering must
        // deliver at least that many.
        std::vector<int> oursPerm(ours.begin(), ours.begin() + n);
        const double oursFill = double(cm.fillOf(lower, oursPerm));
        const double amdFill = double(cm.fillOf(lower, amd));

        // Factorise plus solve.
        MapD map(n, n);
        // Columns arrive in ascending order, so the hint at the end makes each insertion constant
        // time on average.
        for (unsigned i = 0; i < n; ++i)
            for (const auto& e : a.mRowVectors[i])
                map.mRowVectors[i].emplace_hint(map.mRowVectors[i].end(), e.index, e.value);
        // solve() works in place: x goes in as the right-hand side and comes out as the solution,
        // while b stays intact for the other solvers and the residuals.
        std::vector<double> x = b;
        std::ostringstream quiet;
        // Whatever the solver prints goes to a string instead of the benchmark's output. The old
        // buffer must be put back before quiet goes out of scope, or std::cout would point to a
        // destroyed buffer.
        std::streambuf* previous = std::cout.rdbuf(quiet.rdbuf());
        t = cpuMs();
        ox::oxSparseCholeskySolver<double> solver(n);
        const bool factorised = solver.factorize(map);
        const double oursFactorMs = cpuMs() - t;
        t = cpuMs();
        solver.solve(x.data());
        const double oursSolveMs = cpuMs() - t;
        std::cout.rdbuf(previous);
        if (!factorised)
            state.SkipWithError("factorisation failed");

        t = cpuMs();
        cholmod_factor* l = cholmod_analyze(lower, &cm.common);
        const double cholmodAnalyseMs = cpuMs() - t;
        t = cpuMs();
        cholmod_factorize(lower, l, &cm.common);
        const double cholmodFactorMs = cpuMs() - t;
        // Debian's CHOLMOD runs its supernodal factorisation over the
        // reference BLAS; the simplicial one compares like with like.
        Cholmod simplicialCm;
        // Must be set before the analysis, which settles the kind of factor. The separate Cholmod
        // object leaves cm at its defaults.
        simplicialCm.common.supernodal = CHOLMOD_SIMPLICIAL;
        cholmod_sparse* simplicialLower = simplicialCm.lower(a);
        t = cpuMs();
        cholmod_factor* simplicial = cholmod_analyze(simplicialLower, &simplicialCm.common);
        cholmod_factorize(simplicialLower, simplicial, &simplicialCm.common);
        const double cholmodSimplicialMs = cpuMs() - t;
        // CHOLMOD's analysis tries METIS as well when AMD's fill is high (3D
        // grids) and keeps the better: its fill then is a nested
        // dissection's, not a minimum degree's.
        const int cholmodOrdering = simplicial->ordering;
        const double cholmodSimplicialFill = double(simplicialCm.common.lnz);
        cholmod_free_factor(&simplicial, &simplicialCm.common);
        cholmod_free_sparse(&simplicialLower, &simplicialCm.common);
        cholmod_dense* rhs = cholmod_allocate_dense(n, 1, n, CHOLMOD_REAL, &cm.common);
        std::copy(b.begin(), b.end(), static_cast<double*>(rhs->x));
        t = cpuMs();
        cholmod_dense* solution = cholmod_solve(CHOLMOD_A, l, rhs, &cm.common);
        const double cholmodSolveMs = cpuMs() - t;
        const double* cholmodX = static_cast<const double*>(solution->x);

        std::vector<Eigen::Triplet<double>> triplets;
        for (unsigned i = 0; i < n; ++i)
            for (const auto& e : a.mRowVectors[i])
                triplets.emplace_back(int(i), int(e.index), e.value);
        Eigen::SparseMatrix<double> eigenMatrix{int(n), int(n)};
        eigenMatrix.setFromTriplets(triplets.begin(), triplets.end());
        t = cpuMs();
        // The constructor analyses and factorises, and assigning to a VectorXd forces the solve to
        // finish here. The time therefore covers the same stages as the sums for the other two.
        Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> ldlt(eigenMatrix);
        const Eigen::VectorXd eigenX = ldlt.solve(Eigen::Map<const Eigen::VectorXd>(b.data(), int(n)));
        const double eigenMs = cpuMs() - t;
        benchmark::DoNotOptimize(eigenX.data());
        // Largest residual |A x - b| of each solution.
        auto residual = [&](const double* solutionValues) {
            double largest = 0.0;
            for (unsigned i = 0; i < n; ++i) {
                double r = -b[i];
                for (const auto& e : a.mRowVectors[i])
                    r += e.value * solutionValues[e.index];
                largest = std::max(largest, std::abs(r));
            }
            return largest;
        };
        // The residuals come before the frees below because cholmodX points into solution.
        state.counters["residual_ours"] = residual(x.data());
        state.counters["residual_cholmod"] = residual(cholmodX);
        state.counters["residual_eigen"] = residual(eigenX.data());

        cholmod_free_dense(&solution, &cm.common);
        cholmod_free_dense(&rhs, &cm.common);
        cholmod_free_factor(&l, &cm.common);
        cholmod_free_sparse(&lower, &cm.common);

        state.counters["n"] = n;
        state.counters["ours_order_ms"] = oursOrderMs;
        state.counters["amd_order_ms"] = amdOrderMs;
        state.counters["fill_ours"] = oursFill;
        state.counters["fill_amd"] = amdFill;
        // Above 1 our ordering leaves more fill than AMD: 12 million entries against 10 million
        // give 1.2.
        state.counters["fill_ratio"] = oursFill / amdFill;
        state.counters["ours_factor_ms"] = oursFactorMs;
        state.counters["ours_solve_ms"] = oursSolveMs;
        state.counters["cholmod_analyse_ms"] = cholmodAnalyseMs;
        state.counters["cholmod_factor_ms"] = cholmodFactorMs;
        state.counters["cholmod_solve_ms"] = cholmodSolveMs;
        state.counters["cholmod_simplicial_ms"] = cholmodSimplicialMs;
        state.counters["cholmod_uses_metis"] = cholmodOrdering == CHOLMOD_METIS ? 1.0 : 0.0;
        state.counters["cholmod_simplicial_fill"] = cholmodSimplicialFill;
        // The solve time in the divisor is that of the default factor l; the simplicial factor is
        // analysed and factorised but not used for a solve.
        state.counters["factor_solve_ratio_simplicial"] =
            (oursFactorMs + oursSolveMs) / (cholmodSimplicialMs + cholmodSolveMs);
        state.counters["eigen_ldlt_ms"] = eigenMs;
        // CHOLMOD's analysis is counted because it includes its ordering, as our factorisation
        // time does.
        state.counters["factor_solve_ratio"] =
            (oursFactorMs + oursSolveMs) / (cholmodAnalyseMs + cholmodFactorMs + cholmodSolveMs);
    }
}

void BM_Grid2D(benchmark::State& state)
{
    runSystem(state, grid2D(unsigned(state.range(0))));
}
// The argument is the side length: 90,000 and 1,000,000 unknowns. One fixed iteration keeps the
// library from repeating such long runs to reach its minimum time.
BENCHMARK(BM_Grid2D)->Arg(300)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Grid3D(benchmark::State& state)
{
    runSystem(state, grid3D(unsigned(state.range(0))));
}
BENCHMARK(BM_Grid3D)->Arg(40)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SphereMesh(benchmark::State& state)
{
    runSystem(state, sphere(unsigned(state.range(0))));
}
BENCHMARK(BM_SphereMesh)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ConstrainedSystem(benchmark::State& state)
{
    const CSRD a = laplacian(sphere(100000));
    const unsigned n = a.mNbRows;
    const unsigned constraints = unsigned(state.range(0));
    for (auto _ : state) {
        ox::oxConstrainedSystem system;
        system.mA = CSRF(n, n);
        for (unsigned i = 0; i < n; ++i)
            for (const auto& e : a.mRowVectors[i])
                system.mA.mRowVectors[i].push_back({e.index, float(e.value)});
        // Seeding inside the loop gives each iteration the same data. The run with 2000 candidates
        // also begins with the same 500 as the smaller run.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        system.mB.resize(n);
        for (float& v : system.mB)
            v = 10.0f * value(random);
        // No rows and n columns: the system starts without constraints.
        system.mM = ox::oxMatrixStatic::List<float>(0, n);
        std::list<std::vector<ox::oxIndexedRowElement<float>>> candidates;
        // The upper bound is inclusive, so n - 3 keeps first + 2 within the last column, n - 1.
        std::uniform_int_distribution<unsigned> column(0, n - 3);
        for (unsigned c = 0; c < constraints; ++c) {
            const unsigned first = column(random);
            candidates.push_back({{first, 1.0f}, {first + 1, 0.5f}, {first + 2, -1.0f}});
        }
        std::list<std::vector<ox::oxIndexedRowElement<float>>> accepted;
        std::ostringstream quiet;
        std::streambuf* previous = std::cout.rdbuf(quiet.rdbuf());
        const double t = cpuMs();
        const bool ok = system.solveConstrainedLeastSquares(candidates, accepted);
        const double ms = cpuMs() - t;
        std::cout.rdbuf(previous);
        if (!ok)
            state.SkipWithError("constrained solve failed");
        state.counters["n"] = n;
        // Number of candidates that the solver put into its accepted list, to be read together
        // with the time.
        state.counters["accepted"] = double(accepted.size());
        state.counters["solve_ms"] = ms;
    }
}
BENCHMARK(BM_ConstrainedSystem)->Arg(500)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
