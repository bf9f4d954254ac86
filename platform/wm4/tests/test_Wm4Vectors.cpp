/*
 * Checks the Wm4 vectors of two, three and four components: normalising, division, products,
 * bases, ordering, indexing and barycentric weights. Several of the operations write their results
 * into their arguments, so the tests inspect the variables after the call as well as the return
 * value. Exact comparison is used where the result is exactly representable or set outright,
 * tolerances where rounding enters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"
#include "platform/wm4/Wm4Vector4.h"

using namespace Wm4;

TEST(Wm4Vectors, NormalizeReturnsFormerLengthAndKeepsZeroZero)
{
    Vector3f v(3, 0, 4);
    EXPECT_FLOAT_EQ(v.Normalize(), 5.0f);
    EXPECT_EQ(v, Vector3f(0.6f, 0, 0.8f));

    Vector3f zero = Vector3f::ZERO;
    EXPECT_EQ(zero.Normalize(), 0.0f);
    EXPECT_EQ(zero, Vector3f::ZERO);

    // Short vectors keep their direction: a millimetre-scale cross product is a normal like any other.
    Vector3f tiny(3e-7f, 0, 4e-7f);
    // The length 5e-7 is below the float ZERO_TOLERANCE of 1e-6, so a cutoff at that constant
    // would wrongly turn this vector into zero.
    EXPECT_FLOAT_EQ(tiny.Normalize(), 5e-7f);
    EXPECT_NEAR((tiny - Vector3f(0.6f, 0, 0.8f)).Length(), 0.0f, 1e-6f);
    // Only a vector whose reciprocal length is not finite becomes zero.
    Vector3f denormal(1e-39f, 0, 0);
    // 1 / 1e-39 is 1e39, above the largest float of about 3.4e38. The return value 0 tells the
    // caller that no direction was left.
    EXPECT_EQ(denormal.Normalize(), 0.0f);
    EXPECT_EQ(denormal, Vector3f::ZERO);
    Vector3d notANumber(std::nan(""), 0, 0);
    EXPECT_EQ(notANumber.Normalize(), 0.0);
    EXPECT_EQ(notANumber, Vector3d::ZERO);
    Vector2d tiny2(0, 1e-12);
    EXPECT_EQ(tiny2.Normalize(), 1e-12);
    EXPECT_EQ(tiny2, Vector2d(0, 1));
    Vector4f tiny4(0, 0, 0, -1e-8f);
    EXPECT_EQ(tiny4.Normalize(), 1e-8f);
    EXPECT_EQ(tiny4, Vector4f(0, 0, 0, -1));

    Vector2f v2(0, -2);
    EXPECT_FLOAT_EQ(v2.Normalize(), 2.0f);
    EXPECT_EQ(v2, Vector2f(0, -1));
    Vector4d v4(1, 1, 1, 1);
    EXPECT_DOUBLE_EQ(v4.Normalize(), 2.0);
    EXPECT_EQ(v4, Vector4d(0.5, 0.5, 0.5, 0.5));
}

TEST(Wm4Vectors, DivisionByZeroSaturates)
{
    // Each component becomes the largest finite value rather than infinity.
    Vector3f v = Vector3f(1, 2, 3) / 0.0f;
    EXPECT_EQ(v, Vector3f(Math<float>::MAX_REAL, Math<float>::MAX_REAL, Math<float>::MAX_REAL));
}

TEST(Wm4Vectors, CrossProductIsRightHanded)
{
    EXPECT_EQ(Vector3f::UNIT_X.Cross(Vector3f::UNIT_Y), Vector3f::UNIT_Z);
    EXPECT_EQ(Vector3f::UNIT_Y.Cross(Vector3f::UNIT_Z), Vector3f::UNIT_X);
    // The raw product is (0, -10, 0); UnitCross scales it to length 1 and keeps the sign.
    EXPECT_EQ(Vector3f(2, 0, 0).UnitCross(Vector3f(0, 0, 5)), Vector3f(0, -1, 0));
    EXPECT_FLOAT_EQ(Vector2f(1, 0).DotPerp(Vector2f(0, 1)), 1.0f);
    // Perp maps (x, y) to (y, -x), a quarter turn clockwise.
    EXPECT_EQ(Vector2f(1, 0).Perp(), Vector2f(0, -1));
}

TEST(Wm4Vectors, ComplementBasisFollowsTheTwoBranches)
{
    // |x| >= |y| branch: U = (-z, 0, x) / sqrt(x^2 + z^2).
    Vector3d w(0.6, 0.0, 0.8), u, v;
    // The first two arguments are outputs and w is a unit-length input. Here x^2 + z^2 is 1, so U
    // is simply (-0.8, 0, 0.6).
    Vector3d::GenerateComplementBasis(u, v, w);
    EXPECT_NEAR((u - Vector3d(-0.8, 0, 0.6)).Length(), 0.0, 1e-15);
    EXPECT_NEAR((v - w.Cross(u)).Length(), 0.0, 1e-15);
    // |x| < |y| branch: U = (0, z, -y) / sqrt(y^2 + z^2).
    w = Vector3d(0, 0.8, 0.6);
    Vector3d::GenerateComplementBasis(u, v, w);
    EXPECT_NEAR((u - Vector3d(0, 0.6, -0.8)).Length(), 0.0, 1e-15);
    EXPECT_NEAR((v - w.Cross(u)).Length(), 0.0, 1e-15);

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int i = 0; i < 500; ++i) {
        Vector3f wf(d(rng), d(rng), d(rng)), uf, vf;
        // Very short vectors are skipped, which keeps the tolerances below clear of badly
        // conditioned input.
        if (wf.Length() < 0.1f)
            continue;
        Vector3f::GenerateOrthonormalBasis(uf, vf, wf);
        EXPECT_NEAR(uf.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(vf.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(uf.Dot(vf), 0.0f, 1e-5f);
        EXPECT_NEAR(uf.Dot(wf), 0.0f, 1e-5f);
        // uf cross vf has unit length while wf started with an arbitrary one, so this holds
        // because GenerateOrthonormalBasis normalises wf in place.
        EXPECT_NEAR((uf.Cross(vf) - wf).Length(), 0.0f, 1e-5f);
    }
}

TEST(Wm4Vectors, OrthonormalizeGivesOrthonormalFrame)
{
    Vector3d u(1, 1, 0), v(1, 0, 1), w(0, 1, 1);
    // All three vectors are rewritten in place, so the products below see the new frame.
    Vector3d::Orthonormalize(u, v, w);
    EXPECT_NEAR(u.Dot(v), 0.0, 1e-15);
    EXPECT_NEAR(u.Dot(w), 0.0, 1e-15);
    EXPECT_NEAR(v.Dot(w), 0.0, 1e-15);
    EXPECT_NEAR(w.Length(), 1.0, 1e-15);
}

TEST(Wm4Vectors, OrderAndIndexing)
{
    Vector3f a(1, 2, 3), b(1, 2, 4);
    // The first two components tie and the third decides. A vector is not less than itself, as
    // ordered containers and std::sort require.
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a < a);
    size_t i = 2;
    a[i] = 7.0f;
    EXPECT_EQ(a.Z(), 7.0f);
    Vector2<int> size(800, 600);
    EXPECT_EQ(size[1], 600);
    EXPECT_EQ(size, Vector2<int>(800, 600));
}

TEST(Wm4Vectors, BarycentricsOfTetrahedron)
{
    Vector3d v0(0, 0, 0), v1(1, 0, 0), v2(0, 1, 0), v3(0, 0, 1);
    double bary[4];
    // The weights follow the order of the corners and sum to 1, so v0 gets 1 - 0.1 - 0.2 - 0.3 =
    // 0.4.
    Vector3d(0.1, 0.2, 0.3).GetBarycentrics(v0, v1, v2, v3, bary);
    EXPECT_NEAR(bary[0], 0.4, 1e-12);
    EXPECT_NEAR(bary[1], 0.1, 1e-12);
    EXPECT_NEAR(bary[2], 0.2, 1e-12);
    EXPECT_NEAR(bary[3], 0.3, 1e-12);

    // The same tetrahedron in millimetres of a metre-sized scene.
    const float mm = 1e-3f;
    float small[4];
    Vector3f(0.1f * mm, 0.2f * mm, 0.3f * mm)
        .GetBarycentrics(Vector3f::ZERO, Vector3f(mm, 0, 0), Vector3f(0, mm, 0), Vector3f(0, 0, mm), small);
    EXPECT_NEAR(small[0], 0.4f, 1e-5f);
    EXPECT_NEAR(small[3], 0.3f, 1e-5f);

    // A flat one has no weights.
    Vector3d(0.1, 0.2, 0.0).GetBarycentrics(v0, v1, v2, Vector3d(0.5, 0.5, 0), bary);
    // All four corners lie in z = 0, so the volume is zero and the weights are set to 0 rather
    // than divided by it.
    EXPECT_EQ(bary[0], 0.0);
    EXPECT_EQ(bary[3], 0.0);
}
