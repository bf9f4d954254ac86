/*
 * Caches a shader program's uniform locations, so that a pass can call resolve before each use and
 * pay for the lookups by name only after a change. isResolvedFor compares the stored shader and
 * program id with the candidate's, and resolve refreshes both along with the locations.
 */
#include "kernel/passes/MaterialUniformLocations.h"

#include "rendering/shading/oxShader.h"

namespace kyd {

// The pointer alone is not enough: the same shader object may report another program id, and
// locations belong to a program.
bool MaterialUniformLocations::isResolvedFor(const ox::oxShader* candidate) const
{
    return candidate && candidate == shader && candidate->getProgId() == program;
}

void MaterialUniformLocations::resolve(const ox::oxShader* candidate)
{
    // A null candidate leaves the earlier locations in place.
    if (!candidate || isResolvedFor(candidate))
        return;
    pulse = candidate->getUniformLocation("Pulse");
    cameraView = candidate->getUniformLocation("CameraView");
    cameraViewProj = candidate->getUniformLocation("CameraViewProj");
    modelIsUniformScale = candidate->getUniformLocation("ModelIsUniformScale");
    worldMatrix = candidate->getUniformLocation("WorldMatrix");
    // Uniform names are case-sensitive: this one starts in lower case.
    materialId = candidate->getUniformLocation("materialId");
    excludedCutPlaneFlags = candidate->getUniformLocation("ExcludedCutPlaneFlags");
    materialMapSize = candidate->getUniformLocation("MaterialMapSize");
    pixelPerMaterial = candidate->getUniformLocation("PixelPerMaterial");
    materialPerRow = candidate->getUniformLocation("MaterialPerRow");
    materialTable = candidate->getUniformLocation("MaterialTable");
    diffuseMapUsed = candidate->getUniformLocation("DiffuseMapUsed");
    diffuseMap = candidate->getUniformLocation("DiffuseMap");
    diffuseAmount = candidate->getUniformLocation("DiffAmount");
    uvOffset = candidate->getUniformLocation("UVOffset");
    vertexColorBlend = candidate->getUniformLocation("VertexColorBlendAmount");
    shader = candidate;
    program = candidate->getProgId();
}

} // namespace kyd
