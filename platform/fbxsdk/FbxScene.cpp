/*
 * Defines the axis conventions of a scene and creates scenes with their root node. An axis system
 * is stored as signed integers; GetBasis turns them into three direction columns, and ConvertScene
 * combines the bases of the old and new system into one change matrix. It applies that matrix to
 * the root's direct children, then records the new system in the scene's settings.
 */
#include "platform/fbxsdk/FbxScene.h"

#include "platform/fbxsdk/FbxManager.h"
#include "platform/fbxsdk/FbxNode.h"

#include <cstdlib>

namespace ox::fbx {

const FbxSystemUnit FbxSystemUnit::mm(0.1);
const FbxSystemUnit FbxSystemUnit::cm(1.0);
const FbxSystemUnit FbxSystemUnit::m(100.0);

// Splits the signed axis into sign and magnitude, so -3 gives eZAxis with sign -1.
FbxAxisSystem::EUpVector FbxAxisSystem::GetUpVector(int& sign) const
{
    sign = mUp < 0 ? -1 : 1;
    return EUpVector(std::abs(mUp));
}

FbxAxisSystem::EFrontVector FbxAxisSystem::GetFrontVector(int& sign) const
{
    sign = mFront < 0 ? -1 : 1;
    return EFrontVector(std::abs(mFront));
}

bool FbxAxisSystem::operator==(const FbxAxisSystem& other) const
{
    // Compares the signed values, so Z up and Z down count as different systems.
    return mUp == other.mUp && mFront == other.mFront && mCoord == other.mCoord;
}

void FbxAxisSystem::GetBasis(double basis[3][3]) const
{
    int upSign = 1, frontSign = 1;
    // Magnitudes 1 to 3 become indices 0 to 2. With the defaults, up is 1 (Y), the axes left are X
    // and Z, odd picks Z, and Y x Z gives +X as right.
    const int up = int(GetUpVector(upSign)) - 1;
    const int parity = int(GetFrontVector(frontSign));
    // The two axes left, in X Y Z order: even takes the first, odd the second.
    int left[2], n = 0;
    for (int axis = 0; axis < 3; ++axis)
        if (axis != up)
            left[n++] = axis;
    const int front = parity == eParityEven ? left[0] : left[1];
    double u[3] = {}, f[3] = {};
    u[up] = upSign;
    f[front] = frontSign;
    // Right-handed: right x up = front, so right = up x front.
    double r[3] = {u[1] * f[2] - u[2] * f[1], u[2] * f[0] - u[0] * f[2], u[0] * f[1] - u[1] * f[0]};
    if (mCoord == eLeftHanded)
        for (double& value : r)
            value = -value;
    for (int row = 0; row < 3; ++row) {
        basis[row][0] = r[row];
        basis[row][1] = u[row];
        basis[row][2] = f[row];
    }
}

void FbxAxisSystem::ConvertScene(FbxScene* scene) const
{
    if (!scene || !scene->GetRootNode())
        return;
    const FbxAxisSystem source = scene->GetGlobalSettings().GetAxisSystem();
    // Converting to the current system changes nothing, so repeating a call doesn't turn the scene
    // twice.
    if (source == *this)
        return;
    double from[3][3], to[3][3];
    source.GetBasis(from);
    GetBasis(to);
    // A point's right, up and front parts stay; only the axes carrying them
    // change: p' = To * From^T * p, in the row-vector form its transpose.
    FbxAMatrix change;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += to[row][k] * from[column][k];
            change.Set(column, row, sum);
        }
    FbxNode* root = scene->GetRootNode();
    // Deeper nodes need no change, since their local transforms are relative to these children.
    // When the handedness differs, the change also mirrors.
    for (int i = 0; i < root->GetChildCount(); ++i) {
        FbxNode* child = root->GetChild(i);
        child->SetLocalTransform(child->EvaluateLocalTransform() * change);
    }
    scene->GetGlobalSettings().SetAxisSystem(*this);
}

FbxDocument::FbxDocument(FbxManager& manager, const char* name, const FbxClassId& classId)
    : FbxObject(manager, nullptr, name, classId)
{}

FbxScene::FbxScene(FbxManager& manager, const char* name) : FbxDocument(manager, name, ClassId) {}

FbxScene* FbxScene::Create(FbxManager* manager, const char* name)
{
    if (!manager)
        return nullptr;
    FbxScene* scene = manager->adopt(new FbxScene(*manager, name));
    // The root needs the scene as its container, so it can't be made in the scene's initializer.
    scene->mRoot = FbxNode::Create(scene, "RootNode");
    return scene;
}

} // namespace ox::fbx
