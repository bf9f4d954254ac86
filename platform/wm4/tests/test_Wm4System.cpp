/*
 * Checks the byte-order helpers of Wm4::System: little-endian copies between integers and a byte
 * buffer, and in-place reversal of the bytes of each item. The tests run on local arrays and
 * compare with literals or with the input, so they share no state.
 */
#include "platform/wm4/Wm4System.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

TEST(Wm4System, LittleEndianCopiesReportBytesMoved)
{
    const uint32_t values[2] = {0x04030201u, 0x08070605u};
    char bytes[8] = {};
    // The count argument is in items, the result in bytes: 2 items of 4 bytes give 8. The low byte
    // of 0x04030201 goes first, so bytes[0] is 1.
    EXPECT_EQ(Wm4::System::Write4le(bytes, 2, values), 8u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[7], 8);
    uint32_t back[2] = {};
    EXPECT_EQ(Wm4::System::Read4le(bytes, 2, back), 8u);
    EXPECT_EQ(back[1], values[1]);
    EXPECT_EQ(Wm4::System::Read2le(bytes, 0, back), 0u);
}

// The model database writes big-endian copies through this swap.
TEST(Wm4System, SwapBytesReversesEachItem)
{
    uint16_t shorts[2] = {0x0102u, 0xA0B0u};
    Wm4::System::SwapBytes(2, 2, shorts);
    EXPECT_EQ(shorts[0], 0x0201u);
    EXPECT_EQ(shorts[1], 0xB0A0u);

    uint32_t word = 0x01020304u;
    // Without a count the call swaps a single item.
    Wm4::System::SwapBytes(4, &word);
    EXPECT_EQ(word, 0x04030201u);

    uint64_t longs[3] = {0x0102030405060708ull, 0, 0xFF00000000000011ull};
    Wm4::System::SwapBytes(8, 3, longs);
    EXPECT_EQ(longs[0], 0x0807060504030201ull);
    EXPECT_EQ(longs[1], 0u);
    EXPECT_EQ(longs[2], 0x11000000000000FFull);

    // Any item size, odd ones included; size 1 and empty runs change nothing.
    unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
    Wm4::System::SwapBytes(3, 2, bytes);
    const unsigned char swapped[6] = {3, 2, 1, 6, 5, 4};
    EXPECT_EQ(0, std::memcmp(bytes, swapped, 6));
    Wm4::System::SwapBytes(1, 6, bytes);
    Wm4::System::SwapBytes(4, 0, bytes);
    Wm4::System::SwapBytes(0, 3, bytes);
    EXPECT_EQ(0, std::memcmp(bytes, swapped, 6));

    // Swapping twice gives the value back.
    float value = 1.5f;
    // 1.5f is 0x3FC00000; reversed it reads 0x0000C03F, a tiny denormal, hence the inequality.
    Wm4::System::SwapBytes(4, &value);
    EXPECT_NE(value, 1.5f);
    Wm4::System::SwapBytes(4, &value);
    EXPECT_EQ(value, 1.5f);
}
