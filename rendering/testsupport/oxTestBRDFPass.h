#pragma once

#include "rendering/passes/oxOpenGLPassBRDF.h"

namespace ox::test {

// The lighting pass over the test G-buffer layout (oxTestDeferredTextures.h):
// its three colour attachments, found by the names the G-buffer description
// publishes them under, are the lighting inputs in attachment order.
class oxTestBRDFPass : public oxOpenGLPassBRDF {
public:
    // Positions are published as "RECONSTRUCTED_DEPTH".
    explicit oxTestBRDFPass(const std::string& environmentMapDirectory, bool privatePositions = false);

    void initLightingData(std::vector<LightingDataSource>& sources) override;
    // A source whose texture is not published this frame gets none.
    void fetchLightingDataTextures(std::vector<LightingDataSource>& sources) override;

    int getInitLightingDataCalls() const { return mInitCalls; }

private:
    int mInitCalls = 0;
};

} // namespace ox::test
