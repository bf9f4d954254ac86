#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/animation/oxController.h"

#include "platform/wm4/Wm4Vector3.h"

namespace ox {

class oxCameraNode;

// Keeps its spatial turned towards a camera node: freely (local Z at the
// camera, local Y following the camera's up vector) or about a locked axis
// (the spatial only turns about it). Only the rotation of the local transform
// is replaced. The camera node is a plain pointer, held by nobody here.
class OX_SCENEGRAPH_API oxBillBoardController : public oxController {
    OX_DECLARE_RTTI
public:
    // An axis of squared length below 1e-6 selects the free mode.
    explicit oxBillBoardController(oxCameraNode* cameraNode = nullptr,
                                   const Wm4::Vector3<float>& axis = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
    ~oxBillBoardController() override = default;

    void setBlockAxe(const Wm4::Vector3<float>& axis);
    const Wm4::Vector3<float>& getBlockAxe() const { return mLockAxis; }
    bool isAxisLocked() const { return mAxisLocked; }
    void setCameraNode(oxCameraNode* cameraNode) { mCameraNode = cameraNode; }
    oxCameraNode* cameraNode() const { return mCameraNode; }

    // Without camera node, camera or spatial the gate is passed and nothing
    // changes. A degenerate frame (camera on the spatial, or a free billboard
    // whose camera looks along its up vector) leaves the rotation as it was.
    bool Update(double applicationTime) override;

    // Record after the controller part: camera node link id, locked flag,
    // axis (three floats). The stored flag is taken as it is.
    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    // Drops a camera node that nothing holds once the load is linked (the
    // load frees it).
    bool PostLink() override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    // The timing settings only: neither the camera node nor the axis.
    bool Clone(oxRttiInterface*& target) const override;

    oxObject* GetObjectByName(const std::string& name) override;
    void GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects) override;
    oxObject* GetObjectByID(uint32_t id) override;

private:
    oxCameraNode* mCameraNode;
    bool mAxisLocked = false;
    Wm4::Vector3<float> mLockAxis;
};

} // namespace ox
