/*
 * Writes a scene as FBX or Collada through the assimp entry points. Initialize picks the format
 * from the file name and must succeed before Export, which asks the progress callback at both ends
 * whether to go on.
 */
#include "platform/fbxsdk/FbxImporter.h"

#include "platform/fbxsdk/FbxScene.h"
#include "platform/fbxsdk/detail/FbxAssimp.h"

#include <cctype>
#include <cstring>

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
    // Only the text after the last dot counts, in any case: "Model.DAE" gives Collada. Any other
    // extension, or none, gives FBX.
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
    // Accepts one version name and stores nothing, so Export does not depend on this call.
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
    const detail::AssimpEntries& assimp = detail::assimpEntries();
    if (!assimp.exportScene) {
        mStatus.SetCode(FbxStatus::eFailure, assimp.error);
        return false;
    }
    if (!assimp.exportScene(*scene, mCollada, mFileName, mStatus))
        return false;
    // Runs after exportScene has succeeded; a false answer still makes the result a cancelled one.
    if (mCallback && !mCallback(mArgs, 100.0f, "")) {
        mStatus.SetCode(FbxStatus::eFailure, "cancelled");
        return false;
    }
    return true;
}

} // namespace ox::fbx
