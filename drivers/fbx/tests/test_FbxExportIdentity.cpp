// What the export adds to assimp's file goes to the object it belongs to,
// whatever the names: CAD parts name their bodies and colours alike.

#include "platform/fbxsdk/FbxImporter.h"
#include "platform/fbxsdk/FbxLayer.h"
#include "platform/fbxsdk/FbxManager.h"
#include "platform/fbxsdk/FbxMesh.h"
#include "platform/fbxsdk/FbxNode.h"
#include "platform/fbxsdk/FbxScene.h"
#include "platform/fbxsdk/FbxSurfaceMaterial.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

using namespace ox::fbx;

namespace {

// A triangle at x = offset on a node named "twin".
FbxNode* twin(FbxScene& scene, double offset, FbxSurfaceMaterial* material)
{
    // Mesh and node get the same name on each call, so two bodies in one scene can be told apart
    // by their x offset but not by name.
    FbxMesh* mesh = FbxMesh::Create(&scene, "twin");
    mesh->InitControlPoints(3);
    mesh->SetControlPointAt(FbxVector4{offset, 0, 0, 1}, 0);
    mesh->SetControlPointAt(FbxVector4{offset + 1, 0, 0, 1}, 1);
    mesh->SetControlPointAt(FbxVector4{offset, 1, 0, 1}, 2);
    mesh->BeginPolygon();
    for (int corner = 0; corner < 3; ++corner)
        mesh->AddPolygon(corner);
    mesh->EndPolygon();
    // One index entry is enough under eAllSame: the whole polygon uses entry 0 of the node's
    // material list, which is the material added to the node below. Without this element the mesh
    // would not say which of the node's materials it wears.
    auto* materials = new FbxLayerElementMaterial("");
    materials->SetMappingMode(FbxLayerElement::eAllSame);
    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    materials->GetIndexArray().Add(0);
    mesh->GetLayer(mesh->CreateLayer())->SetMaterials(materials);
    FbxNode* node = FbxNode::Create(&scene, "twin");
    node->SetNodeAttribute(mesh);
    (void)node->AddMaterial(material);
    (void)scene.GetRootNode()->AddChild(node);
    return node;
}

// Exports two bodies whose nodes, meshes and materials share their names, one shaded Phong and one
// Lambert, then reads the file back with plain assimp. The position of each mesh tells which
// shading it must have kept.
TEST(FbxExportIdentity, SameNamedMaterialsKeepTheirOwnShading)
{
    // The process id in the folder name keeps test processes that run at the same time out of each
    // other's files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fbxidentity-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    FbxManager* manager = FbxManager::Create();
    // Both orders are needed: a lookup by name that takes the first match, or the last, would be
    // right by luck in one of them.
    for (const bool phongFirst : {true, false}) {
        FbxScene* scene = FbxScene::Create(manager, "");
        FbxSurfaceMaterial* phong = FbxSurfacePhong::Create(scene, "paint");
        FbxSurfaceMaterial* lambert = FbxSurfaceLambert::Create(scene, "paint");
        // The Phong body stands at x = 5.
        (void)twin(*scene, phongFirst ? 5.0 : 0.0, phongFirst ? phong : lambert);
        (void)twin(*scene, phongFirst ? 0.0 : 5.0, phongFirst ? lambert : phong);
        const std::string path = (folder / (phongFirst ? "phong-first.fbx" : "phong-last.fbx")).string();
        FbxExporter* exporter = FbxExporter::Create(manager, "");
        ASSERT_TRUE(exporter->Initialize(path.c_str(), -1, nullptr));
        ASSERT_TRUE(exporter->Export(scene)) << exporter->GetStatus().GetErrorString();

        Assimp::Importer importer;
        const aiScene* read = importer.ReadFile(path, 0);
        ASSERT_TRUE(read) << importer.GetErrorString();
        int seen = 0;
        for (unsigned m = 0; m < read->mNumMeshes; ++m) {
            const aiMesh& mesh = *read->mMeshes[m];
            // Starts above any x used here, so the first vertex replaces it. The bodies span x 0
            // to 1 and 5 to 6, so the lowest x is 0 or 5 and the 2.5 limit below separates them.
            float lowest = 1e9f;
            for (unsigned v = 0; v < mesh.mNumVertices; ++v)
                lowest = std::min(lowest, mesh.mVertices[v].x);
            aiString name;
            (void)read->mMaterials[mesh.mMaterialIndex]->Get(AI_MATKEY_NAME, name);
            // Both materials must still carry the plain name they were given, whatever the export
            // did to keep them apart.
            EXPECT_EQ(std::string(name.C_Str()), "paint") << "phong first " << phongFirst;
            int shading = 0;
            (void)read->mMaterials[mesh.mMaterialIndex]->Get(AI_MATKEY_SHADING_MODEL, shading);
            const bool isPhong = lowest > 2.5f;
            EXPECT_EQ(shading == aiShadingMode_Phong, isPhong) << "phong first " << phongFirst << ", phong " << isPhong;
            ++seen;
        }
        // Without this count a file read back with no meshes would pass, as the loop above would
        // check nothing.
        EXPECT_EQ(seen, 2) << "phong first " << phongFirst;
        // A std::function, because the lambda calls itself for the children and needs a name to do
        // so.
        std::function<void(const aiNode*)> names = [&](const aiNode* node) {
            const std::string name = node->mName.C_Str();
            EXPECT_EQ(name.find('\x1f'), std::string::npos) << "a mark is left in " << name;
            for (unsigned c = 0; c < node->mNumChildren; ++c)
                names(node->mChildren[c]);
        };
        names(read->mRootNode);
    }
    manager->Destroy();
    std::filesystem::remove_all(folder);
}

} // namespace
