#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/animation/oxAutoRotationSystem.h"
#include "scenegraph/metadata/oxMetadataInterface.h"

namespace ox {

// Node metadata holding the auto-rotation sums of a geometry (in its own
// coordinates) or of a group node (its children's, in the node's
// coordinates), so a subtree's frame comes from adding stored sums.
class OX_SCENEGRAPH_API oxAutoRotationSystemMD : public oxMetadataInterface {
    OX_DECLARE_RTTI
public:
    static constexpr int MetadataTypeId = 11;

    oxAutoRotationSystemMD() : oxMetadataInterface(MetadataTypeId) {}
    ~oxAutoRotationSystemMD() override = default;
    OX_NO_CONTROLLERS_NO_NAME()

    const oxAutoRotationSystem& getAutoRotationSystem() const { return mSystem; }
    oxAutoRotationSystem& editAutoRotationSystem() { return mSystem; }

    // Gives every geometry and group below the spatial its metadata; a
    // group's sums are recomputed from its children's.
    static void CheckAndInitMetadata(oxSpatial* spatial);

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool PostLink() override { return true; }
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

private:
    oxAutoRotationSystem mSystem;
};

} // namespace ox
