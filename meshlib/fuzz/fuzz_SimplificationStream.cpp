// Feeds arbitrary bytes to the scene-stream reader with the simplification
// geometry's type registered, then drives every loaded one through its levels.
//
// Build it in the fuzz tree (clang, every library instrumented, see the top
// CMakeLists.txt) and run it with the dictionary, new inputs going to a
// scratch folder before the committed seeds:
//   cmake --build build-fuzz --target oxMeshLib_fuzz_SimplificationStream
//   mkdir -p /tmp/ox-meshlib-corpus
//   ASAN_OPTIONS=detect_leaks=1 build-fuzz/meshlib/oxMeshLib_fuzz_SimplificationStream \
//     -dict=meshlib/fuzz/fuzz_SimplificationStream.dict -max_len=8192 -max_total_time=600 \
//     /tmp/ox-meshlib-corpus testdata/meshlib/stream-corpus
// A finding, once mended, joins testdata/meshlib/stream-corpus: the mesh
// library's tests replay every file there through the same call.
#include "meshlib/fuzz/oxSimplificationStreamFeed.h"

#include <cstdio>
#include <iostream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        std::freopen("/dev/null", "w", stdout);
        std::cerr.rdbuf(nullptr);
        ox::test::ensureTestFactories();
        ox::initializeOxMeshLibrary();
        return true;
    }();
    (void)quiet;
    ox::test::feedSimplificationStream(data, size);
    return 0;
}
