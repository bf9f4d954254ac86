#pragma once

#include "platform/fbxsdk/FbxClassId.h"
#include "platform/fbxsdk/FbxSdkApi.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ox::fbx {

class FbxMesh;
class FbxObject;
class FbxScene;

// Settings of one import or export: named switches and the caller's pointer.
class OX_FBXSDK_API FbxIOSettings {
public:
    static FbxIOSettings* Create(class FbxManager* manager, const char* name);
    void SetBoolProp(const char* name, bool value) { mBools[name] = value; }
    bool GetBoolProp(const char* name, bool defaultValue) const;
    void SetUserDataPtr(void* data) { mUserData = data; }
    void* GetUserDataPtr() const { return mUserData; }

private:
    std::map<std::string, bool> mBools;
    void* mUserData = nullptr;
};

// Owns every object made for it and frees them all with itself.
class OX_FBXSDK_API FbxManager {
public:
    // Makes a mesh of a registered class: (manager, name, template object or null).
    using MeshAllocator = FbxMesh* (*)(FbxManager& manager, const char* name, const FbxMesh* model);

    static FbxManager* Create();
    void Destroy();
    ~FbxManager();

    // A class derived from parent whose objects the allocator makes; the id answered.
    FbxClassId Internal_RegisterFbxClass(const char* name, const FbxClassId& parent, MeshAllocator allocator);
    // From now on every mesh of this manager comes from the allocator and is of that class.
    FbxClassId Internal_OverrideFbxClass(const FbxClassId& classId, MeshAllocator allocator);

    void SetIOSettings(FbxIOSettings* settings) { mSettings = settings; }
    FbxIOSettings* GetIOSettings() const { return mSettings; }

    // Takes an object made by one of the Create functions.
    template <class T>
    T* adopt(T* object)
    {
        mObjects.emplace_back(object);
        return object;
    }
    FbxMesh* createMesh(FbxScene* scene, const char* name);
    void destroyObject(FbxObject* object);
    void adoptSettings(FbxIOSettings* settings) { mOwnedSettings.emplace_back(settings); }
    template <class T>
    void adoptOther(T* object)
    {
        mOthers.emplace_back(object, [](void* p) { delete static_cast<T*>(p); });
    }

private:
    FbxManager() = default;

    std::vector<std::unique_ptr<FbxObject>> mObjects;
    std::vector<std::unique_ptr<FbxIOSettings>> mOwnedSettings;
    std::vector<std::unique_ptr<void, void (*)(void*)>> mOthers;
    std::vector<std::unique_ptr<FbxClassInfo>> mClasses;
    std::vector<std::unique_ptr<std::string>> mClassNames;
    FbxIOSettings* mSettings = nullptr;
    MeshAllocator mMeshAllocator = nullptr;
    FbxClassId mMeshClass;
};

} // namespace ox::fbx
