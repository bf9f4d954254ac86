#pragma once

#include "measure/features/oxFeatureData.h"
#include "measure/features/oxSingleFeature.h"

namespace ox {

class OX_MEASURE_API oxArcOfCircleFeature : public oxSimpleFeature {
public:
    explicit oxArcOfCircleFeature(const oxGenericTransformation<float>& W);
    oxArcOfCircleFeature(const oxArcOfCircleData& data, const oxGenericTransformation<float>& W);

    oxSpatial* instanciateGeometry(const oxGenericTransformation<float>& T) const override;
    // The sub-feature is the centre.
    bool pickSubFeature(const oxCamera* camera, const Wm4::Vector2<float>& viewportSize,
                        const Wm4::Vector2<float>& screenPosition, const oxGenericTransformation<float>& T,
                        float tolerance, float* depth) const override;
    // The centre as a point feature (sourceType 2) carrying the arc's frame and radius.
    oxSingleFeature* createSubFeature() const override;
    [[nodiscard]] bool load(oxBaseStream& stream) override;
    // A circle survives only the shape-preserving part of a transformation.
    bool isRelevant(const oxGenericTransformation<float>& T) const override;

    const oxArcOfCircleData& getCircleData() const { return mData; }

protected:
    oxArcOfCircleData& editCircleData() { return mData; }
    void saveData(oxBaseStream& stream) const override;
    std::uint32_t getDataDiskUsed() const override { return 64; }

private:
    oxArcOfCircleData mData;
};

} // namespace ox
