/*
 * Checks that pass ids are kept as bits of a 32-bit mask, and that Clone and Equals work on that
 * mask and reject another metadata type.
 */
#include "kernel/passes/oxGLPassMetaData.h"
#include "kernel/renderer/RendererMetaData.h"

#include "scenegraph/core/oxPointer.h"

#include <gtest/gtest.h>

namespace kyd {
namespace {

TEST(PassMetaData, IdsWrapAtThirtyTwoAndMasksMeetOnAnyBit)
{
    oxGLPassMetaData md;
    EXPECT_EQ(md.GetMetadataType(), -2);
    md.addPassId(3);
    md.addPassId(33); // bit 1
    EXPECT_EQ(md.getMask(), 0b1010u);
    EXPECT_TRUE(md.hasPassId(1));
    // 35 wraps to 35 - 32 = 3, the bit set by id 3.
    EXPECT_TRUE(md.hasPassId(35));
    EXPECT_FALSE(md.hasPassId(0));
    EXPECT_TRUE(md.hasPassIdInMask(0b1000u));
    EXPECT_FALSE(md.hasPassIdInMask(0b0101u));
    // Negative ids wrap as well: -29 + 32 = 3.
    md.removePassId(-29); // bit 3
    EXPECT_EQ(md.getMask(), 0b0010u);
    md.clearPassIds();
    EXPECT_EQ(md.getMask(), 0u);
}

TEST(PassMetaData, CloneCopiesTheMaskAndRefusesOtherTypes)
{
    oxGLPassMetaData md;
    md.addPassId(5);
    ox::oxRttiInterface* target = nullptr;
    ASSERT_TRUE(md.Clone(target));
    ox::oxPointer<oxGLPassMetaData> copy = ox::oxStaticCast<oxGLPassMetaData>(target);
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_TRUE(md.Equals(copy.get()));
    // The copy has a mask of its own, so adding an id to it leaves the source unchanged and the
    // two unequal.
    copy->addPassId(6);
    EXPECT_FALSE(md.Equals(copy.get()));

    ox::oxPointer<RendererMetaData> other = new RendererMetaData;
    // A target that is not null is filled in place, which needs the matching type.
    ox::oxRttiInterface* wrong = other.get();
    EXPECT_FALSE(md.Clone(wrong));
    EXPECT_FALSE(md.Equals(other.get()));
}

} // namespace
} // namespace kyd
