#pragma once

#include "rendering/batching/oxRenderingSetBuilderInterface.h"
#include "rendering/oxRenderingApi.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ox {

// Opaque and transparent batches for filling the G-buffer: one batch per
// shader description, in ascending description order, each drawn with the
// variant of the named pass shader for that description. The base's list
// holds the opaque batches.
class OX_RENDERING_API oxFillLightingGBufferSetBuilder : public oxRenderingSetBuilderInterface {
public:
    static constexpr uint32_t kNoPassShader = 0xFFFFFFFFu;

    oxFillLightingGBufferSetBuilder() = default;
    ~oxFillLightingGBufferSetBuilder() override;

    // Transparency kinds 0 and 1 are opaque, 2 goes to both lists, 3 to the
    // transparent list only when its material's alpha is above 0; other
    // renderables are opaque. Objects that are not renderable are skipped
    // unless the bypass switch is on. The camera and the flags are not read.
    bool buildCustomRenderingSet(const std::vector<oxRenderableSpatial*>& objects, oxCamera* camera,
                                 oxShaderMgr* shaders, uint32_t flags) override;

    const oxBatchContexts& getTransparentBatches() const { return mTransparent; }
    // Registered at the first build that finds it; a later change of name is
    // not registered again.
    void setPassShaderName(const std::string& name) { mPassShaderName = name; }
    // Opaque batches then go without a shader (the manager's default).
    void noPassShader() { mNoPassShader = true; }
    void setByPassRenderableState(bool bypass) { mByPassRenderableState = bypass; }
    uint32_t getPassShaderId() const { return mPassShaderId; }

private:
    using WorkList = std::vector<std::pair<uint32_t, oxRenderableSpatial*>>;
    static void fillBatches(const WorkList& list, oxBatchContexts& batches, oxShaderMgr* shaders, uint32_t passShader,
                            bool withShader);

    oxBatchContexts mTransparent;
    bool mNoPassShader = false;
    std::string mPassShaderName;
    WorkList mOpaqueWork;
    WorkList mTransparentWork;
    uint32_t mPassShaderId = kNoPassShader;
    bool mByPassRenderableState = false;
};

} // namespace ox
