/*
 * Stores the software context for the derived passes, whose run() methods return without doing
 * anything while it is null.
 */
#include "softrenderer/engine/oxSoftwareRendererPass.h"

#include "softrenderer/engine/oxSoftwareRenderingContext.h"

namespace ox {

oxSoftwareRendererPass::oxSoftwareRendererPass(const std::string& name)
    : oxGenericPass(name)
{}

oxSoftwareRendererPass::~oxSoftwareRendererPass() = default;

void oxSoftwareRendererPass::setCurrentContext(oxGenericRenderingContext* current)
{
    context = dynamic_cast<oxSoftwareRenderingContext*>(current);
}

} // namespace ox
