/*
 * Checks how a vertex layout turns channel counts into byte offsets and a vertex size. Setters
 * record a count per channel or, for families that come in sets, per set index. An offset is then
 * the sum of the bytes of the present channels that come earlier in a fixed order. The tests build
 * layouts through the setters and compare offsets, sizes, equality, matching by flag, copies and
 * swaps. A count of zero or less means absent, and an absent channel reports offset -1.
 */
#include "scenegraph/buffers/oxAttributes.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace ox;

TEST(VertexLayout, EmptyLayoutHasNothing)
{
    const oxAttributes empty;
    EXPECT_EQ(empty.GetChannelQuantityByte(), 0);
    EXPECT_FALSE(empty.HasPosition());
    // Set 0 is asked of single channels and set families alike. Absence is -1 because 0 is a real
    // offset, that of the first channel present.
    for (int ch = 0; ch < oxAttributes::CH_QUANTITY; ++ch)
        EXPECT_EQ(empty.GetOffsetByte(oxAttributes::Channel(ch), 0), -1) << "channel " << ch;
    EXPECT_EQ(empty.GetMaxColors(), 0);
    EXPECT_EQ(empty.GetMaxTCoords(), 0);
}

// Offsets follow from the counts alone, in the fixed interleaving order,
// without padding, whatever the order of the setter calls.
TEST(VertexLayout, OffsetsFollowTheInterleavingOrder)
{
    struct Case {
        const char* name;
        std::function<void(oxAttributes&)> build;
        std::vector<std::pair<oxAttributes::Channel, int>> offsets; // set 0 of each
        // Bytes of the whole vertex, including channels that offsets does not list, such as the
        // position in the unaligned case.
        int size;
    };
    const std::vector<Case> cases = {
        {"position normal colour tcoord",
         [](oxAttributes& a) {
             // The calls run opposite to the interleaving order. With four bytes per component,
             // the position ends at 12, the normal at 24, the colour at 24 + 16 = 40 and the
             // texture coordinates at 48.
             a.SetTCoordChannels(0, 2);
             a.SetColorChannels(0, 4);
             a.SetNormalChannels(3);
             a.SetPositionChannels(3);
         },
         {{oxAttributes::CH_POSITION, 0},
          {oxAttributes::CH_NORMAL, 12},
          {oxAttributes::CH_COLOR, 24},
          {oxAttributes::CH_TCOORD, 40}},
         48},
        {"user byte leaves an odd size",
         [](oxAttributes& a) {
             // 12 bytes of position and 3 single bytes make 15. Nothing rounds this up to 16, so a
             // vertex size need not be a multiple of 4.
             a.SetPositionChannels(3);
             a.SetUserByteChannels(0, 3);
         },
         {{oxAttributes::CH_POSITION, 0}, {oxAttributes::CH_USERBYTE, 12}},
         15},
        {"a short after the bytes starts unaligned",
         [](oxAttributes& a) {
             a.SetPositionChannels(3);
             a.SetUserByteChannels(0, 3);
             // The short lands on the odd offset 15, so code that reads it cannot rely on two-byte
             // alignment.
             a.SetUserShortChannels(0, 1);
         },
         {{oxAttributes::CH_USERBYTE, 12}, {oxAttributes::CH_USERSHORT, 15}},
         17},
        {"every single channel",
         [](oxAttributes& a) {
             a.SetBitangentChannels(3);
             a.SetTangentChannels(3);
             // Blend indices take four bytes per component, as the weights do: 48 + 4 * 4 = 64,
             // where the tangent starts.
             a.SetBlendIndicesChannels(4);
             a.SetPSizeChannels(1);
             a.SetFogChannels(1);
             a.SetNormalChannels(3);
             a.SetBlendWeightChannels(4);
             a.SetPositionChannels(3);
         },
         {{oxAttributes::CH_POSITION, 0},
          {oxAttributes::CH_BLENDWEIGHT, 12},
          {oxAttributes::CH_NORMAL, 28},
          {oxAttributes::CH_FOG, 40},
          {oxAttributes::CH_PSIZE, 44},
          {oxAttributes::CH_BLENDINDICES, 48},
          {oxAttributes::CH_TANGENT, 64},
          {oxAttributes::CH_BITANGENT, 76}},
         88},
        {"user families in their order",
         [](oxAttributes& a) {
             // The sizes in layout order are 1, 1, 2, 2, 4 and 4 bytes, so the int starts at 6 and
             // the unsigned int at 10.
             a.SetUserUIntChannels(0, 1);
             a.SetUserIntChannels(0, 1);
             a.SetUserUShortChannels(0, 1);
             a.SetUserShortChannels(0, 1);
             a.SetUserUByteChannels(0, 1);
             a.SetUserByteChannels(0, 1);
         },
         {{oxAttributes::CH_USERBYTE, 0},
          {oxAttributes::CH_USERUBYTE, 1},
          {oxAttributes::CH_USERSHORT, 2},
          {oxAttributes::CH_USERUSHORT, 4},
          {oxAttributes::CH_USERINT, 6},
          {oxAttributes::CH_USERUINT, 10}},
         14},
        {"a negative count is absent",
         [](oxAttributes& a) {
             // A negative count must not be subtracted from the offsets: the normal starts at 0,
             // not at -8.
             a.SetPositionChannels(-2);
             a.SetNormalChannels(3);
         },
         {{oxAttributes::CH_POSITION, -1}, {oxAttributes::CH_NORMAL, 0}},
         12},
    };
    for (const Case& c : cases) {
        oxAttributes a;
        c.build(a);
        EXPECT_EQ(a.GetChannelQuantityByte(), c.size) << "case " << c.name;
        for (const auto& [channel, offset] : c.offsets)
            EXPECT_EQ(a.GetOffsetByte(channel, 0), offset) << "case " << c.name << ", channel " << channel;
    }
}

