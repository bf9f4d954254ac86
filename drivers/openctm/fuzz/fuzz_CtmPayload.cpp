// Feeds arbitrary bytes to the CTM decoding: the first byte chooses the road,
// the rest is the input.
//   0, 4: an OpenCTM image decoded from a buffer (1 or 2 texture floats);
//   1, 5: a scene stream whose CTM payloads are decoded as they are read
//         (5: version 6.30, 1: the oldest, with inline payloads);
//   2, 6: the same through a threaded loader that keeps serving loads;
//   3, 7: an image read whole from a file, then decoded.
//
// Build it in the fuzz tree (clang, -DOX_BUILD_FUZZ=ON) and run it with the
// dictionary, new inputs going to a scratch folder before the committed seeds:
//   cmake --build build-fuzz --target oxOpenCTM_fuzz_CtmPayload
//   mkdir -p /tmp/ox-ctm-corpus
//   build-fuzz/drivers/openctm/oxOpenCTM_fuzz_CtmPayload -dict=drivers/openctm/fuzz/fuzz_CtmPayload.dict (same line:)
//     -max_len=16384 -max_total_time=600 /tmp/ox-ctm-corpus drivers/openctm/fuzz/corpus/CtmPayload
// A finding, once mended, joins fuzz/corpus/CtmPayload: every build replays it.
#include "drivers/openctm/detail/CtmVezConvert.h"
#include "drivers/openctm/oxCtmData.h"
#include "drivers/openctm/oxCtmStreamLoader.h"
#include "drivers/openctm/oxOpenCTM.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

class FuzzImage : public ox::oxCtm::CtmBuffer {
public:
    bool fill(const uint8_t* data, size_t size) { return setCharData(size, data); }
};

std::string scratchFolder()
{
    return "/tmp/ox-ctm-fuzz-" + std::to_string(::getpid());
}

ox::oxCtmStreamLoader& sharedLoader()
{
    static ox::oxCtmStreamLoader loader(2, 1 << 20, scratchFolder());
    return loader;
}

void decodeImage(const uint8_t* data, size_t size, int floats)
{
    FuzzImage image;
    if (!image.fill(data, size))
        return;
    ox::oxPointer<ox::oxIndexBuffer> indices(new ox::oxIndexBuffer);
    ox::oxPointer<ox::oxVertexBuffer> vertices(new ox::oxVertexBuffer);
    ox::oxCtm::CtmVezConvert::LoadGeometryFromCtmBufferCtx record{&image, nullptr};
    ox::oxCtm::CtmVezConvert::LoadGeometryFromCtmBuffer(record, indices.get(), vertices.get(), floats);
}

void decodeFile(const uint8_t* data, size_t size)
{
    const std::string file = scratchFolder() + "-image.ctm";
    if (std::FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    ox::oxPointer<ox::oxIndexBuffer> indices(new ox::oxIndexBuffer);
    ox::oxPointer<ox::oxVertexBuffer> vertices(new ox::oxVertexBuffer);
    ox::oxCtm::CtmVezConvert::LoadGeometryFromCtmFile(file, indices.get(), vertices.get(), 2);
    std::remove(file.c_str());
}

void loadStream(const uint8_t* data, size_t size, bool threaded, bool current)
{
    std::vector<char> bytes(data, data + size);
    ox::oxBaseStream stream;
    // A memory stream has no header: the road names the version.
    if (current)
        stream.SetVersion(ox::oxStreamVersion(6, 30));
    if (threaded)
        stream.registerStreamLoader(&ox::oxCtmData::TYPE, &sharedLoader());
    (void)stream.Load(bytes.data(), bytes.size());
    // Whatever was decoded is re-encoded, as a save of the loaded scene would.
    char* saved = nullptr;
    uint64_t savedSize = 0;
    if (stream.GetObjectCount() > 0 && stream.Save(saved, savedSize))
        delete[] saved;
    if (threaded)
        std::remove((scratchFolder() + "/Object.veb").c_str());
}

} // namespace

// OpenCTM 1.0.3 loses a work array when an MG1 image's vertex block is
// damaged: its leak, not ours.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libopenctm.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        std::freopen("/dev/null", "w", stdout);
        std::cerr.rdbuf(nullptr);
        ox::initializeOxSceneGraph();
        ox::initializeOxOpenCTM();
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    const uint8_t road = data[0] & 7;
    switch (road & 3) {
    case 0: decodeImage(data + 1, size - 1, road & 4 ? 1 : 2); break;
    case 1:
    case 2: loadStream(data + 1, size - 1, (road & 3) == 2, (road & 4) != 0); break;
    default: decodeFile(data + 1, size - 1); break;
    }
    return 0;
}
