#pragma once

#include "integration/testsupport/oxTestDeferredReference.h"

#include "scenegraph/core/oxPointer.h"

#include <string>

namespace ox {
class oxCamera;
class oxCameraNode;
class oxLight;
class oxScene;
} // namespace ox

namespace ox::test {

// The end-to-end scene's geometry: a square floor with a box standing on it,
// each with a material of its own, as boxes for the CPU reference and as an
// OBJ file with its material library (flat normals, faces wound
// counter-clockwise seen from outside).
struct oxTestBoxOnPlane {
    oxRefBox floor;
    oxRefBox box;
    // Ns of the material library for each part: the G-buffer's shininess is
    // derived from it by the fill pass.
    float floorNs = 0.0f;
    float boxNs = 0.0f;

    oxTestBoxOnPlane();

    // The OBJ text; it names "boxonplane.mtl" as its material library.
    std::string objText() const;
    std::string mtlText() const;
};

// The scene shown end to end: the geometry loaded from its OBJ file through
// the I/O manager's mesh manager, a camera looking down on the box, and three
// lights: a point light with far attenuation, a directional light and a spot
// light. Needs the scene graph started (its OBJ driver registered).
struct oxTestBoxOnPlaneScene {
    oxTestBoxOnPlane geometry;
    oxPointer<oxScene> scene;
    oxPointer<oxCameraNode> cameraNode;
    oxLight* pointLight = nullptr;
    oxLight* directionalLight = nullptr;
    oxLight* spotLight = nullptr;
    Wm4::Vector3<float> ambient{0.15f, 0.15f, 0.15f};

    // Writes the OBJ and its material library into the folder and loads them.
    [[nodiscard]] bool load(const std::string& folder, std::string& error);

    // The CPU reference of a frame taken with this camera (read back from the
    // engine's context); the lights as their shaders receive them.
    oxRefScene reference(const oxCamera& camera) const;
};

// A light as the lighting passes send it to its shader.
oxRefLight referenceLightOf(const oxLight& light);

} // namespace ox::test
