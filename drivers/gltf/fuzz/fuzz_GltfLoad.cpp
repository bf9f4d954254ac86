// The glTF driver over arbitrary bytes in memory, with the scene graph
// started: JSON text or binary container (a first 'g'), tinygltf's parse,
// Draco-compressed primitives and the whole conversion into a scene. The
// model's folder is one that does not exist, so no file is ever read.
#include "drivers/gltf/GltfMeshDriver.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/images/oxImage.h"
#include "system/oxIoDevice.h"
#include "system/oxVariant.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class MemoryDevice : public ox::oxIoDevice {
public:
    MemoryDevice(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    uint64_t readBytes(char* dst, uint64_t count) override
    {
        const uint64_t n = std::min<uint64_t>(count, mSize - mPos);
        std::memcpy(dst, mData + mPos, size_t(n));
        mPos += n;
        return n;
    }
    uint64_t writeBytes(const char*, uint64_t) override { return 0; }
    bool hasError() const override { return false; }
    bool atEnd() const override { return mPos >= mSize; }
    bool seekg(int64_t offset, SeekStart origin) override
    {
        const int64_t base = origin == SeekFromBeginning ? 0 : origin == SeekFromEnd ? int64_t(mSize) : int64_t(mPos);
        mPos = uint64_t(std::clamp<int64_t>(base + offset, 0, int64_t(mSize)));
        return true;
    }
    bool seekp(int64_t, SeekStart) override { return false; }
    uint64_t tellg() override { return mPos; }
    uint64_t tellp() override { return 0; }

private:
    const uint8_t* mData;
    size_t mSize;
    uint64_t mPos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        ox::initializeOxSceneGraph();
        return true;
    }();
    (void)started;
    static ox::GltfMeshDriver driver;
    static const ox::oxVariantMapImpl options = [] {
        ox::oxVariantMapImpl map;
        map["original_file"] = ox::oxVariant("/nonexistent/fuzz/model.gltf");
        return map;
    }();
    MemoryDevice device(data, size);
    std::vector<ox::oxPointer<ox::oxObject>> out;
    ox::oxCatalog<ox::oxImage> images("images");
    (void)driver.loadMeshes(out, device, nullptr, options, images);
    driver.clearErrorMessages();
    return 0;
}
