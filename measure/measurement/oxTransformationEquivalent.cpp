/*
 * Reduces a transformation to what it does to a shape, so that two of them can be compared.
 * setTransform splits off the rotation, divides by the largest diagonal entry and settles on the
 * simplest form that fits: identity, scale or triangular matrix. The comparisons look at the form
 * first and then only at the entries which that form uses, so the flags and the matrix must be set
 * together.
 */
#include "measure/measurement/oxTransformationEquivalent.h"

#include "platform/wm4/Wm4Matrix3.h"

#include <cmath>

namespace ox {

namespace {

// Positions in the row-by-row 3x3 matrix: the diagonal, and below it the three entries above the
// diagonal.
constexpr int kDiagonal[3] = {0, 4, 8};
constexpr int kUpper[3] = {1, 2, 5};

bool near(float a, float b)
{
    return std::fabs(a - b) <= oxTransformationEquivalent::kTolerance;
}

bool allNear(const float* a, const float* b, const int* entries, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!near(a[entries[i]], b[entries[i]]))
            return false;
    }
    return true;
}

// The first pair of entries that differs decides.
int compareEntries(const float* a, const float* b, const int* entries, int count)
{
    for (int i = 0; i < count; ++i) {
        if (a[entries[i]] != b[entries[i]])
            return a[entries[i]] < b[entries[i]] ? -1 : 1;
    }
    return 0;
}

} // namespace

void oxTransformationEquivalent::setTransform(const oxGenericTransformation<float>& T)
{
    for (float& entry : mMatrix)
        entry = 0.0f;
    // A uniform scale leaves the shape alone, so scaling by 5 ends as the same identity as no
    // scaling.
    if (T.IsIdentity() || T.IsUniformScale()) {
        mMatrix[0] = mMatrix[4] = mMatrix[8] = 1.0f;
        mIsIdentity = mIsScale = true;
        return;
    }
    mIsIdentity = false;
    Wm4::Matrix3<double> A;
    // Here the matrix is a rotation times a scale, so the scale alone carries the shape and the
    // rotation need not be built.
    if (T.IsRSMatrix()) {
        const Wm4::Vector3<float>& s = T.GetScale();
        A.MakeDiagonal(s[0], s[1], s[2]);
        mIsScale = true;
    } else {
        const Wm4::Matrix3<float>& m = T.GetMatrix();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                A(r, c) = m(r, c);
        mIsScale = false;
    }
    Wm4::Matrix3<double> Q, D, U;
    // Q is the rotational factor and is dropped; D * U is the upper triangular remainder that
    // holds scale and shear.
    A.QDUDecomposition(Q, D, U);
    Wm4::Matrix3<double> S = D * U;
    double largest = S(0, 0);
    for (int i = 1; i < 3; ++i) {
        // Chosen by magnitude but kept with its sign, so the division turns this entry into
        // exactly 1. Scales (2, 4, 1) become (0.5, 1, 0.25).
        if (std::fabs(S(i, i)) > std::fabs(largest))
            largest = S(i, i);
    }
    // An all-zero diagonal is left undivided, which avoids a division by zero.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            mMatrix[3 * r + c] = float(largest != 0.0 ? S(r, c) / largest : S(r, c));
    // A general matrix without noticeable shear counts as a scale, so it can match one that was
    // given as rotation and scale.
    if (!mIsScale && near(mMatrix[1], 0.0f) && near(mMatrix[2], 0.0f) && near(mMatrix[5], 0.0f))
        mIsScale = true;
    if (!mIsScale)
        return;
    mMatrix[1] = mMatrix[2] = mMatrix[5] = 0.0f;
    // Values within the tolerance snap to the identity: (1, 0.9995, 1) becomes (1, 1, 1).
    if (near(mMatrix[0], 1.0f) && near(mMatrix[4], 1.0f) && near(mMatrix[8], 1.0f)) {
        mIsIdentity = true;
        mMatrix[0] = mMatrix[4] = mMatrix[8] = 1.0f;
    }
}

void oxTransformationEquivalent::getTransform(oxGenericTransformation<float>& out) const
{
    out = oxGenericTransformation<float>();
    if (mIsIdentity)
        return;
    if (mIsScale) {
        out.SetScale(Wm4::Vector3<float>(mMatrix[0], mMatrix[4], mMatrix[8]));
        return;
    }
    out.SetMatrix(Wm4::Matrix3<float>(mMatrix[0], mMatrix[1], mMatrix[2], mMatrix[3], mMatrix[4], mMatrix[5],
                                      mMatrix[6], mMatrix[7], mMatrix[8]));
}

// Identity sorts before scale, and scale before the full matrix. Within one form the tolerance is
// tested first, so diagonals that differ only by 0.5 and 0.5005 are not less either way.
bool oxTransformationEquivalent::operator<(const oxTransformationEquivalent& other) const
{
    if (mIsIdentity)
        return !other.mIsIdentity;
    if (mIsScale) {
        if (other.mIsIdentity)
            return false;
        if (!other.mIsScale)
            return true;
        if (allNear(mMatrix, other.mMatrix, kDiagonal, 3))
            return false;
        return compareEntries(mMatrix, other.mMatrix, kDiagonal, 3) < 0;
    }
    if (other.mIsIdentity || other.mIsScale)
        return false;
    static constexpr int kAll[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    if (allNear(mMatrix, other.mMatrix, kAll, 9))
        return false;
    // The diagonal outranks the entries above it, which decide only when the diagonals are exactly
    // equal.
    const int diagonal = compareEntries(mMatrix, other.mMatrix, kDiagonal, 3);
    if (diagonal != 0)
        return diagonal < 0;
    return compareEntries(mMatrix, other.mMatrix, kUpper, 3) < 0;
}

bool oxTransformationEquivalent::isEquivalent(const oxTransformationEquivalent& other) const
{
    if (mIsIdentity || other.mIsIdentity)
        return mIsIdentity == other.mIsIdentity;
    if (mIsScale != other.mIsScale)
        return false;
    if (mIsScale)
        return allNear(mMatrix, other.mMatrix, kDiagonal, 3);
    static constexpr int kAll[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    return allNear(mMatrix, other.mMatrix, kAll, 9);
}

} // namespace ox
