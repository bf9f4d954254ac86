/*
 * Assembles the passes of a deferred test frame into a named configuration and hands back pointers
 * to them, so a test can adjust or query single passes afterwards.
 */
#include "rendering/testsupport/oxTestDeferredPipeline.h"

#include "rendering/passes/oxLightVisibilityPass.h"
#include "rendering/passes/oxOpenGLPassCreateGBuffer.h"
#include "rendering/testsupport/oxTestBRDFPass.h"
#include "rendering/testsupport/oxTestDeferredTextures.h"
#include "rendering/testsupport/oxTestGBufferFillPass.h"
#include "rendering/testsupport/oxTestOutTextureConversionPass.h"

#include "scenegraph/engine/oxGenericPassPipeline.h"

namespace ox::test {

// The push order is the frame's order. With visibility, one float effect and one byte effect it is
// G-buffer, fill, visibility, lighting, float effect, conversion, byte effect: seven passes.
oxTestDeferredPasses addDeferredTestConfiguration(oxGenericPassPipeline& pipeline, const std::string& name,
                                                  const std::string& environmentMapDirectory, bool withVisibility,
                                                  const std::vector<oxGenericPass*>& floatEffects,
                                                  const std::vector<oxGenericPass*>& byteEffects)
{
    oxTestDeferredPasses passes;
    passes.gbuffer = new oxOpenGLPassCreateGBuffer("GBuffer");
    // The format carries the names under which the attachments are published, and the lighting
    // pass looks its inputs up by those names.
    passes.gbuffer->setFormat(gbufferFormat());
    passes.gbuffer->setClear(true);
    passes.fill = new oxTestGBufferFillPass();
    if (withVisibility)
        passes.visibility = new oxLightVisibilityPass("LightVisibility");
    passes.lighting = new oxTestBRDFPass(environmentMapDirectory);
    passes.conversion = new oxTestOutTextureConversionPass();
    oxGenericPassPipeline::Configuration configuration(name);
    configuration.pushPass(passes.gbuffer);
    configuration.pushPass(passes.fill);
    // The pointer stays null without the visibility pass, so this test keeps a null out of the
    // configuration.
    if (passes.visibility)
        configuration.pushPass(passes.visibility);
    configuration.pushPass(passes.lighting);
    for (oxGenericPass* effect : floatEffects)
        configuration.pushPass(effect);
    // Splits the effects: those pushed before it work on the float image, those after it on the
    // 8-bit one.
    configuration.pushPass(passes.conversion);
    for (oxGenericPass* effect : byteEffects)
        configuration.pushPass(effect);
    pipeline.addConfiguration(configuration, false);
    return passes;
}

} // namespace ox::test
