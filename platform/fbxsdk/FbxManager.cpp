/*
 * Gives each object made through the Create functions here an owner, so callers hold plain
 * pointers and leave deletion to the manager. Meshes take a longer path: createMesh asks the
 * registered allocator, if there is one, and stamps the result with the registered class.
 * Registration therefore has to come before the meshes it should affect, since existing ones are
 * not converted.
 */
#include "platform/fbxsdk/FbxManager.h"

#include "platform/fbxsdk/FbxImporter.h"
#include "platform/fbxsdk/FbxMesh.h"
#include "platform/fbxsdk/FbxObject.h"

#include <algorithm>

namespace ox::fbx {

FbxIOSettings* FbxIOSettings::Create(FbxManager* manager, const char*)
{
    if (!manager)
        return nullptr;
    auto* settings = new FbxIOSettings;
    manager->adoptSettings(settings);
    return settings;
}

bool FbxIOSettings::GetBoolProp(const char* name, bool defaultValue) const
{
    const auto found = mBools.find(name);
    return found == mBools.end() ? defaultValue : found->second;
}

FbxManager* FbxManager::Create()
{
    return new FbxManager;
}

// The manager must come from Create, and no pointer to it or to anything it owns may be used
// afterwards.
void FbxManager::Destroy()
{
    delete this;
}

// Members are destroyed in reverse order of declaration, so without the explicit clear the class
// records would go before the objects whose class ids refer to them.
FbxManager::~FbxManager()
{
    // Objects point at each other: drop them all before any goes.
    mObjects.clear();
}

FbxClassId FbxManager::Internal_RegisterFbxClass(const char* name, const FbxClassId& parent, MeshAllocator allocator)
{
    // Names and class records are allocated one by one because ids keep their addresses, which
    // must not move when the vectors grow.
    mClassNames.push_back(std::make_unique<std::string>(name ? name : ""));
    mClasses.push_back(std::make_unique<FbxClassInfo>(FbxClassInfo{mClassNames.back()->c_str(), parent.info()}));
    const FbxClassId id(mClasses.back().get());
    // A class derived from the mesh class takes over mesh creation at once; a later such
    // registration replaces it.
    if (parent.Is(FbxMesh::ClassId)) {
        mMeshAllocator = allocator;
        mMeshClass = id;
    }
    return id;
}

FbxClassId FbxManager::Internal_OverrideFbxClass(const FbxClassId& classId, MeshAllocator allocator)
{
    // Only the allocator changes here; the class stays the one last registered for meshes. With
    // none registered, the given id comes back and nothing changes.
    if (classId.Is(FbxMesh::ClassId) && mMeshClass.IsValid()) {
        mMeshAllocator = allocator;
        return mMeshClass;
    }
    return classId;
}

FbxMesh* FbxManager::createMesh(FbxScene* scene, const char* name)
{
    FbxMesh* mesh = nullptr;
    if (mMeshAllocator) {
        mesh = mMeshAllocator(*this, name, nullptr);
        if (!mesh)
            return nullptr;
        mesh->SetClassId(mMeshClass);
    } else {
        mesh = new FbxMesh(*this, scene, name);
    }
    // The allocator is not told the scene, so it is set here for both paths before the manager
    // takes ownership.
    mesh->setScene(scene);
    return adopt(mesh);
}

void FbxManager::destroyObject(FbxObject* object)
{
    // Compares addresses only, so a pointer the manager does not own, or null, is ignored.
    const auto found = std::find_if(mObjects.begin(), mObjects.end(), [&](const auto& o) { return o.get() == object; });
    if (found != mObjects.end())
        mObjects.erase(found);
}

FbxImporter* FbxImporter::Create(FbxManager* manager, const char*)
{
    if (!manager)
        return nullptr;
    auto* importer = new FbxImporter(*manager);
    manager->adoptOther(importer);
    return importer;
}

FbxExporter* FbxExporter::Create(FbxManager* manager, const char*)
{
    if (!manager)
        return nullptr;
    auto* exporter = new FbxExporter(*manager);
    manager->adoptOther(exporter);
    return exporter;
}

} // namespace ox::fbx
