#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/metadata/oxMetadataInterface.h"

namespace ox {

// Length of one world unit of the subtree it is attached to, in metres.
class OX_SCENEGRAPH_API oxWorldUnitsMetaData : public oxMetadataInterface {
    OX_DECLARE_RTTI
public:
    static constexpr int MetadataTypeId = 2;

    // Millimetres unless told otherwise.
    oxWorldUnitsMetaData() : oxWorldUnitsMetaData(0.001) {}
    explicit oxWorldUnitsMetaData(double value);
    ~oxWorldUnitsMetaData() override;

    OX_NO_CONTROLLERS_NO_NAME()

    const double& getValue() const { return mValue; }
    void setValue(double value) { mValue = value; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Clone(oxRttiInterface*& target) const override;

private:
    double mValue;
};

} // namespace ox
