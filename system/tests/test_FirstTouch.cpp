#include "system/oxFirstTouch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// The touch writes only inside its range, and only zeros: the bytes around
// it (live data of the caller) keep their values, at any alignment.
TEST(FirstTouch, WritesOnlyZerosAndOnlyInsideTheRange)
{
    constexpr size_t kBytes = size_t(24) << 20;
    std::vector<unsigned char> buffer(kBytes, 0xAB);
    struct Row {
        const char* name;
        size_t begin;
        size_t end;
    };
    const Row rows[] = {{"whole buffer", 0, kBytes}, {"both ends mid-page", 100, kBytes - 100},
                        {"below the parallel size", 4096, 4096 + (size_t(1) << 20)}};
    for (const Row& row : rows) {
        std::fill(buffer.begin(), buffer.end(), 0xAB);
        ox::touchPagesInParallel(buffer.data() + row.begin, row.end - row.begin);
        size_t zeros = 0;
        for (size_t i = 0; i < kBytes; ++i) {
            const unsigned char b = buffer[i];
            if (i < row.begin || i >= row.end)
                ASSERT_EQ(b, 0xAB) << "case " << row.name << " at " << i;
            else
                ASSERT_TRUE(b == 0xAB || b == 0) << "case " << row.name << " at " << i;
            zeros += b == 0;
        }
        EXPECT_LE(zeros, (row.end - row.begin) / 4096 + 1) << "case " << row.name;
    }
}

// Reserving keeps the elements and the size; a capacity already large
// enough leaves the storage where it is.
TEST(FirstTouch, ReserveKeepsElementsAndSize)
{
    std::vector<uint64_t> v{1, 2, 3};
    ox::reserveHugeTouched(v, size_t(2) << 20);
    EXPECT_EQ(v, (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_GE(v.capacity(), size_t(2) << 20);
    const uint64_t* data = v.data();
    ox::reserveHugeTouched(v, 10);
    EXPECT_EQ(v.data(), data);
    v.resize(size_t(2) << 20);
    EXPECT_EQ(v[3], 0u);
    EXPECT_EQ(v.back(), 0u);
}
