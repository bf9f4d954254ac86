#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/textures/oxTexture.h"

#include <vector>

namespace ox {

// The part the fall-off and mix textures share: sub-textures (maps) held by
// reference, written as links, bound to their images by name after a load,
// listed as the resources in place of the compound texture, and GPU resident
// when each present map is.
class OX_SCENEGRAPH_API oxMappedTexture : public oxTexture {
public:
    bool getResources(std::vector<oxDynamicLoadingResource*>& resources) override;
    bool isGPUResident() const override;
    bool Register(oxBaseStream& stream) const override;
    void Link(oxBaseStream& stream, oxLink* link) override;

protected:
    explicit oxMappedTexture(CompoundTexture compound);

    // The maps in record order.
    virtual std::vector<oxPointer<oxTexture>*> maps() = 0;
    std::vector<const oxPointer<oxTexture>*> maps() const;

    void saveMaps(oxBaseStream& stream) const;
    void loadMaps(oxBaseStream& stream, oxLink* link);
};

} // namespace ox
