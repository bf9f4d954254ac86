#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/metadata/oxInstanceDefId.h"
#include "scenegraph/metadata/oxMetadataInterface.h"
#include "system/oxVariant.h"

#include <cstdint>

namespace ox {

// Marks a spatial as one instance of a definition and carries the instance's
// own attributes. Instances of one definition share its oxInstanceDefId, so
// writers can group them; the definition is never null.
//
// Streams before 6.19 cannot carry it: saving or loading it there sets the
// stream's error.
class OX_SCENEGRAPH_API oxInstanceMetaData : public oxMetadataInterface {
    OX_DECLARE_RTTI
public:
    static constexpr int MetadataTypeId = 4;

    // A null definition gives the metadata a new one of its own.
    explicit oxInstanceMetaData(oxInstanceDefId* definition = nullptr);
    ~oxInstanceMetaData() override;

    OX_NO_CONTROLLERS_NO_NAME()

    oxInstanceDefId* getInstanceDefId() const { return mDefinition.get(); }
    // Moves this instance's count from the current definition to the given
    // one (a new one when null); the same definition again changes nothing.
    void setInstanceDefId(oxInstanceDefId* definition);

    oxVariantMapImpl& editMd() { return mMd; }
    const oxVariantMapImpl& getMd() const { return mMd; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    // Neither the attributes nor the definition are copied: a new target gets
    // its own definition.
    bool Clone(oxRttiInterface*& target) const override;

private:
    oxVariantMapImpl mMd;
    oxPointer<oxInstanceDefId> mDefinition;
};

} // namespace ox
