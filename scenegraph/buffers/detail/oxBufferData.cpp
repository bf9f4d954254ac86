#include "scenegraph/buffers/detail/oxBufferData.h"

#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"
#include "scenegraph/resources/oxRequestInterfaceForDynamicResource.h"
#include "scenegraph/resources/oxResourceFileReader.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/oxHugePages.h"
#include "system/oxLog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ox::detail {

oxCPUDataScope::oxCPUDataScope(const oxDynamicLoadingResource* resource)
    : mResource(const_cast<oxDynamicLoadingResource*>(resource)), mWasResident(resource->isCPUResident())
{
    if (!mWasResident)
        oxRendererInterface::LoadCPUData(mResource);
}

oxCPUDataScope::~oxCPUDataScope()
{
    // DeleteCPUData leaves controlled and non-resident resources alone.
    if (!mWasResident)
        oxRendererInterface::DeleteCPUData(mResource, false);
}

namespace {

// A new block of bytes bytes, not yet touched. Every page of a fresh block
// faults on its first write, and on virtual machines a fault costs as much as
// copying several pages: a block of many megabytes asks for large pages, so
// that filling it faults a few times instead of thousands.
std::unique_ptr<char[]> freshBlock(size_t bytes)
{
    std::unique_ptr<char[]> block(new char[bytes]);
    if (bytes >= 2 * kHugePageBytes)
        adviseHugePages(block.get(), bytes);
    return block;
}

} // namespace

std::unique_ptr<char[]> copyDataBlock(const char* data, size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    std::unique_ptr<char[]> copy = freshBlock(bytes);
    if (data)
        std::memcpy(copy.get(), data, bytes);
    else
        std::memset(copy.get(), 0, bytes);
    return copy;
}

std::unique_ptr<char[]> unfilledDataBlock(size_t bytes)
{
    return bytes == 0 ? nullptr : freshBlock(bytes);
}

const char* readBackDataBlock(const oxDynamicLoadingResource& resource, uint64_t bytes, std::unique_ptr<char[]>& out)
{
    out.reset();
    if (bytes == 0 || resource.getResourceFilePath().empty())
        return nullptr;
    if (oxReadResourceBlock(resource.getResourceFilePath(), resource.getStreamOffset(), bytes, 0, out) !=
        oxRequestInterfaceForDynamicResource::LS_DONE)
        out.reset();
    return out.get();
}

void writeDataBlock(oxBaseStream& stream, oxDynamicLoadingResource& resource, const char* data, uint32_t bytes,
                    const char* what, uint64_t id)
{
    // The resource controller keeps what it released out of memory (the CPU
    // load leaves controlled resources alone): the save reads the block from
    // its recorded source for itself.
    std::unique_ptr<char[]> readBack;
    if (!data)
        data = readBackDataBlock(resource, bytes, readBack);
    if (data || bytes == 0) {
        resource.storeStreamInfo(stream);
        stream.Write(int(bytes), data);
        return;
    }
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
        << what << " " << std::to_string(id) << " could not be read back from \"" << resource.getResourceFilePath()
        << "\"; zeros written";
    stream.setStreamError();
    const std::vector<char> zeros(std::min<size_t>(bytes, 1 << 16), 0);
    for (int64_t left = bytes; left > 0; left -= int64_t(zeros.size()))
        stream.Write(int(std::min<int64_t>(left, int64_t(zeros.size()))), zeros.data());
}

std::unique_ptr<char[]> readDataBlock(oxBaseStream& stream, uint32_t bytes)
{
    if (bytes == 0)
        return nullptr;
    std::unique_ptr<char[]> data(new char[bytes]);
    stream.Read(int(bytes), data.get());
    return data;
}

} // namespace ox::detail
