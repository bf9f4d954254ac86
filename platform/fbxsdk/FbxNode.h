#pragma once

#include "platform/fbxsdk/FbxAMatrix.h"
#include "platform/fbxsdk/FbxObject.h"
#include "platform/fbxsdk/FbxSdkApi.h"

#include <vector>

namespace ox::fbx {

class FbxSurfaceMaterial;

// What a node is: the numbers are the attribute types of FBX files.
class OX_FBXSDK_API FbxNodeAttribute : public FbxObject {
public:
    static const FbxClassId ClassId;
    enum EType {
        eUnknown = 0,
        eNull = 1,
        eMarker = 2,
        eSkeleton = 3,
        eMesh = 4,
        eNurbs = 5,
        ePatch = 6,
        eCamera = 7,
        eCameraStereo = 8,
        eCameraSwitcher = 9,
        eLight = 10,
        eOpticalReference = 11,
        eOpticalMarker = 12,
        eNurbsCurve = 13,
        eTrimNurbsSurface = 14,
        eBoundary = 15,
        eNurbsSurface = 16,
        eShape = 17,
        eLODGroup = 18,
        eSubDiv = 19,
        eCachedEffect = 20,
        eLine = 21,
    };
    // A plain attribute of the given type (null, camera, light...).
    static FbxNodeAttribute* Create(FbxObject* container, const char* name, EType type);
    virtual EType GetAttributeType() const { return mType; }

protected:
    FbxNodeAttribute(FbxManager& manager, FbxScene* scene, const char* name, const FbxClassId& classId, EType type);
    friend class FbxManager;

private:
    EType mType;
};

class OX_FBXSDK_API FbxNode : public FbxObject {
public:
    static const FbxClassId ClassId;
    static FbxNode* Create(FbxObject* container, const char* name);

    FbxProperty Show;
    FbxProperty Visibility;
    FbxProperty LclTranslation;
    FbxProperty LclRotation;
    FbxProperty LclScaling;

    bool AddChild(FbxNode* child);
    int GetChildCount() const { return int(mChildren.size()); }
    FbxNode* GetChild(int index) const { return mChildren[size_t(index)]; }
    FbxNode* GetParent() const { return mParent; }

    FbxNodeAttribute* GetNodeAttribute() const { return mAttribute; }
    void SetNodeAttribute(FbxNodeAttribute* attribute) { mAttribute = attribute; }

    int AddMaterial(FbxSurfaceMaterial* material);
    int GetMaterialCount() const { return int(mMaterials.size()); }
    FbxSurfaceMaterial* GetMaterial(int index) const;
    void RemoveAllMaterials() { mMaterials.clear(); }

    // Translation, rotation and scaling composed (pivots are part of them
    // already); the time argument is kept for the callers' form.
    FbxAMatrix EvaluateLocalTransform(double time = 0.0) const;
    // Splits a transform into the three Lcl properties.
    void SetLocalTransform(const FbxAMatrix& matrix);

protected:
    FbxNode(FbxManager& manager, FbxScene* scene, const char* name);
    friend class FbxManager;

private:
    FbxNode* mParent = nullptr;
    std::vector<FbxNode*> mChildren;
    FbxNodeAttribute* mAttribute = nullptr;
    std::vector<FbxSurfaceMaterial*> mMaterials;
};

} // namespace ox::fbx
