#include "scenegraph/math/oxMathUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace mu = ox::oxMathUtils;
using Wm4::Matrix4;
using Wm4::Vector2;
using Wm4::Vector3;
using Wm4::Vector4;

namespace {

TEST(MathUtils, Conversions)
{
    EXPECT_EQ(mu::ConvertToFloat(Vector3<double>(0.1, -2, 1e300)), Vector3<float>(0.1f, -2, INFINITY));
    EXPECT_EQ(mu::ConvertToFloat(Vector2<double>(0.1, 3)), Vector2<float>(0.1f, 3));
    EXPECT_EQ(mu::ConvertToDouble(Vector3<float>(0.1f, 2, 3)), Vector3<double>(double(0.1f), 2, 3));
    EXPECT_EQ(mu::ConvertToDouble(Vector2<float>(0.1f, 2)), Vector2<double>(double(0.1f), 2));
    EXPECT_EQ(mu::ConvertToVector3(Vector4<float>(2, 4, 6, 2)), Vector3<float>(2, 4, 6));
    EXPECT_EQ(mu::ConvertToVector4(Vector3<float>(2, 4, 6)), Vector4<float>(2, 4, 6, 1));
    EXPECT_EQ(mu::Multiply(Vector3<float>(2, -3, 0.5f), Vector3<float>(4, 5, 6)), Vector3<float>(8, -15, 3));
}

TEST(MathUtils, GaussianValueIsTheNormalDensity)
{
    for (float sigma : {0.5f, 1.0f, 3.0f}) {
        for (float x : {-2.0f, 0.0f, 0.7f, 4.0f}) {
            const double d = double(x) - 0.5;
            const double expected =
                std::exp(-d * d / (2.0 * sigma * sigma)) / (std::sqrt(2.0 * Wm4::Math<double>::PI) * sigma);
            EXPECT_NEAR(mu::GaussianValue(sigma, x, 0.5f), expected, 1e-6 * std::max(1.0, expected));
        }
    }
}

TEST(MathUtils, GaussianKernel)
{
    // Odd count: -range .. +range, symmetric, sums to 1.
    float values[5];
    mu::ComputeGaussianArray(1.5f, 5, 2.0f, values, 0.0f);
    EXPECT_NEAR(std::accumulate(values, values + 5, 0.0), 1.0, 1e-6);
    EXPECT_EQ(values[0], values[4]);
    EXPECT_EQ(values[1], values[3]);
    for (int i = 0; i < 5; ++i) {
        const float x = float(i - 2);
        EXPECT_NEAR(values[i] / values[2], std::exp(-x * x / (2 * 1.5 * 1.5)), 1e-6) << i;
    }

    // Even count: -range, 0, range, 2 range.
    float even[4];
    mu::ComputeGaussianArray(1.0f, 4, 1.0f, even, 0.0f);
    EXPECT_EQ(even[0], even[2]);
    EXPECT_NEAR(even[3] / even[1], std::exp(-2.0), 1e-6);

    // The offset shifts every sample: x - offset.
    float shifted[3];
    mu::ComputeGaussianArray(1.0f, 3, 1.0f, shifted, 1.0f); // x = -2, -1, 0
    EXPECT_NEAR(shifted[2] / shifted[0], std::exp(2.0), 1e-5);

    // A range of 0 gives count equal values.
    float flat[5];
    mu::ComputeGaussianArray(1.0f, 5, 0.0f, flat, 0.0f);
    for (float v : flat)
        EXPECT_FLOAT_EQ(v, 0.2f);

    // Nothing written for a count of 0; no finite values for a count of 1.
    float untouched[1] = {42};
    mu::ComputeGaussianArray(1.0f, 0, 1.0f, untouched, 0.0f);
    EXPECT_EQ(untouched[0], 42.0f);
    mu::ComputeGaussianArray(1.0f, 1, 1.0f, untouched, 0.0f);
    EXPECT_FALSE(std::isfinite(untouched[0]));
}

// A camera at z = 5 looking down -z (row-vector layout: translation in row 3)
// and an OpenGL-style perspective projection, transposed for row vectors.
Matrix4<float> viewAtZ5()
{
    Matrix4<float> view(false);
    view[3][2] = -5;
    return view;
}

Matrix4<float> perspective(float near, float far)
{
    Matrix4<float> p; // zero
    p[0][0] = 2;      // 1 / tan(half fov) over an aspect of 1
    p[1][1] = 2;
    p[2][2] = (far + near) / (near - far);
    p[2][3] = -1;
    p[3][2] = 2 * far * near / (near - far);
    return p;
}

// The same projection worked out in double.
Vector3<double> referenceNdc(const Vector3<float>& point, const Matrix4<float>& modelView,
                             const Matrix4<float>& projection)
{
    double clip[4];
    double eye[4];
    const double p[4] = {point[0], point[1], point[2], 1};
    for (int c = 0; c < 4; ++c) {
        eye[c] = 0;
        for (int k = 0; k < 4; ++k)
            eye[c] += p[k] * modelView[k][c];
    }
    for (int c = 0; c < 4; ++c) {
        clip[c] = 0;
        for (int k = 0; k < 4; ++k)
            clip[c] += eye[k] * projection[k][c];
    }
    return Vector3<double>(clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3]);
}

