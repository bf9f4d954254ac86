/*
 * Checks that nested initialise and terminate calls report true only for the outermost pair, and
 * that type names come out readable with their full scope.
 */
#include "system/LibInitCounter.h"
#include "system/oxTypeName.h"

#include <gtest/gtest.h>

namespace ox {
struct SampleForName {
    struct Inner {};
};
} // namespace ox

TEST(LibInitCounter, CountsFirstInitialiseAndLastTerminate)
{
    ox::LibInitCounter counter("sample");
    EXPECT_EQ(counter.getName(), "sample");
    // The count goes 0, 1, 2, 1, 0; only the steps 0 to 1 and 1 to 0 answer true.
    EXPECT_TRUE(counter.incrementInitCounter());
    EXPECT_FALSE(counter.incrementInitCounter());
    EXPECT_EQ(counter.getInitCounter(), 2);
    EXPECT_FALSE(counter.decrementInitCounter());
    EXPECT_TRUE(counter.decrementInitCounter());
    EXPECT_FALSE(counter.isInitialized());
    EXPECT_TRUE(counter.wasStartedOnce());
    // A restart after the last stop does the real work again.
    EXPECT_TRUE(counter.incrementInitCounter());
}

TEST(LibInitCounter, UnmatchedTerminateNeverGoesBelowZero)
{
    ox::LibInitCounter counter(nullptr);
    EXPECT_EQ(counter.getName(), "n/a");
    EXPECT_FALSE(counter.decrementInitCounter());
    EXPECT_EQ(counter.getInitCounter(), 0);
    // Had the unmatched call left -1, this increment would reach 0 and not count as the first.
    EXPECT_TRUE(counter.incrementInitCounter());
}

TEST(TypeName, DemanglesNestedClassNames)
{
    ox::SampleForName::Inner inner;
    EXPECT_EQ(ox::demangledTypeName(inner), "ox::SampleForName::Inner");
}
