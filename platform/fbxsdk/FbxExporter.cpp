#include "platform/fbxsdk/FbxImporter.h"

#include "platform/fbxsdk/FbxScene.h"
#include "platform/fbxsdk/FbxFiles.h"
#include "platform/fbxsdk/FbxRecords.h"
#include "platform/fbxsdk/detail/FbxSceneWriter.h"

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>

#include <cstring>
#include <fstream>

namespace ox::fbx {

bool FbxExporter::Initialize(const char* fileName, int, FbxIOSettings*)
{
    mInitialized = false;
    mStatus.SetCode(FbxStatus::eSuccess);
    mFileName = fileName ? fileName : "";
    if (mFileName.empty()) {
        mStatus.SetCode(FbxStatus::eInvalidParameter, "no file name");
        return false;
    }
    const size_t dot = mFileName.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : mFileName.substr(dot + 1);
    for (char& c : ext)
        c = char(std::tolower(uint8_t(c)));
    mCollada = ext == "dae";
    mInitialized = true;
    return true;
}

bool FbxExporter::SetFileExportVersion(const char* version, int)
{
    return version && std::strcmp(version, "FBX201400") == 0;
}

bool FbxExporter::Export(FbxScene* scene)
{
    if (!mInitialized || !scene) {
        mStatus.SetCode(FbxStatus::eInvalidParameter, "exporter not initialised");
        return false;
    }
    if (mCallback && !mCallback(mArgs, 0.0f, "")) {
        mStatus.SetCode(FbxStatus::eFailure, "cancelled");
        return false;
    }
    detail::FbxSceneWriter writer(*scene, mCollada, mFileName);
    aiScene* out = writer.build();
    if (!out) {
        mStatus.SetCode(FbxStatus::eFailure, "mesh content could not be loaded back");
        return false;
    }
    Assimp::Exporter exporter;
    if (exporter.Export(out, mCollada ? "collada" : "fbx", mFileName) != aiReturn_SUCCESS) {
        mStatus.SetCode(FbxStatus::eFailure, exporter.GetErrorString());
        return false;
    }
    if (!mCollada) {
        FbxMappedFile written;
        FbxRecordFile records;
        std::string error;
        if (!written.open(mFileName) || !readFbxRecords(written.view(), records, true, error)) {
            mStatus.SetCode(FbxStatus::eFailure, "written file unreadable: " + error);
            return false;
        }
        written.close();
        writer.complete(records);
        const std::string bytes = writeFbxBinary(records, 7400);
        std::ofstream file(mFileName, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), std::streamsize(bytes.size()));
        file.flush();
        if (!file) {
            mStatus.SetCode(FbxStatus::eFailure, "cannot write " + mFileName);
            return false;
        }
    }
    if (mCallback && !mCallback(mArgs, 100.0f, "")) {
        mStatus.SetCode(FbxStatus::eFailure, "cancelled");
        return false;
    }
    return true;
}

} // namespace ox::fbx
