#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/wm4/Wm4Quaternion.h"

using namespace Wm4;

namespace {

Quaterniond RandomUnit(std::mt19937& rng)
{
    std::normal_distribution<double> n;
    Quaterniond q(n(rng), n(rng), n(rng), n(rng));
    q.Normalize();
    return q;
}

double QuaternionDistance(const Quaterniond& a, const Quaterniond& b)
{
    return (a - b).Length();
}

} // namespace

TEST(Wm4Quaternion, ComponentsAreWXYZ)
{
    Quaternionf q(Vector3f::UNIT_Z, Math<float>::PI);
    EXPECT_NEAR(q[0], 0.0f, 1e-7f); // w
    EXPECT_FLOAT_EQ(q[3], 1.0f);    // z
    EXPECT_EQ(Quaternionf::IDENTITY, Quaternionf(1, 0, 0, 0));
}

// Equality is identity of the stored bytes: callers compare frames bit for bit.
TEST(Wm4Quaternion, EqualityComparesTheStoredBytes)
{
    EXPECT_EQ(Quaternionf(1, 0, 0, 0), Quaternionf(1, 0, 0, 0));
    EXPECT_NE(Quaternionf(1, 0, 0, 0), Quaternionf(1, -0.0f, 0, 0));
    EXPECT_NE(Quaterniond(-0.0, 0, 0, 1), Quaterniond(0, 0, 0, 1));
    EXPECT_NE(Quaternionf(1, 0, 0, 0), Quaternionf(1, 1e-45f, 0, 0));
    const float nan = std::nanf("");
    EXPECT_EQ(Quaternionf(nan, 0, 0, 0), Quaternionf(nan, 0, 0, 0));
    EXPECT_FALSE(Quaternionf(nan, 0, 0, 0) != Quaternionf(nan, 0, 0, 0));
}

TEST(Wm4Quaternion, RotationMatrixRoundTrip)
{
    std::mt19937 rng(11);
    for (int i = 0; i < 500; ++i) {
        Quaterniond q = RandomUnit(rng);
        Matrix3d rot;
        q.ToRotationMatrix(rot);
        EXPECT_NEAR(rot.Determinant(), 1.0, 1e-12);
        Quaterniond back(rot);
        // q and -q are the same rotation.
        double err = std::min(QuaternionDistance(back, q), QuaternionDistance(back, -q));
        EXPECT_LT(err, 1e-12);
        // The matrix rotates as the quaternion does: q v q*.
        Vector3d v(0.3, -1.2, 2.0);
        Quaterniond pv(0, v[0], v[1], v[2]);
        Quaterniond turned = q * pv * q.Conjugate();
        EXPECT_NEAR((rot * v - Vector3d(turned[1], turned[2], turned[3])).Length(), 0.0, 1e-12);
    }
    // Half turns hit the non-trace branches.
    for (const Vector3d& axis : {Vector3d::UNIT_X, Vector3d::UNIT_Y, Vector3d::UNIT_Z}) {
        Quaterniond q(axis, Math<double>::PI), back;
        Matrix3d rot;
        q.ToRotationMatrix(rot);
        back.FromRotationMatrix(rot);
        EXPECT_LT(std::min(QuaternionDistance(back, q), QuaternionDistance(back, -q)), 1e-12);
    }
}

// A trace of 0 or less takes the largest diagonal entry's component
// positive and the other two from the cyclic axis order; files written from
// these quaternions depend on their exact signs.
TEST(Wm4Quaternion, DiagonalBranchGivesExactComponents)
{
    struct Row {
        const char* name;
        Matrix3d rot;
        Quaterniond expected;
    };
    const Row rows[] = {
        {"x to y to z, a third of a turn", Matrix3d(0, 0, 1, 1, 0, 0, 0, 1, 0), Quaterniond(0.5, 0.5, 0.5, 0.5)},
        {"x to z to y, its inverse", Matrix3d(0, 1, 0, 0, 0, 1, 1, 0, 0), Quaterniond(-0.5, 0.5, 0.5, 0.5)},
        {"half turn about y", Matrix3d(-1, 0, 0, 0, 1, 0, 0, 0, -1), Quaterniond(0, 0, 1, 0)},
        {"half turn about z", Matrix3d(-1, 0, 0, 0, -1, 0, 0, 0, 1), Quaterniond(0, 0, 0, 1)},
    };
    for (const Row& row : rows) {
        Quaterniond q(row.rot);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(q[c], row.expected[c]) << "case " << row.name << ", component " << c;
    }
}

