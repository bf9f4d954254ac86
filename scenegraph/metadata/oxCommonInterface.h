#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/metadata/oxMetadataInterface.h"

#include <cstdint>

namespace ox {

// Render-to-texture settings of a spatial: whether it is rendered into a
// texture, how often, at which resolution and from which camera node.
class OX_SCENEGRAPH_API oxCommonInterface : public oxMetadataInterface {
    OX_DECLARE_RTTI
public:
    static constexpr int MetadataTypeId = 10;

    oxCommonInterface();
    ~oxCommonInterface() override;

    OX_NO_CONTROLLERS_NO_NAME()

    void setRTT(bool value) { mRTT = value; }
    bool getRTT() const { return mRTT; }
    void setRTTFrequency(int value) { mRTTFrequency = value; }
    int getRTTFrequency() const { return mRTTFrequency; }
    void setResX(int value) { mResX = value; }
    int getResX() const { return mResX; }
    void setResY(int value) { mResY = value; }
    int getResY() const { return mResY; }
    // Holds a reference on the camera node.
    void setRTTCamera(oxCameraNode* camera);
    oxPointer<oxCameraNode>& getRTTCamera() { return mRTTCamera; }
    const oxPointer<oxCameraNode>& getRTTCamera() const { return mRTTCamera; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    // Requires the same flag, frequency, resolutions and camera node object.
    bool Equals(const oxRttiInterface* other) const override;
    // Copies everything but the camera.
    bool Clone(oxRttiInterface*& target) const override;

private:
    oxPointer<oxCameraNode> mRTTCamera;
    int32_t mRTTFrequency = 25;
    int32_t mResX = 0;
    int32_t mResY = 0;
    bool mRTT = false;
    bool mCameraLinkPending = false;
};

} // namespace ox
