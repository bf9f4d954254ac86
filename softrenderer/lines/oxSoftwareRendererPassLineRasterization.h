#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/engine/oxSoftwareRendererPass.h"
#include "softrenderer/lines/srLineRasterizer.h"

#include "scenegraph/core/oxPointer.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace ox {

class oxCamera;
class oxGenericLineBatchBuilderInterface;
class oxSpatial;

// Draws the scene's lines, points and selection-cube edges unlit over the
// lit draw buffer. The nodes are searched again when the scene's bounds or
// culling changed; the list holds a reference on each, so a node removed
// from the scene since is never read freed.
class OX_SOFTWARERENDERER_API oxSoftwareRendererPassLineRasterization : public oxSoftwareRendererPass {
public:
    explicit oxSoftwareRendererPassLineRasterization(const std::string& name);
    ~oxSoftwareRendererPassLineRasterization() override;

    // Not owned; null searches the context's scene.
    void setRootLineNode(oxSpatial* node) { mRootLineNode = node; }
    // Takes ownership; null is ignored. Later builders win over earlier ones.
    void addBatchBuilder(oxGenericLineBatchBuilderInterface* builder);
    // Whatever the list holds when the pass ends is deleted.
    std::vector<oxGenericLineBatchBuilderInterface*>& editCurrentBatchBuilders() { return mBatchBuilders; }
    const std::vector<std::pair<oxPointer<oxSpatial>, std::size_t>>& getFoundLineNodes() const
    {
        return mFoundLineNodes;
    }
    const std::vector<sr::srLineRasterizer::tGenericLineSet>& getLineSets() const { return mLineSets; }

    void run() override;
    void inOutVariableResolution(oxGenericPassPipelineCompileContext*) override {}

protected:
    void setCamera(const oxCamera* camera);
    void findLinesInScene(oxSpatial* node);
    void findLinesInSceneIter(oxSpatial* node);
    void buildLineBatches();

private:
    oxSpatial* mRootLineNode = nullptr;
    sr::srLineRasterizer mLineRasterizer;
    std::vector<oxGenericLineBatchBuilderInterface*> mBatchBuilders;
    std::vector<std::pair<oxPointer<oxSpatial>, std::size_t>> mFoundLineNodes;
    std::vector<sr::srLineRasterizer::tGenericLineSet> mLineSets;
    bool mSearched = false;
};

} // namespace ox
