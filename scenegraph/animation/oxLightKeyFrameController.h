#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/animation/oxController.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/core/oxTSharedArray.h"

namespace ox {

// Animates the intensity of the light of a light node. A controlled object
// that is not a light node with a light is left alone; so is a channel whose
// values are fewer than its times or whose times are empty.
class OX_SCENEGRAPH_API oxLightKeyFrameController : public oxController {
    OX_DECLARE_RTTI
public:
    oxLightKeyFrameController() = default;
    ~oxLightKeyFrameController() override = default;

    bool Update(double applicationTime) override;

    // Record after the controller part: the link ids of the intensity times
    // and values.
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

    oxPointer<oxFloatArray>& intensityTimes() { return mTimes; }
    oxPointer<oxFloatArray>& intensityData() { return mData; }
    const oxPointer<oxFloatArray>& intensityTimes() const { return mTimes; }
    const oxPointer<oxFloatArray>& intensityData() const { return mData; }

protected:
    float getIntensityData(float u, int i0, int i1) const;
    static void GetKeyInfo(float controlTime, int quantity, const float* times, int& lastIndex, float& normTime,
                           int& i0, int& i1);

private:
    oxPointer<oxFloatArray> mTimes;
    oxPointer<oxFloatArray> mData;
    int32_t mLastIndex = 0;
};

} // namespace ox
