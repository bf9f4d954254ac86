#pragma once

// The scenes of the rendering frame benchmarks and their anchor: a grid of
// boxes sharing one mesh, each with its own colour, lit by point lights with
// far attenuation, and a grid of spheres that are each a mesh of their own,
// in two colours; a camera orbiting the grid; the same scenes as binary glTF
// for F3D, and F3D's time per frame measured from two runs that differ only
// in their number of drag moves.

#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace benchmark {
class State;
} // namespace benchmark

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
// The same orbit around any model of that centre and bounding radius.
void orbitCamera(oxCamera& camera, const Wm4::Vector3<float>& centre, float radius, int frame, int frames,
                 float aspect);
// One mesh, a node per box, the lights as KHR_lights_punctual point lights
// with their range, and a perspective camera placed as `camera`. Boxes
// flagged in halfTransparent (by index) use a second mesh whose material is
// blended at 50 % opacity.
[[nodiscard]] bool writeBoxGridGlb(const std::string& path, const BoxGridScene& grid, const oxCamera& camera,
                                   float aspect, const std::vector<bool>& halfTransparent = {});

// The many-part model of the viewer's start-up benchmark, as its OBJ holds
// it: one UV sphere of radius 1 per cell of a 25 x 20 x 20 grid 3 apart, x
// outermost, each sphere a group of its own (a pole, 10 rings of 12
// vertices, the other pole: 122 vertices, 240 triangles, positions in model
// coordinates); the lower half of x blue, the rest orange.
struct SphereGridSettings {
    int columns = 25;
    int rows = 20;
    int layers = 20;
    float spacing = 3.0f;
    int slices = 12;
    int stacks = 11;
};

struct SphereMesh {
    std::vector<float> positions;
    // Unit normals of the smooth sphere; the drawers that compute normals
    // from the faces, as the OBJ reader does, leave them aside.
    std::vector<float> normals;
    std::vector<uint32_t> indices;
    // 0 blue, 1 orange.
    int colour = 0;
};

struct SphereGrid {
    std::vector<SphereMesh> spheres;
    Wm4::Vector3<float> centre;
    float radius = 0.0f;
    std::size_t triangles = 0;
};

// The OBJ's diffuse colours, blue then orange.
inline constexpr float kSphereColours[2][3] = {{0.15f, 0.35f, 0.85f}, {0.9f, 0.45f, 0.1f}};

SphereGrid makeSphereGrid(const SphereGridSettings& settings = {});
// A mesh, a node and a two-colour material each, no lights (the OBJ has
// none), and a perspective camera placed as `camera`.
[[nodiscard]] bool writeSphereGridGlb(const std::string& path, const SphereGrid& grid, const oxCamera& camera,
                                      float aspect);

// Counts the nodes, meshes and lights (0 without the lights extension) of a
// binary glTF written above.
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
// Sets "f3d_ms/frame" and "vs_f3d" (F3D's time over `ourMilliseconds`) on
// the state's counters, or says on the error stream why F3D gave no time.
void reportF3D(benchmark::State& state, const F3DTiming& f3d, double ourMilliseconds);

// Median of the durations (milliseconds) of `frames` calls of `drawFrame`
// (given the frame number) after `warmUp` calls.
double medianFrameMilliseconds(const std::function<void(int)>& drawFrame, int warmUp, int frames);

} // namespace ox::bench
