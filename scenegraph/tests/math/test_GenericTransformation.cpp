/*
 * Tests oxGenericTransformation, a placement x' = L x + T kept either as rotation and scale
 * factors or as one general matrix, with statuses that say which form holds. The typed tests run a
 * table of placements in float and double through the forward, inverse, product, normal, plane and
 * decomposition paths, and compare the results with a separate long double calculation or with
 * each other. The plain tests after them pin down exact results: which setter changes which
 * status, which form a product or inverse takes, and what degenerate input gives.
 */
#include "scenegraph/math/oxGenericTransformation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using ox::oxGenericTransformation;
using Wm4::Matrix3;
using Wm4::Matrix4;
using Wm4::Plane3;
using Wm4::Vector3;

namespace {

// The axis may have any length except zero, since it is normalised before the matrix is built.
template <class T>
Matrix3<T> rotation(T x, T y, T z, T angle)
{
    Vector3<T> axis(x, y, z);
    axis.Normalize();
    return Matrix3<T>(axis, angle);
}

// Builds the rotation-scale form: the factors act on the point first, then the matrix r, then the
// translation. With r a rotation and unequal factors, the axes stretched are those of the local
// frame.
template <class T>
oxGenericTransformation<T> rotationScale(const Matrix3<T>& r, const Vector3<T>& s, const Vector3<T>& t)
{
    oxGenericTransformation<T> result;
    result.SetRotate(r);
    result.SetScale(s);
    result.SetTranslate(t);
    return result;
}

// Builds the general form. SetMatrix clears the rotation-scale status, so the scale field of the
// new object stays at 1 and takes no part in the result.
template <class T>
oxGenericTransformation<T> general(const Matrix3<T>& m, const Vector3<T>& t)
{
    oxGenericTransformation<T> result;
    result.SetMatrix(m);
    result.SetTranslate(t);
    return result;
}

// Placements every operation must handle: each status combination, mirrors,
// shear, skewed scale.
template <class T>
std::vector<std::pair<std::string, oxGenericTransformation<T>>> placements()
{
    const Vector3<T> t(T(1.5), T(-2), T(0.25));
    const Matrix3<T> r = rotation<T>(1, 2, 3, T(0.7));
    std::vector<std::pair<std::string, oxGenericTransformation<T>>> table;
    table.emplace_back("identity", oxGenericTransformation<T>());
    oxGenericTransformation<T> translated;
    translated.SetTranslate(t);
    table.emplace_back("translation", translated);
    oxGenericTransformation<T> uniform;
    uniform.SetRotate(r);
    uniform.SetUniformScale(T(2.5));
    uniform.SetTranslate(t);
    table.emplace_back("rotation, uniform scale", uniform);
    table.emplace_back("rotation, scale (1, 2, 3)", rotationScale<T>(r, Vector3<T>(1, 2, 3), t));
    table.emplace_back("pure scale (2, 0.5, 4)", rotationScale<T>(Matrix3<T>::IDENTITY, Vector3<T>(2, T(0.5), 4), t));
    table.emplace_back("mirror (-2, 2, 2)", rotationScale<T>(r, Vector3<T>(-2, 2, 2), t));
    // Two negative factors cancel: (-2, -2, 2) is a half turn about z with a uniform scale of 2,
    // so the determinant stays positive. The single mirror above has a negative one, and the two
    // must take different routes in Inverse.
    table.emplace_back("double mirror (-2, -2, 2)", rotationScale<T>(r, Vector3<T>(-2, -2, 2), t));
    table.emplace_back("shear", general<T>(Matrix3<T>(1, T(0.5), 0, 0, 1, T(0.25), 0, 0, 2), t));
    table.emplace_back("general rotated", general<T>(r * Matrix3<T>(3, 1, 0, 0, 2, 0, 1, 0, 1), t));
    return table;
}

// x' = L x + T worked out in long double from the stored fields.
template <class T>
Vector3<long double> reference(const oxGenericTransformation<T>& tr, const Vector3<T>& x)
{
    // The status decides, not the fields: an identity ignores whatever matrix and translation are
    // stored.
    if (tr.IsIdentity())
        return Vector3<long double>(x[0], x[1], x[2]);
    Vector3<long double> out;
    for (int i = 0; i < 3; ++i) {
        long double sum = tr.GetTranslate()[i];
        for (int j = 0; j < 3; ++j) {
            long double l = tr.GetMatrix()[i][j];
            // L is R times the diagonal of the factors, so factor j multiplies column j. In the
            // general form the scale field is unused and must be left out.
            if (tr.IsRSMatrix())
                l *= tr.GetScale()[j];
            sum += l * x[j];
        }
        out[i] = sum;
    }
    return out;
}

template <class T>
constexpr T tolerance()
{
    // Looser for float, whose rounding error is about 6e-8 per operation against about 1e-16 for
    // double.
    return sizeof(T) == sizeof(float) ? T(2e-4) : T(1e-10);
}

// The tolerance is absolute for expected values up to 1 and grows with them beyond that: for an
// expected 50 in float it is 2e-4 * 50 = 0.01. The second type parameter lets a float or double
// result be compared with a long double one.
template <class T, class U>
void expectNearTransformation(const Vector3<T>& actual, const Vector3<U>& expected, const std::string& what)
{
    for (int i = 0; i < 3; ++i) {
        const double scale = std::max(1.0, std::fabs(double(expected[i])));
        EXPECT_NEAR(double(actual[i]), double(expected[i]), double(tolerance<T>()) * scale) << what << " [" << i << "]";
    }
}

// Compares raw bytes, which is stricter than ==: 0 and -0 count as different. The batch forms are
// held to this, so they have to do the same arithmetic as the single-point forms.
template <class T>
void expectBitEqual(const Vector3<T>& a, const Vector3<T>& b, const std::string& what)
{
    EXPECT_EQ(0, std::memcmp(static_cast<const T*>(a), static_cast<const T*>(b), sizeof(a))) << what;
}

// The origin shows the translation alone, (1, 0, 0) adds the first matrix column, and the other
// two mix the three axes with signs and fractions.
template <class T>
std::vector<Vector3<T>> samplePoints()
{
    return {Vector3<T>(0, 0, 0), Vector3<T>(1, 0, 0), Vector3<T>(T(-0.5), 3, 2), Vector3<T>(7, T(-1.25), T(4.5))};
}

// Has no members of its own; it carries the number type, so that each typed test is run once for
// float and once for double.
template <class T>
class GenericTransformationTable : public ::testing::Test {};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GenericTransformationTable, Precisions);