TEST(Wm4Quaternion, AxisAngleMatchesMatrix3)
{
    Vector3d axis(1, 2, 2);
    axis.Normalize();
    Quaterniond q(axis, 0.7);
    Matrix3d fromQ, direct(axis, 0.7);
    q.ToRotationMatrix(fromQ);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(((const double*)fromQ)[i], ((const double*)direct)[i], 1e-15);
    Vector3d outAxis;
    double angle;
    q.ToAxisAngle(outAxis, angle);
    EXPECT_NEAR(angle, 0.7, 1e-12);
    EXPECT_NEAR((outAxis - axis).Length(), 0.0, 1e-12);
}

TEST(Wm4Quaternion, SlerpEndsAndMidpoint)
{
    Quaternionf p = Quaternionf::IDENTITY;
    Quaternionf q(Vector3f::UNIT_Z, 1.0f);
    Quaternionf r;
    r.Slerp(0.0f, p, q);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(r[i], p[i], 1e-6f);
    r.Slerp(1.0f, p, q);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(r[i], q[i], 1e-6f);
    r.Slerp(0.5f, p, q);
    Quaternionf half(Vector3f::UNIT_Z, 0.5f);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(r[i], half[i], 1e-6f);
    // Nearly equal inputs give the first one unchanged.
    EXPECT_EQ(r.Slerp(0.5f, p, p), p);
}

TEST(Wm4Quaternion, SlerpTakesTheArcItIsGiven)
{
    // q and -q are the same rotation; slerp does not pick the shorter arc on its own.
    Quaterniond p = Quaterniond::IDENTITY;
    Quaterniond q(Vector3d::UNIT_Y, 0.4);
    Quaterniond longWay, shortWay;
    longWay.Slerp(0.5, p, -q);
    shortWay.Slerp(0.5, p, q);
    Quaterniond expected(Vector3d::UNIT_Y, 0.2);
    EXPECT_LT(QuaternionDistance(shortWay, expected), 1e-12);
    // Long way round: half of 2*PI - 0.4 in the negative sense, a turn by PI - 0.2 about -Y.
    Vector3d axis;
    double angle;
    longWay.ToAxisAngle(axis, angle);
    EXPECT_NEAR(angle, Math<double>::PI - 0.2, 1e-12);
    EXPECT_NEAR((axis + Vector3d::UNIT_Y).Length(), 0.0, 1e-12);
    // A caller that negates on a negative dot gets the short arc.
    Quaterniond target = -q;
    if (p.Dot(target) < 0)
        target = -target;
    Quaterniond fixed;
    fixed.Slerp(0.5, p, target);
    EXPECT_LT(QuaternionDistance(fixed, expected), 1e-12);
}

TEST(Wm4Quaternion, AlignTurnsFirstVectorOntoSecond)
{
    std::mt19937 rng(3);
    std::normal_distribution<double> n;
    for (int i = 0; i < 200; ++i) {
        Vector3d a(n(rng), n(rng), n(rng)), b(n(rng), n(rng), n(rng));
        a.Normalize();
        b.Normalize();
        Quaterniond q;
        q.Align(a, b);
        Matrix3d rot;
        q.ToRotationMatrix(rot);
        EXPECT_NEAR((rot * a - b).Length(), 0.0, 1e-12);
        // Shortest arc: the axis is perpendicular to both vectors.
        EXPECT_NEAR(Vector3d(q[1], q[2], q[3]).Dot(a), 0.0, 1e-12);
    }
    // Opposite vectors: a half turn about a perpendicular axis.
    for (const Vector3d& a : {Vector3d::UNIT_X, Vector3d::UNIT_Y, Vector3d(0, 0.6, 0.8)}) {
        Quaterniond q;
        q.Align(a, -a);
        Matrix3d rot;
        q.ToRotationMatrix(rot);
        EXPECT_NEAR((rot * a + a).Length(), 0.0, 1e-12);
        EXPECT_NEAR(q.Length(), 1.0, 1e-12);
    }
    // Same vector: identity.
    Quaternionf same;
    same.Align(Vector3f::UNIT_X, Vector3f::UNIT_X);
    EXPECT_EQ(same, Quaternionf::IDENTITY);
}
