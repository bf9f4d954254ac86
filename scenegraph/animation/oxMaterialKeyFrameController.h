#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/animation/oxController.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/core/oxTSharedArray.h"

namespace ox {

// Animates the self-illumination (a grey emissive colour) and the opacity of
// a material state. A controlled object that is not a material state is left
// alone; so is a channel whose values are fewer than its times or whose times
// are empty.
class OX_SCENEGRAPH_API oxMaterialKeyFrameController : public oxController {
    OX_DECLARE_RTTI
public:
    enum Channel { SELF_ILLUM = 0, OPACITY, CHANNEL_COUNT };

    oxMaterialKeyFrameController() = default;
    ~oxMaterialKeyFrameController() override = default;

    bool Update(double applicationTime) override;

    // Record after the controller part: the link ids of the times and values
    // of the self-illumination, then of the opacity.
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
    oxPointer<oxFloatArray>& data(Channel channel) { return mData[channel]; }
    const oxPointer<oxFloatArray>& data(Channel channel) const { return mData[channel]; }

protected:
    float getSelfIllumCoef(float u, int i0, int i1) const;
    float getOpacityCoef(float u, int i0, int i1) const;
    static void GetKeyInfo(float controlTime, int quantity, const float* times, int& lastIndex, float& normTime,
                           int& i0, int& i1);

private:
    oxPointer<oxFloatArray> mTimes[CHANNEL_COUNT];
    oxPointer<oxFloatArray> mData[CHANNEL_COUNT];
    int32_t mLastIndex[CHANNEL_COUNT] = {0, 0};
};

} // namespace ox
