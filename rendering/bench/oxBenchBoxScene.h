#pragma once

// The scene of the rendering frame benchmarks and its anchor: a grid of
// boxes sharing one mesh, each with its own colour, lit by point lights with
// far attenuation, seen by a camera orbiting the grid; the same scene as
// binary glTF for F3D, and F3D's time per frame measured from two runs that
// differ only in their number of drag moves.

#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4Vector3.h"

#include <functional>
#include <string>
#include <vector>

namespace ox {
class oxCamera;
class oxGeometry;
class oxLight;
class oxScene;
} // namespace ox

namespace ox::bench {

struct BoxGridSettings {
    int columns = 25;
    int rows = 20;
    int layers = 20;
    float spacing = 2.0f;
    float halfSize = 0.6f;
    int lights = 16;
    float lightRange = 14.0f;
};

struct BoxGridScene {
    oxPointer<oxScene> scene;
    std::vector<oxGeometry*> boxes;
    std::vector<oxLight*> lights;
    Wm4::Vector3<float> centre;
    float radius = 0.0f;
    BoxGridSettings settings;
};

// Boxes in x, y, z order from the grid's corner, the lights on a ring above
// the grid; world data up to date.
BoxGridScene makeBoxGridScene(const BoxGridSettings& settings);
// Frame `frame` of `frames` around the grid, looking at its centre.
void orbitCamera(oxCamera& camera, const BoxGridScene& grid, int frame, int frames, float aspect);
// One mesh, a node per box, the lights as KHR_lights_punctual point lights
// with their range, and a perspective camera placed as `camera`. Boxes
// flagged in halfTransparent (by index) use a second mesh whose material is
// blended at 50 % opacity.
[[nodiscard]] bool writeBoxGridGlb(const std::string& path, const BoxGridScene& grid, const oxCamera& camera,
                                   float aspect, const std::vector<bool>& halfTransparent = {});
// Counts the nodes, meshes and lights of a binary glTF written above.
[[nodiscard]] bool countGlb(const std::string& path, int& nodes, int& meshes, int& lights);

struct F3DTiming {
    bool ok = false;
    std::string error;
    double firstSeconds = 0.0;
    double secondSeconds = 0.0;
    int firstMoves = 0;
    int secondMoves = 0;
    // (T2 - T1) / (N2 - N1): loading and start-up cancel out.
    double secondsPerFrame() const { return (secondSeconds - firstSeconds) / double(secondMoves - firstMoves); }
};

// Runs "f3d --resolution W,H --camera-index=0 --output out.png
// --interaction-test-play=LOG [extraOptions] file" twice, with logs of
// `firstMoves` and `secondMoves` left-drag moves, in `folder`, on the current
// DISPLAY.
F3DTiming timeF3D(const std::string& glbPath, const std::string& folder, int width, int height, int firstMoves,
                  int secondMoves, const std::vector<std::string>& extraOptions = {});

// Median of the durations (milliseconds) of `frames` calls of `drawFrame`
// (given the frame number) after `warmUp` calls.
double medianFrameMilliseconds(const std::function<void(int)>& drawFrame, int warmUp, int frames);

} // namespace ox::bench
