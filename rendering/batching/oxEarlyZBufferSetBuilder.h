#pragma once

#include "rendering/batching/oxRenderingSetBuilderInterface.h"
#include "rendering/oxRenderingApi.h"

namespace ox {

// Two batches for a depth-only pre-pass: plain geometry with "EarlyZPass"
// and skinned geometry with "EarlyZPassSkinning". Transparent materials and
// renderables that are not geometries are left out.
class OX_RENDERING_API oxEarlyZBufferSetBuilder : public oxRenderingSetBuilderInterface {
public:
    oxEarlyZBufferSetBuilder() = default;
    ~oxEarlyZBufferSetBuilder() override = default;

    // Used count 2, 1 (no skinned object) or 0 (nothing at all, false);
    // with skinned objects only, batch 0 stays empty and draws nothing. The
    // camera and the flags are not read.
    bool buildCustomRenderingSet(const std::vector<oxRenderableSpatial*>& objects, oxCamera* camera,
                                 oxShaderMgr* shaders, uint32_t flags) override;
};

} // namespace ox
