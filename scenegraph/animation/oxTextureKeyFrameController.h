#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/animation/oxController.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/core/oxTSharedArray.h"

#include "platform/wm4/Wm4Vector2.h"

namespace ox {

class oxTexture;

// Scrolls the textures of a texture state: five channels of texture-coordinate
// offsets (diffuse, opacity, and the first, second and mix maps of mix
// textures), each a times array and a values array with its own key search.
// Streams of version 4.11 and later carry the opacity channel; older ones
// leave it absent. A channel whose values are fewer than its times, or whose
// times are empty, is skipped; a controlled object that is not a texture
// state is left alone.
class OX_SCENEGRAPH_API oxTextureKeyFrameController : public oxController {
    OX_DECLARE_RTTI
public:
    enum Channel { DIFFUSE_UV = 0, OPACITY_UV, MIX_FIRST_UV, MIX_SECOND_UV, MIX_CACHE_UV, CHANNEL_COUNT };

    oxTextureKeyFrameController() = default;
    ~oxTextureKeyFrameController() override = default;

    bool Update(double applicationTime) override;

    // Record after the controller part: the link ids of the times and values
    // of each channel in channel order, the opacity pair from 4.11 on.
    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    // The timing settings only: a new clone animates nothing.
    bool Clone(oxRttiInterface*& target) const override;

    oxObject* GetObjectByName(const std::string& name) override;
    void GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects) override;
    oxObject* GetObjectByID(uint32_t id) override;

    oxPointer<oxFloatArray>& times(Channel channel) { return mTimes[channel]; }
    const oxPointer<oxFloatArray>& times(Channel channel) const { return mTimes[channel]; }
    oxPointer<oxVector2fArray>& data(Channel channel) { return mData[channel]; }
    const oxPointer<oxVector2fArray>& data(Channel channel) const { return mData[channel]; }

    // Writes the offsets of the channels marked present to one texture slot:
    // diffuse to a texture of base type diffuse, opacity to one of base type
    // opacity, the mix channels to the maps of a mix texture of base type
    // diffuse. A null texture or a missing map is skipped.
    static void applyToTexture(oxTexture* texture, const bool present[CHANNEL_COUNT],
                               const Wm4::Vector2<float> values[CHANNEL_COUNT]);

protected:
    Wm4::Vector2<float> getCoef(Channel channel, float u, int i0, int i1) const;
    void GetKeyInfo(float controlTime, int quantity, const float* times, int& lastIndex, float& normTime, int& i0,
                    int& i1) const;

private:
    oxPointer<oxFloatArray> mTimes[CHANNEL_COUNT];
    oxPointer<oxVector2fArray> mData[CHANNEL_COUNT];
    int32_t mLastIndex[CHANNEL_COUNT] = {0, 0, 0, 0, 0};
};

} // namespace ox
