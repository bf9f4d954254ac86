/*
 * Declares the material chain from a common base through Lambert to Phong, textures with a
 * file-based form, and metadata objects. Material values and the UV set name are FbxProperty
 * members that the constructors create on the object, while texture placement and modes are plain
 * fields with defaults. Objects are meant to come from the static Create functions, which register
 * them with the manager; calling a public constructor directly skips that step.
 */
#pragma once

#include "platform/fbxsdk/FbxObject.h"
#include "platform/fbxsdk/FbxSdkApi.h"

namespace ox::fbx {

class OX_FBXSDK_API FbxSurfaceMaterial : public FbxObject {
public:
    // Each class declares its own ClassId, hiding the inherited one; constructors pass it down to
    // FbxObject, so an object carries the id of its concrete class.
    static const FbxClassId ClassId;
    FbxProperty ShadingModel;

protected:
    FbxSurfaceMaterial(FbxManager& manager, FbxScene* scene, const char* name, const FbxClassId& classId);
};

class OX_FBXSDK_API FbxSurfaceLambert : public FbxSurfaceMaterial {
public:
    static const FbxClassId ClassId;
    static FbxSurfaceLambert* Create(FbxObject* container, const char* name);
    FbxProperty Emissive;
    FbxProperty Diffuse;
    FbxProperty TransparencyFactor;

    // Takes the class id as a parameter because Phong builds on this constructor with a different
    // id.
    FbxSurfaceLambert(FbxManager& manager, FbxScene* scene, const char* name, const FbxClassId& classId);
};

class OX_FBXSDK_API FbxSurfacePhong : public FbxSurfaceLambert {
public:
    static const FbxClassId ClassId;
    static FbxSurfacePhong* Create(FbxObject* container, const char* name);
    FbxProperty Shininess;

    // Public because the creating template in the source file is not a member or friend.
    FbxSurfacePhong(FbxManager& manager, FbxScene* scene, const char* name);
};

class OX_FBXSDK_API FbxTexture : public FbxObject {
public:
    static const FbxClassId ClassId;
    enum EWrapMode { eRepeat = 0, eClamp = 1 };
    enum ETextureUse { eStandard = 0 };
    enum EMappingType { eUV = 6 };
    enum EMaterialUse { eModelMaterial = 0 };

    FbxProperty UVSet;

    EWrapMode GetWrapModeU() const { return mWrapU; }
    EWrapMode GetWrapModeV() const { return mWrapV; }
    void SetWrapMode(EWrapMode u, EWrapMode v) { mWrapU = u, mWrapV = v; }
    double GetTranslationU() const { return mTranslation[0]; }
    double GetTranslationV() const { return mTranslation[1]; }
    void SetTranslation(double u, double v) { mTranslation = {u, v}; }
    void SetScale(double u, double v) { mScale = {u, v}; }
    FbxDouble2 GetScale() const { return mScale; }
    void SetRotation(double u, double v, double w) { mRotation = {u, v, w}; }
    void SetTextureUse(ETextureUse use) { mTextureUse = use; }
    void SetMappingType(EMappingType type) { mMappingType = type; }
    void SetSwapUV(bool swap) { mSwapUV = swap; }

protected:
    // Protected, so a texture exists only as part of a derived class.
    FbxTexture(FbxManager& manager, FbxScene* scene, const char* name, const FbxClassId& classId);

private:
    EWrapMode mWrapU = eRepeat;
    EWrapMode mWrapV = eRepeat;
    FbxDouble2 mTranslation{};
    // Scale starts at one and the translation and rotation at zero.
    FbxDouble2 mScale{1, 1};
    FbxDouble3 mRotation{};
    ETextureUse mTextureUse = eStandard;
    EMappingType mMappingType = eUV;
    bool mSwapUV = false;
};

class OX_FBXSDK_API FbxFileTexture : public FbxTexture {
public:
    static const FbxClassId ClassId;
    static FbxFileTexture* Create(FbxObject* container, const char* name);
    // Hides the enum of the same name in FbxTexture. The two are distinct types, so
    // FbxTexture::eModelMaterial doesn't convert to the argument of SetMaterialUse.
    enum EMaterialUse { eModelMaterial = 0 };

    // The pointer belongs to this texture and may dangle after the next SetFileName or once the
    // texture is destroyed.
    const char* GetFileName() const { return mFileName.c_str(); }
    bool SetFileName(const char* name)
    {
        // A std::string can't be assigned from a null pointer, so null is stored as an empty name.
        mFileName = name ? name : "";
        return true;
    }
    void SetMaterialUse(EMaterialUse use) { mMaterialUse = use; }

    FbxFileTexture(FbxManager& manager, FbxScene* scene, const char* name);

private:
    std::string mFileName;
    EMaterialUse mMaterialUse = eModelMaterial;
};

// Named values attached to nodes through connections.
class OX_FBXSDK_API FbxObjectMetaData : public FbxObject {
public:
    static const FbxClassId ClassId;
    static FbxObjectMetaData* Create(FbxObject* container, const char* name);

    FbxObjectMetaData(FbxManager& manager, FbxScene* scene, const char* name);
};

} // namespace ox::fbx
