/*
 * Checks the fixed-size 2x2, 3x3 and 4x4 matrices and the variable-size matrix against algebraic
 * identities and hand-worked values. Products with an inverse are compared with the identity
 * through one shared helper, while decompositions are multiplied back together and compared with
 * their input. Random cases draw from fixed-seed generators local to each test, so tests share no
 * state and can run in any order. The cases also pin conventions that other code can depend on:
 * row-by-row storage, translation in row 3, and a zero or empty result for a singular inverse.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/wm4/Wm4GMatrix.h"
#include "platform/wm4/Wm4Matrix2.h"
#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Matrix4.h"

using namespace Wm4;

namespace {

// Returns the largest absolute entry error, so one bad entry fails the bound however good the
// others are. It needs just m(r, c), which lets fixed-size and variable-size matrices share it; n
// must not exceed the matrix's real size.
template <class M>
double MaxDiffFromIdentity(const M& m, int n)
{
    double worst = 0.0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            worst = std::max(worst, std::fabs(double(m(r, c)) - (r == c ? 1.0 : 0.0)));
    return worst;
}

} // namespace

TEST(Wm4Matrices, InversesOfRandomMatricesGiveIdentity)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    for (int trial = 0; trial < 200; ++trial) {
        Matrix3d m3;
        for (int i = 0; i < 9; ++i)
            ((double*)m3)[i] = u(rng);
        Matrix4d m4;
        for (int i = 0; i < 16; ++i)
            ((double*)m4)[i] = u(rng);
        Matrix2d m2(u(rng), u(rng), u(rng), u(rng));
        // Near-singular draws are skipped because the inverse's entries grow as the determinant
        // shrinks, and rounding error with them, so 1e-9 would no longer be a fair bound. The
        // products are taken in both orders to catch an inverse that is right on one side only.
        if (std::fabs(m3.Determinant()) > 1e-3) {
            EXPECT_LT(MaxDiffFromIdentity(m3 * m3.Inverse(), 3), 1e-9);
            EXPECT_LT(MaxDiffFromIdentity(m3.Inverse() * m3, 3), 1e-9);
        }
        if (std::fabs(m4.Determinant()) > 1e-3) {
            EXPECT_LT(MaxDiffFromIdentity(m4 * m4.Inverse(), 4), 1e-9);
            EXPECT_LT(MaxDiffFromIdentity(m4.Inverse() * m4, 4), 1e-9);
        }
        if (std::fabs(m2.Determinant()) > 1e-3) {
            EXPECT_LT(MaxDiffFromIdentity(m2 * m2.Inverse(), 2), 1e-9);
        }
    }
}

TEST(Wm4Matrices, DeterminantMatchesInverseScale)
{
    // The last column is (0, 0, 0, 1), so the translation row 1, 2, 3 adds nothing and the
    // determinant is 2 * 3 * 4 = 24.
    Matrix4f m(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1);
    EXPECT_FLOAT_EQ(m.Determinant(), 24.0f);
    // Expanding along row 0: 1 * (0 - 24) - 2 * (0 - 20) + 3 * (0 - 5) = -24 + 40 - 15 = 1.
    Matrix3f a(1, 2, 3, 0, 1, 4, 5, 6, 0);
    EXPECT_FLOAT_EQ(a.Determinant(), 1.0f);
}

TEST(Wm4Matrices, SingularMatricesGiveZeroMatrix)
{
    Matrix3f rankTwo(1, 2, 3, 2, 4, 6, 0, 1, 1);
    EXPECT_EQ(rankTwo.Inverse(), Matrix3f::ZERO);
    // Dependent up to rounding: the determinant is lost in the cancellation of its terms.
    Matrix3f rounded(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(rounded.Inverse(), Matrix3f::ZERO);
    // Scaling by 1e-3 rounds the entries, so the terms may no longer cancel to exactly zero. The
    // singularity test has to judge the determinant against the size of its terms.
    EXPECT_EQ((rounded * 1e-3f).Inverse(), Matrix3f::ZERO);
    // Passing false builds the identity; clearing one diagonal entry then leaves row 2 all zero.
    Matrix4f flat(false);
    flat(2, 2) = 0.0f;
    EXPECT_EQ(flat.Inverse(), Matrix4f::ZERO);
    EXPECT_EQ(Matrix2d(1, 2, 2, 4).Inverse(), Matrix2d::ZERO);
    EXPECT_EQ(Matrix2f(1e-3f, 2e-3f, 2e-3f, 4e-3f).Inverse(), Matrix2f::ZERO);
}

// Singularity is a property of the shape of a matrix, not of its units: a
// placement in millimetres inverts as well as the same one in metres.
TEST(Wm4Matrices, InverseDoesNotDependOnTheScaleOfTheEntries)
{
    std::mt19937 rng(4321);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (float scale : {1e-4f, 1e-3f, 1.0f, 1e3f, 1e4f}) {
        for (int trial = 0; trial < 50; ++trial) {
            Matrix3f m3;
            for (int i = 0; i < 9; ++i)
                ((float*)m3)[i] = u(rng);
            Matrix4f m4(false); // affine, row-vector layout: translation in row 3
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    m4(r, c) = m3(r, c) * scale;
            for (int c = 0; c < 3; ++c)
                m4(3, c) = 1e5f * u(rng);
            Matrix2f m2(u(rng), u(rng), u(rng), u(rng));
            // The filter looks at the unscaled matrices. At scale 1e-4 a 3x3 determinant shrinks
            // by 1e-12, so a fixed threshold on the scaled matrix would reject good shapes.
            if (std::fabs(m3.Determinant()) < 0.05f || std::fabs(m2.Determinant()) < 0.05f)
                continue;
            Matrix3f s3 = m3 * scale;
            EXPECT_LT(MaxDiffFromIdentity(s3 * s3.Inverse(), 3), 1e-3) << "scale " << scale;
            // The linear block is exact to the float precision; the translation row
            // cancels values of the size of the translation.
            const Matrix4f back = m4.Inverse() * m4;
            // Rows 0 to 2 must match within 1e-3, but row 3 is allowed 2e-6 * 1e5 = 0.2, since its
            // terms reach the size of the translation before they cancel.
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(back(r, c), r == c ? 1.0f : 0.0f, r < 3 ? 1e-3f : 2e-6f * 1e5f) << "scale " << scale;
            Matrix2f s2 = m2 * scale;
            EXPECT_LT(MaxDiffFromIdentity(s2 * s2.Inverse(), 2), 1e-3) << "scale " << scale;
        }
    }
    // A flat but regular placement: one axis squeezed a million times.
    Matrix3f squeezed(1.0f, 1.0f, 1e-6f);
    // The determinant is just 1e-6, yet it comes from a single product with no cancellation, so
    // the matrix must not be taken for singular.
    EXPECT_EQ(squeezed.Inverse(), Matrix3f(1.0f, 1.0f, 1e6f));
}

TEST(Wm4Matrices, TranslationInRowThreeMovesRowVector)
{
    Matrix4f t(false);
    t(3, 0) = 5.0f;
    t(3, 1) = -2.0f;
    t(3, 2) = 0.5f;
    // The row vector picks up row 3 scaled by its w of 1: (1 + 5, 2 - 2, 3 + 0.5).
    Vector4f moved = Vector4f(1, 2, 3, 1) * t;
    EXPECT_EQ(moved, Vector4f(6, 0, 3.5f, 1));
    // A direction (w = 0) is not translated.
    EXPECT_EQ(Vector4f(1, 2, 3, 0) * t, Vector4f(1, 2, 3, 0));
    // The same matrix transposed does it for column vectors.
    EXPECT_EQ(t.Transpose() * Vector4f(1, 2, 3, 1), moved);
}

TEST(Wm4Matrices, StorageIsRowByRow)
{
    Matrix3f m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // The conversion exposes the matrix's own entries, with (r, c) at index 3 * r + c; e[3] is
    // therefore the start of row 1. Column-by-column storage would swap the values expected at
    // e[1] and e[3].
    const float* e = m;
    EXPECT_EQ(e[1], 2.0f);
    EXPECT_EQ(e[3], 4.0f);
    EXPECT_EQ(m[1][2], 6.0f);
    EXPECT_EQ(m.GetRow(2), Vector3f(7, 8, 9));
    EXPECT_EQ(m.GetColumn(0), Vector3f(1, 4, 7));
    EXPECT_EQ(m * Vector3f(1, 0, 0), Vector3f(1, 4, 7));
    EXPECT_EQ(Vector3f(1, 0, 0) * m, Vector3f(1, 2, 3));
    EXPECT_EQ(Matrix3f(), Matrix3f::ZERO);
    EXPECT_EQ(Matrix3f(false), Matrix3f::IDENTITY);
}

TEST(Wm4Matrices, AxisAngleRotatesCounterclockwiseAndRoundTrips)
{
    Matrix3d rz(Vector3d::UNIT_Z, Math<double>::HALF_PI);
    Vector3d y = rz * Vector3d::UNIT_X;
    EXPECT_NEAR(y[0], 0.0, 1e-15);
    EXPECT_NEAR(y[1], 1.0, 1e-15);

    // At PI the rotation matrix is symmetric, so the differences of opposite off-diagonal entries
    // vanish and the axis has to be recovered another way.
    const double angles[] = {0.3, 1.5, 3.0, Math<double>::PI};
    Vector3d axis(1, -2, 0.5);
    axis.Normalize();
    for (double angle : angles) {
        Matrix3d m(axis, angle);
        EXPECT_NEAR(m.Determinant(), 1.0, 1e-12);
        Vector3d outAxis;
        double outAngle;
        m.ToAxisAngle(outAxis, outAngle);
        EXPECT_NEAR(outAngle, angle, 1e-7) << angle;
        // At a half turn the axis sign is free.
        double sign = outAxis.Dot(axis) < 0 ? -1.0 : 1.0;
        EXPECT_NEAR((outAxis * sign - axis).Length(), 0.0, 1e-7) << angle;
    }
}

TEST(Wm4Matrices, QDUDecompositionReconstructs)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    for (int trial = 0; trial < 100; ++trial) {
        Matrix3d a;
        for (int i = 0; i < 9; ++i)
            ((double*)a)[i] = u(rng);
        Matrix3d q, d, up;
        a.QDUDecomposition(q, d, up);
        Matrix3d diff = q * d * up - a;
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(((const double*)diff)[i], 0.0, 1e-10);
        // The determinant of Q must be +1 even when that of the input is negative, which leaves D
        // to carry the sign.
        EXPECT_NEAR(q.Determinant(), 1.0, 1e-10);
        EXPECT_LT(MaxDiffFromIdentity(q.TransposeTimes(q), 3), 1e-10);
        // These entries are fixed by the form of the factors, a unit upper triangle and a
        // diagonal, so they are compared exactly.
        EXPECT_EQ(up(1, 0), 0.0);
        EXPECT_EQ(up(0, 0), 1.0);
        EXPECT_EQ(d(0, 1), 0.0);
    }
    // A reflection keeps Q a rotation by flipping signs into D.
    Matrix3d mirror(-2, 0, 0, 0, 3, 0, 0, 0, 4);
    Matrix3d q, d, up;
    mirror.QDUDecomposition(q, d, up);
    // Q * D gives (1 * -2, -1 * -3, -1 * -4) = (-2, 3, 4) on the diagonal, which is the input
    // again.
    EXPECT_EQ(q, Matrix3d(1, -1, -1));
    EXPECT_EQ(d, Matrix3d(-2, -3, -4));
    EXPECT_EQ(up, Matrix3d::IDENTITY);
}

TEST(Wm4Matrices, QDUDecompositionOfSingularMatrixStaysFinite)
{
    Matrix3d flat(1, 2, 0, 0, 0, 0, 3, 6, 0); // columns 0 and 1 parallel, column 2 zero
    Matrix3d q, d, up;
    flat.QDUDecomposition(q, d, up);
    Matrix3d diff = q * d * up - flat;
    for (int i = 0; i < 9; ++i) {
        // Finding the upper factor normally divides by the diagonal of D, which has zeros for this
        // input; an unguarded division would leave infinities or NaN here.
        EXPECT_TRUE(std::isfinite(((const double*)up)[i]));
        EXPECT_NEAR(((const double*)diff)[i], 0.0, 1e-12);
    }
    // The input supplies one independent direction, so the other two columns of Q must be filled
    // in to keep it a full rotation.
    EXPECT_NEAR(q.Determinant(), 1.0, 1e-12);
}

TEST(Wm4Matrices, GMatrixGaussJordanInverse)
{
    // Zeros on the diagonal need pivoting.
    const double entries[16] = {0, 2, 1, 3, 1, 0, 0, 4, 5, 1, 0, 0, 0, 0, 7, 1};
    GMatrixd m(4, 4, entries), inverse;
    ASSERT_TRUE(m.Inverse(inverse));
    EXPECT_LT(MaxDiffFromIdentity(m * inverse, 4), 1e-12);
    EXPECT_LT(MaxDiffFromIdentity(inverse * m, 4), 1e-12);

    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n = 1; n <= 8; ++n) {
        GMatrixd r(n, n);
        for (int i = 0; i < n * n; ++i)
            ((double*)r)[i] = u(rng);
        // The same output object is reused while n runs from 1 to 8, so Inverse must resize it and
        // carry nothing over from the previous result.
        ASSERT_TRUE(r.Inverse(inverse)) << n;
        EXPECT_LT(MaxDiffFromIdentity(r * inverse, n), 1e-9) << n;
    }
}

TEST(Wm4Matrices, GMatrixInverseReportsFailure)
{
    // Starts as 2x2 so that zero rows after the failed call prove the output was cleared, not
    // merely left untouched.
    GMatrixd inverse(2, 2);
    const double singular[9] = {1, 2, 3, 2, 4, 6, 1, 1, 1};
    EXPECT_FALSE(GMatrixd(3, 3, singular).Inverse(inverse));
    EXPECT_EQ(inverse.GetRows(), 0);
    EXPECT_FALSE(GMatrixd(2, 3).Inverse(inverse));
    EXPECT_FALSE(GMatrixd().Inverse(inverse));
    GMatrixf zeroInverse;
    EXPECT_FALSE(GMatrixf(3, 3).Inverse(zeroInverse));
    // A well-conditioned but small-scaled matrix is not singular.
    GMatrixd small(2, 2);
    // The determinant is about 2e-18, so an absolute pivot or determinant threshold could wrongly
    // reject this matrix.
    small(0, 0) = 1e-9;
    small(1, 1) = 2e-9;
    ASSERT_TRUE(small.Inverse(inverse));
    EXPECT_DOUBLE_EQ(inverse(0, 0), 1e9);
    EXPECT_DOUBLE_EQ(inverse(1, 1), 5e8);
}

TEST(Wm4Matrices, GMatrixShapes)
{
    GMatrixf a(2, 3);
    a(0, 2) = 1.0f;
    a(1, 0) = 2.0f;
    GMatrixf t = a.Transpose();
    EXPECT_EQ(t.GetRows(), 3);
    EXPECT_EQ(t(2, 0), 1.0f);
    EXPECT_EQ((a * t).GetRows(), 2);
    // A 2x3 matrix cannot multiply another 2x3, as 3 columns meet 2 rows; callers can detect this
    // by the zero quantity.
    EXPECT_EQ((a * a).GetQuantity(), 0); // mismatched: empty
    EXPECT_EQ(a[1][0], 2.0f);
}
