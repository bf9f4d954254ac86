#pragma once

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ox::test {

// A CPU model of the deferred frame: what the G-buffer holds at a pixel, and
// what the ambient/environment step and each light shader add to it. It
// follows the shaders' formulas term by term, so that a drawn frame can be
// compared with an image computed from the known geometry alone.

// What the G-buffer fill leaves at a pixel. Positions and normals may be in
// any rigid frame (world or view): the lighting only takes distances and
// angles, and the eye position is given in the same frame.
struct oxRefSurface {
    Wm4::Vector3<float> position{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> normal{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> colour{0.0f, 0.0f, 0.0f};
    float selfIllumination = 0.0f;
    float shininess = 0.0f;
    Wm4::Vector3<float> specular{0.0f, 0.0f, 0.0f};
};

enum class oxRefLightType { Directional, Point, Spot };

// One light as its shader sees it: the uniform values, not the scene object.
struct oxRefLight {
    oxRefLightType type = oxRefLightType::Point;
    Wm4::Vector3<float> position{0.0f, 0.0f, 0.0f};
    // Unit vector the light shines along (spot and directional lights).
    Wm4::Vector3<float> direction{0.0f, 0.0f, -1.0f};
    Wm4::Vector3<float> colour{1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    bool farAttenuation = false;
    float farStart = 0.0f;
    float farEnd = 0.0f;
    // Spot cone: full angles in radians, the side fall-off factor per radian
    // beyond the hot spot, the cosine of the cut-off half angle and the
    // inverse exponent applied to the spot cosine. A directional light reads
    // none of them.
    float hotSpot = 0.0f;
    float fallOff = 0.0f;
    float cosCutoff = -1.0f;
    float exponentInv = 1.0f;
    bool diffuseUsed = true;
    bool specularUsed = true;
};

enum class oxRefModel { Phong, BRDF };

// The light's contribution (rgb; Phong's specular term is its alpha, which
// the accumulation never keeps). Zero where the shader discards.
Wm4::Vector3<float> referenceLight(const oxRefLight& light, const oxRefSurface& surface,
                                   const Wm4::Vector3<float>& eye, oxRefModel model);

// The ambient/environment step over a surface, under a uniform environment
// radiance (black when the scene has no environment map).
Wm4::Vector3<float> referenceAmbient(const oxRefSurface& surface, const Wm4::Vector3<float>& eye,
                                     const Wm4::Vector3<float>& ambient, const Wm4::Vector3<float>& environment);

// A perspective camera of the scene graph's convention: frame {E; D, U, R},
// frustum bounds on the near plane.
struct oxRefCamera {
    Wm4::Vector3<float> eye{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> d{0.0f, 0.0f, -1.0f};
    Wm4::Vector3<float> u{0.0f, 1.0f, 0.0f};
    Wm4::Vector3<float> r{1.0f, 0.0f, 0.0f};
    float rMin = -1.0f, rMax = 1.0f, uMin = -1.0f, uMax = 1.0f, dMin = 1.0f, dMax = 100.0f;
};

// A surface material as the G-buffer fill writes it.
struct oxRefMaterial {
    Wm4::Vector3<float> colour{0.8f, 0.8f, 0.8f};
    Wm4::Vector3<float> specular{0.0f, 0.0f, 0.0f};
    float shininess = 0.0f;
    float selfIllumination = 0.0f;
};

// Axis-aligned box, or a flat rectangle when one extent is 0 (its normal is
// then +axis of that extent, facing `up`).
struct oxRefBox {
    Wm4::Vector3<float> minimum;
    Wm4::Vector3<float> maximum;
    oxRefMaterial material;
};

struct oxRefScene {
    oxRefCamera camera;
    std::vector<oxRefBox> boxes;
    std::vector<oxRefLight> lights;
    oxRefModel model = oxRefModel::BRDF;
    Wm4::Vector3<float> ambient{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> environment{0.0f, 0.0f, 0.0f};
    // What the background pixels show: the G-buffer's cleared colour and the
    // background alpha.
    Wm4::Vector3<float> background{0.0f, 0.0f, 0.0f};
    float backgroundAlpha = 1.0f;
};

// The nearest surface seen through the centre of pixel (x, y), y counted from
// the bottom; false for the background.
bool referenceSurfaceAt(const oxRefScene& scene, int x, int y, int width, int height, oxRefSurface& surface);

// The frame as 8-bit RGBA, rows bottom to top (OpenGL's order): ambient step
// plus every light, clamped to [0, 1] and rounded.
std::vector<uint8_t> referenceFrame(const oxRefScene& scene, int width, int height);

// The share of pixels whose channels (RGB, and alpha when `alpha`) all lie
// within `tolerance` of the other image's; and a few lines on the worst.
struct oxRefComparison {
    double matching = 0.0;
    int worst = 0;
    std::string report;
};
oxRefComparison compareFrames(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, int width,
                              int height, int tolerance, bool alpha);

} // namespace ox::test
