/*
 * Checks the symmetric eigensolver against the equations that define a decomposition, not against
 * stored output. Test matrices are either filled symmetrically or built from a chosen spectrum,
 * then solved by one of the EigenStuff calls, and only after that are the results read through the
 * accessors. ExpectValidDecomposition does the main check; it accepts either sign of an
 * eigenvector and whatever orthonormal basis a repeated eigenvalue gets. Separate checks cover
 * ordering, handedness, float precision and empty input.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/wm4/Wm4Eigen.h"

using namespace Wm4;

namespace {

// A = V diag(lambda) V^T for a random rotation-like orthonormal V, so the expected
// spectrum is known exactly, repeated values included.
GMatrixd BuildSymmetric(const std::vector<double>& lambda, std::mt19937& rng)
{
    const int n = static_cast<int>(lambda.size());
    std::normal_distribution<double> nd;
    GMatrixd v(n, n);
    for (int i = 0; i < n * n; ++i)
        ((double*)v)[i] = nd(rng);
    // Gram-Schmidt on the columns.
    for (int c = 0; c < n; ++c) {
        // Earlier columns already have unit length, so dot times column p is the whole projection,
        // with no division. dot is taken from the partly reduced column c, which limits the loss
        // of orthogonality through rounding.
        for (int p = 0; p < c; ++p) {
            double dot = 0;
            for (int r = 0; r < n; ++r)
                dot += v(r, c) * v(r, p);
            for (int r = 0; r < n; ++r)
                v(r, c) -= dot * v(r, p);
        }
        double len = 0;
        for (int r = 0; r < n; ++r)
            len += v(r, c) * v(r, c);
        len = std::sqrt(len);
        for (int r = 0; r < n; ++r)
            v(r, c) /= len;
    }
    GMatrixd d(n, n);
    for (int i = 0; i < n; ++i)
        d(i, i) = lambda[i];
    return v * d * v.Transpose();
}

// A v_i = lambda_i v_i and V^T V = I.
template <class Real>
void ExpectValidDecomposition(const GMatrix<Real>& a, const Eigen<Real>& solver, double tolerance)
{
    const int n = a.GetRows();
    const GMatrix<Real>& v = solver.GetEigenvectors();
    // ASSERT_EQ leaves only this helper, so the calling test carries on after a size mismatch.
    ASSERT_EQ(v.GetRows(), n);
    for (int i = 0; i < n; ++i) {
        for (int r = 0; r < n; ++r) {
            // Summed in double even for a float solver, so the tolerance measures the solver and
            // not this check.
            double av = 0;
            for (int k = 0; k < n; ++k)
                av += double(a(r, k)) * double(v(k, i));
            EXPECT_NEAR(av, double(solver.GetEigenvalue(i)) * double(v(r, i)), tolerance) << "pair " << i;
        }
        // Needed besides the pair check: a zero vector would satisfy A v = lambda v for every
        // lambda, and the j == i case rejects it.
        for (int j = 0; j < n; ++j) {
            double dot = 0;
            for (int r = 0; r < n; ++r)
                dot += double(v(r, i)) * double(v(r, j));
            EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, tolerance);
        }
    }
}

} // namespace

TEST(Wm4Eigen, RandomSymmetricMatricesOfManySizes)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> u(-5.0, 5.0);
    for (int n = 1; n <= 9; ++n) {
        for (int trial = 0; trial < 20; ++trial) {
            GMatrixd a(n, n);
            // Mirroring each draw makes a exactly symmetric; a 3x3 matrix takes six draws.
            for (int r = 0; r < n; ++r)
                for (int c = 0; c <= r; ++c)
                    a(r, c) = a(c, r) = u(rng);
            Eigend solver(a);
            solver.EigenStuffN();
            EXPECT_TRUE(solver.Converged());
            ExpectValidDecomposition(a, solver, 1e-9);
        }
    }
}

TEST(Wm4Eigen, RepeatedEigenvalues)
{
    std::mt19937 rng(8);
    const std::vector<std::vector<double>> spectra = {{2, 2, 2},    {1, 1, 5},       {-3, 4, 4},  {0, 0, 1},
                                                      {7, 7, 7, 7}, {1, 2, 2, 3, 3}, {0, 0, 0, 0}};
    for (const auto& lambda : spectra) {
        GMatrixd a = BuildSymmetric(lambda, rng);
        Eigend solver(a);
        solver.IncrSortEigenStuffN();
        ExpectValidDecomposition(a, solver, 1e-9);
        // The spectra listed above already ascend; sorting a copy keeps the index comparison valid
        // for one that does not.
        std::vector<double> sorted = lambda;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < sorted.size(); ++i)
            EXPECT_NEAR(solver.GetEigenvalue(int(i)), sorted[i], 1e-9);
    }
}

TEST(Wm4Eigen, Matrix3SolverSortsAndGivesRotation)
{
    std::mt19937 rng(17);
    for (int trial = 0; trial < 50; ++trial) {
        std::uniform_real_distribution<double> u(-2.0, 2.0);
        GMatrixd g = BuildSymmetric({u(rng), u(rng), u(rng)}, rng);
        Matrix3d a;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                a(r, c) = g(r, c);
        Eigend solver(a);
        solver.IncrSortEigenStuff3();
        ExpectValidDecomposition(g, solver, 1e-10);
        EXPECT_LE(solver.GetEigenvalue(0), solver.GetEigenvalue(1));
        EXPECT_LE(solver.GetEigenvalue(1), solver.GetEigenvalue(2));
        EXPECT_NEAR(solver.GetEigenvectors3().Determinant(), 1.0, 1e-10);
        Vector3d v;
        solver.GetEigenvector(2, v);
        Vector3d av = a * v;
        EXPECT_NEAR((av - v * solver.GetEigenvalue(2)).Length(), 0.0, 1e-10);
        EXPECT_EQ(solver.GetEigenvector3(1), solver.GetEigenvectors3().GetColumn(1));
    }
}

TEST(Wm4Eigen, DecreasingOrderFilledEntryByEntry)
{
    // The form the 4x4 callers use: size, then the element operator.
    std::mt19937 rng(4);
    GMatrixd a = BuildSymmetric({0.5, 9.0, -1.0, 3.0}, rng);
    Eigend solver(4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            solver(r, c) = a(r, c);
    solver.DecrSortEigenStuffN();
    ExpectValidDecomposition(a, solver, 1e-10);
    const double expected[4] = {9.0, 3.0, 0.5, -1.0};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(solver.GetEigenvalue(i), expected[i], 1e-10);
    Vector4d v;
    solver.GetEigenvector(0, v);
    EXPECT_NEAR(v.Length(), 1.0, 1e-12);
}

TEST(Wm4Eigen, FloatSolver)
{
    Matrix3f a(4, 1, 0, 1, 3, 1, 0, 1, 2);
    Eigenf solver(a);
    solver.EigenStuff3();
    GMatrixf g(3, 3, (const float*)a);
    ExpectValidDecomposition(g, solver, 1e-5);
    // Diagonal input is already solved.
    Eigenf diag(Matrix3f(3.0f, -1.0f, 2.0f));
    diag.IncrSortEigenStuff3();
    EXPECT_EQ(diag.GetEigenvalue(0), -1.0f);
    EXPECT_EQ(diag.GetEigenvalue(1), 2.0f);
    EXPECT_EQ(diag.GetEigenvalue(2), 3.0f);
}

TEST(Wm4Eigen, NonSquareInputGivesEmptySolver)
{
    Eigend solver(GMatrixd(2, 3));
    EXPECT_EQ(solver.GetSize(), 0);
    // Solving at size 0 has to return quietly and leave the eigenvector matrix empty.
    solver.EigenStuff();
    EXPECT_EQ(solver.GetEigenvectors().GetQuantity(), 0);
}