// The single-point ApplyForward is checked against the independent reference. Its result is then
// the yardstick for the batch, direction, inverse and matrix forms.
TYPED_TEST(GenericTransformationTable, ForwardInverseAndBatchFormsAgree)
{
    using T = TypeParam;
    const std::vector<Vector3<T>> points = samplePoints<T>();
    for (const auto& [name, tr] : placements<T>()) {
        std::vector<Vector3<T>> forward(points.size()), directions(points.size()), back(points.size());
        tr.ApplyForward(int(points.size()), points.data(), forward.data(), true);
        tr.ApplyForward(int(points.size()), points.data(), directions.data(), false);
        tr.ApplyInverse(int(points.size()), forward.data(), back.data());

        oxGenericTransformation<T> inverse;
        tr.Inverse(inverse);
        Matrix4<T> h;
        tr.GetHomogeneous(h);

        for (size_t i = 0; i < points.size(); ++i) {
            const Vector3<T>& x = points[i];
            const Vector3<T> image = tr.ApplyForward(x, true);
            expectNearTransformation(image, reference(tr, x), name + " forward");
            expectBitEqual(forward[i], image, name + " batch forward");
            expectBitEqual(directions[i], tr.ApplyForward(x, false), name + " batch direction");
            // A direction is moved by L alone, so adding T must give the image of the point. The
            // factor is 0 for an identity, whose stored translation is not applied.
            expectNearTransformation(tr.ApplyForward(x, false) + tr.GetTranslate() * T(tr.IsIdentity() ? 0 : 1), image,
                       name + " direction");

            expectNearTransformation(tr.ApplyInverse(image, true), x, name + " inverse point");
            expectBitEqual(back[i], tr.ApplyInverse(image, true), name + " batch inverse");
            expectNearTransformation(tr.InvertVector(tr.ApplyForward(x, false)), x, name + " inverse direction");
            expectNearTransformation(inverse.ApplyForward(image, true), x, name + " Inverse()");

            // The homogeneous matrix is meant for row vectors multiplied from the left: the
            // translation sits in row 3, and the last column (0, 0, 0, 1) keeps the fourth
            // component at exactly 1.
            const Wm4::Vector4<T> row = Wm4::Vector4<T>(x[0], x[1], x[2], 1) * h;
            expectNearTransformation(Vector3<T>(row[0], row[1], row[2]), image, name + " homogeneous");
            EXPECT_EQ(row[3], T(1)) << name;
        }
    }
}

