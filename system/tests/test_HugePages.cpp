#include "system/oxHugePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct HugePagesRegion {
    bool found = false;
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool advised = false;
};

// The kernel's view of the mapping that holds address: its bounds and
// whether it carries the huge-page advice ("hg" among its flags).
HugePagesRegion hugePagesRegionOf(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    HugePagesRegion region;
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long long begin = 0, end = 0;
        // A region's first line opens with its bounds; its fields are "Name:" lines.
        const std::size_t space = line.find(' ');
        const bool header = space != std::string::npos && space > 0 && line[space - 1] != ':' &&
                            std::sscanf(line.c_str(), "%llx-%llx", &begin, &end) == 2;
        if (header) {
            inside = at >= begin && at < end;
            if (inside) {
                region.found = true;
                region.begin = std::uintptr_t(begin);
                region.end = std::uintptr_t(end);
            }
            continue;
        }
        if (inside && line.compare(0, 8, "VmFlags:") == 0) {
            std::istringstream flags(line.substr(8));
            std::string flag;
            while (flags >> flag)
                region.advised |= flag == "hg";
            return region;
        }
    }
    return region;
}

bool hugePagesAvailable()
{
    return std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good();
}

bool allZero(const void* data, std::size_t bytes)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; i += 4096)
        if (p[i] != 0)
            return false;
    return bytes == 0 || p[bytes - 1] == 0;
}

constexpr std::size_t kMiB = std::size_t(1) << 20;

} // namespace

// Blocks at or above the mapping size are mappings of their own, asked for
// huge pages as a whole; smaller ones come from the heap. Every block reads
// as zeros and takes writes up to its last byte.
TEST(HugePages, ZeroedBlocksAreMappedFromTheirThreshold)
{
    struct Row {
        const char* name;
        std::size_t bytes;
        std::size_t mapFrom;
        bool mapped;
    };
    const Row rows[] = {{"small, from the heap", 1000, 4 * kMiB, false},
                        {"just below the threshold", 4 * kMiB - 1, 4 * kMiB, false},
                        {"at the threshold", 4 * kMiB, 4 * kMiB, true},
                        {"not a whole number of pages", 5 * kMiB + 123, 4 * kMiB, true}};
    for (const Row& row : rows) {
        void* block = ox::allocateZeroed(row.bytes, row.mapFrom);
        ASSERT_NE(block, nullptr) << row.name;
        EXPECT_TRUE(allZero(block, row.bytes)) << row.name;
        static_cast<unsigned char*>(block)[row.bytes - 1] = 1;
        const HugePagesRegion region = hugePagesRegionOf(block);
        ASSERT_TRUE(region.found) << row.name;
        if (row.mapped) {
            // The whole block, not only its inner huge pages: it stays one region.
            EXPECT_LE(region.begin, reinterpret_cast<std::uintptr_t>(block)) << row.name;
            EXPECT_GE(region.end, reinterpret_cast<std::uintptr_t>(block) + row.bytes) << row.name;
            if (hugePagesAvailable())
                EXPECT_TRUE(region.advised) << row.name;
        } else {
            // A heap block sits behind the allocator's own header.
            EXPECT_NE(region.begin, reinterpret_cast<std::uintptr_t>(block)) << row.name;
        }
        ox::releaseZeroed(block, row.bytes, row.mapFrom);
    }
    ox::releaseZeroed(nullptr, 8 * kMiB, 4 * kMiB);
}

// Aligned blocks start on a huge-page boundary and span whole huge pages,
// every one of them advised, whatever the size asked for.
TEST(HugePages, AlignedMappingsSpanWholeHugePages)
{
    const std::size_t sizes[] = {1, kMiB, ox::kHugePageBytes, 3 * kMiB, 8 * kMiB};
    for (std::size_t bytes : sizes) {
        void* block = ox::mapHugePagesAligned(bytes);
        ASSERT_NE(block, nullptr) << bytes;
        const auto start = reinterpret_cast<std::uintptr_t>(block);
        EXPECT_EQ(start % ox::kHugePageBytes, 0u) << bytes;
        EXPECT_TRUE(allZero(block, bytes)) << bytes;
        static_cast<unsigned char*>(block)[bytes - 1] = 1;
        const HugePagesRegion region = hugePagesRegionOf(block);
        ASSERT_TRUE(region.found) << bytes;
        EXPECT_LE(region.begin, start) << bytes;
        EXPECT_GE(region.end, start + (bytes + ox::kHugePageBytes - 1) / ox::kHugePageBytes * ox::kHugePageBytes)
            << bytes;
        if (hugePagesAvailable())
            EXPECT_TRUE(region.advised) << bytes;
        ox::unmapHugePagesAligned(block, bytes);
    }
    EXPECT_EQ(ox::mapHugePagesAligned(0), nullptr);
    EXPECT_EQ(ox::mapHugePages(0), nullptr);
}

// Advice on a range reaches only its whole huge pages: the partial pages at
// either end are left as they were.
TEST(HugePages, AdviceOnARangeStaysInsideItsWholeHugePages)
{
    // A fresh mapping: heap memory may carry advice from earlier blocks.
    const std::size_t mapped = 9 * kMiB;
    void* mapping = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    // Both ends part-way through a page, whatever the mapping's alignment.
    auto* block = static_cast<unsigned char*>(mapping) + 100;
    const std::size_t bytes = mapped - 200;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + ox::kHugePageBytes - 1) / ox::kHugePageBytes * ox::kHugePageBytes;
    const std::uintptr_t last = (start + bytes) / ox::kHugePageBytes * ox::kHugePageBytes;
    ASSERT_LT(first, last);
    ox::adviseHugePages(block, bytes);
    if (hugePagesAvailable()) {
        const HugePagesRegion inner = hugePagesRegionOf(reinterpret_cast<void*>(first));
        ASSERT_TRUE(inner.found);
        EXPECT_TRUE(inner.advised);
        EXPECT_EQ(inner.begin, first);
        EXPECT_EQ(inner.end, last);
        EXPECT_FALSE(hugePagesRegionOf(block).advised);
        EXPECT_FALSE(hugePagesRegionOf(block + bytes - 1).advised);
    }
    // Too small for a whole huge page: nothing to advise, nothing breaks.
    ox::adviseHugePages(block, ox::kHugePageBytes - 200);
    ::munmap(mapping, mapped);
}
