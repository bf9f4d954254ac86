#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "platform/wm4/Wm4Vector4.h"

#include <vector>

namespace ox {

class oxSoftwareRenderingContext;
class oxSpatial;

// Gathers the enabled cut planes of a scene into the context's clip-plane
// arrays, grouped for the rasteriser: planes of one non-zero group id form
// one group, each plane of group 0 a group of its own. The context points
// into this object, which must outlive the frames that use the planes.
class OX_SOFTWARERENDERER_API oxSoftwareCutPlaneSceneUpdate {
public:
    struct tEntry {
        unsigned groupId = 0;
        Wm4::Vector4<float> plane;
        unsigned id = 0;
    };

    oxSoftwareCutPlaneSceneUpdate();
    virtual ~oxSoftwareCutPlaneSceneUpdate();

    // Only while the context's cut-plane flag is set, which it then clears.
    void updateCutPlanes(oxSoftwareRenderingContext* context, oxSpatial* root);

    const std::vector<Wm4::Vector4<float>>& getPlanes() const { return mPlanes; }
    const std::vector<unsigned>& getPlaneIds() const { return mPlaneIds; }
    const std::vector<unsigned>& getGroupSizes() const { return mGroupSizes; }

protected:
    void updateCutPlanesIter(const oxSpatial* spatial);
    void refreshCutPlanes(const oxSpatial* root);

private:
    std::vector<tEntry> mEntries;
    std::vector<Wm4::Vector4<float>> mPlanes;
    std::vector<unsigned> mPlaneIds;
    std::vector<unsigned> mGroupSizes;
};

} // namespace ox
