/*
 * Converts Wm4 vectors between precisions and sizes, builds normalised Gaussian kernels and maps
 * points between object space and the window. The functions share no state and hand results back
 * by value or through output references. ProjectToScreen and UnprojectFromScreen both apply
 * modelView before projection. Their y conventions differ: a pixel from ProjectToScreen fits
 * UnprojectFromScreen only when it was computed with flipY, because the latter counts y from the
 * bottom.
 */
#include "scenegraph/math/oxMathUtils.h"

#include <cmath>
#include <utility>

namespace ox {
namespace oxMathUtils {

Wm4::Vector3<float> ConvertToFloat(const Wm4::Vector3<double>& v)
{
    return Wm4::Vector3<float>(float(v[0]), float(v[1]), float(v[2]));
}

Wm4::Vector2<float> ConvertToFloat(const Wm4::Vector2<double>& v)
{
    return Wm4::Vector2<float>(float(v[0]), float(v[1]));
}

Wm4::Vector3<double> ConvertToDouble(const Wm4::Vector3<float>& v)
{
    return Wm4::Vector3<double>(v[0], v[1], v[2]);
}

Wm4::Vector2<double> ConvertToDouble(const Wm4::Vector2<float>& v)
{
    return Wm4::Vector2<double>(v[0], v[1]);
}

Wm4::Vector3<float> ConvertToVector3(const Wm4::Vector4<float>& v)
{
    return Wm4::Vector3<float>(v[0], v[1], v[2]);
}

Wm4::Vector4<float> ConvertToVector4(const Wm4::Vector3<float>& v)
{
    return Wm4::Vector4<float>(v[0], v[1], v[2], 1.0f);
}

Wm4::Vector3<float> Multiply(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b)
{
    return Wm4::Vector3<float>(a[0] * b[0], a[1] * b[1], a[2] * b[2]);
}

float GaussianValue(float sigma, float x, float mean)
{
    const float d = x - mean;
    const float exponent = -(d * d) / (2.0f * (sigma * sigma));
    return std::exp(exponent) / (std::sqrt(2.0f * Wm4::Math<float>::PI) * sigma);
}

void ComputeGaussianArray(float sigma, int count, float range, float* values, float offset)
{
    if (count <= 0)
        return;
    // The halving is an integer division: count 5 and range 2 give step 2 / 2 = 1 and samples at
    // -2, -1, 0, 1, 2 when offset is 0.
    const float step = range / float((count - 1) / 2);
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float x = float(i) * step - range - offset;
        values[i] = GaussianValue(sigma, x, 0.0f);
        sum += values[i];
    }
    // Dividing by the sum cancels the constant factor of the density, so only the ratios between
    // samples matter.
    for (int i = 0; i < count; ++i)
        values[i] /= sum;
}

bool ProjectToScreen(const Wm4::Vector3<float>& point, const Wm4::Matrix4<float>& modelView,
                     const Wm4::Matrix4<float>& projection, int width, int height, Wm4::Vector2<float>& pixel,
                     bool flipY)
{
    pixel = Wm4::Vector2<float>(-1.0f, -1.0f);
    const Wm4::Vector4<float> eye = ConvertToVector4(point) * modelView;
    const Wm4::Vector4<float> clip = eye * projection;
    // A zero w has no finite image; pixel then keeps the (-1, -1) set above.
    if (clip[3] == 0.0f)
        return false;

    const Wm4::Vector3<float> ndc(clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3]);
    const float w = float(width);
    const float h = float(height);
    // Maps [-1, 1] to the window: x = 0.5 with width 800 gives pixel 600, and y = 0.5 with height
    // 600 gives 600 - 450 = 150 from the top.
    pixel[0] = (ndc[0] * 0.5f + 0.5f) * w;
    pixel[1] = h - (ndc[1] * 0.5f + 0.5f) * h;
    if (flipY)
        pixel[1] = h - pixel[1];
    // Only depth decides the result; a point left or right of the window still returns true.
    return -1.0f <= ndc[2] && ndc[2] <= 1.0f;
}

namespace {

// Gauss-Jordan elimination on [m | I], choosing in each column the row with
// the largest absolute pivot.
bool invertByPartialPivoting(const Wm4::Matrix4<float>& m, Wm4::Matrix4<float>& inverse)
{
    float a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[r][c];
            a[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
    }

    for (int col = 0; col < 4; ++col) {
        int pivotRow = col;
        for (int r = col + 1; r < 4; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivotRow][col]))
                pivotRow = r;
        }
        if (!(a[pivotRow][col] != 0.0f))
            return false;
        if (pivotRow != col)
            std::swap(a[pivotRow], a[col]);

        // Pivot and factor are copied first, since the loops that use them overwrite the element
        // they came from.
        const float pivot = a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] /= pivot;
        // Rows above the pivot are cleared too, so no back substitution is needed and the right
        // half ends up as the inverse.
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            const float factor = a[r][col];
            for (int c = 0; c < 8; ++c)
                a[r][c] -= factor * a[col][c];
        }
    }

    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            inverse[r][c] = a[r][4 + c];
    }
    return true;
}

} // namespace

bool UnprojectFromScreen(const Wm4::Vector3<float>& window, const Wm4::Matrix4<float>& modelView,
                         const Wm4::Matrix4<float>& projection, int width, int height, Wm4::Vector3<float>& point)
{
    point = Wm4::Vector3<float>::ZERO;
    Wm4::Matrix4<float> inverse;
    // With row vectors (p * modelView) * projection equals p * (modelView * projection), so one
    // inverse undoes both steps.
    if (!invertByPartialPivoting(modelView * projection, inverse))
        return false;

    // Reverses the viewport mapping: x = 600 in a width of 800 gives 0.5, and depth 0.5 gives 0.
    const Wm4::Vector4<float> ndc(2.0f * window[0] / float(width) - 1.0f, 2.0f * window[1] / float(height) - 1.0f,
                                  2.0f * window[2] - 1.0f, 1.0f);
    const Wm4::Vector4<float> object = ndc * inverse;
    if (object[3] == 0.0f)
        return false;

    point = Wm4::Vector3<float>(object[0] / object[3], object[1] / object[3], object[2] / object[3]);
    return true;
}

} // namespace oxMathUtils
} // namespace ox
