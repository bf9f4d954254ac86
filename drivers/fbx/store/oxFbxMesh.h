#pragma once

#include "platform/fbxsdk/FbxMesh.h"

namespace ox {

// The mesh class an import registers: each mesh the importer makes has its
// predecessor's content handed to the store.
class oxFbxMesh : public fbx::FbxMesh {
public:
    oxFbxMesh(fbx::FbxManager& manager, const char* name) : fbx::FbxMesh(manager, nullptr, name) {}
    bool ContentReadFrom(const fbx::FbxStream& stream) override;
};

// The construction callback given to the manager of an import.
fbx::FbxMesh* allocateOxFbxMesh(fbx::FbxManager& manager, const char* name, const fbx::FbxMesh* model);

} // namespace ox
