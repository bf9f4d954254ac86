// Element access, vertex copies between layouts, layout conversion and baking
// of transformations: the facet of oxVertexBuffer the mesh code calls per vertex.
#include "scenegraph/buffers/oxVertexBuffer.h"

#include "scenegraph/math/oxGenericTransformation.h"
#include "platform/wm4/Wm4Matrix3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

namespace ox {

// Finds an element as the start of the data plus i strides plus the channel's byte offset. With a
// 32-byte stride and normals at offset 12, vertex 2 lies at byte 2 * 32 + 12 = 76. A bad index or
// an absent channel gives null, so test the result before reading through it.
float* oxVertexBuffer::tuple(oxAttributes::Channel channel, int set, int i) const
{
    if (i < 0 || i >= mVertexCount || mAttributes.GetChannels(channel, set) <= 0)
        return nullptr;
    return reinterpret_cast<float*>(mData.get() + ptrdiff_t(i) * mVertexSize + mAttributes.GetOffsetByte(channel, set));
}

// Copies just what both layouts share, so the two buffers may differ in layout; target components
// without a counterpart keep their old values. A null source or an index out of range on either
// side returns false before anything is written.
bool oxVertexBuffer::copyVertex(const oxVertexBuffer* source, int sourceIndex, int targetIndex)
{
    if (!source || sourceIndex < 0 || targetIndex < 0 || sourceIndex >= source->mVertexCount ||
        targetIndex >= mVertexCount)
        return false;

    const oxAttributes& from = source->mAttributes;
    auto copyChannel = [&](oxAttributes::Channel channel, int set) {
        // The narrower side decides: a 4-component colour copied into a 3-component one moves 3 *
        // 4 = 12 bytes and drops alpha.
        const int components = std::min(from.GetChannels(channel, set), mAttributes.GetChannels(channel, set));
        if (components > 0)
            std::memcpy(element(channel, set, targetIndex), source->element(channel, set, sourceIndex),
                        size_t(components) * 4);
    };
    copyChannel(oxAttributes::CH_POSITION, 0);
    copyChannel(oxAttributes::CH_BLENDWEIGHT, 0);
    copyChannel(oxAttributes::CH_BLENDINDICES, 0);
    copyChannel(oxAttributes::CH_NORMAL, 0);
    // Only the first two colour sets travel with a vertex.
    copyChannel(oxAttributes::CH_COLOR, 0);
    copyChannel(oxAttributes::CH_COLOR, 1);
    copyChannel(oxAttributes::CH_FOG, 0);
    copyChannel(oxAttributes::CH_PSIZE, 0);
    for (int set = 0; set < mAttributes.GetMaxTCoords(); ++set)
        copyChannel(oxAttributes::CH_TCOORD, set);
    copyChannel(oxAttributes::CH_TANGENT, 0);
    copyChannel(oxAttributes::CH_BITANGENT, 0);
    for (int set = 0; set < mAttributes.GetMaxUserInt(); ++set)
        copyChannel(oxAttributes::CH_USERINT, set);
    return true;
}

namespace {

// Packs alpha, red, green and blue from the top byte down. Fractions are cut off, not rounded, so
// (1, 0.5, 0, 1) gives 0xFFFF7F00. Nothing is clamped and just the low byte is kept, so components
// are expected in 0 to 1.
uint32_t packColor(const float rgba[4])
{
    auto byte = [](float value) { return uint32_t(int32_t(value * 255.0f)) & 0xFFu; };
    return byte(rgba[3]) << 24 | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
}

} // namespace

// Gathers the converted vertices as 32-bit words, then copies them out. A null output is allocated
// here with new[] and is the caller's to release with delete[]; a non-null one must already have
// room for all the words, as size is not set until the end.
void oxVertexBuffer::BuildCompatibleArray(const oxAttributes& target, bool packColors, int& size, char*& output) const
{
    // The table sets the channel order within each written vertex; the target's byte offsets are
    // not consulted.
    static constexpr oxAttributes::Channel kFloatChannels[] = {
        oxAttributes::CH_POSITION, oxAttributes::CH_BLENDWEIGHT, oxAttributes::CH_NORMAL,       oxAttributes::CH_COLOR,
        oxAttributes::CH_FOG,      oxAttributes::CH_PSIZE,       oxAttributes::CH_BLENDINDICES, oxAttributes::CH_TCOORD,
        oxAttributes::CH_TANGENT,  oxAttributes::CH_BITANGENT,
    };
    std::vector<uint32_t> words;
    words.reserve(size_t(mVertexCount) * size_t(std::max(target.GetChannelQuantityByte(), 0) / 4));
    for (int i = 0; i < mVertexCount; ++i) {
        for (oxAttributes::Channel channel : kFloatChannels) {
            // Fills components the source lacks: a 3-component position widened to 4 gets w = 1,
            // and an RGB colour gets alpha 1.
            const float fill = channel == oxAttributes::CH_POSITION || channel == oxAttributes::CH_COLOR ? 1.0f : 0.0f;
            const int sets = target.GetMaxSets(channel);
            for (int set = 0; set < sets; ++set) {
                const int wanted = target.GetChannels(channel, set);
                if (wanted <= 0)
                    continue;
                const int have = std::min(wanted, mAttributes.GetChannels(channel, set));
                // Channels of up to 16 components stay off the heap.
                const size_t length = size_t(std::max(wanted, 4));
                float local[16];
                std::vector<float> wide;
                float* values = local;
                if (length > 16) {
                    wide.resize(length);
                    values = wide.data();
                }
                // At least four slots are filled even for a narrower channel, since packColor
                // reads four.
                std::fill(values, values + length, fill);
                if (have > 0)
                    std::memcpy(values, element(channel, set, i), size_t(have) * 4);
                if (packColors && channel == oxAttributes::CH_COLOR) {
                    // A colour of more than four words keeps its leading
                    // words; its last four become one packed word.
                    const size_t n = size_t(std::max(wanted, 4));
                    // Does not run for four or fewer components. With six, components 0 and 1 go
                    // out unchanged and 2 to 5 are packed.
                    for (size_t w = 0; w + 4 < n; ++w) {
                        uint32_t bits = 0;
                        std::memcpy(&bits, &values[w], 4);
                        words.push_back(bits);
                    }
                    words.push_back(packColor(&values[n - 4]));
                    continue;
                }
                for (int w = 0; w < wanted; ++w) {
                    uint32_t bits = 0;
                    std::memcpy(&bits, &values[size_t(w)], 4);
                    words.push_back(bits);
                }
            }
        }
    }
    size = int(words.size() * 4);
    // At least one byte is allocated, so output is non-null even for an empty result.
    if (!output)
        output = new char[words.empty() ? 1 : words.size() * 4];
    if (!words.empty())
        std::memcpy(output, words.data(), words.size() * 4);
}

// Changes the vertices in place and leaves the transformation untouched, so a second call with it
// bakes it twice. Positions of another width than 3 stay as they are, but directions are still
// processed.
void oxVertexBuffer::BakeFromTransformation(const oxGenericTransformation<float>& transformation)
{
    if (transformation.IsIdentity())
        return;

    if (mAttributes.GetPositionChannels() == 3) {
        for (int i = 0; i < mVertexCount; ++i)
            Position3(i) = transformation.ApplyForward(Position3(i), true);
    } else if (mAttributes.HasPosition()) {
        std::fputs("oxVertexBuffer::BakeFromTransformation is only supported for 3 position channels", stdout);
    }

    // Directions go through the transpose of the inverse's linear part.
    oxGenericTransformation<float> inverse;
    // Keeps normals perpendicular to the surface under uneven scale. For scale (2, 1, 1) the
    // normal (1, 1, 0) becomes (0.5, 1, 0), then about (0.447, 0.894, 0) at unit length.
    transformation.Inverse(inverse);
    // An RS matrix keeps its scale apart from the rotation, so the columns are multiplied by it to
    // get the full linear part.
    Wm4::Matrix3<float> m = inverse.GetMatrix();
    if (inverse.IsRSMatrix())
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] *= inverse.GetScale()[c];
    auto direction = [&m](Wm4::Vector3<float>& v) {
        const Wm4::Vector3<float> d(m[0][0] * v[0] + m[1][0] * v[1] + m[2][0] * v[2],
                                    m[0][1] * v[0] + m[1][1] * v[1] + m[2][1] * v[2],
                                    m[0][2] * v[0] + m[1][2] * v[1] + m[2][2] * v[2]);
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const float inverseLength = 1.0f / length;
        // A zero or NaN length, or one so small that its reciprocal overflows, yields a zero
        // vector.
        if (length == 0.0f || std::isnan(length) || !std::isfinite(inverseLength))
            v = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
        else
            v = Wm4::Vector3<float>(d[0] * inverseLength, d[1] * inverseLength, d[2] * inverseLength);
    };
    auto bakeDirections = [&](oxAttributes::Channel channel) {
        if (mAttributes.GetChannels(channel) != 3)
            return false;
        for (int i = 0; i < mVertexCount; ++i)
            direction(*reinterpret_cast<Wm4::Vector3<float>*>(element(channel, 0, i)));
        return true;
    };
    // HasNormal separates missing normals, which pass silently, from normals of another width,
    // which print a message.
    if (!bakeDirections(oxAttributes::CH_NORMAL) && mAttributes.HasNormal())
        std::fputs("oxVertexBuffer::BakeFromTransformation is only supported for 3 normal channels", stdout);
    bakeDirections(oxAttributes::CH_TANGENT);
    bakeDirections(oxAttributes::CH_BITANGENT);
}

