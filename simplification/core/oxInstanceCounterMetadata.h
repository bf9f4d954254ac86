#pragma once

#include "simplification/oxSimplificationApi.h"

#include "scenegraph/metadata/oxMetadataInterface.h"

#include <cstdint>

namespace ox {

class oxSpatial;

// How many times the scene shows the mesh it is attached to: the
// simplification ranks that mesh's triangles as many times over.
//
// The count is streamed from 6.30 on; a stream of an older version carries
// the metadata record alone and reads back 1.
class OX_SIMPLIFICATION_API oxInstanceCounterMetadata : public oxMetadataInterface {
    OX_DECLARE_RTTI
public:
    static constexpr int MetadataTypeId = 12;

    explicit oxInstanceCounterMetadata(uint32_t instances = 1);
    ~oxInstanceCounterMetadata() override;

    OX_NO_CONTROLLERS_NO_NAME()

    uint32_t getNoInstances() const { return mNoInstances; }
    void setNoInstances(uint32_t instances) { mNoInstances = instances; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    bool PostLink() override { return true; }
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

    // The count of the spatial's instance counter, 1 when it has none.
    static uint32_t InstanceCount(const oxSpatial* spatial);

private:
    uint32_t mNoInstances;
};

} // namespace ox
