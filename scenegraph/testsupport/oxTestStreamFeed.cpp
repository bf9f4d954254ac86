#include "scenegraph/testsupport/oxTestStreamFeed.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/images/oxMipMapImage.h"
#include "scenegraph/stream/oxFileStream.h"
#include "scenegraph/stream/oxUniversalStream.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "system/testsupport/oxTestDelegatingDevice.h"
#include "system/testsupport/oxTestMemoryDevice.h"

namespace ox::test {

void feedSceneStreamReaders(const uint8_t* data, size_t size)
{
    ensureTestFactories();
    oxDynamicLoadingResource::CreateLoadPolicies();

    // Every third input leaves buffer and pixel data in the file, as the "load later" policy does.
    // Images, textures and their special kinds are in the registration table the factories come from.
    oxDynamicLoadingResource::SetLoadPolicy(oxVertexBuffer::TYPE, size % 3 != 0);
    oxDynamicLoadingResource::SetLoadPolicy(oxIndexBuffer::TYPE, size % 3 != 0);
    oxDynamicLoadingResource::SetLoadPolicy(oxImage::TYPE, size % 3 != 0);
    oxDynamicLoadingResource::SetLoadPolicy(oxMipMapImage::TYPE, size % 3 != 0);
    oxFileStream stream(32 + 8 * int(size % 5));
    oxTestMemoryDevice device(reinterpret_cast<const char*>(data), size);
    (void)stream.Load(device, "fuzz.veb");

    // The same bytes as a universal stream, its header's chain able to name
    // one pass-through layer.
    static oxTestDelegatingDevice layer(oxIoDeviceDelegable::DelegableRead, 0x7F01);
    oxUniversalStream universal;
    (void)universal.registerIoDeviceDelegable(&layer);
    oxTestMemoryDevice universalDevice(reinterpret_cast<const char*>(data), size);
    (void)universal.Load(universalDevice, "fuzz.vub");

    oxBaseStream memory;
    memory.SetVersion(oxStreamVersion(6, size % 2 ? 30 : 0));
    (void)memory.Load(reinterpret_cast<char*>(const_cast<uint8_t*>(data)), size);
}

} // namespace ox::test