// Prints one vertex per line, grouped by channel. The dump is partial: at most three position or
// normal components, two texture coordinates, and sets 0 to 6.
std::ostream& operator<<(std::ostream& out, const oxVertexBuffer& buffer)
{
    const oxAttributes& layout = buffer.GetAttributes();
    const int count = buffer.GetVertexQuantity();
    auto line = [&out](const float* v, int n) {
        for (int k = 0; k < n; ++k)
            out << (k ? " " : "") << v[k];
        out << std::endl;
    };
    if (layout.HasPosition()) {
        out << "positions" << std::endl;
        for (int i = 0; i < count; ++i)
            line(buffer.PositionTuple(i), std::min(layout.GetPositionChannels(), 3));
    }
    if (layout.HasNormal()) {
        out << "normals" << std::endl;
        for (int i = 0; i < count; ++i)
            line(buffer.NormalTuple(i), std::min(layout.GetNormalChannels(), 3));
    }
    for (int set = 0; set <= 6; ++set) {
        if (!layout.HasTCoord(set))
            continue;
        out << "TCoord " << set << std::endl;
        for (int i = 0; i < count; ++i)
            line(buffer.TCoordTuple(set, i), std::min(layout.GetTCoordChannels(set), 2));
    }
    return out;
}

} // namespace ox
