#pragma once

#include "measure/features/oxFeatureData.h"
#include "measure/features/oxSingleFeature.h"

namespace ox {

class oxMeasureCache;

// A whole geometry, described by its oriented box. Created empty; the measure
// cache marks it computing and stores the box on the GUI thread.
class OX_MEASURE_API oxGeometryFeature : public oxSingleFeature {
public:
    explicit oxGeometryFeature(const oxGenericTransformation<float>& W);
    oxGeometryFeature(const oxGeometryData& data, const oxGenericTransformation<float>& W);

    // Null while computing: the box is not known yet.
    oxSpatial* instanciateGeometry(const oxGenericTransformation<float>& T) const override;
    bool isComputing() const override { return mComputing; }
    [[nodiscard]] bool load(oxBaseStream& stream) override;

    const oxGeometryData& getGeometryData() const { return mData; }

protected:
    friend class oxMeasureCache;
    oxGeometryData& editGeometryData() { return mData; }
    void setComputing(bool computing) { mComputing = computing; }
    void saveData(oxBaseStream& stream) const override;
    std::uint32_t getDataDiskUsed() const override { return 60; }

private:
    oxGeometryData mData;
    bool mComputing = false;
};

} // namespace ox