TEST(VertexLayout, SetListsGrowButNeverShrink)
{
    oxAttributes a;
    // Setting set 2 on an empty layout also creates sets 0 and 1, which have no channels and take
    // no bytes.
    a.SetTCoordChannels(2, 2);
    EXPECT_EQ(a.GetMaxTCoords(), 3);
    EXPECT_FALSE(a.HasTCoord(0));
    EXPECT_FALSE(a.HasTCoord(1));
    EXPECT_EQ(a.GetTCoordOffsetByte(1), -1);
    EXPECT_TRUE(a.HasTCoord(2));
    EXPECT_EQ(a.GetTCoordOffsetByte(2), 0);

    // Dropping a set keeps the number of sets; what follows it moves down.
    a.SetColorChannels(0, 4);
    a.SetColorChannels(1, 3);
    // Colours come before texture coordinates: 4 * 4 + 3 * 4 = 28. Once set 0 is dropped, 3 * 4 =
    // 12 remain.
    EXPECT_EQ(a.GetTCoordOffsetByte(2), 28);
    a.SetColorChannels(0, 0);
    EXPECT_EQ(a.GetMaxColors(), 2);
    EXPECT_EQ(a.GetColorOffsetByte(0), -1);
    EXPECT_EQ(a.GetColorOffsetByte(1), 0);
    EXPECT_EQ(a.GetTCoordOffsetByte(2), 12);

    // Out-of-range set indices answer as absent.
    EXPECT_EQ(a.GetColorChannels(-1), 0);
    EXPECT_EQ(a.GetColorOffsetByte(-1), -1);
    EXPECT_EQ(a.GetColorOffsetByte(5), -1);
    EXPECT_FALSE(a.HasColor(5));
}

TEST(VertexLayout, EqualityIgnoresTheLaterUserFamiliesAndMatchesComparesCountsByFlag)
{
    oxAttributes a;
    a.SetPositionChannels(3);
    a.SetUserShortChannels(0, 2);
    oxAttributes b;
    b.SetPositionChannels(3);
    b.SetUserUShortChannels(0, 2);
    // Same size, differing only in the user short families.
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(
        a.Matches(b, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true));
    // The two flags turned off are the ones for the short families, where a and b differ; what is
    // left agrees.
    EXPECT_TRUE(
        a.Matches(b, true, true, true, true, true, true, true, true, true, true, true, true, false, false, true, true));
    oxAttributes c;
    c.SetNormalChannels(4);
    c.SetColorChannels(3, 1);
    // With no flag set nothing is compared, so even layouts without a channel in common match.
    EXPECT_TRUE(a.Matches(c, false, false, false, false, false, false, false, false, false, false, false, false, false,
                          false, false, false));

    // A user byte set counts for equality; an absent set differs from no set.
    oxAttributes d = a;
    EXPECT_TRUE(d == a);
    d.SetUserByteChannels(0, 4);
    EXPECT_TRUE(d != a);
    oxAttributes e = a;
    // A set with zero channels adds no bytes, but e now has one colour set where a has none. That
    // is enough to break equality, and also the match with just the colour flag on.
    e.SetColorChannels(0, 0);
    EXPECT_EQ(e.GetChannelQuantityByte(), a.GetChannelQuantityByte());
    EXPECT_FALSE(e == a);
    EXPECT_FALSE(e.Matches(a, false, false, false, true, false, false, false, false, false, false, false, false, false,
                           false, false, false));
}

TEST(VertexLayout, CopiesAreDeepAndSwapExchangesEverything)
{
    oxAttributes a;
    a.SetPositionChannels(3);
    a.SetTCoordChannels(1, 2);
    oxAttributes b(a);
    b.SetTCoordChannels(1, 3);
    EXPECT_EQ(a.GetTCoordChannels(1), 2);

    oxAttributes c;
    c.SetNormalChannels(3);
    // The swap also carries over the number of sets: a loses its two texture sets, and c takes on
    // 12 + 2 * 4 = 20 bytes.
    c.swapAttributes(a);
    EXPECT_TRUE(a.HasNormal());
    EXPECT_FALSE(a.HasPosition());
    EXPECT_EQ(a.GetMaxTCoords(), 0);
    EXPECT_EQ(c.GetTCoordOffsetByte(1), 12);
    EXPECT_EQ(c.GetChannelQuantityByte(), 20);

    // Copies share one layout until one changes: each side's change stays its own.
    oxAttributes d;
    d = c;
    // The new colour set pushes the texture coordinates in c to 12 + 4 * 4 = 28, while d, assigned
    // before the change, keeps them at 12.
    c.SetChannelList(oxAttributes::CH_COLOR, {4});
    EXPECT_EQ(d.GetMaxColors(), 0);
    EXPECT_EQ(d.GetTCoordOffsetByte(1), 12);
    EXPECT_EQ(c.GetTCoordOffsetByte(1), 28);
    // Moving has to leave d with its contents, since it is measured and compared afterwards.
    oxAttributes moved(std::move(d));
    EXPECT_EQ(d.GetChannelQuantityByte(), 20); // a moved-from layout stays usable
    EXPECT_TRUE(moved == d);
}

// Counts from a damaged stream must not wrap into a small vertex size.
TEST(VertexLayout, HugeCountsSaturateInsteadOfWrapping)
{
    oxAttributes a;
    // 2^30 components of four bytes are 2^32 bytes, which wraps to 0 in 32 bits. Such a vertex
    // would seem to take no space, so the size stops at the largest int instead.
    a.SetPositionChannels(0x40000000);
    a.SetNormalChannels(0x40000000);
    EXPECT_EQ(a.GetChannelQuantityByte(), INT32_MAX);
}
