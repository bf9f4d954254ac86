/*
 * Declares the point feature, which serves for plain points, line midpoints and arc centres alike.
 * The constructor used decides whether the position error is computed or taken over from a record.
 */
#pragma once

#include "measure/features/oxFeatureData.h"
#include "measure/features/oxSingleFeature.h"

namespace ox {

class OX_MEASURE_API oxPointFeature : public oxSimpleFeature {
public:
    // positionError from the position, every other field 0.
    oxPointFeature(const Wm4::Vector3<float>& position, const Wm4::Vector3<float>& normal,
                   const oxGenericTransformation<float>& W);
    // Leaves the record at zero, for load to fill.
    explicit oxPointFeature(const oxGenericTransformation<float>& W);
    explicit oxPointFeature(const oxPointData& data, const oxGenericTransformation<float>& W);

    oxSpatial* instanciateGeometry(const oxGenericTransformation<float>& T) const override;
    [[nodiscard]] bool load(oxBaseStream& stream) override;

    const oxPointData& getPointData() const { return mData; }

protected:
    oxPointData& editPointData() { return mData; }
    void saveData(oxBaseStream& stream) const override;
    // Four vectors of 12 bytes plus radius, positionError and sourceType of 4 each.
    std::uint32_t getDataDiskUsed() const override { return 60; }

private:
    oxPointData mData;
};

} // namespace ox
