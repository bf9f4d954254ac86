#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace ox::test {

// Live blocks of a pool never share bytes, whichever thread made or freed
// them: each block is filled with its own byte and checked after all are made.
inline void expectDisjoint(const std::vector<unsigned char*>& blocks, std::size_t size)
{
    for (std::size_t i = 0; i < blocks.size(); ++i)
        std::memset(blocks[i], int(i % 251), size);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        for (std::size_t b = 0; b < size; ++b)
            ASSERT_EQ(blocks[i][b], i % 251) << "block " << i << " byte " << b;
}

} // namespace ox::test
