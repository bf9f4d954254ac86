#pragma once

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"

#include <cstring>
#include <limits>

namespace ox::detail {

// Unchecked float access to the channels of resident vertex data, for the
// per-vertex computations of the geometry classes. A channel offset is -1
// when the layout lacks it (or has fewer components than the computation
// reads); valid() is false without resident data or positions.
class oxVertexView {
public:
    explicit oxVertexView(oxVertexBuffer* buffer, int tcoordSet = -1)
    {
        if (!buffer || !buffer->getDataByte())
            return;
        const oxAttributes& layout = buffer->GetAttributes();
        mData = buffer->getDataByte();
        mStride = buffer->GetVertexSizeByte();
        mCount = buffer->GetVertexQuantity();
        mPosition = offset(layout, oxAttributes::CH_POSITION, 0, 3);
        mNormal = offset(layout, oxAttributes::CH_NORMAL, 0, 3);
        mTangent = offset(layout, oxAttributes::CH_TANGENT, 0, 3);
        mBitangent = offset(layout, oxAttributes::CH_BITANGENT, 0, 3);
        if (tcoordSet >= 0 && tcoordSet < layout.GetMaxSets(oxAttributes::CH_TCOORD))
            mTCoord = offset(layout, oxAttributes::CH_TCOORD, tcoordSet, 2);
    }

    bool valid() const { return mData && mPosition >= 0 && mCount > 0; }
    int count() const { return mCount; }
    bool hasNormal() const { return mNormal >= 0; }
    bool hasTangentFrame() const { return mNormal >= 0 && mTangent >= 0 && mBitangent >= 0; }
    bool hasTCoord() const { return mTCoord >= 0; }

    Wm4::Vector3<float> position(int i) const { return read3(i, mPosition); }
    Wm4::Vector3<float> normal(int i) const { return read3(i, mNormal); }
    Wm4::Vector2<float> tcoord(int i) const
    {
        float uv[2];
        std::memcpy(uv, mData + ptrdiff_t(i) * mStride + mTCoord, sizeof(uv));
        return Wm4::Vector2<float>(uv[0], uv[1]);
    }
    void setNormal(int i, const Wm4::Vector3<float>& v) { write3(i, mNormal, v); }
    void setTangent(int i, const Wm4::Vector3<float>& v) { write3(i, mTangent, v); }
    void setBitangent(int i, const Wm4::Vector3<float>& v) { write3(i, mBitangent, v); }
    Wm4::Vector3<float> tangent(int i) const { return read3(i, mTangent); }

private:
    static int offset(const oxAttributes& layout, oxAttributes::Channel channel, int set, int components)
    {
        // Fewer components than read would reach into the next channel or vertex.
        return layout.GetChannels(channel, set) >= components ? layout.GetOffsetByte(channel, set) : -1;
    }
    Wm4::Vector3<float> read3(int i, int at) const
    {
        float v[3];
        std::memcpy(v, mData + ptrdiff_t(i) * mStride + at, sizeof(v));
        return Wm4::Vector3<float>(v[0], v[1], v[2]);
    }
    void write3(int i, int at, const Wm4::Vector3<float>& v)
    {
        const float values[3] = {v.X(), v.Y(), v.Z()};
        std::memcpy(mData + ptrdiff_t(i) * mStride + at, values, sizeof(values));
    }

    char* mData = nullptr;
    int mStride = 0;
    int mCount = 0;
    int mPosition = -1;
    int mNormal = -1;
    int mTangent = -1;
    int mBitangent = -1;
    int mTCoord = -1;
};

// Divides by the length; zero when the length is 0 or its reciprocal is not finite.
inline Wm4::Vector3<float> normalisedOrZero(const Wm4::Vector3<float>& v)
{
    const float length = v.Length();
    const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
    if (!(inverse > 0.0f) || inverse == std::numeric_limits<float>::infinity())
        return Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    return v * inverse;
}

} // namespace ox::detail
