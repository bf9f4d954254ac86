#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/engine/oxGenericPass.h"

namespace ox {

// A pass that runs a whole sub-pipeline as one step.
class OX_SCENEGRAPH_API oxGenericMetaPass : public oxGenericPass {
public:
    explicit oxGenericMetaPass(const std::string& applicationName);
    ~oxGenericMetaPass() override;

    // An owned sub-pipeline is deleted when replaced by another one.
    virtual void setSubPipeline(oxGenericPassPipeline* pipeline, bool own);
    oxGenericPassPipeline* getSubPipeline() { return mSubPipeline; }
    void useParentContext(bool use) { mUseParentContext = use; }

protected:
    void drawWithSubPipeline(oxGenericRenderingContext* context);
    virtual void declareGlobalVariableForSubPipeline(oxGenericPassPipeline*, oxGenericPassPipelineCompileContext*) {}

private:
    void compilePass(oxGenericPassPipelineCompileContext* context) override;

    oxGenericPassPipeline* mSubPipeline = nullptr;
    bool mOwnsSubPipeline = true;
    bool mUseParentContext = false;
};

} // namespace ox
