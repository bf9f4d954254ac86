/*
 * Writes a scene to disk through assimp and reports failure in the status. FbxSceneWriter turns
 * the scene into an aiScene, which assimp exports as Collada or FBX. A Collada file is then
 * finished, while an FBX file is read back as records, completed by the same writer and written
 * again over the first.
 */
#include "platform/fbxsdk/assimp/FbxSceneWriter.h"
#include "platform/fbxsdk/detail/FbxAssimp.h"

#include "platform/fbxsdk/FbxFiles.h"
#include "platform/fbxsdk/FbxImporter.h"
#include "platform/fbxsdk/FbxRecords.h"
#include "platform/fbxsdk/FbxScene.h"

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>

#include <fstream>

extern "C" __attribute__((visibility("default"))) bool oxFbxSdkAssimpExport(ox::fbx::FbxScene& scene, bool collada,
                                                                            const std::string& fileName,
                                                                            ox::fbx::FbxStatus& status)
{
    using namespace ox::fbx;
    static_assert(std::is_same_v<decltype(&oxFbxSdkAssimpExport), detail::AssimpExport>);
    detail::FbxSceneWriter writer(scene, collada, fileName);
    aiScene* out = writer.build();
    if (!out) {
        status.SetCode(FbxStatus::eFailure, "mesh content could not be loaded back");
        return false;
    }
    Assimp::Exporter exporter;
    if (exporter.Export(out, collada ? "collada" : "fbx", fileName) != aiReturn_SUCCESS) {
        status.SetCode(FbxStatus::eFailure, exporter.GetErrorString());
        return false;
    }
    if (!collada) {
        FbxMappedFile written;
        FbxRecordFile records;
        std::string error;
        if (!written.open(fileName) || !readFbxRecords(written.view(), records, true, error)) {
            status.SetCode(FbxStatus::eFailure, "written file unreadable: " + error);
            return false;
        }
        // The mapping is closed before the same file is truncated and rewritten below.
        written.close();
        writer.complete(records);
        const std::string bytes = writeFbxBinary(records, 7400);
        std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), std::streamsize(bytes.size()));
        // Flushing first lets the test of the stream below see a write error that buffering would
        // still hide.
        file.flush();
        if (!file) {
            status.SetCode(FbxStatus::eFailure, "cannot write " + fileName);
            return false;
        }
    }
    return true;
}
