/*
 * Checks how oxTransformationEquivalent reduces a transformation to the part that changes shape,
 * and how two such parts are ordered and compared. Rotation, translation, uniform scale and
 * mirroring drop out, and a remaining scale is divided by its largest factor. The order and
 * isEquivalent share a tolerance of 0.001, which keeps nearly equal shapes together but costs
 * transitivity.
 */
#include "measure/measurement/oxTransformationEquivalent.h"

#include "platform/wm4/Wm4Matrix3.h"

#include <gtest/gtest.h>

#include <string>

using ox::oxTransformationEquivalent;
using Transform = ox::oxGenericTransformation<float>;
using V3 = Wm4::Vector3<float>;

namespace {

Transform scale(float x, float y, float z)
{
    Transform t;
    t.SetScale(V3(x, y, z));
    return t;
}

Transform matrix(const Wm4::Matrix3<float>& m)
{
    Transform t;
    t.SetMatrix(m);
    return t;
}

} // namespace

TEST(TransformationEquivalent, ShapePartsOfTransformations)
{
    struct Row {
        std::string name;
        Transform transform;
        bool identity, isScale;
        V3 diagonal;
    };
    // A quarter turn about Z, the factor 3 and a translation together still have to reduce to the
    // identity.
    Transform rotated;
    rotated.SetRotate(Wm4::Matrix3<float>(V3(0, 0, 1), 1.5707964f));
    rotated.SetUniformScale(3.0f);
    rotated.SetTranslate(V3(4, 5, 6));
    const std::vector<Row> rows = {
        {"identity", Transform(), true, true, {1, 1, 1}},
        {"rotation, uniform scale and translation", rotated, true, true, {1, 1, 1}},
        {"scale (2, 1, 1)", scale(2, 1, 1), false, true, {1, 0.5f, 0.5f}},
        {"scale (2, 2, 4)", scale(2, 2, 4), false, true, {0.5f, 0.5f, 1}},
        {"mirror (-1, 1, 1)", scale(-1, 1, 1), true, true, {1, 1, 1}},
        {"shear within the tolerance",
         matrix(Wm4::Matrix3<float>(2, 0.001f, 0, 0, 1, 0, 0, 0, 1)),
         false,
         true,
         {1, 0.5f, 0.5f}},
        {"shear", matrix(Wm4::Matrix3<float>(1, 0.5f, 0, 0, 1, 0, 0, 0, 1)), false, false, {1, 1, 1}},
    };
    for (const Row& row : rows) {
        const oxTransformationEquivalent e(row.transform);
        EXPECT_EQ(e.isIdentity(), row.identity) << "case " << row.name;
        EXPECT_EQ(e.isScale(), row.isScale) << "case " << row.name;
        // Entries 0, 4 and 8 of the 3 x 3 matrix are its diagonal. For example, (2, 2, 4) is
        // divided by 4 and gives (0.5, 0.5, 1).
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(e.getMatrix()[4 * i], row.diagonal[i], 1e-5f) << "case " << row.name << " entry " << i;
        Transform out;
        // The transformation handed out holds the shape part only, so its translation is zero even
        // for the row that set (4, 5, 6).
        e.getTransform(out);
        EXPECT_EQ(out.IsIdentity(), row.identity) << "case " << row.name;
        EXPECT_EQ(out.GetTranslate(), V3(0, 0, 0)) << "case " << row.name;
    }
}

TEST(TransformationEquivalent, OrderWithTolerance)
{
    const oxTransformationEquivalent identity;
    const oxTransformationEquivalent a(scale(2, 1, 1));             // (1, 0.5, 0.5)
    const oxTransformationEquivalent near(scale(1, 0.5005f, 0.5f)); // within 0.001
    const oxTransformationEquivalent far(scale(1, 0.502f, 0.5f));
    const oxTransformationEquivalent full(matrix(Wm4::Matrix3<float>(1, 0.5f, 0, 0, 1, 0, 0, 0, 1)));
    EXPECT_FALSE(a < near);
    EXPECT_FALSE(near < a);
    EXPECT_TRUE(a.isEquivalent(near));
    // The second entries differ by 0.002, twice the tolerance, so 0.5 against 0.502 decides the
    // order.
    EXPECT_TRUE(a < far);
    EXPECT_FALSE(far < a);
    EXPECT_FALSE(a.isEquivalent(far));
    // The kind counts before the entries: the identity sorts ahead of a scale although 1 is
    // greater than 0.5, and a full matrix comes last.
    EXPECT_TRUE(identity < a);
    EXPECT_TRUE(identity < full);
    EXPECT_TRUE(a < full);
    EXPECT_FALSE(full < a);
    EXPECT_FALSE(identity < identity);
    EXPECT_FALSE(identity.isEquivalent(a));
}

TEST(TransformationEquivalent, ToleranceIsNotTransitive)
{
    // b is equivalent to a and to c, which are not equivalent to each other:
    // the reason no ordered container is keyed by this order.
    const oxTransformationEquivalent a(scale(1, 0.5f, 0.5f));
    // Each step is 0.0008 and within the tolerance, but from a to c they add up to 0.0016.
    const oxTransformationEquivalent b(scale(1, 0.5008f, 0.5f));
    const oxTransformationEquivalent c(scale(1, 0.5016f, 0.5f));
    EXPECT_TRUE(a.isEquivalent(b));
    EXPECT_TRUE(b.isEquivalent(c));
    EXPECT_FALSE(a.isEquivalent(c));
}
