// Feeds arbitrary bytes to the scene-stream reader with the rendering
// library's stream types registered beside the scene graph's (shader
// metadata), so that their loads meet damaged records too.
//
// Built with the scene graph's fuzz targets (clang, -DOX_BUILD_FUZZ=ON):
//   cmake --build build-fuzz --target oxRendering_fuzz_RenderingStream
// and run with both dictionaries and the seeds of both libraries:
//   mkdir -p /tmp/ox-fuzz-rendering
//   ASAN_OPTIONS=detect_leaks=1 build-fuzz/rendering/oxRendering_fuzz_RenderingStream \
//     -dict=rendering/fuzz/fuzz_RenderingStream.dict -max_len=4096 -max_total_time=600 \
//     /tmp/ox-fuzz-rendering testdata/rendering/stream-corpus testdata/scenegraph/stream-corpus
#include "rendering/oxRenderingRegistration.h"

#include "scenegraph/stream/oxFileStream.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "system/testsupport/oxTestMemoryDevice.h"

#include <cstdint>
#include <cstdio>
#include <iostream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        ox::test::ensureTestFactories();
        ox::registerRenderingFactories();
        std::freopen("/dev/null", "w", stdout);
        std::cerr.rdbuf(nullptr);
        return true;
    }();
    (void)ready;
    ox::oxFileStream stream(32 + 8 * int(size % 5));
    ox::test::oxTestMemoryDevice device(reinterpret_cast<const char*>(data), size);
    (void)stream.Load(device, "fuzz.veb"); // only crashes and sanitizer reports count
    return 0;
}
