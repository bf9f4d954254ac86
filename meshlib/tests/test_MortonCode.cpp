/*
 * The tests check two functions that interleave the bits of three coordinates into one code, of 30
 * and of 63 bits, against fixed codes and against a slow loop that places one bit at a time.
 */
#include "meshlib/core/oxMortonCode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace ox {
namespace {

// Bit by bit, as the layout reads.
uint64_t mortonReference(uint64_t x, uint64_t y, uint64_t z, int bits)
{
    uint64_t code = 0;
    for (int i = 0; i < bits; ++i) {
        // Bit i of x lands at place 3i, with y and z on the next two: x = 2 has bit 1 set and
        // gives 8. With 21 bits the highest place is 62, so the code fits in 64 bits.
        code |= ((x >> i) & 1u) << (3 * i);
        code |= ((y >> i) & 1u) << (3 * i + 1);
        code |= ((z >> i) & 1u) << (3 * i + 2);
    }
    return code;
}

TEST(MortonCode, KnownCodesOfBothWidths)
{
    struct Row {
        const char* name;
        uint32_t x, y, z;
        uint32_t code;
    };
    // The 30-bit form does not cut its input to ten bits. Bit 10 of x and y lands at places 30 and
    // 31, and that of z at 32, past the end of the 32-bit code, which leaves 0.
    for (const Row& row : {Row{"x lowest", 1, 0, 0, 1}, Row{"y next", 0, 1, 0, 2}, Row{"z next", 0, 0, 1, 4},
                           Row{"bit 1 of x", 2, 0, 0, 8}, Row{"all 10 bits", 1023, 1023, 1023, 0x3FFFFFFFu},
                           Row{"x past the grid", 1024, 0, 0, 1u << 30}, Row{"y past the grid", 0, 1024, 0, 1u << 31},
                           Row{"z past the grid", 0, 0, 1024, 0}})
        EXPECT_EQ(interleaveBits30(row.x, row.y, row.z), row.code) << "case " << row.name;

    struct Row63 {
        const char* name;
        uint64_t x, y, z;
        uint64_t code;
    };
    // The 63-bit form does drop surplus bits; otherwise bit 21 of y, for one, would land at place
    // 64.
    for (const Row63& row : {Row63{"x lowest", 1, 0, 0, 1}, Row63{"top bit of x", 1u << 20, 0, 0, 1ull << 60},
                             Row63{"top bit of z", 0, 0, 1u << 20, 1ull << 62},
                             Row63{"all 21 bits", 2097151, 2097151, 2097151, 0x7FFFFFFFFFFFFFFFull},
                             Row63{"bits past 20 ignored", 0xFFFFFFFFFFE00000ull, 1ull << 21, 1ull << 40, 0}})
        EXPECT_EQ(interleaveBits63(row.x, row.y, row.z), row.code) << "case " << row.name;
}

TEST(MortonCode, RandomCoordinatesMatchTheBitByBitLayout)
{
    std::mt19937_64 random(124);
    for (int i = 0; i < 100000; ++i) {
        const uint64_t x = random() & 0x1FFFFF, y = random() & 0x1FFFFF, z = random() & 0x1FFFFF;
        ASSERT_EQ(interleaveBits63(x, y, z), mortonReference(x, y, z, 21)) << x << " " << y << " " << z;
        // The low ten bits of the same draws serve the narrow form, within its grid of 1024 steps.
        const uint32_t a = uint32_t(x & 0x3FF), b = uint32_t(y & 0x3FF), c = uint32_t(z & 0x3FF);
        ASSERT_EQ(interleaveBits30(a, b, c), mortonReference(a, b, c, 10)) << a << " " << b << " " << c;
    }
}

} // namespace
} // namespace ox
