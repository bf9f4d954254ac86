#pragma once

#include "kernel/kydKernelApi.h"

#include <cstdint>

namespace ox {
class oxShader;
} // namespace ox

namespace kyd {

// The uniform locations the material-table program is fed through, looked
// up by name once for the program they belong to.
struct KYD_KERNEL_API MaterialUniformLocations {
    // Looks the locations up again only when the shader or its
    // program differs from the one they were read from: variants of one
    // program family place their uniforms differently.
    void resolve(const ox::oxShader* shader);
    bool isResolvedFor(const ox::oxShader* shader) const;

    int32_t pulse = -1;
    int32_t cameraView = -1;
    int32_t cameraViewProj = -1;
    int32_t modelIsUniformScale = -1;
    int32_t worldMatrix = -1;
    int32_t materialId = -1;
    int32_t excludedCutPlaneFlags = -1;
    int32_t materialMapSize = -1;
    int32_t pixelPerMaterial = -1;
    int32_t materialPerRow = -1;
    int32_t materialTable = -1;
    int32_t diffuseMapUsed = -1;
    int32_t diffuseMap = -1;
    int32_t diffuseAmount = -1;
    int32_t uvOffset = -1;
    int32_t vertexColorBlend = -1;

    // What the locations were read from; a null shader reads nothing.
    const ox::oxShader* shader = nullptr;
    uint32_t program = 0xFFFFFFFFu;
};

} // namespace kyd
