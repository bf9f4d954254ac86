/*
 * Serves each OBJ load or save with a reader or writer object made for that one call, then
 * publishes the messages that object collected. The keyword tables and texture ranks are filled in
 * the constructor and stay unchanged afterwards, so their accessors need no lock. The settings and
 * the default material can change at any time and are touched under mMutex. That mutex is not
 * recursive, so a method holding it must not call another that locks it.
 */
#include "scenegraph/io/oxObjMeshDriver.h"

#include "scenegraph/io/detail/oxObjReader.h"
#include "scenegraph/io/detail/oxObjWriter.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "system/oxStringUtils.h"

#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/oxDirUtils.h"

#include <algorithm>
#include <iostream>

namespace ox {

oxObjMeshDriver::oxObjMeshDriver()
{
    mLoadExtensions = {"obj"};
    mSaveExtensions = {"obj"};

    // Only whole keywords match, in exact case: "vn" finds OBJ_NORMAL, "VN" finds nothing.
    mObjStatements = {
        {"v", OBJ_VERTEX},      {"vn", OBJ_NORMAL}, {"vt", OBJ_TCOORD}, {"mtllib", OBJ_MTLLIB},
        {"usemtl", OBJ_USEMTL}, {"g", OBJ_GROUP},   {"f", OBJ_FACE},    {"s", OBJ_SMOOTHING},
    };
    // Several keywords share MTL_DISCARD, so near twins differ: "map_bump" has a kind of its own
    // while "bump" is discarded, and "refl" has one while "map_refl" is discarded.
    mMtlStatements = {
        {"newmtl", MTL_NEWMTL},
        {"Ka", MTL_AMBIENT},
        {"Kd", MTL_DIFFUSE},
        {"Ks", MTL_SPECULAR},
        {"Ke", MTL_EMISSIVE},
        {"Ns", MTL_SPECULAR_LEVEL},
        {"d", MTL_ALPHA},
        {"illum", MTL_LIGHT_TYPE},
        {"map_Kd", MTL_DIFFUSE_MAP},
        {"map_Ks", MTL_SPECULAR_MAP},
        {"map_Ke", MTL_EMISSIVE_MAP},
        {"map_Ns", MTL_SPECULAR_LEVEL_MAP},
        {"map_d", MTL_OPACITY_MAP},
        {"map_bump", MTL_BUMP_MAP},
        {"refl", MTL_REFLECTION_MAP},
        {"Tr", MTL_DISCARD},
        {"Ni", MTL_DISCARD},
        {"Tf", MTL_DISCARD},
        {"bump", MTL_DISCARD},
        {"map_Ka", MTL_DISCARD},
        {"map_refl", MTL_DISCARD},
    };
    // The writer exports the coordinates of the best-ranked texture of a
    // material: what a viewer without multi-texturing shows first wins.
    mTextureUsageRanks = {
        {oxTexture::DIFFUSE, 10},   {oxTexture::BUMP, 9},     {oxTexture::OPACITY, 8},
        {oxTexture::SELF_ILLUM, 7}, {oxTexture::SPECULAR, 6}, {oxTexture::SPECULAR_LEVEL, 5},
        {oxTexture::REFLECTION, 4},
    };
    // emplace leaves an existing key alone, so a usage ranked above would keep its rank even if
    // its value turned up in this list.
    for (int32_t usage : {0x800, 0x100, 0x200, 0x400, 0x1000, 0x80, 0, 0xFF, 0xFF00})
        mTextureUsageRanks.emplace(usage, -1);

    // Loads need a default material, so one exists from the start; setDefaultMaterial can replace
    // it later.
    mDefaultMaterial = new oxMaterialState;
    mDefaultMaterial->SetName("default_obj_material");
    mDefaultMaterial->setDiffuse(Wm4::ColorRGB(0.8f, 0.8f, 0.8f));

    // Goes through the setter so that the system's folder gets the same slash conversion as one
    // set by a caller.
    setUtf8TempFolder(oxDirUtils::GetTempFolderUtf8());
}

// Defined here, where oxMaterialState is a complete type; the header only declares it, and
// mDefaultMaterial is released at this point.
oxObjMeshDriver::~oxObjMeshDriver() = default;

// Publishes nothing, so the messages of an earlier load or save stay readable.
bool oxObjMeshDriver::loadMeshes(std::vector<oxPointer<oxObject>>&, oxIoDevice&, oxProgressNotifierInterface*,
                                 const oxVariantMapImpl&, oxCatalog<oxImage>&)
{
    return false;
}

bool oxObjMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>&, oxIoDevice&, oxProgressNotifierInterface*,
                                 const oxVariantMapImpl&, bool)
{
    return false;
}

