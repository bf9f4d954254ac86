#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/nodes/oxNode.h"

namespace ox {

class oxCamera;

// A group node that turns its subtree about its own model Y axis to face a
// camera. The turn is applied by the full world-data update only
// (UpdateWorldData, UpdateGS); the flag-driven update leaves it as it is.
class OX_SCENEGRAPH_API oxBillboardNode : public oxNode {
    OX_DECLARE_RTTI
public:
    explicit oxBillboardNode(oxCamera* camera = nullptr);
    ~oxBillboardNode() override;

    // Holds a reference on the camera; null aligns to nothing.
    void AlignTo(oxCamera* camera);
    const oxCamera* getCamera() const { return mCamera.get(); }

    void UpdateWorldData() override;

    oxObject* GetObjectByName(const std::string& name) override;
    void GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects) override;
    oxObject* GetObjectByID(uint32_t id) override;

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    // The camera is neither compared nor copied.
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

private:
    void faceCamera();

    oxPointer<oxCamera> mCamera;
};

} // namespace ox
