#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/annotation/oxAnnotationInterface.h"

#include "platform/wm4/Wm4Vector2.h"

#include <string>

namespace ox {

// A picture shown at the annotation's place: the raster name is the key under
// which the drawing side finds the image, the size is in em. Users read and
// write both members directly.
class OX_SCENEGRAPH_API oxAnnotationRaster : public oxAnnotationInterface {
public:
    oxAnnotationRaster();
    oxAnnotationRaster(const oxAnnotationRaster& other);
    oxAnnotationRaster& operator=(const oxAnnotationRaster& other);
    ~oxAnnotationRaster() override;

    // From 6.15 only: older streams have no raster form.
    void load(oxBaseStream& stream) override;
    int64_t getDiskUsed(const oxBaseStream& stream) const override;
    void save(oxBaseStream& stream) const override;

    bool saveToVariant(oxVariantMapImpl& map) const override;
    bool loadFromVariant(const oxVariantMapImpl& map, const oxStreamVersion& version,
                         std::vector<std::string>& errors) override;

    std::string rasterName;
    Wm4::Vector2<float> sizeEm{1.0f, 1.0f};
};

} // namespace ox
