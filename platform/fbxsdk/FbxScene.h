#pragma once

#include "platform/fbxsdk/FbxObject.h"
#include "platform/fbxsdk/FbxSdkApi.h"

namespace ox::fbx {

class FbxNode;
class FbxPeripheral;
class FbxScene;

// Unit of a scene: scale factor in centimetres times the multiplier.
class OX_FBXSDK_API FbxSystemUnit {
public:
    static const FbxSystemUnit mm;
    static const FbxSystemUnit cm;
    static const FbxSystemUnit m;
    explicit FbxSystemUnit(double scaleFactor = 1.0, double multiplier = 1.0)
        : mScaleFactor(scaleFactor), mMultiplier(multiplier)
    {}
    double GetScaleFactor() const { return mScaleFactor; }
    double GetMultiplier() const { return mMultiplier; }

private:
    double mScaleFactor;
    double mMultiplier;
};

// Which axis points up, which to the front (the first or second of the two
// left, in X Y Z order), and the handedness that fixes the third.
class OX_FBXSDK_API FbxAxisSystem {
public:
    enum EUpVector { eXAxis = 1, eYAxis = 2, eZAxis = 3 };
    enum EFrontVector { eParityEven = 1, eParityOdd = 2 };
    enum ECoordSystem { eRightHanded = 0, eLeftHanded = 1 };

    // up and front carry their sign: -eZAxis points down Z.
    FbxAxisSystem(int up = eYAxis, int front = eParityOdd, ECoordSystem coord = eRightHanded)
        : mUp(up), mFront(front), mCoord(coord)
    {}
    EUpVector GetUpVector(int& sign) const;
    EFrontVector GetFrontVector(int& sign) const;
    ECoordSystem GetCoorSystem() const { return ECoordSystem(mCoord); }
    bool operator==(const FbxAxisSystem& other) const;
    bool operator!=(const FbxAxisSystem& other) const { return !(*this == other); }

    // The world directions of the right, up and front axes, as columns.
    void GetBasis(double basis[3][3]) const;
    // Re-expresses the scene in this system: every child of the root node
    // gets the change of basis in front of its transform.
    void ConvertScene(FbxScene* scene) const;

private:
    int mUp;
    int mFront;
    int mCoord;
};

class OX_FBXSDK_API FbxGlobalSettings {
public:
    const FbxAxisSystem& GetAxisSystem() const { return mAxes; }
    void SetAxisSystem(const FbxAxisSystem& axes) { mAxes = axes; }
    const FbxSystemUnit& GetSystemUnit() const { return mUnit; }
    void SetSystemUnit(const FbxSystemUnit& unit) { mUnit = unit; }

private:
    FbxAxisSystem mAxes;
    FbxSystemUnit mUnit;
};

class OX_FBXSDK_API FbxDocument : public FbxObject {
public:
    static const FbxClassId ClassId;
    // Not owned; null detaches.
    void SetPeripheral(FbxPeripheral* peripheral) { mPeripheral = peripheral; }
    FbxPeripheral* GetPeripheral() const { return mPeripheral; }

protected:
    FbxDocument(FbxManager& manager, const char* name, const FbxClassId& classId);

private:
    FbxPeripheral* mPeripheral = nullptr;
};

class OX_FBXSDK_API FbxScene : public FbxDocument {
public:
    static const FbxClassId ClassId;
    static FbxScene* Create(FbxManager* manager, const char* name);

    FbxNode* GetRootNode() const { return mRoot; }
    FbxGlobalSettings& GetGlobalSettings() { return mSettings; }
    const FbxGlobalSettings& GetGlobalSettings() const { return mSettings; }

protected:
    FbxScene(FbxManager& manager, const char* name);
    friend class FbxManager;

private:
    FbxNode* mRoot = nullptr;
    FbxGlobalSettings mSettings;
};

} // namespace ox::fbx
