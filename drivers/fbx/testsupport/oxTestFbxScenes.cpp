/*
 * Runs the FBX driver in tests and supplies what they feed it and check. The fixture starts the
 * library before each test and stops it after; load and save go through its one driver, and load
 * also collects the driver's messages, which messageKinds reduces to their codes. The free
 * functions search a loaded scene, produce edited file text, locate test data and build a scene
 * for assimp to export.
 */
#include "drivers/fbx/testsupport/oxTestFbxScenes.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSpatial.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ox::test {

// The library has to be started before its image manager is used. The manager is given the address
// of a fixture member, so the registration must end before the fixture does.
void oxFbxTestBase::SetUp()
{
    initializeOxSceneGraph();
    oxIoManager::edit().editImageIOManager().registerDriver(&png, true);
    driver.setUtf8MediaFolder(dir.file("media"));
    driver.setUtf8OutOfCoreFolder(dir.file("store"));
}

// Undoes SetUp in reverse: the driver is unregistered while the library still runs, and before the
// member it points to is destroyed.
void oxFbxTestBase::TearDown()
{
    oxIoManager::edit().editImageIOManager().unregisterDriver(&png);
    terminateOxSceneGraph();
}

// Messages are fetched before the result is judged, so they are there after a failed load too. A
// load that succeeds but yields no object, or two, also returns null.
oxPointer<oxSpatial> oxFbxTestBase::load(const std::string& path, const oxVariantMapImpl& options)
{
    std::vector<oxPointer<oxObject>> out;
    oxCatalog<oxImage> images("images");
    const bool ok = driver.loadMeshes(out, path, nullptr, options, images);
    driver.getLastErrorsAndWarnings(messages);
    if (!ok || out.size() != 1)
        return nullptr;
    // The cast is unchecked and relies on the driver putting an oxSpatial in the list. The new
    // pointer is made while out still holds the object.
    return oxPointer<oxSpatial>(static_cast<oxSpatial*>(out[0].get()));
}

// Messages are not fetched here, so the member list still shows what the last load left in it.
bool oxFbxTestBase::save(oxSpatial* root, const std::string& path)
{
    return driver.saveMeshes({oxPointer<oxObject>(root)}, path, nullptr, oxVariantMapImpl(), false);
}

std::vector<int64_t> oxFbxTestBase::messageKinds() const
{
    std::vector<int64_t> kinds;
    for (const oxErrorMessage& message : messages)
        kinds.push_back(message.code);
    return kinds;
}

// Twelve bytes are 2 x 2 pixels of three channels. Byte i is shade + i, wrapping at 256: shade 250
// gives 250 to 255, then 0 to 5. No two bytes are equal, so swapped channels or rows would show.
oxPointer<oxImage> oxFbxTestBase::makeImage(const std::string& name, unsigned char shade)
{
    auto* pixels = new unsigned char[12];
    for (int i = 0; i < 12; ++i)
        pixels[i] = static_cast<unsigned char>(shade + i);
    return oxPointer<oxImage>(new oxImage(oxImage::IT_RGB888, 2, 2, pixels, name.c_str()));
}

// Searches depth first, a node before its children, so when names repeat the first in tree order
// is returned.
oxSpatial* findSpatial(oxSpatial* root, const std::string& name)
{
    if (!root)
        return nullptr;
    if (root->GetName() == name)
        return root;
    if (root->IsDerived(oxNode::TYPE)) {
        auto* node = static_cast<oxNode*>(root);
        for (int i = 0; i < node->getNbChildren(); ++i)
            if (oxSpatial* found = findSpatial(node->getChild(i), name))
                return found;
    }
    return nullptr;
}

