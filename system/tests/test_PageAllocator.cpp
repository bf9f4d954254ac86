#include "system/VirtualMemoryAllocatorDisk.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using ox::VirtualMemoryAllocatorDisk;

// msync answers ENOMEM for a range that is not mapped.
bool isMapped(void* address, size_t size)
{
    return ::msync(address, size, MS_ASYNC) == 0 || errno != ENOMEM;
}

TEST(PageAllocatorBlocks, AllocateWriteAndRelease)
{
    const size_t size = 4 * 1024 * 1024;
    VirtualMemoryAllocatorDisk allocator;
    allocator.freeMemory(); // nothing held: nothing happens
    char* block = static_cast<char*>(allocator.allocateMemory(size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % ::sysconf(_SC_PAGESIZE), 0u);
    std::memset(block, 0xAB, size);
    EXPECT_EQ(static_cast<unsigned char>(block[size - 1]), 0xAB);
    allocator.freeMemory();
    EXPECT_FALSE(isMapped(block, size));
    allocator.freeMemory();
    EXPECT_FALSE(allocator.isAllocated());
}

TEST(PageAllocatorBlocks, ASecondAllocationReleasesTheFirst)
{
    const size_t size = 1024 * 1024;
    VirtualMemoryAllocatorDisk allocator;
    void* first = allocator.allocateMemory(size);
    ASSERT_NE(first, nullptr);
    void* second = allocator.allocateMemory(size);
    ASSERT_NE(second, nullptr);
    // Either the system handed the same pages out again, or the first block is gone.
    EXPECT_TRUE(second == first || !isMapped(first, size)) << "the first block went back to the system";
    VirtualMemoryAllocatorDisk moved(std::move(allocator));
    EXPECT_TRUE(moved.isAllocated());
    EXPECT_FALSE(allocator.isAllocated());
}

TEST(PageAllocatorBlocks, RefusedAllocationLeavesTheObjectEmpty)
{
    VirtualMemoryAllocatorDisk allocator;
    ::testing::internal::CaptureStdout();
    void* block = allocator.allocateMemory(uint64_t(1) << 62);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(printed, "Allocation failed :");
    EXPECT_FALSE(allocator.isAllocated());
    allocator.freeMemory();
}

TEST(PageAllocatorBlocks, MoreThanMemoryAndSwapIsRefused)
{
    // Twice what the machine has in memory and swap together can never be
    // committed: the answer must be null at once, not a block whose pages
    // end in the out-of-memory killer when touched. Nothing is touched here.
    struct sysinfo info {};
    ASSERT_EQ(::sysinfo(&info), 0);
    const uint64_t everything = (uint64_t(info.totalram) + uint64_t(info.totalswap)) * info.mem_unit;
    VirtualMemoryAllocatorDisk allocator;
    ::testing::internal::CaptureStdout();
    void* block = allocator.allocateMemory(2 * everything + (uint64_t(1) << 30));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(printed, "Allocation failed :");
    EXPECT_FALSE(allocator.isAllocated());
}

} // namespace
