#pragma once

#include "platform/fbxsdk/FbxSdkApi.h"
#include "platform/fbxsdk/FbxTypes.h"

namespace ox::fbx {

// An affine transform in the row-vector form of FBX files: a point p maps to
// p * M, the translation is row 3, and A * B applies A first. Rotations are
// Euler angles in degrees applied about X, then Y, then Z.
class OX_FBXSDK_API FbxAMatrix {
public:
    FbxAMatrix();
    FbxAMatrix(const FbxDouble3& translation, const FbxDouble3& rotation, const FbxDouble3& scaling);

    void SetIdentity();
    void SetTRS(const FbxDouble3& translation, const FbxDouble3& rotation, const FbxDouble3& scaling);
    // Only the rotation, no translation or scale.
    void SetR(const FbxDouble3& rotation);

    FbxDouble3 GetT() const;
    // Euler angles of the rotation left once the scale is divided out.
    FbxDouble3 GetR() const;
    // Lengths of the three basis rows; the first is negative for a mirror.
    FbxDouble3 GetS() const;

    double Get(int row, int column) const { return mData[row][column]; }
    void Set(int row, int column, double value) { mData[row][column] = value; }
    FbxAMatrix operator*(const FbxAMatrix& other) const;
    FbxDouble3 MultT(const FbxDouble3& point) const;
    bool IsFinite() const;

private:
    double mData[4][4];
};

} // namespace ox::fbx
