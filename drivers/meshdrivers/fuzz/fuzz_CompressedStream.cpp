// Feeds arbitrary bytes to the "vez" reader: the length word, the inflater and
// the scene-stream records behind it.
//
// Build it apart with clang, as the scene graph's fuzz targets (each command
// below is one line, wrapped here):
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//         -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOX_BUILD_FUZZ=ON -DOX_BUILD_BENCH=OFF
//   cmake --build build-fuzz --target oxMeshDrivers_fuzz_CompressedStream
// and run it over a scratch folder and the committed seeds (saved scenes):
//   mkdir -p /tmp/ox-vez-corpus
//   ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
//     build-fuzz/drivers/meshdrivers/oxMeshDrivers_fuzz_CompressedStream
//       -max_len=8192 -max_total_time=600 -rss_limit_mb=2048 /tmp/ox-vez-corpus testdata/meshdrivers/vez-corpus
#include "drivers/meshdrivers/oxCompressedFileStreamMeshDriver.h"

#include "scenegraph/core/oxCatalog.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/images/oxImage.h"
#include "system/testsupport/oxTestMemoryDevice.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        ox::initializeOxSceneGraph();
        return true;
    }();
    (void)started;
    ox::oxCompressedFileStreamMeshDriver driver;
    ox::test::oxTestMemoryDevice device(reinterpret_cast<const char*>(data), size);
    ox::oxCatalog<ox::oxImage> images("images");
    std::vector<ox::oxPointer<ox::oxObject>> objects;
    (void)driver.loadMeshes(objects, device, nullptr, {}, images);
    return 0;
}
