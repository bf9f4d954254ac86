/*
 * Gathers the materials of all meshes and writes them to an MTL file next to the OBJ, with their
 * images as PNG files in the same folder. writeMaterialLibrary fills mMaterials with one named
 * entry per pair of material and texture state, and writeMaterial then writes each entry and
 * stores the texture channel it settled on. writeMesh later reads both name and channel, so this
 * must finish before the first mesh is written. A failing MTL stream ends the save, while an
 * unsupported texture or unsaved image only leaves a message.
 */
#include "scenegraph/io/detail/oxObjWriter.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/oxProgressNotifier.h"
#include "system/oxStringUtils.h"

#include <locale>

namespace ox::detail {

namespace {

// The keywords end in a space because the file name follows directly. Null means the usage has no
// MTL counterpart, which the caller reports.
const char* mapKeywordOf(int usage)
{
    switch (usage) {
    case oxTexture::DIFFUSE: return "map_Kd ";
    case oxTexture::BUMP: return "map_bump ";
    case oxTexture::OPACITY: return "map_d ";
    case oxTexture::SELF_ILLUM: return "map_Ke ";
    case oxTexture::SPECULAR: return "map_Ks ";
    case oxTexture::SPECULAR_LEVEL: return "map_Ns ";
    case oxTexture::REFLECTION: return "refl -type sphere ";
    default: return nullptr;
    }
}

// Folder "out" and base name "car" give "out/car.mtl"; without a folder the result is just
// "car.mtl", with no leading slash.
std::string mtlPathOf(const std::string& objFileName)
{
    const std::string folder = oxStringUtils::ExtractFolder(objFileName);
    const std::string base = oxStringUtils::ExtractFileBaseName(objFileName) + ".mtl";
    return folder.empty() ? base : folder + "/" + base;
}

// Spaces are replaced first, since two names that differ only in a space and an underscore become
// equal and must still be told apart.
std::string materialNameOf(std::string name, std::set<std::string>& used)
{
    oxStringUtils::ReplaceAllOccurences(name, " ", "_");
    return oxObjMeshDriver::GetUniqueName(name, used);
}

} // namespace

bool oxObjWriter::writeMaterialLibrary(const std::vector<oxTriMesh*>& meshes, const std::string& objFileName,
                                       std::string& mtlFileName, oxProgressNotifierInterface* progress)
{
    std::set<std::string> names;
    for (oxTriMesh* mesh : meshes) {
        if (const oxVertexBuffer* vertices = mesh->getVertexBuffer()) {
            const oxAttributes& layout = vertices->GetAttributes();
            // The flags must cover all meshes before any is written, because an early mesh may
            // need filler values on account of a later one.
            for (int set = 0; set < layout.GetMaxTCoords(); ++set)
                if (layout.GetTCoordChannels(set) >= 1)
                    mSomeTCoords = true;
            if (layout.GetNormalChannels() > 0)
                mSomeNormals = true;
        }
        const oxMaterialState* material = mesh->getMaterialState();
        const oxTextureState* textures = mesh->getTextureState();
        const oxMaterialObject key = keyOf(*mesh);
        // A mesh with neither material nor textures gets an entry under the default name but
        // doesn't call for a library by itself. The entry is written only if another mesh needs
        // the file.
        if (!material && !textures) {
            if (!mMaterials.count(key))
                mMaterials[key] = TexMatInfo{materialNameOf(mDefaultMaterialName, names), -1};
            continue;
        }
        mLibraryInUse = true;
        // Meshes sharing both material and texture state share one entry. The same material with
        // other textures makes a second entry, whose name is made unique.
        if (!mMaterials.count(key)) {
            const std::string& base =
                material && !material->GetName().empty() ? material->GetName() : mDefaultMaterialName;
            mMaterials[key] = TexMatInfo{materialNameOf(base, names), -1};
        }
    }

    const std::string folder = oxStringUtils::ExtractFolder(objFileName);
    mtlFileName = mtlPathOf(objFileName);
    if (!writeMaterialLibraryToFile(folder, mtlFileName))
        return false;
    if (progress) {
        progress->incrementCurrentStepProgress(1.0);
        if (progress->shouldCancel())
            return false;
    }
    return true;
}

bool oxObjWriter::writeMaterialLibraryToFile(const std::string& folder, const std::string& mtlFileName)
{
    // No MTL file is made in this case, and the emptied table means writeMesh finds no material to
    // refer to.
    if (!mLibraryInUse) {
        mMaterials.clear();
        return true;
    }
    mMtlPath = mtlFileName;
    std::ofstream out(
        oxStringUtils::convertCharset(mtlFileName, oxStringUtils::CHARSET_UTF8, oxStringUtils::CHARSET_SYSTEM),
        std::ios::binary | std::ios::trunc);
    if (!out) {
        error(35);
        return false;
    }
    // Tells save that the file at mMtlPath is now this save's own and may be removed on failure.
    mMtlCreated = true;
    // Colours and other numbers go through the stream's own formatting here, so the classic locale
    // is what keeps the decimal point a point.
    out.imbue(std::locale::classic());
    out << "#Exported using oxOBJ exporter\n#\n";
    if (!out) {
        error(35);
        return false;
    }
    // Shared by all materials of the library, so an image used by several of them is saved once
    // and keeps one file name.
    std::set<std::string> imageNames;
    std::map<oxImage*, std::string> imageTable;
    for (auto& [key, info] : mMaterials)
        if (!writeMaterial(out, folder, key, info, imageNames, imageTable))
            return false;
    out << "\n";
    out.flush();
    if (!out) {
        error(35);
        return false;
    }
    return true;
}

bool oxObjWriter::writeMaterial(std::ofstream& out, const std::string& folder, const oxMaterialObject& key,
                                TexMatInfo& info, std::set<std::string>& imageNames,
                                std::map<oxImage*, std::string>& imageTable)
{
    const oxMaterialState& material = *key.mMaterial;
    const float level = material.getSpecularLevel();
    const Wm4::ColorRGB& specular = material.getSpecular();
    auto colour = [&out](const char* keyword, float r, float g, float b) {
        out << keyword << ' ' << r << ' ' << g << ' ' << b << '\n';
    };
    out << "newmtl " << info.name << '\n';
    colour("Ka", material.getAmbient()[0], material.getAmbient()[1], material.getAmbient()[2]);
    colour("Kd", material.getDiffuse()[0], material.getDiffuse()[1], material.getDiffuse()[2]);
    // The specular level has no line of its own and is multiplied into the colour: 0.4 at level 2
    // is written as 0.8. The product isn't clamped.
    colour("Ks", specular[0] * level, specular[1] * level, specular[2] * level);
    colour("Ke", material.getEmissive()[0], material.getEmissive()[1], material.getEmissive()[2]);
    out << "Ns " << material.getShininess() << '\n';
    out << "d " << material.getAlpha() << '\n';
    out << "illum 2\n";

    const oxTextureState* textures = key.mTextures;
    const unsigned count = textures ? textures->getNbTexture() : 0;
    if (count > 0) {
        // An OBJ face corner names a single texture coordinate, so one channel must serve the
        // whole material. The texture with the highest usage rank decides and the first wins a
        // tie: rank 3 on channel 2 loses to rank 5 on channel 1. Textures without a rank or a
        // positive channel have no say.
        const auto& ranks = mDriver.getTextureUsageRanks();
        int bestRank = -1;
        int channel = -1;
        for (unsigned i = 0; i < count; ++i) {
            const oxTexture* texture = textures->getTexture(i);
            if (!texture)
                continue;
            if (texture->getCompoundType() != oxTexture::CT_NONE) {
                error(36, texture->GetName());
                continue;
            }
            const auto rank = ranks.find(texture->getBaseTexType());
            if (rank != ranks.end() && rank->second > bestRank && texture->GetChannel() > 0) {
                bestRank = rank->second;
                channel = texture->GetChannel();
            }
        }
        // Goes through the reference into mMaterials, where writeMesh picks it up. It is -1 if no
        // texture qualified, and the meshes then have no coordinates of their own.
        info.channel = channel;
    }
    // Textures on a channel other than the chosen one are left out, while those with channel 0 or
    // less are kept. Compound textures were already reported above and are skipped silently.
    for (unsigned i = 0; i < count; ++i) {
        const oxTexture* texture = textures->getTexture(i);
        if (!texture || texture->getCompoundType() != oxTexture::CT_NONE ||
            (texture->GetChannel() > 0 && texture->GetChannel() != info.channel) || !texture->GetImage())
            continue;
        const char* keyword = mapKeywordOf(texture->getBaseTexType());
        if (!keyword) {
            error(36, texture->GetName());
            continue;
        }
        oxImage* image = texture->GetImage();
        auto known = imageTable.find(image);
        if (known == imageTable.end()) {
            std::string base = image->GetName().empty() ? mSettings.defaultImageName : image->GetName();
            // Slashes in an image name would turn into folders in the path, so they become
            // underscores before the name is made unique.
            oxStringUtils::replace(base, "/", "_");
            oxStringUtils::replace(base, "\\", "_");
            base = oxObjMeshDriver::GetUniqueName(base, imageNames);
            // Entered before saving, so an image that can't be saved is tried and reported once,
            // not again for each texture using it.
            known = imageTable.emplace(image, base).first;
            const std::string path = (folder.empty() ? base : folder + "/" + base) + ".png";
            // Without an oxIoManager instance the image counts as not saved. That adds a message
            // but doesn't fail the material.
            const bool saved =
                oxIoManager::msInstance && oxIoManager::get().getImageIOManager().saveImage(
                                               *image, oxStringUtils::convertCharset(path, oxStringUtils::CHARSET_UTF8,
                                                                                     oxStringUtils::CHARSET_SYSTEM));
            if (!saved)
                error(37, image->GetName());
        }
        out << keyword << known->second << ".png\n";
    }
    out << '\n';
    // Flushing after each material brings a write error to light here, before the next material's
    // images are saved.
    out.flush();
    if (!out) {
        error(35);
        return false;
    }
    return true;
}

} // namespace ox::detail
