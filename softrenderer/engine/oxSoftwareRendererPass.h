#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "scenegraph/engine/oxGenericPass.h"

#include <string>

namespace ox {

class oxSoftwareRenderingContext;

// Base of every pass of the software renderer: keeps the software context
// the pipeline hands over.
class OX_SOFTWARERENDERER_API oxSoftwareRendererPass : public oxGenericPass {
public:
    explicit oxSoftwareRendererPass(const std::string& name);
    ~oxSoftwareRendererPass() override;

    // A context of another kind is stored as null.
    void setCurrentContext(oxGenericRenderingContext* context) override;
    oxSoftwareRenderingContext* getCurrentContext() const { return context; }

protected:
    oxSoftwareRenderingContext* context = nullptr;
};

} // namespace ox
