#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/nodes/oxNode.h"

namespace ox {

// Places a light in the tree: the node's world transform drives the light's
// frame (position, then D, U, R as the rotation's columns).
class OX_SCENEGRAPH_API oxLightNode : public oxNode {
    OX_DECLARE_RTTI
public:
    explicit oxLightNode(oxLight* light);
    ~oxLightNode() override;

    oxLight* GetLight() { return mLight.get(); }
    const oxLight* GetLight() const { return mLight.get(); }
    // With a light, the local transform follows it and the world data and
    // bounds are brought up to date.
    void SetLight(oxLight* light);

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
    // The light is neither copied nor shared.
    bool Clone(oxRttiInterface*& target) const override;

protected:
    oxLightNode();

private:
    void takeFrameFromLight();
    void giveFrameToLight();

    oxPointer<oxLight> mLight;
};

} // namespace ox
