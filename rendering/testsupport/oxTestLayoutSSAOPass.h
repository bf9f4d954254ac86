#pragma once

#include "rendering/fx/SSAOPass.h"

#include <vector>

namespace ox::test {

// The occlusion inputs over the three attachments of the test G-buffer: its
// normals, its specular colours standing in for the instance identifiers
// (one material: one instance), and the positions.
class TestLayoutSSAOPass : public FX::SSAOPass {
public:
    TestLayoutSSAOPass() : FX::SSAOPass("SSAO") {}

protected:
    void fetchLightingDataTextures(std::vector<LightingDataSource>& sources) override;
};

} // namespace ox::test
