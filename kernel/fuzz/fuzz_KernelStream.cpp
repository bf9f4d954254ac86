// Feeds arbitrary bytes to every scene-stream reader, as the scene graph's
// target does, with the kernel's stream types registered beside the scene
// graph's (instance placeholders, illustrate views, the streamed model
// database), so that their loads meet damaged records
// too: a placeholder whose link names an object of another type must stay
// empty.
//
// Built with the scene graph's fuzz targets (clang, -DOX_BUILD_FUZZ=ON):
//   cmake --build build-fuzz --target KydKernel_fuzz_KernelStream
// and run with both dictionaries and the scene graph's seeds:
//   mkdir -p /tmp/kyd-fuzz-kernel
//   ASAN_OPTIONS=detect_leaks=1 build-fuzz/kernel/KydKernel_fuzz_KernelStream \
//     -dict=kernel/fuzz/fuzz_KernelStream.dict -max_len=4096 -max_total_time=600 \
//     /tmp/kyd-fuzz-kernel testdata/scenegraph/stream-corpus
#include "kernel/kydKernelRegistration.h"

#include "scenegraph/testsupport/oxTestFactories.h"
#include "scenegraph/testsupport/oxTestStreamFeed.h"

#include <cstdint>
#include <cstdio>
#include <iostream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        ox::test::ensureTestFactories();
        kyd::registerKernelFactories();
        // The reader's messages stay off the fuzzer's output.
        std::freopen("/dev/null", "w", stdout);
        std::cerr.rdbuf(nullptr);
        return true;
    }();
    (void)ready;
    ox::test::feedSceneStreamReaders(data, size);
    return 0;
}
