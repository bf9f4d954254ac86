// Feeds arbitrary bytes to the scene-stream reader, with and without a header.
#include "scenegraph/stream/oxFileStream.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "system/testsupport/oxTestMemoryDevice.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        ox::test::ensureTestFactories();
        // Keep the skip messages off the fuzzer's output.
        std::freopen("/dev/null", "w", stdout);
        return true;
    }();
    (void)ready;

    ox::oxFileStream stream(32 + 8 * int(size % 5));
    ox::test::oxTestMemoryDevice device(reinterpret_cast<const char*>(data), size);
    stream.Load(device, "fuzz.veb");

    ox::oxBaseStream memory;
    memory.SetVersion(ox::oxStreamVersion(6, size % 2 ? 30 : 0));
    memory.Load(reinterpret_cast<char*>(const_cast<uint8_t*>(data)), size);
    return 0;
}