bool oxObjMeshDriver::loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                                 oxProgressNotifierInterface* notifier, const oxVariantMapImpl&,
                                 oxCatalog<oxImage>& images)
{
    std::vector<oxErrorMessage> messages;
    bool loaded = false;
    {
        // The reader's end removes its page folder, on success and on failure.
        detail::oxObjReader reader(*this, messages);
        std::vector<oxPointer<oxObject>> result;
        // The reader fills a local list, so a failed load leaves out exactly as the caller passed
        // it.
        loaded = reader.load(result, fileName, notifier, images);
        if (loaded)
            out.insert(out.end(), result.begin(), result.end());
    }
    // The reader was handed this vector, so it is moved away only after the block above has ended
    // the reader.
    publishMessages(std::move(messages));
    return loaded;
}

bool oxObjMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                                 oxProgressNotifierInterface* notifier, const oxVariantMapImpl&, bool append)
{
    // Clears the messages of the previous call first, so that the early refusals below don't leave
    // old ones to be taken for theirs.
    publishMessages({});
    if (objects.size() != 1)
        return false;
    if (append) {
        std::cout << "oxObjMeshDriver::saveMeshes : appending is not supported\n";
        return false;
    }
    // Nothing to write is a failure, not an empty file reported as saved.
    const oxPointer<oxObject> object = objects[0];
    if (!object || !object->IsDerived(oxSpatial::TYPE))
        return false;
    std::vector<oxErrorMessage> messages;
    detail::oxObjWriter writer(*this, messages);
    // The name arrives in the system's narrow encoding, while the writer is given UTF-8; the
    // reader above takes the name unconverted.
    const std::string utf8Name =
        oxStringUtils::convertCharset(fileName, oxStringUtils::CHARSET_SYSTEM, oxStringUtils::CHARSET_UTF8);
    const bool saved = writer.save(static_cast<oxSpatial*>(object.get()), utf8Name, notifier);
    publishMessages(std::move(messages));
    return saved;
}

void oxObjMeshDriver::addNodeInBetween(bool add)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSettings.addNodeInBetween = add;
}

bool oxObjMeshDriver::shouldAddNodeInBetween() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSettings.addNodeInBetween;
}

void oxObjMeshDriver::setDefaultMaterial(oxMaterialState* material)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mDefaultMaterial = material;
}

oxMaterialState* oxObjMeshDriver::getDefaultMaterial() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDefaultMaterial.get();
}

void oxObjMeshDriver::setDefaultUtf8MaterialName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The name is kept in the material itself: without a material it is dropped, and setting
    // another material later brings that one's own name.
    if (mDefaultMaterial)
        mDefaultMaterial->SetName(name);
}

std::string oxObjMeshDriver::getDefaultUtf8MaterialName() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDefaultMaterial ? mDefaultMaterial->GetName() : std::string();
}

void oxObjMeshDriver::setDefaultUtf8GeometryName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSettings.defaultGeometryName = name;
}

std::string oxObjMeshDriver::getDefaultUtf8GeometryName() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSettings.defaultGeometryName;
}

void oxObjMeshDriver::setDefaultUtf8ImageName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSettings.defaultImageName = name;
}

