#pragma once

#include "platform/fbxsdk/FbxImporter.h"

#include <string>
#include <vector>

namespace ox::fbx {
class FbxScene;
class FbxStatus;
struct FbxRecordIndex;
} // namespace ox::fbx

// assimp and what reads and writes through it are a library of their own
// beside this one (assimp/), opened at the first import or export: with its
// importers for forty formats, assimp took a share of every start of the
// viewer that never opened an FBX, 3DS or Collada file.
namespace ox::fbx::detail {

// Reads the file (or, when not null, those bytes in its place) into the
// scene with assimp's reader of format alone ("fbx", "3ds" or "dae"): no
// other reader may take the file in its place, since only that format's
// nesting was measured. records, when not null, are what the file's own
// FBX records add.
using AssimpImport = bool (*)(FbxScene& scene, const std::string& fileName, const char* format,
                              const std::string* bytes, const FbxRecordIndex* records, const std::string& mediaFolder,
                              FbxProgressCallback callback, void* args, FbxStatus& status,
                              std::vector<std::string>& extracted);
// Writes the scene as FBX, or as Collada.
using AssimpExport = bool (*)(FbxScene& scene, bool collada, const std::string& fileName, FbxStatus& status);

struct AssimpEntries {
    AssimpImport importScene = nullptr;
    AssimpExport exportScene = nullptr;
    // Why the library could not be opened; empty when it was.
    std::string error;
};

inline constexpr const char* kAssimpLibraryFile = "liboxFbxSdkAssimp.so";
inline constexpr const char* kAssimpImportEntry = "oxFbxSdkAssimpImport";
inline constexpr const char* kAssimpExportEntry = "oxFbxSdkAssimpExport";

// Opened once, beside this library, at the first call.
const AssimpEntries& assimpEntries();

// The file the first call opens in place of kAssimpLibraryFile, looked for
// beside this library all the same; null restores it. Tests only: it takes
// effect only before that first call.
void setAssimpLibraryFile(const char* file);

} // namespace ox::fbx::detail
