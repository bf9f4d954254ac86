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
// A finding is replayed by passing the crash file alone. Once mended, keep it
// in testdata/scenegraph/fuzz-regressions/scenestream/: a scene-graph test
// gives every file there to the same readers (under `make test SANITIZE=1`
// with the same checks), and the record writer of the test support rebuilds
// a finding readably for a test of its own.
#include "scenegraph/testsupport/oxTestStreamFeed.h"

#include <cstdint>
#include <cstdio>
#include <iostream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        // Keep the reader's messages off the fuzzer's output: the skip
        // messages on stdout, the factory and size messages on std::cerr
        // (libFuzzer itself reports through C stdio's stderr).
        std::freopen("/dev/null", "w", stdout);
        std::cerr.rdbuf(nullptr);
        return true;
    }();
    (void)ready;
    // The scene-graph tests replay the findings through the same call.
    ox::test::feedSceneStreamReaders(data, size);
    return 0;
}
