/*
 * Builds affine matrices from translation, Euler angles and scale, and takes them apart again.
 * SetTRS multiplies the scale into the rotation rows that SetR makes and puts the translation in
 * row 3. Going back, GetR needs GetS to strip the scale first. A round trip may give other angles
 * or signs of scale than those put in.
 */
#include "platform/fbxsdk/FbxAMatrix.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ox::fbx {

namespace {

// Degrees in one radian: dividing by it gives radians, multiplying gives degrees.
constexpr double kDegrees = 180.0 / std::numbers::pi;

// Determinant of the upper 3x3 block; GetS needs only its sign, which is negative for a mirror.
double det3(const double m[4][4])
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

} // namespace

FbxAMatrix::FbxAMatrix()
{
    SetIdentity();
}

FbxAMatrix::FbxAMatrix(const FbxDouble3& translation, const FbxDouble3& rotation, const FbxDouble3& scaling)
{
    SetTRS(translation, rotation, scaling);
}

void FbxAMatrix::SetIdentity()
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            mData[r][c] = r == c ? 1.0 : 0.0;
}

void FbxAMatrix::SetR(const FbxDouble3& rotation)
{
    // Also resets row 3 and column 3, which the terms below leave alone.
    SetIdentity();
    const double a = rotation[0] / kDegrees, b = rotation[1] / kDegrees, g = rotation[2] / kDegrees;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cg = std::cos(g),
                 sg = std::sin(g);
    // Rows of Rx * Ry * Rz in the row-vector form, the transpose of Rz Ry Rx.
    mData[0][0] = cg * cb;
    mData[0][1] = sg * cb;
    mData[0][2] = -sb;
    mData[1][0] = cg * sb * sa - sg * ca;
    mData[1][1] = sg * sb * sa + cg * ca;
    mData[1][2] = cb * sa;
    mData[2][0] = cg * sb * ca + sg * sa;
    mData[2][1] = sg * sb * ca - cg * sa;
    mData[2][2] = cb * ca;
}

void FbxAMatrix::SetTRS(const FbxDouble3& translation, const FbxDouble3& rotation, const FbxDouble3& scaling)
{
    // Must come first, as it resets the whole matrix. Scaling whole rows makes the scale act on a
    // point before the rotation does.
    SetR(rotation);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            mData[r][c] *= scaling[r];
    for (int c = 0; c < 3; ++c)
        mData[3][c] = translation[c];
}

FbxDouble3 FbxAMatrix::GetT() const
{
    return {mData[3][0], mData[3][1], mData[3][2]};
}

FbxDouble3 FbxAMatrix::GetS() const
{
    FbxDouble3 scale{};
    for (int r = 0; r < 3; ++r)
        scale[r] = std::sqrt(mData[r][0] * mData[r][0] + mData[r][1] * mData[r][1] + mData[r][2] * mData[r][2]);
    // Lengths carry no sign, so a mirror is put on X whichever axis it came from: an unrotated
    // scale of (1, -2, 1) comes back as (-1, 2, 1), and GetR makes up for it with a half turn
    // about Z.
    if (det3(mData) < 0.0)
        scale[0] = -scale[0];
    return scale;
}

FbxDouble3 FbxAMatrix::GetR() const
{
    const FbxDouble3 scale = GetS();
    double m[3][3];
    // A row of zero length has no direction; the identity row takes its place and avoids a
    // division by zero.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = scale[r] != 0.0 ? mData[r][c] / scale[r] : (r == c ? 1.0 : 0.0);
    // Rounding can push the value just past 1, where asin would give NaN.
    const double sb = std::clamp(-m[0][2], -1.0, 1.0);
    const double b = std::asin(sb);
    // At gimbal lock the Z angle stays 0 and X takes the combined turn: X 30, Y 90, Z 10 comes
    // back as X 20, Y 90, Z 0.
    double a = 0.0, g = 0.0;
    if (std::abs(sb) < 0.9999999) {
        a = std::atan2(m[1][2], m[2][2]);
        g = std::atan2(m[0][1], m[0][0]);
    } else {
        // Gimbal lock: the Z turn folds into the X turn.
        a = std::atan2(sb * m[1][0], m[1][1]);
    }
    return {a * kDegrees, b * kDegrees, g * kDegrees};
}

FbxAMatrix FbxAMatrix::operator*(const FbxAMatrix& other) const
{
    FbxAMatrix result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += mData[r][k] * other.mData[k][c];
            result.mData[r][c] = sum;
        }
    return result;
}

FbxDouble3 FbxAMatrix::MultT(const FbxDouble3& p) const
{
    FbxDouble3 out{};
    // The point counts as a row ending in 1, so row 3 is added once.
    for (int c = 0; c < 3; ++c)
        out[c] = p[0] * mData[0][c] + p[1] * mData[1][c] + p[2] * mData[2][c] + mData[3][c];
    return out;
}

bool FbxAMatrix::IsFinite() const
{
    for (const auto& row : mData)
        for (double value : row)
            if (!std::isfinite(value))
                return false;
    return true;
}

} // namespace ox::fbx
