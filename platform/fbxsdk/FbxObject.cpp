/*
 * Keeps an object's properties and its links to other objects, and moves its content in and out
 * through the scene's peripheral. Property handles point at records owned by the object, so
 * lookups return an owner and record pair, and a default handle means not found. Links between
 * objects are stored on both ends, links on a property only in its record. One flag,
 * mContentLoaded, decides whether loading or unloading has work to do.
 */
#include "platform/fbxsdk/FbxObject.h"

#include "platform/fbxsdk/FbxManager.h"
#include "platform/fbxsdk/FbxScene.h"
#include "platform/fbxsdk/FbxStream.h"

#include <algorithm>

namespace ox::fbx {

FbxStream::~FbxStream() = default;
FbxPeripheral::~FbxPeripheral() = default;

FbxObject::FbxObject(FbxManager& manager, FbxScene* scene, const char* name, const FbxClassId& classId)
    : mManager(&manager), mScene(scene), mName(name ? name : ""), mClassId(classId)
{}

FbxObject::~FbxObject() = default;

// Does not look for an equal name; FbxProperty::Create can do that beforehand. Each record has its
// own allocation, so the raw pointers held by handles stay good when mProperties grows.
FbxPropertyRecord* FbxObject::addProperty(const FbxDataType& type, const char* name)
{
    auto record = std::make_unique<FbxPropertyRecord>();
    record->name = name ? name : "";
    record->type = type;
    mProperties.push_back(std::move(record));
    return mProperties.back().get();
}

FbxProperty FbxObject::FindProperty(const char* name) const
{
    for (const auto& record : mProperties)
        if (record->name == name)
            return FbxProperty(const_cast<FbxObject*>(this), record.get());
    return {};
}

FbxProperty FbxObject::GetFirstProperty() const
{
    if (mProperties.empty())
        return {};
    return FbxProperty(const_cast<FbxObject*>(this), mProperties.front().get());
}

FbxProperty FbxObject::GetNextProperty(const FbxProperty& property) const
{
    // The last record has no successor and is left out by the bound, which also holds for an empty
    // list, where size() - 1 would wrap.
    for (size_t i = 0; i + 1 < mProperties.size(); ++i)
        if (mProperties[i].get() == property.record())
            return FbxProperty(const_cast<FbxObject*>(this), mProperties[i + 1].get());
    return {};
}

bool FbxObject::ConnectSrcObject(FbxObject* object)
{
    if (!object || std::find(mSources.begin(), mSources.end(), object) != mSources.end())
        return false;
    mSources.push_back(object);
    object->mDestinations.push_back(this);
    return true;
}

int FbxObject::GetSrcObjectCount(const FbxClassId& classId) const
{
    return int(std::count_if(mSources.begin(), mSources.end(),
                             [&](const FbxObject* o) { return o->GetClassId().Is(classId); }));
}

// The index falls only on objects of the class: with sources A, B, B and index 1 for B, the first
// B lowers it to 0 and the second is returned.
FbxObject* FbxObject::GetSrcObject(const FbxClassId& classId, int index) const
{
    for (FbxObject* object : mSources)
        if (object->GetClassId().Is(classId) && index-- == 0)
            return object;
    return nullptr;
}

int FbxObject::ContentLoad()
{
    if (mContentLoaded)
        return 1;
    FbxPeripheral* peripheral = mScene ? mScene->GetPeripheral() : nullptr;
    if (!peripheral || !peripheral->CanLoadContentOf(this) || !peripheral->LoadContentOf(this))
        return 0;
    mContentLoaded = true;
    return 1;
}

int FbxObject::ContentUnload()
{
    if (!mContentLoaded)
        return 1;
    FbxPeripheral* peripheral = mScene ? mScene->GetPeripheral() : nullptr;
    if (!peripheral || !peripheral->CanUnloadContentOf(this) || !peripheral->UnloadContentOf(this))
        return 0;
    // The peripheral has to take the content before this frees it; a refusal returns above with
    // the content still in memory.
    ContentClear();
    mContentLoaded = false;
    return 1;
}

bool FbxObject::ContentWriteTo(FbxStream&) const
{
    return true;
}

bool FbxObject::ContentReadFrom(const FbxStream&)
{
    return true;
}

void FbxObject::Destroy()
{
    mManager->destroyObject(this);
}

FbxProperty FbxProperty::Create(FbxObject* owner, const FbxDataType& type, const char* name, const char*,
                                bool checkForDuplicate)
{
    if (!owner)
        return {};
    // An existing property is returned as it is, even when its type differs from the one asked
    // for.
    if (checkForDuplicate) {
        FbxProperty existing = owner->FindProperty(name);
        if (existing.IsValid())
            return existing;
    }
    return FbxProperty(owner, owner->addProperty(type, name));
}

// Takes duplicates and leaves the object's own destination list alone, unlike
// FbxObject::ConnectSrcObject.
bool FbxProperty::ConnectSrcObject(FbxObject* object)
{
    if (!mRecord || !object)
        return false;
    mRecord->sources.push_back(object);
    return true;
}

int FbxProperty::GetSrcObjectCount(const FbxClassId& classId) const
{
    if (!mRecord)
        return 0;
    return int(std::count_if(mRecord->sources.begin(), mRecord->sources.end(),
                             [&](const FbxObject* o) { return o->GetClassId().Is(classId); }));
}

FbxObject* FbxProperty::GetSrcObject(const FbxClassId& classId, int index) const
{
    if (!mRecord)
        return nullptr;
    for (FbxObject* object : mRecord->sources)
        if (object->GetClassId().Is(classId) && index-- == 0)
            return object;
    return nullptr;
}

} // namespace ox::fbx