// Product(a, b) applies b first and then a. The nine placements give 81 ordered pairs, so each
// combination of forms occurs on both sides.
TYPED_TEST(GenericTransformationTable, ProductComposesEveryPair)
{
    using T = TypeParam;
    const auto table = placements<T>();
    for (const auto& [nameA, a] : table) {
        for (const auto& [nameB, b] : table) {
            oxGenericTransformation<T> ab;
            ab.Product(a, b);
            for (const Vector3<T>& x : samplePoints<T>())
                expectNearTransformation(ab.ApplyForward(x, true), reference(a, b.ApplyForward(x, true)), nameA + " after " + nameB);

            // Composing into one of the operands gives the same placement (the
            // general form keeps the target's unused scale field).
            oxGenericTransformation<T> intoA = a, intoB = b;
            // The target is also an operand here. A product that stored its new matrix or scale
            // before it had finished reading the old ones would differ from ab, and the comparison
            // is exact.
            intoA.Product(intoA, b);
            intoB.Product(a, intoB);
            for (const oxGenericTransformation<T>& aliased : {intoA, intoB}) {
                EXPECT_EQ(aliased.GetMatrix(), ab.GetMatrix()) << nameA + " after " + nameB;
                EXPECT_EQ(aliased.GetTranslate(), ab.GetTranslate()) << nameA + " after " + nameB;
                EXPECT_EQ(aliased.IsRSMatrix(), ab.IsRSMatrix()) << nameA + " after " + nameB;
                if (ab.IsRSMatrix()) {
                    EXPECT_EQ(aliased.GetScale(), ab.GetScale()) << nameA + " after " + nameB;
                }
            }
        }
    }
}

TYPED_TEST(GenericTransformationTable, NormalsAndPlanesFollowThePoints)
{
    using T = TypeParam;
    // 0.48, 0.6 and 0.64 have squares 0.2304, 0.36 and 0.4096, which add up to 1. The plane is n.x
    // = 1.5, so 1.5 n lies on it.
    const Vector3<T> n(T(0.48), T(0.6), T(0.64)); // unit length
    const Plane3<T> plane(n, T(1.5));
    Vector3<T> u, v, w = n;
    // u and v are unit vectors perpendicular to n, so steps along them stay in the plane.
    Vector3<T>::GenerateComplementBasis(u, v, w);
    const Vector3<T> onPlane = n * T(1.5);

    for (const auto& [name, tr] : placements<T>()) {
        // Under shear or unequal factors the plain image of a normal is no longer perpendicular to
        // the surface. The check therefore uses the images of the two tangents and does not
        // compare with L n.
        const Vector3<T> normal = tr.ApplyNormal(n);
        EXPECT_NEAR(double(normal.Length()), 1.0, double(tolerance<T>())) << name;
        EXPECT_NEAR(double(normal.Dot(tr.ApplyForward(u, false))), 0.0, double(tolerance<T>()) * 10) << name;
        EXPECT_NEAR(double(normal.Dot(tr.ApplyForward(v, false))), 0.0, double(tolerance<T>()) * 10) << name;

        // The side test further down also runs for the mirror placement, so the image of the plane
        // may not turn its normal over when the determinant is negative.
        const Plane3<T> image = tr.ApplyForward(plane);
        for (const Vector3<T>& p : {onPlane, onPlane + u * T(2), onPlane - v * T(3)}) {
            EXPECT_NEAR(double(image.DistanceTo(tr.ApplyForward(p, true))), 0.0, double(tolerance<T>()) * 20) << name;
        }
        // Off-plane points stay on the same side.
        EXPECT_GT(image.DistanceTo(tr.ApplyForward(onPlane + n, true)), T(0)) << name;
    }
}

TYPED_TEST(GenericTransformationTable, DecomposingTheHomogeneousMatrixKeepsThePlacement)
{
    using T = TypeParam;
    for (const auto& [name, tr] : placements<T>()) {
        Matrix4<T> h;
        tr.GetHomogeneous(h);
        oxGenericTransformation<T> rows, columns;
        // The flag says how the matrix is laid out: true for images of the axes in the rows, false
        // for the transposed layout. Both calls read the same numbers, so the results must be
        // exactly equal.
        rows.FromHomogeneousMatrix(h, true);
        columns.FromHomogeneousMatrix(h.Transpose(), false);
        EXPECT_TRUE(rows == columns) << name;
        for (const Vector3<T>& x : samplePoints<T>())
            expectNearTransformation(rows.ApplyForward(x, true), reference(tr, x), name);
        // Decomposed rotations are proper: mirrors land in the scale.
        if (rows.IsRSMatrix()) {
            EXPECT_GT(rows.GetMatrix().Determinant(), T(0)) << name;
        }
    }
}

// Exact behaviour of the statuses and of the special paths.

