#include "platform/fbxsdk/FbxImporter.h"

#include "platform/fbxsdk/FbxManager.h"
#include "platform/fbxsdk/FbxMesh.h"
#include "platform/fbxsdk/FbxScene.h"
#include "platform/fbxsdk/FbxSurfaceMaterial.h"
#include "platform/fbxsdk/FbxFiles.h"
#include "platform/fbxsdk/FbxRecordIndex.h"
#include "platform/fbxsdk/detail/FbxSceneBuilder.h"

#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/config.h>
#include <assimp/scene.h>

namespace ox::fbx {

namespace {

// Hands assimp's progress (0 to 1) to the caller's callback in percent.
class ProgressBridge : public Assimp::ProgressHandler {
public:
    ProgressBridge(FbxProgressCallback callback, void* args) : mCallback(callback), mArgs(args) {}
    bool Update(float percentage) override
    {
        if (!mCallback || percentage < 0.0f)
            return true;
        if (!mCallback(mArgs, percentage * 100.0f, ""))
            mCancelled = true;
        return !mCancelled;
    }
    bool cancelled() const { return mCancelled; }

private:
    FbxProgressCallback mCallback;
    void* mArgs;
    bool mCancelled = false;
};

} // namespace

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

    Assimp::Importer importer;
    ProgressBridge progress(mCallback, mArgs);
    importer.SetProgressHandler(&progress);
    // Pivots are folded into each node's transform; polygons stay polygons.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    const aiScene* source = nullptr;
    if (haveRecords && records.binary && records.version >= 7500) {
        // assimp 5.2 misreads the 64-bit record layout its own exporter
        // writes: it gets the same records in the 32-bit layout instead.
        std::string error;
        if (!file.open(mFileName) || !readFbxRecords(file.view(), records, true, error)) {
            mStatus.SetCode(FbxStatus::eInvalidFile, "damaged FBX records: " + error);
            return false;
        }
        file.close();
        const std::string bytes = writeFbxBinary(records, 7400);
        source = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "fbx");
    } else {
        source = importer.ReadFile(mFileName, 0);
    }
    bool imported = false;
    if (!source) {
        mStatus.SetCode(progress.cancelled() ? FbxStatus::eFailure : FbxStatus::eInvalidFile,
                        progress.cancelled() ? std::string("cancelled") : std::string(importer.GetErrorString()));
    } else {
        detail::FbxSceneBuilder builder(*scene, *source, haveRecords ? &index : nullptr, mFileName, mMediaFolder);
        imported = builder.build(mStatus);
        mExtracted = builder.extractedFiles();
    }
    // The handler is ours: the importer must not keep it past this frame.
    importer.SetProgressHandler(nullptr);
    return imported;
}

} // namespace ox::fbx
