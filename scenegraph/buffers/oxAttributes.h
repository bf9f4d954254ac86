#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ox {

// Layout of one vertex of an interleaved vertex array: which channels a vertex
// carries, their component counts, their byte offsets and the vertex size.
// Channels are packed in a fixed order without padding, so the offsets follow
// from the counts alone and a stream stores counts only. A plain value type;
// copies share one layout until one of them changes it.
class OX_SCENEGRAPH_API oxAttributes {
public:
    // In interleaving order. Single channels hold at most one set (set 0);
    // the others are families of numbered sets.
    enum Channel : int {
        CH_POSITION,
        CH_BLENDWEIGHT,
        CH_NORMAL,
        CH_COLOR,
        CH_FOG,
        CH_PSIZE,
        CH_BLENDINDICES,
        CH_TCOORD,
        CH_TANGENT,
        CH_BITANGENT,
        CH_USERBYTE,
        CH_USERUBYTE,
        CH_USERSHORT,
        CH_USERUSHORT,
        CH_USERINT,
        CH_USERUINT,
        CH_QUANTITY
    };

    static bool IsSetFamily(Channel channel);
    // Bytes of one component: 4 for the float channels and the 32-bit user
    // sets, 1 for the byte sets, 2 for the short sets.
    static int ComponentBytes(Channel channel);

    oxAttributes();
    // A copy shares the layout; a moved-from layout stays valid (a move copies).
    oxAttributes(const oxAttributes&) = default;
    oxAttributes& operator=(const oxAttributes&) = default;

    void swapAttributes(oxAttributes& other);

    // Generic access: a negative or too large set gives 0 channels and offset -1.
    int GetChannels(Channel channel, int set = 0) const;
    int GetOffsetByte(Channel channel, int set = 0) const;
    // No check: the set exists (element access in vertex loops).
    int OffsetByteUnchecked(Channel channel, int set) const { return mLayout->offsets[channel][std::size_t(set)]; }
    bool Has(Channel channel, int set = 0) const { return GetChannels(channel, set) > 0; }
    // Number of sets of a family (absent sets inside the list count); 1 for a single channel.
    int GetMaxSets(Channel channel) const { return static_cast<int>(mLayout->counts[channel].size()); }
    // Single channels ignore the set. A set family grows to hold the set and never shrinks.
    void SetChannels(Channel channel, int set, int count);

#define OX_ATTRIBUTES_SINGLE(Name, ch)  \
    void Set##Name##Channels(int count) \
    {                                   \
        SetChannels(ch, 0, count);      \
    }                                   \
    int Get##Name##Channels() const     \
    {                                   \
        return mLayout->counts[ch][0];  \
    }                                   \
    bool Has##Name() const              \
    {                                   \
        return mLayout->counts[ch][0] > 0; \
    }                                   \
    int Get##Name##OffsetByte() const   \
    {                                   \
        return mLayout->offsets[ch][0]; \
    }

#define OX_ATTRIBUTES_SETS(Name, Max, ch)        \
    void Set##Name##Channels(int set, int count) \
    {                                            \
        SetChannels(ch, set, count);             \
    }                                            \
    int Get##Name##Channels(int set) const       \
    {                                            \
        return GetChannels(ch, set);             \
    }                                            \
    bool Has##Name(int set) const                \
    {                                            \
        return GetChannels(ch, set) > 0;         \
    }                                            \
    int Get##Name##OffsetByte(int set) const     \
    {                                            \
        return GetOffsetByte(ch, set);           \
    }                                            \
    int GetMax##Max() const                      \
    {                                            \
        return GetMaxSets(ch);                   \
    }

    OX_ATTRIBUTES_SINGLE(Position, CH_POSITION)
    OX_ATTRIBUTES_SINGLE(BlendWeight, CH_BLENDWEIGHT)
    OX_ATTRIBUTES_SINGLE(Normal, CH_NORMAL)
    OX_ATTRIBUTES_SINGLE(Fog, CH_FOG)
    OX_ATTRIBUTES_SINGLE(PSize, CH_PSIZE)
    OX_ATTRIBUTES_SINGLE(BlendIndices, CH_BLENDINDICES)
    OX_ATTRIBUTES_SINGLE(Tangent, CH_TANGENT)
    OX_ATTRIBUTES_SINGLE(Bitangent, CH_BITANGENT)
    OX_ATTRIBUTES_SETS(Color, Colors, CH_COLOR)
    OX_ATTRIBUTES_SETS(TCoord, TCoords, CH_TCOORD)
    OX_ATTRIBUTES_SETS(UserByte, UserByte, CH_USERBYTE)
    OX_ATTRIBUTES_SETS(UserUByte, UserUByte, CH_USERUBYTE)
    OX_ATTRIBUTES_SETS(UserShort, UserShort, CH_USERSHORT)
    OX_ATTRIBUTES_SETS(UserUShort, UserUShort, CH_USERUSHORT)
    OX_ATTRIBUTES_SETS(UserInt, UserInt, CH_USERINT)
    OX_ATTRIBUTES_SETS(UserUInt, UserUInt, CH_USERUINT)

#undef OX_ATTRIBUTES_SINGLE
#undef OX_ATTRIBUTES_SETS

    // Replaces the whole count list of a set family (or the count of a single
    // channel with the first entry) and recomputes the offsets once: stream
    // loaders read many sets without paying one recomputation per set.
    void SetChannelList(Channel channel, const std::vector<int32_t>& counts);

    // The vertex size in bytes.
    int GetChannelQuantityByte() const
    {
        return mLayout->vertexSize;
    }

    // Exact comparison of the vertex size, every offset and count of the
    // channels up to the byte sets; the other five user families take no part
    // (two layouts differing only there compare equal, as streams written by
    // older tools rely on).
    bool operator==(const oxAttributes& other) const;
    bool operator!=(const oxAttributes& other) const
    {
        return !(*this == other);
    }

    // Compares the component counts of the channels whose flag is set, whole
    // count lists for set families; offsets and sizes take no part.
    bool Matches(const oxAttributes& other, bool position, bool blendWeight, bool normal, bool color, bool fog,
                 bool pSize, bool blendIndices, bool tCoord, bool tangent, bool bitangent, bool userByte,
                 bool userUByte, bool userShort, bool userUShort, bool userInt, bool userUInt) const;

private:
    struct Layout {
        int32_t vertexSize = 0;
        // Per channel, one entry per set; single channels always hold one entry.
        std::vector<int32_t> offsets[CH_QUANTITY];
        std::vector<int32_t> counts[CH_QUANTITY];
    };
    // The layout to change, made this copy's own first.
    Layout& edit();
    static void UpdateOffsets(Layout& layout);

    // Every vertex buffer holds its layout, and most buffers of a model have
    // one of very few: shared, a layout costs a pointer per buffer instead of
    // some 1.3 KB (32 lists, 16 of them on the heap).
    std::shared_ptr<const Layout> mLayout;
};

} // namespace ox
