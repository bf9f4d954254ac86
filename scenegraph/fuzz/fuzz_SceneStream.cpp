// Feeds arbitrary bytes to the scene-stream reader, with and without a header.
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/images/oxMipMapImage.h"
#include "scenegraph/stream/oxFileStream.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "scenegraph/testsupport/oxTestMemoryDevice.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        ox::test::ensureTestFactories();
        ox::oxDynamicLoadingResource::CreateLoadPolicies();
        // Keep the skip messages off the fuzzer's output.
        std::freopen("/dev/null", "w", stdout);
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
    stream.Load(device, "fuzz.veb");

    ox::oxBaseStream memory;
    memory.SetVersion(ox::oxStreamVersion(6, size % 2 ? 30 : 0));
    memory.Load(reinterpret_cast<char*>(const_cast<uint8_t*>(data)), size);
    return 0;
}