std::string oxObjMeshDriver::getDefaultUtf8ImageName() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSettings.defaultImageName;
}

void oxObjMeshDriver::setUseOutOfCore(bool use)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSettings.outOfCore = use;
}

bool oxObjMeshDriver::usesOutOfCore() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSettings.outOfCore;
}

void oxObjMeshDriver::maximizeCompatibility(bool maximize)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSettings.maximizeCompatibility = maximize;
}

bool oxObjMeshDriver::isCompatibilityMaximized() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSettings.maximizeCompatibility;
}

void oxObjMeshDriver::setNbMaxPagesInMemory(uint64_t coordinatePages, uint64_t facePages)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // A store must hold at least the page it is filling.
    mSettings.coordinatePages = std::max<uint64_t>(coordinatePages, 1);
    mSettings.facePages = std::max<uint64_t>(facePages, 1);
}

void oxObjMeshDriver::getNbMaxPagesInMemory(uint64_t& coordinatePages, uint64_t& facePages) const
{
    // Both counts are read under one lock, so they come from the same setNbMaxPagesInMemory call
    // and never mix two.
    std::lock_guard<std::mutex> lock(mMutex);
    coordinatePages = mSettings.coordinatePages;
    facePages = mSettings.facePages;
}

void oxObjMeshDriver::setUtf8TempFolder(const std::string& folder)
{
    // Turns "D:\tmp\obj" into "D:/tmp/obj". The work is done on a copy before locking, which keeps
    // the lock short.
    std::string normalised = folder;
    std::replace(normalised.begin(), normalised.end(), '\\', '/');
    std::lock_guard<std::mutex> lock(mMutex);
    mSettings.tempFolder = normalised;
}

std::string oxObjMeshDriver::getUtf8TempFolder() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSettings.tempFolder;
}

oxObjMeshDriver::Settings oxObjMeshDriver::getSettings() const
{
    // Copies all settings under a single lock, so a load or save works from one consistent set
    // even if setters run meanwhile.
    std::lock_guard<std::mutex> lock(mMutex);
    return mSettings;
}

oxPointer<oxMaterialState> oxObjMeshDriver::cloneDefaultMaterial() const
{
    // Held through the whole clone, so setDefaultUtf8MaterialName can't rename the material while
    // it is being copied.
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mDefaultMaterial)
        return nullptr;
    oxRttiInterface* copy = nullptr;
    // A failed Clone may still have set copy, which is then deleted here; if it stayed null, the
    // delete does nothing.
    if (!mDefaultMaterial->Clone(copy)) {
        delete copy;
        return nullptr;
    }
    return oxPointer<oxMaterialState>(static_cast<oxMaterialState*>(copy));
}

void oxObjMeshDriver::publishMessages(std::vector<oxErrorMessage> messages)
{
    setErrorMessages(std::move(messages));
}

std::string oxObjMeshDriver::GetUniqueName(const std::string& name, std::set<std::string>& used)
{
    const std::string base = name.empty() ? std::string("material") : name;
    // insert both tests and records the name, so no separate lookup is needed. With "wood" and
    // "wood_0" already used, "wood" fails here, "wood_0" fails in the loop and "wood_1" is
    // returned. The number is added to base, not to the last candidate, and the loop ends because
    // used is finite.
    if (used.insert(base).second)
        return base;
    for (uint64_t i = 0;; ++i) {
        std::string candidate = base + "_" + std::to_string(i);
        if (used.insert(candidate).second)
            return candidate;
    }
}

std::string oxObjMeshDriver::GetCanonicalName(const std::string& path, const std::string& folder)
{
    // With folder "/models", "maps/a.png" gives "/models/maps/a.png". The parts are only joined:
    // ".." and backslashes stay as they are.
    if (!oxDirUtils::IsPathRelativeUtf8(path))
        return path;
    return folder + "/" + path;
}

} // namespace ox