TEST(GenericTransformation, StatusesFollowTheSetters)
{
    oxGenericTransformation<float> t;
    EXPECT_TRUE(t.IsIdentity());
    EXPECT_TRUE(t.IsRSMatrix());
    EXPECT_TRUE(t.IsUniformScale());

    // The identity status follows the call and not the value: even a zero translation ends it.
    t.SetTranslate(Vector3<float>::ZERO);
    EXPECT_FALSE(t.IsIdentity());

    t.SetScale(Vector3<float>(2, 2, 2));
    EXPECT_TRUE(t.IsUniformScale());
    // Equality of the factors is tested without tolerance, so 2.0001 beside 2 is enough to lose
    // the uniform status.
    t.SetScale(Vector3<float>(2, 2, 2.0001f));
    EXPECT_FALSE(t.IsUniformScale());
    t.SetUniformScale(3);
    EXPECT_TRUE(t.IsUniformScale());
    EXPECT_EQ(t.GetScale(), Vector3<float>(3, 3, 3));

    // Here too the value does not count: SetMatrix with an identity matrix still selects the
    // general form.
    t.SetMatrix(Matrix3<float>::IDENTITY);
    EXPECT_FALSE(t.IsRSMatrix());
    // SetRotate brings back the rotation-scale form but not the uniform status, although the
    // factors are still 3, 3 and 3. That status returns only when a scale is set, as MakeUnitScale
    // does below.
    t.SetRotate(Matrix3<float>::IDENTITY);
    EXPECT_TRUE(t.IsRSMatrix());
    EXPECT_FALSE(t.IsUniformScale());
    EXPECT_EQ(t.GetScale(), Vector3<float>(3, 3, 3)); // SetMatrix left it alone
    t.MakeUnitScale();
    EXPECT_TRUE(t.IsUniformScale());
    EXPECT_FALSE(t.IsIdentity());

    // A scale set on the general form does not bring back the rotation-scale form.
    t.SetMatrix(Matrix3<float>::IDENTITY);
    // The factor 5 is stored and can be read back, but it has no part in the placement while the
    // matrix is general.
    t.SetScale(Vector3<float>(5, 5, 5));
    EXPECT_FALSE(t.IsUniformScale());
    EXPECT_EQ(t.GetUniformScale(), 5.0f);

    // An in-place edit under the identity status changes nothing until a setter runs.
    oxGenericTransformation<float> edited;
    // GetRotate hands out a writable reference and changes no status. The setter below ends the
    // identity, and from then on the edited matrix counts: (1, 2, 3) becomes (2, 4, 6).
    edited.GetRotate() = Matrix3<float>(2, 0, 0, 0, 2, 0, 0, 0, 2);
    EXPECT_EQ(edited.ApplyForward(Vector3<float>(1, 2, 3), true), Vector3<float>(1, 2, 3));
    edited.SetTranslate(Vector3<float>::ZERO);
    EXPECT_EQ(edited.ApplyForward(Vector3<float>(1, 2, 3), true), Vector3<float>(2, 4, 6));
}

TEST(GenericTransformation, IsFiniteLooksAtEveryValue)
{
    oxGenericTransformation<float> t;
    EXPECT_TRUE(t.IsFinite());
    // The NaN is written under the identity status, where the matrix is not used for points;
    // IsFinite has to look at the stored fields all the same.
    t.GetRotate()[2][1] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(t.IsFinite());
    t.MakeIdentity();
    t.SetScale(Vector3<float>(1, std::numeric_limits<float>::infinity(), 1));
    EXPECT_FALSE(t.IsFinite());
}

// An unequal scale on the left of a rotation gives S R, which in general cannot be written as R'
// S'. This quarter turn happens to allow it, as R times the factors (1, 2, 1), but Product goes by
// the statuses and does not search for such cases.
TEST(GenericTransformation, ProductOfScaleAndRotationIsGeneral)
{
    oxGenericTransformation<float> scale;
    scale.SetScale(Vector3<float>(2, 1, 1));
    const Matrix3<float> quarterTurn(0, -1, 0, 1, 0, 0, 0, 0, 1);
    oxGenericTransformation<float> turn;
    turn.SetRotate(quarterTurn);

    oxGenericTransformation<float> product;
    product.Product(scale, turn);
    EXPECT_FALSE(product.IsIdentity());
    EXPECT_FALSE(product.IsRSMatrix());
    EXPECT_FALSE(product.IsUniformScale());
    EXPECT_EQ(product.GetMatrix(), Matrix3<float>(2, 0, 0, 0, 1, 0, 0, 0, 1) * quarterTurn);
    // The turn takes (1, 0, 0) to (0, 1, 0), and the scale along x then leaves it alone. In the
    // wrong order the result would be (0, 2, 0).
    EXPECT_EQ(product.ApplyForward(Vector3<float>(1, 0, 0), true), Vector3<float>(0, 1, 0));
}

