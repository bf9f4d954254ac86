#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct aiMaterial;
struct aiMesh;
struct aiNode;
struct aiScene;
struct aiTexture;

namespace ox::fbx {
class FbxMesh;
class FbxNode;
class FbxScene;
class FbxSurfaceMaterial;
} // namespace ox::fbx

namespace ox::fbx {
struct FbxRecordFile;
}

namespace ox::fbx::detail {

// Turns a scene into assimp's for its exporter, and adds afterwards to the
// written FBX what assimp's exporter leaves out.
class FbxSceneWriter {
public:
    FbxSceneWriter(FbxScene& scene, bool collada, std::string fileName);
    ~FbxSceneWriter();
    // Null when a mesh's content cannot be loaded back.
    aiScene* build();
    // Metadata objects, hidden nodes, axes and unit, line curves, UV set
    // names and the version, on the records of the written file.
    void complete(FbxRecordFile& file) const;

private:
    void buildNode(FbxNode& node, aiNode& target);
    int meshIndex(FbxMesh& mesh, FbxSurfaceMaterial* material);
    unsigned materialIndex(FbxSurfaceMaterial* material);

    FbxScene& mScene;
    bool mCollada;
    std::string mFileName;
    std::string mFolder;
    std::unique_ptr<aiScene> mOut;
    std::vector<aiMesh*> mMeshes;
    std::vector<aiMaterial*> mMaterials;
    std::vector<aiTexture*> mTextures;
    std::map<std::pair<FbxMesh*, FbxSurfaceMaterial*>, int> mMeshIndex;
    std::map<FbxSurfaceMaterial*, unsigned> mMaterialIndex;
    std::vector<const FbxSurfaceMaterial*> mMaterialSources; // by material index
    std::map<std::string, int> mTextureIndex;
    std::vector<FbxNode*> mNodes;
    bool mFailed = false;
};

} // namespace ox::fbx::detail
