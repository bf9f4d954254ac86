#pragma once

#include "platform/fbxsdk/FbxClassId.h"
#include "platform/fbxsdk/FbxProperty.h"
#include "platform/fbxsdk/FbxSdkApi.h"

#include <memory>
#include <string>
#include <vector>

namespace ox::fbx {

class FbxManager;
class FbxScene;
class FbxStream;

// Base of every object of the model: a name, typed properties, connections
// to source objects, and content that an out-of-core peripheral may hold.
// Objects belong to their manager and die with it.
class OX_FBXSDK_API FbxObject {
public:
    static const FbxClassId ClassId;
    enum EObjectFlag { eInitialized = 1 };

    virtual ~FbxObject();
    FbxObject(const FbxObject&) = delete;
    FbxObject& operator=(const FbxObject&) = delete;

    const char* GetName() const { return mName.c_str(); }
    void SetName(const char* name) { mName = name ? name : ""; }
    FbxClassId GetClassId() const { return mClassId; }
    // The manager sets the class of objects it makes for a registered class.
    void SetClassId(const FbxClassId& classId) { mClassId = classId; }
    FbxManager* GetFbxManager() const { return mManager; }
    FbxScene* GetScene() const { return mScene; }
    void SetObjectFlags(int flag, bool value) { mFlags = value ? (mFlags | flag) : (mFlags & ~flag); }
    bool GetObjectFlags(int flag) const { return (mFlags & flag) != 0; }

    FbxProperty FindProperty(const char* name) const;
    FbxProperty GetFirstProperty() const;
    FbxProperty GetNextProperty(const FbxProperty& property) const;
    int GetPropertyCount() const { return int(mProperties.size()); }

    bool ConnectSrcObject(FbxObject* object);
    int GetSrcObjectCount() const { return int(mSources.size()); }
    int GetSrcObjectCount(const FbxClassId& classId) const;
    FbxObject* GetSrcObject(const FbxClassId& classId, int index) const;
    template <class T>
    int GetSrcObjectCount() const
    {
        return GetSrcObjectCount(T::ClassId);
    }
    template <class T>
    T* GetSrcObject(int index = 0) const
    {
        return static_cast<T*>(GetSrcObject(T::ClassId, index));
    }
    const std::vector<FbxObject*>& GetDstObjects() const { return mDestinations; }

    // Out-of-core content: unloading hands it to the scene's peripheral and
    // frees it; loading reads it back. Both answer 1 on success, 0 otherwise.
    virtual bool ContentIsLoaded() const { return mContentLoaded; }
    int ContentLoad();
    int ContentUnload();
    virtual bool ContentWriteTo(FbxStream& stream) const;
    virtual bool ContentReadFrom(const FbxStream& stream);

    // Destroys the object now; the manager forgets it.
    void Destroy();

protected:
    FbxObject(FbxManager& manager, FbxScene* scene, const char* name, const FbxClassId& classId);
    // Frees what ContentWriteTo wrote.
    virtual void ContentClear() {}

    friend class FbxProperty;
    friend class FbxManager;
    void setScene(FbxScene* scene) { mScene = scene; }
    FbxPropertyRecord* addProperty(const FbxDataType& type, const char* name);

private:
    FbxManager* mManager;
    FbxScene* mScene;
    std::string mName;
    FbxClassId mClassId;
    int mFlags = 0;
    bool mContentLoaded = true;
    std::vector<std::unique_ptr<FbxPropertyRecord>> mProperties;
    std::vector<FbxObject*> mSources;
    std::vector<FbxObject*> mDestinations;
};

} // namespace ox::fbx