TEST(GenericTransformation, ProductWithAnIdentityCopiesTheOther)
{
    const oxGenericTransformation<float> other =
        rotationScale<float>(rotation<float>(0, 0, 1, 0.3f), Vector3<float>(1, 2, 3), Vector3<float>(4, 5, 6));
    oxGenericTransformation<float> identity;
    identity.GetRotate() = Matrix3<float>(); // stale fields under the identity status

    oxGenericTransformation<float> left, right;
    left.Product(identity, other);
    right.Product(other, identity);
    // Exact equality covers the statuses too, so the product must copy the other operand;
    // multiplying by the overwritten matrix would show here.
    EXPECT_TRUE(left == other);
    EXPECT_TRUE(right == other);

    oxGenericTransformation<float> both;
    both.SetTranslate(Vector3<float>(9, 9, 9));
    // The target's old translation (9, 9, 9) must not survive in a product of two identities.
    both.Product(identity, identity);
    EXPECT_TRUE(both.IsIdentity());
}

TEST(GenericTransformation, ProductKeepsTheRotationScaleForm)
{
    // Uniform left operand: the scales multiply, the form stays.
    oxGenericTransformation<float> a;
    a.SetRotate(rotation<float>(0, 0, 1, 0.5f));
    a.SetUniformScale(2);
    a.SetTranslate(Vector3<float>(1, 0, 0));
    oxGenericTransformation<float> b =
        rotationScale<float>(rotation<float>(1, 0, 0, 0.25f), Vector3<float>(1, 2, 3), Vector3<float>(0, 1, 0));
    oxGenericTransformation<float> ab;
    // A uniform scale commutes with a rotation: Ra 2 Rb Sb = (Ra Rb)(2 Sb). The factors become 2 *
    // (1, 2, 3) = (2, 4, 6), and the matrix is the plain product of the rotations.
    ab.Product(a, b);
    EXPECT_TRUE(ab.IsRSMatrix());
    EXPECT_FALSE(ab.IsUniformScale());
    EXPECT_EQ(ab.GetScale(), Vector3<float>(2, 4, 6));
    EXPECT_EQ(ab.GetMatrix(), a.GetMatrix() * b.GetMatrix());

    b.SetScale(Vector3<float>(0.5f, 0.5f, 0.5f));
    ab.Product(a, b);
    EXPECT_TRUE(ab.IsUniformScale());
    EXPECT_EQ(ab.GetScale(), Vector3<float>(1, 1, 1));

    // Two plain scales: per-axis products, translation through a.
    const oxGenericTransformation<float> sa =
        rotationScale<float>(Matrix3<float>::IDENTITY, Vector3<float>(2, 1, 4), Vector3<float>(1, 1, 1));
    const oxGenericTransformation<float> sb =
        rotationScale<float>(Matrix3<float>::IDENTITY, Vector3<float>(2, 4, 1), Vector3<float>(1, 2, 3));
    oxGenericTransformation<float> s;
    // The factors multiply to (2*2, 1*4, 4*1) = (4, 4, 4), so the result is uniform although
    // neither operand is. The translation of sb goes through sa: (2*1+1, 1*2+1, 4*3+1) = (3, 3,
    // 13).
    s.Product(sa, sb);
    EXPECT_TRUE(s.IsRSMatrix());
    EXPECT_TRUE(s.IsUniformScale());
    EXPECT_FALSE(s.IsIdentity());
    EXPECT_EQ(s.GetScale(), Vector3<float>(4, 4, 4));
    EXPECT_EQ(s.GetTranslate(), Vector3<float>(3, 3, 13));
    EXPECT_EQ(s.GetMatrix(), Matrix3<float>::IDENTITY);
}

