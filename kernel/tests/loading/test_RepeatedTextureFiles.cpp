/*
 * Checks that loading a model decodes each texture file once, however many parts name it. Three
 * writers produce the same thirty-part model as OBJ, VRML and FBX, and a PNG driver that counts
 * decodes is registered with the global image manager before each load. The test fills the model's
 * folder with a good and a damaged picture, loads the model through a ReadersLoadEnvironment, then
 * compares the counts. The pictures and the model file must be on disk before the load starts.
 */
#include "../model/kydLoadFixture.h"

#include "kernel/loading/kydFBXLoader.h"
#include "kernel/loading/kydNewVrmlLoader.h"

#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxImageIOManager.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/testsupport/oxTestPngImageDriver.h"

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kyd::test {
namespace {

// The decodes of each file, by its name; the load thread decodes.
class CountingPngDriver : public ox::test::oxTestPngImageDriver {
public:
    [[nodiscard]] bool loadImage(ox::oxPointer<ox::oxImage>& out, const std::string& fileName,
                                 const std::string& imageName, ox::oxImageFormatMode wantedMode) const override
    {
        {
            // The inner block ends the lock before the base class decodes, so only the counting is
            // serialised and not the decoding.
            std::lock_guard<std::mutex> lock(mMutex);
            // Counting comes before the decode, so a file that fails to decode is counted as well.
            // The key is the bare file name: "/tmp/a/good.png" and "good.png" share one entry,
            // whichever form of path a reader passes.
            ++mDecodes[QFileInfo(QString::fromStdString(fileName)).fileName().toStdString()];
        }
        return oxTestPngImageDriver::loadImage(out, fileName, imageName, wantedMode);
    }
    int decodes(const std::string& name) const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A lookup with find gives 0 for a name that was never requested and adds no entry for it.
        const auto found = mDecodes.find(name);
        return found == mDecodes.end() ? 0 : found->second;
    }

private:
    // Both members are mutable because loadImage is const in the base class and still has to
    // count.
    mutable std::mutex mMutex;
    mutable std::map<std::string, int> mDecodes;
};

// Every part names one of three textures in turn: a good one, a damaged one
// and one that is not there.
constexpr unsigned kParts = 30;
// Part 0 gets good.png, 1 broken.png, 2 missing.png, and 3 good.png again, so with 30 parts each
// name is used ten times.
const char* textureOfPart(unsigned part)
{
    static const char* const names[] = {"good.png", "broken.png", "missing.png"};
    return names[part % 3];
}

// Gives each part its own group and its own material, so a texture is shared only through the file
// name in map_Kd. The OBJ names its material file without a path, which is why both go into one
// folder.
void writeObj(const QString& folder)
{
    std::string mtl;
    // The three vertices serve all the groups; OBJ counts vertices from 1, hence "f 1 2 3" in each
    // part.
    std::string obj = "mtllib parts.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (unsigned part = 0; part < kParts; ++part) {
        const std::string name = "m" + std::to_string(part);
        mtl += "newmtl " + name + "\nmap_Kd " + textureOfPart(part) + "\n";
        obj += "g p" + std::to_string(part) + "\nusemtl " + name + "\nf 1 2 3\n";
    }
    writeFile(folder + "/parts.mtl", QByteArray::fromStdString(mtl));
    writeFile(folder + "/parts.obj", QByteArray::fromStdString(obj));
}

// Writes a separate ImageTexture node for each part, without DEF and USE, so the repeated url is
// all that tells a reader the textures are the same.
void writeVrml(const QString& folder)
{
    std::string text = "#VRML V2.0 utf8\nGroup { children [\n";
    for (unsigned part = 0; part < kParts; ++part)
        text += std::string("Shape { appearance Appearance { texture ImageTexture { url \"") + textureOfPart(part) +
                "\" } } geometry Box { } }\n";
    writeFile(folder + "/parts.wrl", QByteArray::fromStdString(text + "] }\n"));
}

