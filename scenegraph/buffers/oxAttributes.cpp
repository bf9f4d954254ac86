/*
 * Describes a vertex layout as a reference-counted Layout that many copies can point to. Reads go
 * straight through mLayout. Writes call edit() first, which gives this object a Layout of its own
 * when the current one is shared, then change the counts and run UpdateOffsets. Offsets and vertex
 * size are thus derived from the counts and not set by callers, so a new way to change counts must
 * follow the same order.
 */
#include "scenegraph/buffers/oxAttributes.h"

#include <climits>
#include <cstddef>
#include <utility>

namespace ox {

bool oxAttributes::IsSetFamily(Channel channel)
{
    // The user channels form the tail of the enum, so one comparison covers them; a channel
    // inserted after CH_USERBYTE becomes a set family too.
    return channel == CH_COLOR || channel == CH_TCOORD || channel >= CH_USERBYTE;
}

int oxAttributes::ComponentBytes(Channel channel)
{
    switch (channel) {
    case CH_USERBYTE:
    case CH_USERUBYTE: return 1;
    case CH_USERSHORT:
    case CH_USERUSHORT: return 2;
    default: return 4;
    }
}

oxAttributes::oxAttributes()
{
    // Every empty layout is the same one: made once, shared by all, and never
    // destroyed, so that layouts made during shut-down still find it.
    static const auto* empty = new std::shared_ptr<const Layout>([] {
        auto layout = std::make_shared<Layout>();
        // Single channels need their one entry even when absent, because the inline getters index
        // [0] without a check. Families start with empty lists.
        for (int ch = 0; ch < CH_QUANTITY; ++ch) {
            if (!IsSetFamily(Channel(ch))) {
                layout->counts[ch].assign(1, 0);
                layout->offsets[ch].assign(1, -1);
            }
        }
        return std::shared_ptr<const Layout>(std::move(layout));
    }());
    mLayout = *empty;
}

// The static empty layout keeps a reference of its own, so its use count is at least 2 here and
// the first change to a new object makes a copy.
oxAttributes::Layout& oxAttributes::edit()
{
    // Only the sole owner may change the layout in place; a shared one is
    // copied first, so that no other buffer sees the change.
    if (mLayout.use_count() != 1)
        mLayout = std::make_shared<const Layout>(*mLayout);
    return const_cast<Layout&>(*mLayout);
}

void oxAttributes::swapAttributes(oxAttributes& other)
{
    mLayout.swap(other.mLayout);
}

int oxAttributes::GetChannels(Channel channel, int set) const
{
    const std::vector<int32_t>& counts = mLayout->counts[channel];
    if (set < 0 || set >= static_cast<int>(counts.size()))
        return 0;
    return counts[set];
}

int oxAttributes::GetOffsetByte(Channel channel, int set) const
{
    const std::vector<int32_t>& offsets = mLayout->offsets[channel];
    if (set < 0 || set >= static_cast<int>(offsets.size()))
        return -1;
    return offsets[set];
}

void oxAttributes::SetChannels(Channel channel, int set, int count)
{
    if (!IsSetFamily(channel))
        set = 0;
    else if (set < 0)
        return; // no caller passes one; a negative index names no set
    const std::vector<int32_t>& current = mLayout->counts[channel];
    if (set < static_cast<int>(current.size()) && current[set] == count)
        return; // unchanged: a shared layout stays shared
    Layout& layout = edit();
    std::vector<int32_t>& counts = layout.counts[channel];
    // Growing fills the gap with absent sets: setting set 2 on an empty list with count 4 gives 0,
    // 0, 4, and GetMaxSets returns 3.
    if (set >= static_cast<int>(counts.size()))
        counts.resize(std::size_t(set) + 1, 0);
    counts[set] = count;
    UpdateOffsets(layout);
}

void oxAttributes::SetChannelList(Channel channel, const std::vector<int32_t>& counts)
{
    Layout& layout = edit();
    if (!IsSetFamily(channel))
        layout.counts[channel].assign(1, counts.empty() ? 0 : counts.front());
    else
        layout.counts[channel] = counts;
    UpdateOffsets(layout);
}

// Lays the sets end to end in channel order. Position 3, normal 3 and one color set of 4 give the
// offsets 0, 12 and 24 and a vertex size of 40. Absent sets keep offset -1 and take no room.
void oxAttributes::UpdateOffsets(Layout& layout)
{
    // 64-bit while summing: absurd counts from a damaged stream must not wrap
    // into a plausible size; such a layout saturates instead.
    int64_t size = 0;
    for (int ch = 0; ch < CH_QUANTITY; ++ch) {
        const std::vector<int32_t>& counts = layout.counts[ch];
        std::vector<int32_t>& offsets = layout.offsets[ch];
        offsets.assign(counts.size(), -1);
        const int bytes = ComponentBytes(Channel(ch));
        for (std::size_t set = 0; set < counts.size(); ++set) {
            if (counts[set] <= 0)
                continue;
            offsets[set] = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
            size += int64_t(counts[set]) * bytes;
        }
    }
    layout.vertexSize = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

bool oxAttributes::operator==(const oxAttributes& other) const
{
    const Layout& a = *mLayout;
    const Layout& b = *other.mLayout;
    if (&a == &b)
        return true;
    // The size covers all channels, so the last five families go unnoticed only at equal size: one
    // user int equals two user shorts, 4 bytes each.
    if (a.vertexSize != b.vertexSize)
        return false;
    for (int ch = 0; ch <= CH_USERBYTE; ++ch) {
        if (a.counts[ch] != b.counts[ch])
            return false;
        if (ch < CH_USERBYTE && a.offsets[ch] != b.offsets[ch])
            return false;
    }
    return true;
}

bool oxAttributes::Matches(const oxAttributes& other, bool position, bool blendWeight, bool normal, bool color,
                           bool fog, bool pSize, bool blendIndices, bool tCoord, bool tangent, bool bitangent,
                           bool userByte, bool userUByte, bool userShort, bool userUShort, bool userInt,
                           bool userUInt) const
{
    // The array is indexed by Channel, so its order must stay that of the enum, whatever the order
    // of the parameters.
    const bool flags[CH_QUANTITY] = {position,     blendWeight, normal,  color,     fog,      pSize,
                                     blendIndices, tCoord,      tangent, bitangent, userByte, userUByte,
                                     userShort,    userUShort,  userInt, userUInt};
    for (int ch = 0; ch < CH_QUANTITY; ++ch)
        if (flags[ch] && mLayout->counts[ch] != other.mLayout->counts[ch])
            return false;
    return true;
}

} // namespace ox
