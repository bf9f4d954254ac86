#include "platform/fbxsdk/assimp/FbxSceneBuilder.h"
#include "platform/fbxsdk/detail/FbxAssimp.h"

#include "platform/fbxsdk/FbxScene.h"

#include <assimp/BaseImporter.h>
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

// Leaves the importer with assimp's reader of one format: assimp tries
// every other reader on a file its own refuses, and each of them recurses
// through nesting of its own. The readers taken out are the importer's
// to delete no longer, so they are deleted here.
class SingleReader {
public:
    SingleReader(Assimp::Importer& importer, const char* format)
    {
        Assimp::BaseImporter* keep = importer.GetImporter(format);
        for (size_t i = 0; i < importer.GetImporterCount(); ++i)
            if (importer.GetImporter(i) != keep)
                mRemoved.push_back(importer.GetImporter(i));
        for (Assimp::BaseImporter* reader : mRemoved)
            (void)importer.UnregisterLoader(reader);
    }
    ~SingleReader()
    {
        for (Assimp::BaseImporter* reader : mRemoved)
            delete reader;
    }
    SingleReader(const SingleReader&) = delete;
    SingleReader& operator=(const SingleReader&) = delete;

private:
    std::vector<Assimp::BaseImporter*> mRemoved;
};

} // namespace

} // namespace ox::fbx

extern "C" __attribute__((visibility("default"))) bool
oxFbxSdkAssimpImport(ox::fbx::FbxScene& scene, const std::string& fileName, const char* format,
                     const std::string* bytes, const ox::fbx::FbxRecordIndex* records, const std::string& mediaFolder,
                     ox::fbx::FbxProgressCallback callback, void* args, ox::fbx::FbxStatus& status,
                     std::vector<std::string>& extracted)
{
    using namespace ox::fbx;
    static_assert(std::is_same_v<decltype(&oxFbxSdkAssimpImport), detail::AssimpImport>);
    Assimp::Importer importer;
    SingleReader single(importer, format);
    ProgressBridge progress(callback, args);
    importer.SetProgressHandler(&progress);
    // Pivots are folded into each node's transform; polygons stay polygons.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    const aiScene* source = bytes ? importer.ReadFileFromMemory(bytes->data(), bytes->size(), 0, format)
                                  : importer.ReadFile(fileName, 0);
    bool imported = false;
    if (!source) {
        status.SetCode(progress.cancelled() ? FbxStatus::eFailure : FbxStatus::eInvalidFile,
                       progress.cancelled() ? std::string("cancelled") : std::string(importer.GetErrorString()));
    } else {
        detail::FbxSceneBuilder builder(scene, *source, records, fileName, mediaFolder);
        imported = builder.build(status);
        extracted = builder.extractedFiles();
    }
    // The handler is ours: the importer must not keep it past this frame.
    importer.SetProgressHandler(nullptr);
    return imported;
}
