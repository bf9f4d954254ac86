#include "platform/wm4/Wm4System.h"

#include <cstdint>
#include <gtest/gtest.h>

TEST(Wm4System, LittleEndianCopiesReportBytesMoved)
{
    const uint32_t values[2] = {0x04030201u, 0x08070605u};
    char bytes[8] = {};
    EXPECT_EQ(Wm4::System::Write4le(bytes, 2, values), 8u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[7], 8);
    uint32_t back[2] = {};
    EXPECT_EQ(Wm4::System::Read4le(bytes, 2, back), 8u);
    EXPECT_EQ(back[1], values[1]);
    EXPECT_EQ(Wm4::System::Read2le(bytes, 0, back), 0u);
}