// A geometry is listed before anything below it. Null gives an empty list, which also covers empty
// child slots.
std::vector<oxGeometry*> geometriesBelow(oxSpatial* root)
{
    std::vector<oxGeometry*> out;
    if (!root)
        return out;
    if (root->IsDerived(oxGeometry::TYPE))
        out.push_back(static_cast<oxGeometry*>(root));
    if (root->IsDerived(oxNode::TYPE)) {
        auto* node = static_cast<oxNode*>(root);
        for (int i = 0; i < node->getNbChildren(); ++i) {
            const auto below = geometriesBelow(node->getChild(i));
            out.insert(out.end(), below.begin(), below.end());
        }
    }
    return out;
}

// The edits run in order over the whole text, so a later one also sees what an earlier one put in.
// The search resumes behind the inserted text, so replacing "a" by "aa" still ends; from must not
// be empty. The file itself stays unchanged, and binary mode keeps its line endings.
std::string rewritten(const std::string& path, const std::vector<std::pair<std::string, std::string>>& edits)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    std::string text = bytes.str();
    for (const auto& [from, to] : edits)
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    return text;
}

// Without the environment variable the path is relative to the working directory, as in
// testdata/fbx/name.
std::string fbxTestData(const std::string& name)
{
    const char* root = std::getenv("OX_TESTDATA_DIR");
    return std::string(root ? root : "testdata") + "/fbx/" + name;
}

// Only the exit status counts. False can therefore also mean that the assimp tool is not
// installed.
bool assimpReads(const std::string& path)
{
    const std::string command = "assimp info '" + path + "' > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The caller owns the scene. Its destructor deletes the arrays and objects hung into it, so each
// one must come from new or new[] and belong to one parent only.
aiScene* makeAssimpQuadScene()
{
    auto* scene = new aiScene;
    scene->mRootNode = new aiNode("root");
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial*[1];
    scene->mMaterials[0] = new aiMaterial;
    aiString name("paint");
    scene->mMaterials[0]->AddProperty(&name, AI_MATKEY_NAME);
    aiColor3D diffuse(0.5f, 0.25f, 1.0f);
    scene->mMaterials[0]->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    int shading = aiShadingMode_Phong;
    scene->mMaterials[0]->AddProperty(&shading, 1, AI_MATKEY_SHADING_MODEL);
    scene->mNumMeshes = 2;
    scene->mMeshes = new aiMesh*[2];
    for (unsigned m = 0; m < 2; ++m) {
        auto* mesh = new aiMesh;
        mesh->mName = aiString(m == 0 ? "leftMesh" : "rightMesh");
        // The one face has four corners, so it is declared a polygon and not a triangle.
        mesh->mPrimitiveTypes = aiPrimitiveType_POLYGON;
        mesh->mNumVertices = 4;
        mesh->mVertices = new aiVector3D[4]{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        mesh->mNormals = new aiVector3D[4]{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        for (unsigned c = 0; c < 2; ++c) {
            mesh->mTextureCoords[c] = new aiVector3D[4]{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
            // Two components make the channel plain UV; the third coordinate of each entry is not
            // used.
            mesh->mNumUVComponents[c] = 2;
        }
        mesh->mNumFaces = 1;
        mesh->mFaces = new aiFace[1];
        mesh->mFaces[0].mNumIndices = 4;
        mesh->mFaces[0].mIndices = new unsigned[4]{0, 1, 2, 3};
        scene->mMeshes[m] = mesh;
    }
    aiNode* root = scene->mRootNode;
    root->mNumChildren = 2;
    root->mChildren = new aiNode*[2];
    for (unsigned n = 0; n < 2; ++n) {
        auto* node = new aiNode(n == 0 ? "left" : "right");
        node->mParent = root;
        node->mNumMeshes = 1;
        node->mMeshes = new unsigned[1]{n};
        // Translation fills the matrix passed to it and returns it. The left quad stays at x = 0
        // and the right one moves to x = 3, which leaves a gap of 2 between quads 1 wide.
        node->mTransformation = aiMatrix4x4::Translation(aiVector3D(float(n) * 3.0f, 0, 0), node->mTransformation);
        root->mChildren[n] = node;
    }
    return scene;
}

} // namespace ox::test
