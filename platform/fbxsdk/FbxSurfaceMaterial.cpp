/*
 * Builds materials, textures and metadata objects, and gives them their starting properties. Each
 * Create takes the manager and scene from a container object, constructs the new object and hands
 * it to the manager through adopt. Constructors run from base to derived, so a derived class can
 * overwrite a value its base has set.
 */
#include "platform/fbxsdk/FbxSurfaceMaterial.h"

#include "platform/fbxsdk/FbxManager.h"
#include "platform/fbxsdk/FbxScene.h"
#include "platform/fbxsdk/detail/FbxContent.h"

namespace ox::fbx {

using detail::sceneOf;

namespace {

// Shared body of the Create functions for classes whose public constructor takes just manager,
// scene and name. A null container gives null.
template <class T>
T* make(FbxObject* container, const char* name)
{
    if (!container)
        return nullptr;
    FbxManager& manager = *container->GetFbxManager();
    return manager.adopt(new T(manager, sceneOf(container), name));
}

} // namespace

FbxSurfaceMaterial::FbxSurfaceMaterial(FbxManager& manager, FbxScene* scene, const char* name,
                                       const FbxClassId& classId)
    : FbxObject(manager, scene, name, classId)
{
    // Created in the base so that it exists before the Lambert and Phong constructors set it.
    ShadingModel = FbxProperty::Create(this, FbxStringDT, "ShadingModel");
}

FbxSurfaceLambert::FbxSurfaceLambert(FbxManager& manager, FbxScene* scene, const char* name,
                                     const FbxClassId& classId)
    : FbxSurfaceMaterial(manager, scene, name, classId)
{
    ShadingModel.Set(std::string("Lambert"));
    Emissive = FbxProperty::Create(this, FbxDouble3DT, "EmissiveColor");
    Diffuse = FbxProperty::Create(this, FbxDouble3DT, "DiffuseColor");
    // A light grey default; the emissive colour and transparency factor are given no value here.
    Diffuse.Set(FbxDouble3{0.8, 0.8, 0.8});
    TransparencyFactor = FbxProperty::Create(this, FbxDoubleDT, "TransparencyFactor");
}

// Written out instead of using make, because this constructor also takes a class id, which lets
// Phong pass its own.
FbxSurfaceLambert* FbxSurfaceLambert::Create(FbxObject* container, const char* name)
{
    if (!container)
        return nullptr;
    FbxManager& manager = *container->GetFbxManager();
    return manager.adopt(new FbxSurfaceLambert(manager, sceneOf(container), name, ClassId));
}

FbxSurfacePhong::FbxSurfacePhong(FbxManager& manager, FbxScene* scene, const char* name)
    : FbxSurfaceLambert(manager, scene, name, ClassId)
{
    // Replaces the "Lambert" the base constructor has just stored.
    ShadingModel.Set(std::string("Phong"));
    Shininess = FbxProperty::Create(this, FbxDoubleDT, "ShininessExponent");
    Shininess.Set(20.0);
}

FbxSurfacePhong* FbxSurfacePhong::Create(FbxObject* container, const char* name)
{
    return make<FbxSurfacePhong>(container, name);
}

FbxTexture::FbxTexture(FbxManager& manager, FbxScene* scene, const char* name, const FbxClassId& classId)
    : FbxObject(manager, scene, name, classId)
{
    UVSet = FbxProperty::Create(this, FbxStringDT, "UVSet");
    UVSet.Set(std::string("default"));
}

FbxFileTexture::FbxFileTexture(FbxManager& manager, FbxScene* scene, const char* name)
    : FbxTexture(manager, scene, name, ClassId)
{}

FbxFileTexture* FbxFileTexture::Create(FbxObject* container, const char* name)
{
    return make<FbxFileTexture>(container, name);
}

FbxObjectMetaData::FbxObjectMetaData(FbxManager& manager, FbxScene* scene, const char* name)
    : FbxObject(manager, scene, name, ClassId)
{}

FbxObjectMetaData* FbxObjectMetaData::Create(FbxObject* container, const char* name)
{
    return make<FbxObjectMetaData>(container, name);
}

} // namespace ox::fbx