TEST(GenericTransformation, InverseMovesMirrorsIntoTheScale)
{
    const Matrix3<float> r = rotation<float>(1, 1, 0, 0.9f);
    const Vector3<float> t(3, -1, 2);

    oxGenericTransformation<float> oddInverse;
    // With M = diag(-1, 1, 1) the inverse is M R^T / 2. It is rewritten as (M R^T M)(M / 2), whose
    // first part has determinant +1 and whose second part gives the factors (-0.5, 0.5, 0.5).
    rotationScale<float>(r, Vector3<float>(-2, 2, 2), t).Inverse(oddInverse);
    EXPECT_EQ(oddInverse.GetScale(), Vector3<float>(-0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(oddInverse.IsRSMatrix());
    EXPECT_FALSE(oddInverse.IsUniformScale());
    EXPECT_FALSE(oddInverse.IsIdentity());
    EXPECT_NEAR(oddInverse.GetMatrix().Determinant(), 1.0f, 1e-5f);

    oxGenericTransformation<float> evenInverse;
    // Two negative signs form a half turn, which is itself a rotation. It can be taken into the
    // matrix, and a uniform factor of 0.5 remains.
    rotationScale<float>(r, Vector3<float>(-2, -2, 2), t).Inverse(evenInverse);
    EXPECT_EQ(evenInverse.GetScale(), Vector3<float>(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(evenInverse.IsUniformScale());
    EXPECT_NEAR(evenInverse.GetMatrix().Determinant(), 1.0f, 1e-5f);

    // Skewed scale: the general form.
    oxGenericTransformation<float> skewed;
    // The inverse is diag(1, 1/2, 1/3) R^T, with the unequal factors on the left of the rotation,
    // so it needs the general form. The scale field is then set to 1.
    rotationScale<float>(r, Vector3<float>(1, 2, 3), t).Inverse(skewed);
    EXPECT_FALSE(skewed.IsRSMatrix());
    EXPECT_FALSE(skewed.IsUniformScale());
    EXPECT_EQ(skewed.GetScale(), Vector3<float>(1, 1, 1));

    // Inverting into itself works as well.
    oxGenericTransformation<float> self = rotationScale<float>(r, Vector3<float>(-2, 2, 2), t);
    // Source and target are the same object, so the old rotation, scale and translation must be
    // read before they are replaced.
    self.Inverse(self);
    EXPECT_TRUE(self == oddInverse);
}

TEST(GenericTransformation, DegenerateInversesGiveDegenerateValues)
{
    oxGenericTransformation<float> zero;
    zero.SetUniformScale(0);
    zero.SetTranslate(Vector3<float>(1, 2, 3));
    const float huge = Wm4::Math<float>::MAX_REAL;
    // The single-point forms test for a zero scale and return the largest finite number in each
    // component instead of dividing.
    EXPECT_EQ(zero.ApplyInverse(Vector3<float>(4, 5, 6), true), Vector3<float>(huge, huge, huge));
    EXPECT_EQ(zero.InvertVector(Vector3<float>(4, 5, 6)), Vector3<float>(huge, huge, huge));
    Vector3<float> in(4, 5, 6), out;
    zero.ApplyInverse(1, &in, &out); // no test in the batch form: 1/0
    EXPECT_FALSE(std::isfinite(out[0]));

    // A singular general matrix inverts to zero: linear part and translation.
    const oxGenericTransformation<float> flat =
        general<float>(Matrix3<float>(1, 0, 0, 0, 1, 0, 0, 0, 0), Vector3<float>(1, 2, 3));
    oxGenericTransformation<float> inverse;
    flat.Inverse(inverse);
    EXPECT_EQ(inverse.GetMatrix(), Matrix3<float>::ZERO);
    EXPECT_EQ(inverse.GetTranslate(), Vector3<float>::ZERO);
    EXPECT_TRUE(inverse.IsFinite());

    oxGenericTransformation<float> flatScale;
    // Unlike the singular matrix above, a single zero factor is not caught: it is inverted as 1/0,
    // and the result holds values that are not finite.
    flatScale.SetScale(Vector3<float>(1, 0, 2));
    flatScale.Inverse(inverse);
    EXPECT_FALSE(inverse.IsFinite());

    // A zero normal has no direction and stays zero instead of becoming NaN. The last check shows
    // that an identity normalises as well: (0, 3, 4) has length 5 and gives (0, 0.6, 0.8).
    EXPECT_EQ(flat.ApplyNormal(Vector3<float>::ZERO), Vector3<float>::ZERO);
    EXPECT_EQ(oxGenericTransformation<float>().ApplyNormal(Vector3<float>::ZERO), Vector3<float>::ZERO);
    EXPECT_EQ(oxGenericTransformation<float>().ApplyNormal(Vector3<float>(0, 3, 4)), Vector3<float>(0, 0.6f, 0.8f));
}

// A shear scaled to millimetres has a determinant near 1e-9: it is as regular
// as the same placement in metres, and every inverse path must treat it so.
template <class T>
void checkMillimetreScaleGeneralForm()
{
    const T s = T(0.001);
    const Matrix3<T> shear(1, T(0.3), 0, 0, 1, T(-0.2), T(0.1), 0, 1);
    // The shear has determinant 1 - 0.3 * 0.02 = 0.994, and the factor 0.001 on three axes brings
    // it to about 9.94e-10. A fixed small limit on the determinant would take this matrix for a
    // singular one.
    const Matrix3<T> m = rotation<T>(1, -2, 3, T(0.9)) * shear * s;
    const oxGenericTransformation<T> t = general<T>(m, Vector3<T>(T(12.5), T(-3), T(0.75)));
    ASSERT_FALSE(t.IsRSMatrix());

    const Vector3<T> local(T(250), T(-125), T(500));
    const Vector3<T> world = t.ApplyForward(local, true);
    // The tolerance is relative to the length of local, about 573, which gives about 0.57 in
    // float. Going back multiplies the rounding error of world by about 1000, so a limit fit for
    // world coordinates would be too tight.
    const T tolerance = T(sizeof(T) == sizeof(float) ? 1e-3 : 1e-9) * local.Length();

    oxGenericTransformation<T> inverse;
    t.Inverse(inverse);
    EXPECT_LT((inverse.ApplyForward(world, true) - local).Length(), tolerance);
    EXPECT_LT((t.ApplyInverse(world, true) - local).Length(), tolerance);
    Vector3<T> back;
    t.ApplyInverse(1, &world, &back);
    EXPECT_LT((back - local).Length(), tolerance);
    const Vector3<T> direction(T(1), T(2), T(-1));
    EXPECT_LT((t.InvertVector(t.ApplyForward(direction, false)) - direction).Length(),
              T(sizeof(T) == sizeof(float) ? 1e-4 : 1e-12));

    // The image of a normal is perpendicular to the images of the surface's tangents.
    const Vector3<T> a(1, 0, 0), b(T(0.5), 1, T(0.25));
    const Vector3<T> normal = t.ApplyNormal(a.Cross(b));
    EXPECT_NEAR(double(normal.Length()), 1.0, 1e-5);
    Vector3<T> imageA = t.ApplyForward(a, false), imageB = t.ApplyForward(b, false);
    // The images of the tangents are only about 0.001 long. Without normalising them, the dot
    // products would be near zero for a wrong normal too, and the checks could not fail as they
    // should.
    imageA.Normalize();
    imageB.Normalize();
    EXPECT_NEAR(double(normal.Dot(imageA)), 0.0, 1e-5);
    EXPECT_NEAR(double(normal.Dot(imageB)), 0.0, 1e-5);

    // The image of a plane holds the images of its points.
    const Plane3<T> plane(Vector3<T>(0, T(0.6), T(0.8)), local);
    const Plane3<T> image = t.ApplyForward(plane);
    EXPECT_NEAR(double(image.Normal.Length()), 1.0, 1e-5);
    // A cross product with the plane's normal is perpendicular to that normal, so the added steps
    // stay in the plane through local.
    for (const Vector3<T>& p : {local, local + a.Cross(plane.Normal) * T(40), local + b.Cross(plane.Normal) * T(-70)})
        EXPECT_NEAR(double(image.DistanceTo(t.ApplyForward(p, true))), 0.0, 1e-5);
}

TEST(GenericTransformation, MillimetreScaleGeneralFormInverts)
{
    checkMillimetreScaleGeneralForm<float>();
    checkMillimetreScaleGeneralForm<double>();
}

TEST(GenericTransformation, PlanesUnderUniformScaleAreNotRenormalised)
{
    oxGenericTransformation<float> t;
    t.SetUniformScale(2);
    t.SetTranslate(Vector3<float>(0, 0, 1));
    // The plane z = 3 is scaled by 2 and moved up by 1, so it lands at z = 7: N'.T is 1 and c s is
    // 3 * 2. The factors (1, 1, 2) below give the same plane by the path for unequal scales.
    const Plane3<float> image = t.ApplyForward(Plane3<float>(Vector3<float>(0, 0, 1), 3));
    EXPECT_EQ(image.Normal, Vector3<float>(0, 0, 1));
    EXPECT_EQ(image.Constant, 7.0f); // N'.T + c s

    t.SetScale(Vector3<float>(1, 1, 2));
    const Plane3<float> skewed = t.ApplyForward(Plane3<float>(Vector3<float>(0, 0, 1), 3));
    EXPECT_EQ(skewed.Normal, Vector3<float>(0, 0, 1));
    EXPECT_EQ(skewed.Constant, 7.0f);
}

TEST(GenericTransformation, DecompositionCases)
{
    // Short translations are dropped: an exact identity.
    Matrix4<float> nearly(false);
    nearly[3][0] = 0.0005f;
    oxGenericTransformation<float> t;
    // Leaves an old scale in the target. The exact comparison shows that decomposing replaces
    // every field, and that the translation of 0.0005 is dropped.
    t.SetScale(Vector3<float>(9, 9, 9));
    t.FromHomogeneousMatrix(nearly, true);
    EXPECT_TRUE(t == oxGenericTransformation<float>());

    // A mirror: negative first factor, proper rotation.
    const Matrix3<float> r = rotation<float>(0, 1, 1, 0.4f);
    oxGenericTransformation<float> mirror;
    // The factors (3, 3, -3) mirror the third axis. The decomposition reports the minus sign on
    // the first factor instead and turns the first and third columns of the matrix over to match,
    // which keeps its determinant at +1.
    mirror.SetMatrix(r * Matrix3<float>(3, 3, -3));
    Matrix4<float> h;
    mirror.GetHomogeneous(h);
    t.FromHomogeneousMatrix(h, true);
    EXPECT_TRUE(t.IsRSMatrix());
    EXPECT_FALSE(t.IsIdentity());
    EXPECT_LT(t.GetScale()[0], 0.0f);
    EXPECT_NEAR(t.GetScale()[0], -3.0f, 1e-5f);
    EXPECT_NEAR(t.GetScale()[1], 3.0f, 1e-5f);
    EXPECT_NEAR(t.GetMatrix().Determinant(), 1.0f, 1e-5f);

    // A shear: general form, unit scale.
    Matrix4<float> shear(false);
    // Row 1 is the image of the y axis, now (0.5, 1, 0), so the point (0, 2, 0) goes to (1, 2, 0).
    shear[1][0] = 0.5f; // the image of y leans along x
    t.FromHomogeneousMatrix(shear, true);
    EXPECT_FALSE(t.IsRSMatrix());
    EXPECT_FALSE(t.IsUniformScale());
    EXPECT_FALSE(t.IsIdentity());
    EXPECT_EQ(t.GetScale(), Vector3<float>(1, 1, 1));
    EXPECT_EQ(t.ApplyForward(Vector3<float>(0, 2, 0), true), Vector3<float>(1, 2, 0));

    // All-zero linear part: zero matrix and uniform scale 0.
    Matrix4<float> collapse;
    // The matrix starts as all zeros; only the corner is set, so that it is still a homogeneous
    // matrix.
    collapse[3][3] = 1;
    t.FromHomogeneousMatrix(collapse, true);
    EXPECT_TRUE(t.IsRSMatrix());
    EXPECT_TRUE(t.IsUniformScale());
    EXPECT_FALSE(t.IsIdentity());
    EXPECT_EQ(t.GetMatrix(), Matrix3<float>::ZERO);
    EXPECT_EQ(t.GetScale(), Vector3<float>(0, 0, 0));

    // Uniform scale without rotation keeps the exact identity matrix.
    Matrix4<float> scaled(false);
    scaled[0][0] = scaled[1][1] = scaled[2][2] = 4;
    t.FromHomogeneousMatrix(scaled, true);
    EXPECT_EQ(t.GetMatrix(), Matrix3<float>::IDENTITY);
    EXPECT_EQ(t.GetScale(), Vector3<float>(4, 4, 4));
    EXPECT_TRUE(t.IsUniformScale());

    // Round trip of a proper rotation with positive factors.
    const oxGenericTransformation<float> placed =
        rotationScale<float>(r, Vector3<float>(0.5f, 2, 7), Vector3<float>(10, -20, 30));
    placed.GetHomogeneous(h);
    t.FromHomogeneousMatrix(h, true);
    // The tolerant comparison is used because the factors and the rotation are worked out again
    // from their rounded products.
    EXPECT_TRUE(t.Equals(placed));
    EXPECT_TRUE(t.IsRSMatrix());
}

TEST(GenericTransformation, Norm)
{
    oxGenericTransformation<float> t;
    t.SetRotate(Matrix3<float>(Vector3<float>::UNIT_Z, Wm4::Math<float>::PI / 4));
    // With equal factors the norm is the largest sum of absolute values in a matrix row: cos 45 +
    // sin 45 degrees = sqrt(2).
    EXPECT_FLOAT_EQ(t.GetNorm(), std::sqrt(2.0f));
    t.SetScale(Vector3<float>(1.01f, 1, 1));
    EXPECT_EQ(t.GetNorm(), 1.01f);
    t.SetScale(Vector3<float>(1, -3, 2));
    // With unequal factors the norm is the largest factor without its sign, here |-3|. The general
    // form below goes back to row sums: 3, 1 and 1.5 give 3.
    EXPECT_EQ(t.GetNorm(), 3.0f);
    t.SetMatrix(Matrix3<float>(1, -2, 0, 0, 1, 0, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(t.GetNorm(), 3.0f);
}

TEST(GenericTransformation, ExactAndTolerantEquality)
{
    oxGenericTransformation<float> a, b;
    a.SetRotate(Matrix3<float>(1, 0, 0, 0, 1, 0, 0, 0, 1));
    // -0 and 0 are equal as numbers, yet == tells them apart in the matrix. Equals treats them as
    // the same.
    b.SetRotate(Matrix3<float>(1, -0.0f, 0, 0, 1, 0, 0, 0, 1));
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a.Equals(b));

    b = a;
    EXPECT_TRUE(a == b);
    b.SetMatrix(a.GetMatrix()); // statuses differ, values equal
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a.Equals(b));

    b = a;
    // 0.002 and 0.0005 lie on either side of the tolerance that Equals allows for a translation.
    b.SetTranslate(Vector3<float>(0.002f, 0, 0));
    EXPECT_FALSE(b.Equals(a));
    b.SetTranslate(Vector3<float>(0.0005f, 0, 0));
    EXPECT_TRUE(b.Equals(a));

    b = a;
    b.SetTranslate(Vector3<float>(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    // A NaN in the translation makes the object unequal to itself, so the translation is compared
    // by value and not by its bytes.
    EXPECT_FALSE(b == b);
}

} // namespace
