/*
 * Reads an FBX, 3DS or Collada file into a scene, and checks the raw bytes before assimp gets the
 * file. Initialize must succeed first. Import then tells the format from the content rather than
 * the name, measures how deep the nodes nest and refuses what goes past the bound. For FBX it also
 * indexes the records and passes that index along with the scene. The checks that refuse a file
 * come before importScene, so they leave the scene untouched.
 */
#include "platform/fbxsdk/FbxImporter.h"

#include "platform/fbxsdk/FbxManager.h"
#include "platform/fbxsdk/FbxMesh.h"
#include "platform/fbxsdk/FbxScene.h"
#include "platform/fbxsdk/FbxSurfaceMaterial.h"
#include "platform/fbxsdk/FbxFiles.h"
#include "platform/fbxsdk/FbxRecordIndex.h"
#include "platform/fbxsdk/detail/FbxAssimp.h"
#include "platform/fbxsdk/detail/FbxNesting.h"

namespace ox::fbx {

using detail::AssimpEntries;
using detail::assimpEntries;

namespace {

// Why a tree nesting so deep is refused; empty when it is not.
std::string nestingRefusal(const detail::FbxNesting& nesting, size_t bound)
{
    // Comes before the test for a bound of 0, so a cycle is refused even when depth is not
    // limited.
    if (!nesting.cycle.empty())
        return "nodes nest without end: node " + nesting.cycle + " lies inside itself";
    if (bound == 0)
        return std::string();
    // The bound itself is allowed: with a bound of 100, 100 levels pass and 101 are refused.
    if (nesting.levels > bound)
        return "nodes nest " + std::to_string(nesting.levels) + " levels deep, more than " + std::to_string(bound);
    if (nesting.elementLevels > bound)
        return "XML elements nest " + std::to_string(nesting.elementLevels) + " levels deep, more than " +
               std::to_string(bound);
    return std::string();
}

} // namespace

bool FbxImporter::Initialize(const char* fileName, int, FbxIOSettings*)
{
    // Cleared first, so a failed call does not leave an earlier file ready for Import.
    mInitialized = false;
    mStatus.SetCode(FbxStatus::eSuccess);
    mFileName = fileName ? fileName : "";
    // Only a regular file is read: a folder, device or pipe is refused here.
    if (!isRegularFile(mFileName)) {
        mStatus.SetCode(FbxStatus::eInvalidFile, "cannot open " + mFileName);
        return false;
    }
    mInitialized = true;
    return true;
}

bool FbxImporter::Import(FbxScene* scene)
{
    // Emptied before any check, so a failed import does not show the list of an earlier one.
    mExtracted.clear();
    if (!mInitialized || !scene) {
        mStatus.SetCode(FbxStatus::eInvalidParameter, "importer not initialised");
        return false;
    }
    FbxMappedFile file;
    // Must outlive the index, which points into it, and so must stay in place until importScene
    // returns.
    FbxRecordFile records;
    FbxRecordIndex index;
    bool haveRecords = false;
    if (!file.open(mFileName)) {
        mStatus.SetCode(FbxStatus::eInvalidFile, "cannot open " + mFileName);
        return false;
    }
    const std::string_view bytes = file.view();
    const char* format = nullptr;
    detail::FbxNesting nesting;
    // The first test that matches decides the format. This one and the XML test look at no more
    // than the first 4096 bytes; a shorter file is taken whole.
    if (looksLikeFbx(bytes.substr(0, 4096))) {
        std::string error;
        if (!readFbxRecords(bytes, records, false, error)) {
            mStatus.SetCode(FbxStatus::eInvalidFile, "damaged FBX records: " + error);
            return false;
        }
        index.build(records);
        haveRecords = true;
        format = "fbx";
        nesting = detail::fbxNesting(index);
    } else if (detail::looksLike3ds(bytes)) {
        format = "3ds";
        nesting = detail::threeDsNesting(bytes);
    } else if (detail::looksLikeXml(bytes.substr(0, 4096))) {
        format = "dae";
        nesting = detail::xmlNesting(bytes);
        // Needs the file still mapped, as bytes is a view into it.
        if (const std::string refusal = detail::colladaAccessorRefusal(bytes); !refusal.empty()) {
            mStatus.SetCode(FbxStatus::eInvalidFile, refusal);
            return false;
        }
    } else {
        mStatus.SetCode(FbxStatus::eInvalidFile, "not an FBX, 3DS or Collada file");
        return false;
    }
    // The view in bytes ends with the mapping and must not be used below.
    file.close();
    if (const std::string refusal = nestingRefusal(nesting, mMaxNodeLevels); !refusal.empty()) {
        mStatus.SetCode(FbxStatus::eInvalidFile, refusal);
        return false;
    }

    const AssimpEntries& assimp = assimpEntries();
    if (!assimp.importScene) {
        mStatus.SetCode(FbxStatus::eFailure, assimp.error);
        return false;
    }
    std::string converted;
    // A binary file of version 7700 is rewritten in memory as 7400; one of 7400 or below, or one
    // that is not binary, skips this step.
    if (haveRecords && records.binary && records.version >= 7500) {
        // assimp 5.2 misreads the 64-bit record layout its own exporter
        // writes: it gets the same records in the 32-bit layout instead.
        // Read apart: the index points into the records read first.
        std::string error;
        FbxRecordFile whole;
        if (!file.open(mFileName) || !readFbxRecords(file.view(), whole, true, error)) {
            mStatus.SetCode(FbxStatus::eInvalidFile, "damaged FBX records: " + error);
            return false;
        }
        file.close();
        converted = writeFbxBinary(whole, 7400);
    }
    // The converted bytes are passed only when there are some, and the index only for FBX, since
    // the other formats leave it unbuilt.
    return assimp.importScene(*scene, mFileName, format, converted.empty() ? nullptr : &converted,
                              haveRecords ? &index : nullptr, mMediaFolder, mCallback, mArgs, mStatus, mExtracted);
}

} // namespace ox::fbx
