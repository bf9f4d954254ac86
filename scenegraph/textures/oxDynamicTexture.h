#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/textures/oxTexture.h"

namespace ox {

// A texture bound once, at construction, to an image it keeps for its life;
// it never mip-maps.
class OX_SCENEGRAPH_API oxDynamicTexture : public oxTexture {
    OX_DECLARE_RTTI
public:
    oxDynamicTexture();
    oxDynamicTexture(const char* name, oxImage* image);

    void SetImage(oxImage*) override {}
    // Mip-mapping filters become their plain filter within a level.
    void SetFilterType(FilterType type) override;

    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;
};

} // namespace ox
