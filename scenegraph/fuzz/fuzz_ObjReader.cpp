// Feeds arbitrary bytes to the OBJ reader and its MTL reader: the input is cut
// at its first NUL byte into an OBJ file and an MTL file ("f.mtl", which the
// OBJ part can name with "mtllib f.mtl"), written to a scratch folder and
// loaded, out of core with one page per store every other input. The reader
// is driven directly with pages of 2 to 16 elements, so that inputs of a few
// kilobytes fill pages, write them out and read them back.
//
// Build it apart with clang, as the scene-stream target:
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
//         -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOX_BUILD_FUZZ=ON -DOX_BUILD_BENCH=OFF
//   cmake --build build-fuzz -j3 --target oxSceneGraph_fuzz_ObjReader
// and run it with its dictionary:
//   mkdir -p /tmp/ox-obj-corpus
//   ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
//     build-fuzz/scenegraph/oxSceneGraph_fuzz_ObjReader -dict=scenegraph/fuzz/fuzz_ObjReader.dict \
//       -max_len=8192 -max_total_time=300 -rss_limit_mb=2048 /tmp/ox-obj-corpus
#include "scenegraph/core/oxCatalog.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/detail/oxObjReader.h"
#include "scenegraph/io/oxObjMeshDriver.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string folder;
    static ox::oxObjMeshDriver* driver = [] {
        ox::initializeOxSceneGraph();
        std::freopen("/dev/null", "w", stdout);
        folder = (std::filesystem::temp_directory_path() / ("ox-obj-fuzz-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder);
        auto* made = new ox::oxObjMeshDriver;
        made->setUtf8TempFolder(folder);
        return made;
    }();

    const char* bytes = reinterpret_cast<const char*>(data);
    const char* split = static_cast<const char*>(std::memchr(bytes, '\0', size));
    const size_t objSize = split ? size_t(split - bytes) : size;
    std::ofstream(folder + "/f.obj", std::ios::binary).write(bytes, std::streamsize(objSize));
    std::ofstream mtl(folder + "/f.mtl", std::ios::binary);
    if (split)
        mtl.write(split + 1, std::streamsize(size - objSize - 1));
    mtl.close();

    driver->setUseOutOfCore(size % 2 == 0);
    driver->setNbMaxPagesInMemory(1, 1);
    std::vector<ox::oxPointer<ox::oxObject>> out;
    ox::oxCatalog<ox::oxImage> images("images");
    std::vector<ox::oxErrorMessage> messages;
    {
        ox::detail::oxObjReader reader(*driver, messages);
        reader.setPageShifts(1, 4);
        (void)reader.load(out, folder + "/f.obj", nullptr, images);
    }
    return 0;
}
