#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ox {
class oxBaseStream;
class oxDynamicLoadingResource;
} // namespace ox

namespace ox::detail {

// What vertex buffers, index buffers and images share around their one block
// of CPU data: reading it back for a while when it is out of core, and
// streaming the block.

// Reads the resource's CPU data back for the life of the scope when it is out
// of core, and drops it again at the end (unless the resource controller has
// taken the resource over meanwhile).
class oxCPUDataScope {
public:
    explicit oxCPUDataScope(const oxDynamicLoadingResource* resource);
    ~oxCPUDataScope();
    oxCPUDataScope(const oxCPUDataScope&) = delete;
    oxCPUDataScope& operator=(const oxCPUDataScope&) = delete;

private:
    oxDynamicLoadingResource* mResource;
    bool mWasResident;
};

// A copy of bytes bytes of data (all zeros when data is null); null for 0
// bytes.
std::unique_ptr<char[]> copyDataBlock(const char* data, size_t bytes);

// bytes bytes left as they come, for a caller that writes every one of them
// before reading any: a block of a hundred megabytes is not written twice.
// Null for 0 bytes.
std::unique_ptr<char[]> unfilledDataBlock(size_t bytes);

// Reads the resource's block of bytes bytes from its recorded source into out,
// without handing it to the resource; null (out empty) without a source or
// when the read fails.
const char* readBackDataBlock(const oxDynamicLoadingResource& resource, uint64_t bytes, std::unique_ptr<char[]>& out);

// Writes the block and records where it lies as the resource's stream source.
// Null data with bytes > 0 is read from the resource's recorded source for the
// write (readBackDataBlock). Data that cannot be read back is written as
// exactly that many zeros, so that the stream stays readable; the stream is
// marked failed, a CRITICAL record names the resource (what: "oxIndexBuffer::
// Save: the entries of buffer", for instance), and the resource keeps its old
// source.
void writeDataBlock(oxBaseStream& stream, oxDynamicLoadingResource& resource, const char* data, uint32_t bytes,
                    const char* what, uint64_t id);

// The block of bytes bytes read from the stream (null for 0 bytes); the
// caller tests the stream for a failed read.
std::unique_ptr<char[]> readDataBlock(oxBaseStream& stream, uint32_t bytes);

} // namespace ox::detail
