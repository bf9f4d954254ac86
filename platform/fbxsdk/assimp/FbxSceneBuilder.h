#pragma once

#include "platform/fbxsdk/FbxAMatrix.h"

#include <map>
#include <set>
#include <string>
#include <vector>

struct aiMaterial;
struct aiMesh;
struct aiNode;
struct aiScene;

namespace ox::fbx {
class FbxMesh;
class FbxNode;
class FbxScene;
class FbxStatus;
class FbxSurfaceMaterial;
class FbxObjectMetaData;
} // namespace ox::fbx

namespace ox::fbx {
struct FbxRecordIndex;
}

namespace ox::fbx::detail {

// Fills a scene from assimp's: nodes, meshes over distinct control points,
// materials, textures and, for FBX files, what the file's own records add.
class FbxSceneBuilder {
public:
    FbxSceneBuilder(FbxScene& scene, const aiScene& source, const FbxRecordIndex* records, std::string fileName,
                    std::string mediaFolder);
    bool build(FbxStatus& status);
    const std::vector<std::string>& extractedFiles() const { return mExtracted; }

private:
    void setGlobalSettings();
    void buildMaterials();
    std::string texturePath(const std::string& path);
    // parentModel: the file's model of the nearest node above that has one (0: the root).
    // source and the tree below it under parent; prefix goes before the
    // transform of source alone.
    void buildNode(const aiNode& source, FbxNode& parent, const FbxAMatrix& prefix, int64_t parentModel);
    // source alone; modelId is the file's model it stands for, parentModel
    // when none.
    FbxNode* buildOneNode(const aiNode& source, FbxNode& parent, const FbxAMatrix& prefix, int64_t parentModel,
                          int64_t& modelId);
    FbxMesh* buildMesh(const std::vector<const aiMesh*>& meshes, const std::vector<int>& slots, const char* name,
                       const std::vector<std::string>* uvNames);
    std::string uvName(const aiMesh& mesh, unsigned channel) const;
    FbxSurfaceMaterial* materialFromRecord(int64_t id);
    void connectMetadata(FbxNode& node, const std::vector<int64_t>& ids);

    FbxScene& mScene;
    const aiScene& mSource;
    const FbxRecordIndex* mRecords;
    std::string mFileName;
    std::string mMediaFolder;
    std::vector<std::string> mExtracted;
    std::vector<FbxSurfaceMaterial*> mMaterials;
    // assimp's material of a name, -1 for a name several materials share.
    std::map<std::string, int> mMaterialByName;
    std::map<int64_t, FbxSurfaceMaterial*> mRecordMaterials;
    std::set<int64_t> mUsedModels;
    std::map<std::vector<unsigned>, FbxMesh*> mMeshes;
    std::map<unsigned, std::string> mEmbedded;
    std::map<int64_t, FbxObjectMetaData*> mMetadata;
    bool mFailed = false;
};

} // namespace ox::fbx::detail
