// The FBX driver over arbitrary bytes: FBX records (binary or text),
// Collada or 3DS, the nesting measures taken before assimp reads a file,
// assimp's reader of the format the bytes call for, and the whole
// conversion into a scene. The import reads files by name, so each input
// is written to a file of a folder of the process's own.
#include "drivers/fbx/oxFBXMeshDriver.h"
#include "platform/fbxsdk/detail/FbxAssimp.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/images/oxImage.h"
#include "system/oxVariant.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string ownFolder()
{
    char name[] = "/tmp/oxfuzz-fbx-XXXXXX";
    const char* made = mkdtemp(name);
    if (!made)
        std::abort();
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        // Built into this program, the FBX layer looks for its assimp
        // library beside the program; the build keeps it in the layer's folder.
        ox::fbx::detail::setAssimpLibraryFile("../../platform/fbxsdk/liboxFbxSdkAssimp.so");
        ox::initializeOxSceneGraph();
        return true;
    }();
    (void)started;
    static const std::string folder = ownFolder();
    static ox::oxFBXMeshDriver driver;
    static const bool folders = [] {
        driver.setUtf8MediaFolder(folder + "/media");
        driver.setUtf8OutOfCoreFolder(folder + "/store");
        return true;
    }();
    (void)folders;
    const std::string path = folder + "/input.bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (!written)
        return 0;
    std::vector<ox::oxPointer<ox::oxObject>> out;
    ox::oxCatalog<ox::oxImage> images("images");
    (void)driver.loadMeshes(out, path, nullptr, ox::oxVariantMapImpl(), images);
    driver.clearErrorMessages();
    return 0;
}
