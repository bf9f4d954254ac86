/*
 * Declares the straight edge between two end points, a feature whose midpoint can be picked and
 * made into a point of its own. The ends and the world inverse belong together: one without the
 * other gives no place in the world.
 */
#pragma once

#include "measure/features/oxFeatureData.h"
#include "measure/features/oxSingleFeature.h"

namespace ox {

class OX_MEASURE_API oxLineFeature : public oxSimpleFeature {
public:
    // Leaves the record at zero, for load to fill.
    explicit oxLineFeature(const oxGenericTransformation<float>& W);
    oxLineFeature(const oxStraightLineData& data, const oxGenericTransformation<float>& W);

    oxSpatial* instanciateGeometry(const oxGenericTransformation<float>& T) const override;
    // The sub-feature is the midpoint.
    bool pickSubFeature(const oxCamera* camera, const Wm4::Vector2<float>& viewportSize,
                        const Wm4::Vector2<float>& screenPosition, const oxGenericTransformation<float>& T,
                        float tolerance, float* depth) const override;
    // A point at the midpoint, sourceType 1: a picked midpoint selects something.
    oxSingleFeature* createSubFeature() const override;
    [[nodiscard]] bool load(oxBaseStream& stream) override;

    const oxStraightLineData& getLineData() const { return mData; }

protected:
    oxStraightLineData& editLineData() { return mData; }
    void saveData(oxBaseStream& stream) const override;
    // Two vectors of 12 bytes and two floats of 4 make 32; change it together with saveData and
    // load, which share the layout.
    std::uint32_t getDataDiskUsed() const override { return 32; }

private:
    oxStraightLineData mData;
};

} // namespace ox
