// Feeds arbitrary bytes to the scene-stream reader, with and without a header,
// and to the universal-stream reader.
//
// Build it apart with clang (the instrumented objects must not mix with g++'s):
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
//         -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOX_BUILD_FUZZ=ON -DOX_BUILD_BENCH=OFF
//   cmake --build build-fuzz --target oxSceneGraph_fuzz_SceneStream
// Run it with leak detection on (a load must free everything it made once its
// results are released) and the dictionary of header forms and registered
// type names, without which a random input almost never forms a record. New
// inputs go to the first folder, a scratch one; the committed seeds stay as
// they are, few and small:
//   mkdir -p /tmp/ox-fuzz-corpus
//   ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
//     build-fuzz/scenegraph/oxSceneGraph_fuzz_SceneStream \
//       -dict=scenegraph/fuzz/fuzz_SceneStream.dict -max_len=4096 -max_total_time=600 -rss_limit_mb=2048 \
//       /tmp/ox-fuzz-corpus testdata/scenegraph/stream-corpus testdata/scenegraph/stream-corpus/controllers
// A finding is replayed by passing the crash file alone; add it as a test (the
// record writer of the test support rebuilds such inputs readably).
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/images/oxMipMapImage.h"
#include "scenegraph/stream/oxFileStream.h"
#include "scenegraph/stream/oxUniversalStream.h"
#include "system/testsupport/oxTestDelegatingDevice.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "system/testsupport/oxTestMemoryDevice.h"

#include <cstdint>
#include <cstdio>
#include <iostream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        ox::test::ensureTestFactories();
        ox::oxDynamicLoadingResource::CreateLoadPolicies();
        // Keep the reader's messages off the fuzzer's output: the skip
        // messages on stdout, the factory and size messages on std::cerr
        // (libFuzzer itself reports through C stdio's stderr).
        std::freopen("/dev/null", "w", stdout);
        std::cerr.rdbuf(nullptr);
        return true;
    }();
    (void)ready;

    // Every third input leaves buffer and pixel data in the file, as the "load later" policy does.
    // Images, textures and their special kinds are in the registration table the factories come from.
    ox::oxDynamicLoadingResource::SetLoadPolicy(ox::oxVertexBuffer::TYPE, size % 3 != 0);
    ox::oxDynamicLoadingResource::SetLoadPolicy(ox::oxIndexBuffer::TYPE, size % 3 != 0);
    ox::oxDynamicLoadingResource::SetLoadPolicy(ox::oxImage::TYPE, size % 3 != 0);
    ox::oxDynamicLoadingResource::SetLoadPolicy(ox::oxMipMapImage::TYPE, size % 3 != 0);
    ox::oxFileStream stream(32 + 8 * int(size % 5));
    ox::test::oxTestMemoryDevice device(reinterpret_cast<const char*>(data), size);
    (void)stream.Load(device, "fuzz.veb"); // only crashes and sanitizer reports count

    // The same bytes as a universal stream, its header's chain able to name
    // one pass-through layer.
    static ox::test::oxTestDelegatingDevice layer(ox::oxIoDeviceDelegable::DelegableRead, 0x7F01);
    ox::oxUniversalStream universal;
    (void)universal.registerIoDeviceDelegable(&layer);
    ox::test::oxTestMemoryDevice universalDevice(reinterpret_cast<const char*>(data), size);
    (void)universal.Load(universalDevice, "fuzz.vub");

    ox::oxBaseStream memory;
    memory.SetVersion(ox::oxStreamVersion(6, size % 2 ? 30 : 0));
    (void)memory.Load(reinterpret_cast<char*>(const_cast<uint8_t*>(data)), size);
    return 0;
}