// One quad per part, each under a node and with a material of its own.
void writeFbx(const QString& folder)
{
    // The scene's destructor frees the nodes, meshes, materials and arrays hung on it below, so
    // none of them is deleted here.
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode("root");
    scene->mNumMaterials = kParts;
    scene->mMaterials = new aiMaterial*[kParts];
    scene->mNumMeshes = kParts;
    scene->mMeshes = new aiMesh*[kParts];
    scene->mRootNode->mNumChildren = kParts;
    scene->mRootNode->mChildren = new aiNode*[kParts];
    // The pointer arrays above start uninitialised; this loop has to fill all kParts entries
    // before the scene is exported or destroyed.
    for (unsigned part = 0; part < kParts; ++part) {
        auto* material = new aiMaterial;
        const aiString name(("m" + std::to_string(part)).c_str());
        // AddProperty copies the value into the material, so the local strings and the shading
        // number may go out of scope afterwards.
        material->AddProperty(&name, AI_MATKEY_NAME);
        const aiString texture(textureOfPart(part));
        material->AddProperty(&texture, AI_MATKEY_TEXTURE(aiTextureType_DIFFUSE, 0));
        int shading = aiShadingMode_Phong;
        material->AddProperty(&shading, 1, AI_MATKEY_SHADING_MODEL);
        scene->mMaterials[part] = material;

        auto* mesh = new aiMesh;
        mesh->mName = aiString(("mesh" + std::to_string(part)).c_str());
        mesh->mMaterialIndex = part;
        // A face of four indices counts as a polygon in Assimp, which has no primitive type for
        // quads.
        mesh->mPrimitiveTypes = aiPrimitiveType_POLYGON;
        mesh->mNumVertices = 4;
        mesh->mVertices = new aiVector3D[4]{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        mesh->mNormals = new aiVector3D[4]{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        mesh->mTextureCoords[0] = new aiVector3D[4]{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        mesh->mNumUVComponents[0] = 2;
        mesh->mNumFaces = 1;
        mesh->mFaces = new aiFace[1];
        mesh->mFaces[0].mNumIndices = 4;
        mesh->mFaces[0].mIndices = new unsigned[4]{0, 1, 2, 3};
        scene->mMeshes[part] = mesh;

        auto* node = new aiNode(("part" + std::to_string(part)).c_str());
        node->mParent = scene->mRootNode;
        node->mNumMeshes = 1;
        node->mMeshes = new unsigned[1]{part};
        scene->mRootNode->mChildren[part] = node;
    }
    Assimp::Exporter exporter;
    // A failed assertion leaves only this function, which must therefore return void.
    ASSERT_EQ(exporter.Export(scene.get(), "fbx", (folder + "/parts.fbx").toStdString()), aiReturn_SUCCESS)
        << exporter.GetErrorString();
}

class RepeatedTextureFiles : public KernelLibraryTest {};

// A texture named by many parts of one model is decoded once in the load,
// also when it is damaged; one that is missing is never decoded.
TEST_F(RepeatedTextureFiles, EveryReaderDecodesEachTextureFileOncePerLoad)
{
    struct Row {
        const char* name;
        const char* file;
        std::function<void(const QString&)> write;
    };
    const Row rows[] = {
        {"obj", "parts.obj", writeObj},
        {"vrml", "parts.wrl", writeVrml},
        {"fbx", "parts.fbx", writeFbx},
    };
    for (const Row& row : rows) {
        ReadersLoadEnvironment env;
        ASSERT_TRUE(env.ready);
        CountingPngDriver png;
        // The manager is given the address of a local driver, which the last call of the row takes
        // out again.
        ox::oxIoManager::edit().editImageIOManager().registerDriver(&png, false);

        const QString folder = QFileInfo(env.source(row.file)).absolutePath();
        QDir().mkpath(folder);
        // Two by two pixels of three bytes each make the twelve values.
        auto* pixels = new unsigned char[12]{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
        ox::oxPointer<ox::oxImage> image = new ox::oxImage(ox::oxImage::IT_RGB888, 2, 2, pixels, "x");
        ASSERT_TRUE(png.saveImage(*image, (folder + "/good.png").toStdString()));
        QFile good(folder + "/good.png");
        ASSERT_TRUE(good.open(QIODevice::ReadOnly));
        const QByteArray bytes = good.readAll();
        // Half of a valid PNG keeps its signature but ends early: the file is found and handed to
        // the driver, yet cannot be decoded in full.
        writeFile(folder + "/broken.png", bytes.left(bytes.size() / 2));
        row.write(folder);

        std::vector<QString> messages;
        // The load has to succeed despite the damaged and the missing texture. As an EXPECT it
        // also lets the counts below be checked after a failure.
        EXPECT_EQ(env.load(env.source(row.file), oxDMComponentId(), &messages), oxDMManager::OX_LOAD_OK)
            << "case " << row.name << ": " << (messages.empty() ? std::string() : messages[0].toStdString());
        EXPECT_EQ(png.decodes("good.png"), 1) << "case " << row.name;
        EXPECT_EQ(png.decodes("broken.png"), 1) << "case " << row.name;
        // The driver counts on entry, so 0 means it was not even asked for the missing file.
        EXPECT_EQ(png.decodes("missing.png"), 0) << "case " << row.name;
        ox::oxIoManager::edit().editImageIOManager().unregisterDriver(&png);
    }
}

} // namespace
} // namespace kyd::test
