#include "platform/fbxsdk/FbxImporter.h"

#include "platform/fbxsdk/FbxManager.h"
#include "platform/fbxsdk/FbxMesh.h"
#include "platform/fbxsdk/FbxScene.h"
#include "platform/fbxsdk/FbxSurfaceMaterial.h"
#include "platform/fbxsdk/FbxFiles.h"
#include "platform/fbxsdk/FbxRecordIndex.h"
#include "platform/fbxsdk/detail/FbxAssimp.h"

namespace ox::fbx {

using detail::AssimpEntries;
using detail::assimpEntries;

bool FbxImporter::Initialize(const char* fileName, int, FbxIOSettings*)
{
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
    mExtracted.clear();
    if (!mInitialized || !scene) {
        mStatus.SetCode(FbxStatus::eInvalidParameter, "importer not initialised");
        return false;
    }
    FbxMappedFile file;
    FbxRecordFile records;
    FbxRecordIndex index;
    bool haveRecords = false;
    if (file.open(mFileName) && looksLikeFbx(file.view().substr(0, 4096))) {
        std::string error;
        if (!readFbxRecords(file.view(), records, false, error)) {
            mStatus.SetCode(FbxStatus::eInvalidFile, "damaged FBX records: " + error);
            return false;
        }
        index.build(records);
        haveRecords = true;
    }
    file.close();

    const AssimpEntries& assimp = assimpEntries();
    if (!assimp.importScene) {
        mStatus.SetCode(FbxStatus::eFailure, assimp.error);
        return false;
    }
    std::string bytes;
    if (haveRecords && records.binary && records.version >= 7500) {
        // assimp 5.2 misreads the 64-bit record layout its own exporter
        // writes: it gets the same records in the 32-bit layout instead.
        std::string error;
        if (!file.open(mFileName) || !readFbxRecords(file.view(), records, true, error)) {
            mStatus.SetCode(FbxStatus::eInvalidFile, "damaged FBX records: " + error);
            return false;
        }
        file.close();
        bytes = writeFbxBinary(records, 7400);
    }
    return assimp.importScene(*scene, mFileName, bytes.empty() ? nullptr : &bytes, haveRecords ? &index : nullptr,
                              mMediaFolder, mCallback, mArgs, mStatus, mExtracted);
}

} // namespace ox::fbx