TEST(MathUtils, ProjectToScreen)
{
    const Matrix4<float> view = viewAtZ5();
    const Matrix4<float> projection = perspective(1, 10);
    const int width = 640, height = 480;

    Vector2<float> pixel;
    EXPECT_TRUE(mu::ProjectToScreen(Vector3<float>(0, 0, 0), view, projection, width, height, pixel, false));
    EXPECT_EQ(pixel, Vector2<float>(320, 240));

    for (const Vector3<float>& p :
         {Vector3<float>(1, 0.5f, 0), Vector3<float>(-0.7f, -1.2f, 2), Vector3<float>(2, 2, -3)}) {
        const Vector3<double> ndc = referenceNdc(p, view, projection);
        ASSERT_TRUE(mu::ProjectToScreen(p, view, projection, width, height, pixel, false));
        EXPECT_NEAR(pixel[0], (ndc[0] * 0.5 + 0.5) * width, 1e-3);
        EXPECT_NEAR(pixel[1], height - (ndc[1] * 0.5 + 0.5) * height, 1e-3); // from the top
        Vector2<float> flipped;
        ASSERT_TRUE(mu::ProjectToScreen(p, view, projection, width, height, flipped, true));
        EXPECT_EQ(flipped[0], pixel[0]);
        EXPECT_EQ(flipped[1], float(height) - pixel[1]);
    }

    // Beyond the far plane: false, but the position is written.
    EXPECT_FALSE(mu::ProjectToScreen(Vector3<float>(0, 0, -20), view, projection, width, height, pixel, false));
    EXPECT_EQ(pixel, Vector2<float>(320, 240));

    // In the camera plane the projected w is 0.
    pixel = Vector2<float>(5, 5);
    EXPECT_FALSE(mu::ProjectToScreen(Vector3<float>(1, 1, 5), view, projection, width, height, pixel, false));
    EXPECT_EQ(pixel, Vector2<float>(-1, -1));
}

TEST(MathUtils, UnprojectInvertsTheFlippedProjection)
{
    // A model-view with zeros on its diagonal makes the elimination swap rows.
    Matrix4<float> view(0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.5f, -1, -6, 1);
    const Matrix4<float> projection = perspective(0.5f, 20);
    const int width = 800, height = 600;

    for (const Vector3<float>& p : {Vector3<float>(0, 0, 0), Vector3<float>(1, -2, 0.5f), Vector3<float>(-3, 1, 2)}) {
        Vector2<float> pixel;
        ASSERT_TRUE(mu::ProjectToScreen(p, view, projection, width, height, pixel, true));
        const Vector3<double> ndc = referenceNdc(p, view, projection);
        Vector3<float> back;
        ASSERT_TRUE(mu::UnprojectFromScreen(Vector3<float>(pixel[0], pixel[1], float((ndc[2] + 1) / 2)), view,
                                            projection, width, height, back));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], p[i], 2e-3) << i;
    }
}

TEST(MathUtils, UnprojectFailsOnASingularMatrix)
{
    Vector3<float> point(7, 7, 7);
    EXPECT_FALSE(mu::UnprojectFromScreen(Vector3<float>(10, 10, 0.5f), viewAtZ5(), Matrix4<float>(), 100, 100, point));
    EXPECT_EQ(point, Vector3<float>::ZERO);

    // A point mapped to infinity: the fourth component comes out 0.
    Matrix4<float> toInfinity(false);
    toInfinity[3][3] = 0;
    toInfinity[2][3] = 1; // w' = z
    toInfinity[3][2] = 1; // z' = z + w: at depth 1 (z' = w') the preimage has w = 0
    point = Vector3<float>(7, 7, 7);
    EXPECT_FALSE(
        mu::UnprojectFromScreen(Vector3<float>(50, 50, 1.0f), Matrix4<float>(false), toInfinity, 100, 100, point));
    EXPECT_EQ(point, Vector3<float>::ZERO);
}

} // namespace
