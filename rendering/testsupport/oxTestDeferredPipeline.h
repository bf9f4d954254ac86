#pragma once

#include <string>
#include <vector>

namespace ox {
class oxGenericPass;
class oxGenericPassPipeline;
class oxLightVisibilityPass;
class oxOpenGLPassCreateGBuffer;
} // namespace ox

namespace ox::test {

class oxTestBRDFPass;
class oxTestGBufferFillPass;
class oxTestOutTextureConversionPass;

// The passes of one deferred test frame, owned by the pipeline.
struct oxTestDeferredPasses {
    oxOpenGLPassCreateGBuffer* gbuffer = nullptr;
    oxTestGBufferFillPass* fill = nullptr;
    // Null when the caller declares "VisibleLights" itself.
    oxLightVisibilityPass* visibility = nullptr;
    oxTestBRDFPass* lighting = nullptr;
    oxTestOutTextureConversionPass* conversion = nullptr;
};

// Adds (not activates) a configuration drawing the context's scene the
// deferred way into an 8-bit "OUT_TEXTURE": G-buffer creation (the test
// layout, cleared every frame), fill, optionally the light visibility pass,
// BRDF lighting with the environment maps of the directory, conversion.
// Without the visibility pass the pipeline must declare "VisibleLights".
// Effects on the 16-bit float image go between the lighting and the
// conversion, effects on the 8-bit image after the conversion, in order; the
// pipeline takes them over.
oxTestDeferredPasses addDeferredTestConfiguration(oxGenericPassPipeline& pipeline, const std::string& name,
                                                  const std::string& environmentMapDirectory, bool withVisibility,
                                                  const std::vector<oxGenericPass*>& floatEffects = {},
                                                  const std::vector<oxGenericPass*>& byteEffects = {});

} // namespace ox::test
