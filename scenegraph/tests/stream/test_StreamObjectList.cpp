#include "scenegraph/stream/oxStreamObjectList.h"

#include <gtest/gtest.h>

#include <memory>

// Every entry reads back at its index across the growing first chunks and the
// full-size chunks after them, and an entry never moves once appended.
TEST(StreamObjectList, EntriesStayInPlaceAcrossChunkBoundaries)
{
    ox::oxStreamObjectList<std::unique_ptr<uint64_t>> list;
    constexpr uint64_t kCount = 3 * ox::oxStreamObjectList<int>::kChunkSize + 17;
    std::vector<const std::unique_ptr<uint64_t>*> places;
    for (uint64_t i = 0; i < kCount; ++i) {
        list.push_back(std::make_unique<uint64_t>(i));
        places.push_back(&list[i]);
    }
    ASSERT_EQ(list.size(), kCount);
    for (uint64_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(*list[i], i) << i;
        ASSERT_EQ(&list[i], places[i]) << i;
    }
    list.clear();
    EXPECT_EQ(list.size(), 0u);
    list.push_back(std::make_unique<uint64_t>(7));
    EXPECT_EQ(*list[0], 7u);
}
