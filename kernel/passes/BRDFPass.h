#pragma once

#include "kernel/kydKernelApi.h"

#include "rendering/passes/oxOpenGLPassBRDF.h"

#include <string>
#include <vector>

namespace kyd {

// The deferred lighting of the kernel's G-buffer: its three colour
// attachments, in order, carry normal and shininess, specular colour and a
// flag, diffuse colour and self-illumination. The textures are looked up by
// name every frame, so a rebuilt G-buffer is followed at once.
class KYD_KERNEL_API BRDFPass : public ox::oxOpenGLPassBRDF {
public:
    BRDFPass(const std::string& applicationName, const std::string& environmentMapFolder, bool privatePositions,
             const std::string& reconstructedDepthName);
    ~BRDFPass() override;

    void initLightingData(std::vector<ox::LightingDataSource>& sources) override;
    // A G-buffer of another shape leaves the sources as they were.
    void fetchLightingDataTextures(std::vector<ox::LightingDataSource>& sources) override;
};

} // namespace kyd
