#include "scenegraph/buffers/oxAttributes.h"

#include <cstddef>
#include <utility>

namespace ox {

bool oxAttributes::IsSetFamily(Channel channel)
{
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
    for (int ch = 0; ch < CH_QUANTITY; ++ch) {
        if (!IsSetFamily(Channel(ch))) {
            mCounts[ch].assign(1, 0);
            mOffsets[ch].assign(1, -1);
        }
    }
}

void oxAttributes::swapAttributes(oxAttributes& other)
{
    std::swap(mVertexSize, other.mVertexSize);
    for (int ch = 0; ch < CH_QUANTITY; ++ch) {
        mOffsets[ch].swap(other.mOffsets[ch]);
        mCounts[ch].swap(other.mCounts[ch]);
    }
}

int oxAttributes::GetChannels(Channel channel, int set) const
{
    const std::vector<int32_t>& counts = mCounts[channel];
    if (set < 0 || set >= static_cast<int>(counts.size()))
        return 0;
    return counts[set];
}

int oxAttributes::GetOffsetByte(Channel channel, int set) const
{
    const std::vector<int32_t>& offsets = mOffsets[channel];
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
    std::vector<int32_t>& counts = mCounts[channel];
    if (set >= static_cast<int>(counts.size()))
        counts.resize(std::size_t(set) + 1, 0);
    counts[set] = count;
    UpdateOffsets();
}

void oxAttributes::SetChannelList(Channel channel, const std::vector<int32_t>& counts)
{
    if (!IsSetFamily(channel))
        mCounts[channel].assign(1, counts.empty() ? 0 : counts.front());
    else
        mCounts[channel] = counts;
    UpdateOffsets();
}

void oxAttributes::UpdateOffsets()
{
    // 64-bit while summing: absurd counts from a damaged stream must not wrap
    // into a plausible size; such a layout saturates instead.
    int64_t size = 0;
    for (int ch = 0; ch < CH_QUANTITY; ++ch) {
        const std::vector<int32_t>& counts = mCounts[ch];
        std::vector<int32_t>& offsets = mOffsets[ch];
        offsets.assign(counts.size(), -1);
        const int bytes = ComponentBytes(Channel(ch));
        for (std::size_t set = 0; set < counts.size(); ++set) {
            if (counts[set] <= 0)
                continue;
            offsets[set] = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
            size += int64_t(counts[set]) * bytes;
        }
    }
    mVertexSize = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

bool oxAttributes::operator==(const oxAttributes& other) const
{
    if (mVertexSize != other.mVertexSize)
        return false;
    for (int ch = 0; ch <= CH_USERBYTE; ++ch) {
        if (mCounts[ch] != other.mCounts[ch])
            return false;
        if (ch < CH_USERBYTE && mOffsets[ch] != other.mOffsets[ch])
            return false;
    }
    return true;
}

bool oxAttributes::Matches(const oxAttributes& other, bool position, bool blendWeight, bool normal, bool color,
                           bool fog, bool pSize, bool blendIndices, bool tCoord, bool tangent, bool bitangent,
                           bool userByte, bool userUByte, bool userShort, bool userUShort, bool userInt,
                           bool userUInt) const
{
    const bool flags[CH_QUANTITY] = {position,     blendWeight, normal,  color,     fog,      pSize,
                                     blendIndices, tCoord,      tangent, bitangent, userByte, userUByte,
                                     userShort,    userUShort,  userInt, userUInt};
    for (int ch = 0; ch < CH_QUANTITY; ++ch)
        if (flags[ch] && mCounts[ch] != other.mCounts[ch])
            return false;
    return true;
}

} // namespace ox
