#pragma once

#include "scenegraph/nodes/oxNode.h"

namespace ox {

class oxCamera;

// Places a camera in the tree. Building the node or giving it a camera copies
// the camera frame into the local transform; every world update copies the
// world frame back into the camera. The facing convention says which columns
// of the rotation are the camera axes.
class oxCameraNode : public oxNode {
    OX_DECLARE_RTTI
public:
    enum FacingConvention : int32_t {
        // Looks along local X, Y up, Z right: D, U, R = columns 0, 1, 2.
        FACING_X = 0,
        // Looks along local -Z, Y up, X right: D = -column 2, U = column 1, R = column 0.
        FACING_MINUS_Z = 1,
    };

    explicit oxCameraNode(oxCamera* camera = nullptr, FacingConvention convention = FACING_X);
    ~oxCameraNode() override;

    const oxCamera* getCamera() const { return mCamera.get(); }
    // markDirty marks the node down and up; cameraChanged also sets SF_CAMERA.
    oxCamera* editCamera(bool markDirty, bool cameraChanged);
    void SetCamera(oxCamera* camera);
    FacingConvention getFacingConvention() const { return mConvention; }
    // Does not re-couple the frame.
    void setFacingConvention(FacingConvention convention) { mConvention = convention; }

    const Wm4::Vector3<float>& getLocalTranslate() const { return getLocalTransform().GetTranslate(); }
    void setLocalTranslate(const Wm4::Vector3<float>& translate, bool mark);
    // Zero under an unknown convention.
    Wm4::Vector3<float> getLocalDVector() const;
    Wm4::Vector3<float> getLocalUVector() const;
    Wm4::Vector3<float> getLocalRVector() const;
    // The other columns are not adjusted: set all three axes to keep the
    // rotation orthonormal.
    void setLocalDVector(const Wm4::Vector3<float>& d, bool mark);
    void setLocalUVector(const Wm4::Vector3<float>& u, bool mark);
    void setLocalRVector(const Wm4::Vector3<float>& r, bool mark);

    uint32_t setDirtyDown(bool all) override;
    void UpdateWorldData() override;
    void UpdateWorldData_Flags() override;

    oxObject* GetObjectByName(const std::string& name) override;
    void GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects) override;
    oxObject* GetObjectByID(uint32_t id) override;

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

private:
    void setLocalFromCamera();
    void copyWorldFrameToCamera();
    void markDownAndUp();
    void setLocalColumn(int column, const Wm4::Vector3<float>& value, bool mark);

    oxPointer<oxCamera> mCamera;
    FacingConvention mConvention;
};

} // namespace ox
