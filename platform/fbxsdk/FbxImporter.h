#pragma once

#include "platform/fbxsdk/FbxSdkApi.h"

#include <string>
#include <vector>

namespace ox::fbx {

class FbxIOSettings;
class FbxManager;
class FbxScene;

// Result of the last operation of an importer or exporter.
class OX_FBXSDK_API FbxStatus {
public:
    enum EStatusCode { eSuccess = 0, eFailure = 1, eInsufficientMemory = 2, eInvalidParameter = 3,
                       eIndexOutOfRange = 4, ePasswordError = 5, eInvalidFileVersion = 6, eInvalidFile = 7,
                       eSceneCheckFail = 8 };
    EStatusCode GetCode() const { return mCode; }
    const char* GetErrorString() const { return mText.c_str(); }
    void SetCode(EStatusCode code, const std::string& text = std::string())
    {
        mCode = code;
        mText = text;
    }
    bool Error() const { return mCode != eSuccess; }

private:
    EStatusCode mCode = eSuccess;
    std::string mText;
};

// Progress in percent and a status text; false asks to stop.
using FbxProgressCallback = bool (*)(void* args, float percentage, const char* status);

// Reads FBX, 3DS and Collada files into a scene; a file is taken for what
// its bytes say it is, whatever its name, and anything else is refused.
class OX_FBXSDK_API FbxImporter {
public:
    static FbxImporter* Create(FbxManager* manager, const char* name);
    void SetProgressCallback(FbxProgressCallback callback, void* args)
    {
        mCallback = callback;
        mArgs = args;
    }
    // fileFormat is chosen from the file when negative.
    bool Initialize(const char* fileName, int fileFormat = -1, FbxIOSettings* settings = nullptr);
    void SetEmbeddingExtractionFolder(const char* folder) { mMediaFolder = folder ? folder : ""; }
    // The deepest node tree an import takes, in levels of the scene it
    // builds (its root included); 0 takes any. A file nesting deeper (or a
    // node inside itself) is refused before assimp reads it.
    void SetMaxNodeLevels(size_t levels) { mMaxNodeLevels = levels; }
    // Files written into the extraction folder by the last import.
    const std::vector<std::string>& GetExtractedFiles() const { return mExtracted; }
    bool Import(FbxScene* scene);
    FbxStatus& GetStatus() { return mStatus; }

private:
    friend class FbxManager;
    explicit FbxImporter(FbxManager& manager) : mManager(manager) {}

    FbxManager& mManager;
    FbxProgressCallback mCallback = nullptr;
    void* mArgs = nullptr;
    std::string mFileName;
    std::string mMediaFolder;
    std::vector<std::string> mExtracted;
    FbxStatus mStatus;
    size_t mMaxNodeLevels = 0;
    bool mInitialized = false;
};

// Writes a scene as binary FBX 7.4 or Collada.
class OX_FBXSDK_API FbxExporter {
public:
    static FbxExporter* Create(FbxManager* manager, const char* name);
    void SetProgressCallback(FbxProgressCallback callback, void* args)
    {
        mCallback = callback;
        mArgs = args;
    }
    // The format follows the name: ".dae" is Collada, anything else FBX.
    bool Initialize(const char* fileName, int fileFormat = -1, FbxIOSettings* settings = nullptr);
    // Only "FBX201400" is written.
    bool SetFileExportVersion(const char* version, int renamingMode = 0);
    bool Export(FbxScene* scene);
    FbxStatus& GetStatus() { return mStatus; }
    bool isCollada() const { return mCollada; }

private:
    friend class FbxManager;
    explicit FbxExporter(FbxManager& manager) : mManager(manager) {}

    FbxManager& mManager;
    FbxProgressCallback mCallback = nullptr;
    void* mArgs = nullptr;
    std::string mFileName;
    FbxStatus mStatus;
    bool mInitialized = false;
    bool mCollada = false;
};

} // namespace ox::fbx
