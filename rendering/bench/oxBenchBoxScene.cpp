/*
 * Builds grids of boxes or spheres, moves a camera around them, times frames, and writes the same
 * scenes as binary glTF files so that the F3D viewer can be timed on them too. The two scene
 * writers collect vertex bytes in one string and the JSON in streams, then hand both to writeGlb;
 * the camera they get must already be placed, as orbitCamera does. timeF3D writes a mouse log and
 * runs the viewer for each of two drag lengths, and reportF3D turns the result into benchmark
 * counters. The order in which the box grid is filled matters outside its builder: box index, glTF
 * node index and transparency flag are the same number.
 */
#include "rendering/bench/oxBenchBoxScene.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

// POSIX leaves this declaration to the program. runTimed passes it on, so the child sees the same
// environment, the display and search path included.
extern char** environ;

namespace ox::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kPi = 3.14159265f;

// Appends the raw bytes of the floats, so the string grows by four bytes a value. The scene
// writers read bin.size() before and after such calls to get their byte offsets.
void appendFloats(std::string& bin, const float* values, std::size_t count)
{
    bin.append(reinterpret_cast<const char*>(values), count * sizeof(float));
}

// The 24 vertices (position, normal) and 36 indices of a unit-half box.
void boxMesh(float half, std::vector<float>& positions, std::vector<float>& normals, std::vector<uint16_t>& indices)
{
    // Each face gets its own four vertices, because the three faces that meet at a corner need
    // different normals there.
    for (int axis = 0; axis < 3; ++axis)
        for (int side = -1; side <= 1; side += 2) {
            // Taken before the face's vertices are added, so it is the index of the first of them:
            // 0, 4, 8 and so on up to 20.
            const uint16_t first = uint16_t(positions.size() / 3);
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& corner : corners) {
                float p[3];
                float n[3] = {0, 0, 0};
                p[axis] = float(side) * half;
                p[u] = corner[0] * half;
                // Multiplying by the side mirrors the corner order on the negative faces, which
                // keeps the winding counter-clockwise seen from outside on both. For axis 0 and
                // side 1 the first three corners run along +y and then +z, whose cross product is
                // +x; for side -1 they run along +y and then -z, which gives -x.
                p[v] = corner[1] * half * float(side);
                n[axis] = float(side);
                positions.insert(positions.end(), p, p + 3);
                normals.insert(normals.end(), n, n + 3);
            }
            // The quad is split along its diagonal from corner 0 to corner 2, and both triangles
            // keep the winding of the corners.
            for (const int i : {0, 1, 2, 0, 2, 3})
                indices.push_back(uint16_t(first + i));
        }
}

// JSON needs a point as decimal mark whatever the global locale is, hence the classic locale. Nine
// significant digits are enough to read a float back to the same value.
std::string number(double value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(9);
    out << value;
    return out.str();
}

// A quaternion (x, y, z, w) turning -z onto `direction` with y kept up.
void lookRotation(const Wm4::Vector3<float>& direction, const Wm4::Vector3<float>& up, float q[4])
{
    // The direction must have unit length and must not be parallel to up; otherwise the three axes
    // do not form a rotation and the quaternion means nothing.
    const Wm4::Vector3<float> back = -direction;
    const Wm4::Vector3<float> right = up.UnitCross(back);
    // Crossing again gives an up that is square to both other axes, even when the one passed in
    // leans towards the direction.
    const Wm4::Vector3<float> trueUp = back.Cross(right);
    // Columns right, up, back.
    const float m[3][3] = {
        {right.X(), trueUp.X(), back.X()}, {right.Y(), trueUp.Y(), back.Y()}, {right.Z(), trueUp.Z(), back.Z()}};
    // The trace is 4w² - 1 for a rotation, so a positive one means w is large enough to divide by.
    // The other branches start from the largest diagonal entry, and so from the largest of x, y
    // and z, to keep the divisor away from zero. Looking along -z with y up gives the identity:
    // trace 3, s = 0.25, w = 1 and x, y, z all 0.
    const float trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0f) {
        const float s = 0.5f / std::sqrt(trace + 1.0f);
        q[3] = 0.25f / s;
        q[0] = (m[2][1] - m[1][2]) * s;
        q[1] = (m[0][2] - m[2][0]) * s;
        q[2] = (m[1][0] - m[0][1]) * s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const float s = 2.0f * std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]);
        q[3] = (m[2][1] - m[1][2]) / s;
        q[0] = 0.25f * s;
        q[1] = (m[0][1] + m[1][0]) / s;
        q[2] = (m[0][2] + m[2][0]) / s;
    } else if (m[1][1] > m[2][2]) {
        const float s = 2.0f * std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]);
        q[3] = (m[0][2] - m[2][0]) / s;
        q[0] = (m[0][1] + m[1][0]) / s;
        q[1] = 0.25f * s;
        q[2] = (m[1][2] + m[2][1]) / s;
    } else {
        const float s = 2.0f * std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]);
        q[3] = (m[1][0] - m[0][1]) / s;
        q[0] = (m[0][2] + m[2][0]) / s;
        q[1] = (m[1][2] + m[2][1]) / s;
        q[2] = 0.25f * s;
    }
}

// The perspective camera of a scene, its 50-degree field kept.
std::string cameraJson(const oxCamera& camera, float aspect)
{
    std::ostringstream json;
    json.imbue(std::locale::classic());
    // The format wants the angle in radians, so 50 degrees becomes about 0.8727. The angle is
    // fixed here and not read from the camera, so it has to stay equal to the one orbitCamera
    // passes to SetFrustum, or the two programs would draw different views.
    json << "\"cameras\":[{\"type\":\"perspective\",\"perspective\":{\"yfov\":" << number(50.0 * kPi / 180.0)
         << ",\"aspectRatio\":" << number(aspect) << ",\"znear\":" << number(camera.GetDMin())
         << ",\"zfar\":" << number(camera.GetDMax()) << "}}]";
    return json.str();
}

// The node that places camera 0 as `camera`.
std::string cameraNodeJson(const oxCamera& camera)
{
    float q[4];
    // A glTF camera looks along its own -z with +y up, which is the convention lookRotation turns
    // from. The quaternion is written in the order x, y, z, w.
    lookRotation(camera.GetDVector(), camera.GetUVector(), q);
    const Wm4::Vector3<float>& eye = camera.GetLocation();
    return "{\"camera\":0,\"translation\":[" + number(eye.X()) + "," + number(eye.Y()) + "," + number(eye.Z()) +
           "],\"rotation\":[" + number(q[0]) + "," + number(q[1]) + "," + number(q[2]) + "," + number(q[3]) + "]}";
}

// The binary container: the JSON chunk padded with blanks, the binary chunk
// (already padded to 4 bytes).
bool writeGlb(const std::string& path, std::string text, const std::string& bin)
{
    // Chunks must end on a 4-byte boundary, and the padding counts in the chunk's length, so it
    // has to be added before any size is written. The text is a copy, so the caller's string stays
    // as it was.
    while (text.size() % 4 != 0)
        text.push_back(' ');
    std::ofstream out(path, std::ios::binary);
    // Writes the four bytes in the host's order; the format is little-endian, so this relies on a
    // little-endian host.
    auto word = [&out](uint32_t value) { out.write(reinterpret_cast<const char*>(&value), 4); };
    word(0x46546C67u); // "glTF"
    word(2);
    // The total covers the 12-byte file header and an 8-byte header for each of the two chunks.
    // With 1000 bytes of JSON and 648 of binary data it is 12 + 8 + 1000 + 8 + 648 = 1676.
    word(uint32_t(12 + 8 + text.size() + 8 + bin.size()));
    word(uint32_t(text.size()));
    word(0x4E4F534Au); // "JSON"
    out.write(text.data(), std::streamsize(text.size()));
    word(uint32_t(bin.size()));
    word(0x004E4942u); // "BIN\0"
    out.write(bin.data(), std::streamsize(bin.size()));
    return bool(out);
}

// Writes an event log of one left-button drag with the given number of mouse moves, in the form
// the viewer's interaction playback reads.
bool writeLog(const std::string& path, int width, int height, int moves)
{
    std::ofstream out(path);
    const int y = height / 2;
    int x = width / 4;
    out << "# StreamVersion 1\n";
    out << "MouseMoveEvent " << x << ' ' << y << " 0 0 0 0 0\n";
    out << "LeftButtonPressEvent " << x << ' ' << y << " 0 0 0 0 0\n";
    for (int i = 0; i < moves; ++i) {
        // The drag turns round every 200 moves, so x stays between width / 4 and width / 4 + 400
        // however long the log is. At a width of 1600 it goes from 400 to 800 in the first 200
        // moves and is back at 400 after 400.
        x += (i / 200) % 2 == 0 ? 2 : -2;
        out << "MouseMoveEvent " << x << ' ' << y << " 0 0 0 0 0\n";
    }
    out << "LeftButtonReleaseEvent " << x << ' ' << y << " 0 0 0 0 0\n";
    return bool(out);
}

// Seconds the program ran, or a negative value when it could not be run or
// failed.
double runTimed(const std::vector<std::string>& arguments)
{
    // These pointers lead into the caller's strings, which must outlive the spawn. The list has to
    // end in a null pointer, and the first argument is the program's name, so the vector must not
    // be empty.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    // Looks the program up in the search path. The clock is already running, so the time covers
    // the start of the process, its loading and its exit as well as its drawing.
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1.0;
    int status = 0;
    // Waits for the child before the clock is read again. An end by signal and a non-zero exit
    // code both count as failure, so the time of a broken run is not taken for a result.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

// Builds the scene with the lattice starting at the origin: box (x, y, z) has its centre at those
// numbers times the spacing, and nothing is centred on zero. Cameras and lights are therefore
// placed relative to grid.centre.
BoxGridScene makeBoxGridScene(const BoxGridSettings& settings)
{
    BoxGridScene grid;
    grid.settings = settings;
    grid.scene = new oxScene();
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    oxStandardMesh builder(layout, false, nullptr);
    oxPointer<oxGeometry> model = builder.Box(settings.halfSize, settings.halfSize, settings.halfSize);
    // Measured between the centres of the outermost boxes, hence the minus one: 25 columns at a
    // spacing of 3 span 72, with the centre at 36.
    const Wm4::Vector3<float> size(float(settings.columns - 1) * settings.spacing,
                                   float(settings.rows - 1) * settings.spacing,
                                   float(settings.layers - 1) * settings.spacing);
    grid.centre = size * 0.5f;
    grid.radius = size.Length() * 0.5f + settings.halfSize;
    // x runs fastest, so a box has the index x + columns * (y + rows * z), and the first `columns`
    // entries are one row along x. The surface rectangle benchmark takes its small model from the
    // front of the list on that ground.
    for (int z = 0; z < settings.layers; ++z)
        for (int y = 0; y < settings.rows; ++y)
            for (int x = 0; x < settings.columns; ++x) {
                // The boxes use the one model's vertex and index buffers and differ in transform,
                // material and name, so the grid adds draw items without adding vertex data.
                auto* box = new oxGeometry(model->getVertexBuffer(), model->getIndexBuffer(), false, -2);
                box->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(float(x), float(y), float(z)) *
                                                           settings.spacing);
                // A new material for each box, so no two boxes share one, even where a renderer
                // might group by material. The colour rises with the position from 0.2 and stays
                // below 1: the last of 25 columns gets 0.2 + 0.8 * 24 / 25 = 0.968.
                oxPointer<oxMaterialState> material = new oxMaterialState();
                material->setDiffuse(Wm4::ColorRGB(0.2f + 0.8f * float(x) / float(settings.columns),
                                                   0.2f + 0.8f * float(y) / float(settings.rows),
                                                   0.2f + 0.8f * float(z) / float(settings.layers)));
                material->setSpecular(Wm4::ColorRGB(1.0f, 1.0f, 1.0f));
                material->setSpecularLevel(0.3f);
                material->setShininess(20.0f);
                box->setMaterialState(material.get(), false);
                box->SetName("box" + std::to_string(grid.boxes.size()));
                grid.scene->attachChild(box);
                grid.boxes.push_back(box);
            }
    // With no lights the body does not run, so the division by their number is not reached.
    for (int i = 0; i < settings.lights; ++i) {
        const float angle = 2.0f * kPi * float(i) / float(settings.lights);
        auto* light = new oxLight(oxLight::LT_POINT);
        // The lights stand on a circle around the centre. Half the grid's height plus 2 is added
        // to the centre's y, which puts them two units above the centres of the top boxes.
        light->setPosition(grid.centre + Wm4::Vector3<float>(std::cos(angle) * grid.radius * 0.6f,
                                                             size.Y() * 0.5f + 2.0f,
                                                             std::sin(angle) * grid.radius * 0.6f));
        light->setDiffuse(Wm4::ColorRGB(1.0f, 0.9f, 0.8f));
        light->setIntensity(1.0f);
        light->setFarOn(1.0f);
        light->setFarAttenuationStart(settings.lightRange * 0.5f);
        light->setFarAttenuationEnd(settings.lightRange);
        light->setDiffuseUsed(true);
        light->setSpecularUsed(true);
        grid.scene->attachChild(new oxLightNode(light));
        grid.lights.push_back(light);
    }
    // Has to follow the last attachment and translation: the world transforms and bounds are
    // brought up to date here for the whole tree, and the surface rectangle benchmark reads the
    // boxes' world bounds straight afterwards.
    grid.scene->UpdateGS(true);
    return grid;
}

// Forwards to the overload that takes a centre and radius, which also serves grids that are not a
// BoxGridScene, such as a SphereGrid.
void orbitCamera(oxCamera& camera, const BoxGridScene& grid, int frame, int frames, float aspect)
{
    orbitCamera(camera, grid.centre, grid.radius, frame, frames, aspect);
}

void orbitCamera(oxCamera& camera, const Wm4::Vector3<float>& centre, float radius, int frame, int frames, float aspect)
{
    // One full turn takes `frames` steps, and numbers past the end go on round: frame 64 of 60 is
    // the view of frame 4. Frame 0 looks from +z and frame 15 of 60 from +x. The lower limit of 1
    // avoids a division by zero.
    const float angle = 2.0f * kPi * float(frame) / float(std::max(frames, 1));
    const float distance = radius * 1.6f;
    // The eye is always 0.4 radii above the centre and 1.6 radii to the side, so for a positive
    // radius the view is never vertical and the cross product with the y axis below has a
    // direction.
    const Wm4::Vector3<float> eye =
        centre + Wm4::Vector3<float>(std::sin(angle) * distance, radius * 0.4f, std::cos(angle) * distance);
    Wm4::Vector3<float> direction = centre - eye;
    direction.Normalize();
    const Wm4::Vector3<float> right = direction.UnitCross(Wm4::Vector3<float>(0.0f, 1.0f, 0.0f));
    const Wm4::Vector3<float> up = right.Cross(direction);
    camera.SetFrame(eye, direction, up, right);
    // The eye is about 1.65 radii from the centre, so the far side of the grid's sphere lies at
    // about 2.65 radii, well inside the far plane at 3.6. The near plane at 1 stays in front of
    // that sphere once the radius is above about 1.54.
    camera.SetFrustum(50.0f, aspect, 1.0f, distance + radius * 2.0f);
    // Must come after the frame and the frustum are set, since callers read the combined matrix
    // right after this.
    camera.updateMatrices();
}

// Writes one box mesh and a node for each box that refers to it. The flags go by box index; the
// vector may be empty or shorter than the grid, and boxes past its end are opaque.
bool writeBoxGridGlb(const std::string& path, const BoxGridScene& grid, const oxCamera& camera, float aspect,
                     const std::vector<bool>& halfTransparent)
{
    // The second material and its mesh are written only when some flag is set, so a fully opaque
    // scene has a single one of each.
    const bool withBlended = std::find(halfTransparent.begin(), halfTransparent.end(), true) != halfTransparent.end();
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<uint16_t> indices;
    boxMesh(grid.settings.halfSize, positions, normals, indices);
    std::string bin;
    appendFloats(bin, positions.data(), positions.size());
    appendFloats(bin, normals.data(), normals.size());
    const std::size_t indexOffset = bin.size();
    bin.append(reinterpret_cast<const char*>(indices.data()), indices.size() * 2);
    // The 36 indices take 72 bytes, so nothing is added for this mesh; the loop keeps writeGlb's
    // demand for whole 4-byte groups if the mesh changes.
    while (bin.size() % 4 != 0)
        bin.push_back('\0');

    const float h = grid.settings.halfSize;
    std::ostringstream json;
    json.imbue(std::locale::classic());
    json << "{\"asset\":{\"version\":\"2.0\",\"generator\":\"oxRendering benchmark\"},"
         << "\"extensionsUsed\":[\"KHR_lights_punctual\"],\"scene\":0,"
         << "\"buffers\":[{\"byteLength\":" << bin.size() << "}],\"bufferViews\":["
         << "{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" << positions.size() * 4 << ",\"target\":34962},"
         << "{\"buffer\":0,\"byteOffset\":" << positions.size() * 4 << ",\"byteLength\":" << normals.size() * 4
         << ",\"target\":34962},"
         << "{\"buffer\":0,\"byteOffset\":" << indexOffset << ",\"byteLength\":" << indices.size() * 2
         << ",\"target\":34963}],\"accessors\":["
         << "{\"bufferView\":0,\"componentType\":5126,\"count\":" << positions.size() / 3
         << ",\"type\":\"VEC3\",\"min\":[" << -h << "," << -h << "," << -h << "],\"max\":[" << h << "," << h << "," << h
         << "]},"
         << "{\"bufferView\":1,\"componentType\":5126,\"count\":" << normals.size() / 3 << ",\"type\":\"VEC3\"},"
         << "{\"bufferView\":2,\"componentType\":5123,\"count\":" << indices.size() << ",\"type\":\"SCALAR\"}],"
         << "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.6,0.6,0.6,1],\"metallicFactor\":0,"
         << "\"roughnessFactor\":0.6}}";
    if (withBlended)
        json << ",{\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.6,0.6,0.6,0.5],\"metallicFactor\":0,"
             << "\"roughnessFactor\":0.6},\"alphaMode\":\"BLEND\"}";
    json << "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1},\"indices\":2,"
         << "\"material\":0}]}";
    // Mesh 1 names the same accessors as mesh 0 and differs in its material alone, so blended
    // boxes cost no further vertex data.
    if (withBlended)
        json << ",{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1},\"indices\":2,\"material\":1}]}";
    json << "],";
    json << "\"extensions\":{\"KHR_lights_punctual\":{\"lights\":[";
    for (std::size_t i = 0; i < grid.lights.size(); ++i) {
        const oxLight& light = *grid.lights[i];
        json << (i ? "," : "") << "{\"type\":\"point\",\"color\":[" << light.getDiffuse()[0] << ","
             << light.getDiffuse()[1] << "," << light.getDiffuse()[2]
             << "],\"intensity\":" << number(light.getIntensity() * 50.0f)
             << ",\"range\":" << number(light.getFarAttenuationEnd()) << "}";
    }
    json << "]}},";
    json << cameraJson(camera, aspect) << ",\"nodes\":[";
    std::ostringstream roots;
    std::size_t node = 0;
    // Boxes are written first, so node numbers start at 0 and match the order of grid.boxes, which
    // is what the flags are looked up by.
    for (const oxGeometry* box : grid.boxes) {
        const Wm4::Vector3<float>& t = box->getLocalTransform().GetTranslate();
        const bool blended = node < halfTransparent.size() && halfTransparent[node];
        json << (node ? "," : "") << "{\"mesh\":" << (blended ? 1 : 0) << ",\"translation\":[" << number(t.X()) << ","
             << number(t.Y()) << "," << number(t.Z()) << "]}";
        roots << (node ? "," : "") << node;
        ++node;
    }
    // The light nodes follow the boxes, and each begins with a comma, so the grid must hold at
    // least one box. The position goes on the node because the light itself has none in this
    // format.
    for (std::size_t i = 0; i < grid.lights.size(); ++i) {
        const Wm4::Vector3<float>& p = grid.lights[i]->getPosition();
        json << ",{\"translation\":[" << number(p.X()) << "," << number(p.Y()) << "," << number(p.Z())
             << "],\"extensions\":{\"KHR_lights_punctual\":{\"light\":" << i << "}}}";
        roots << "," << node++;
    }
    // The camera is the last node. It goes into the root list like the boxes and lights, as a node
    // outside the scene's tree would not take part in it.
    json << "," << cameraNodeJson(camera);
    roots << "," << node;
    json << "],\"scenes\":[{\"nodes\":[" << roots.str() << "]}]}";
    return writeGlb(path, json.str(), bin);
}

// Builds one unit sphere and copies it to each lattice point. It needs at least 2 stacks and 3
// slices. The sphere has 2 + (stacks - 1) * slices vertices and 2 * slices * (stacks - 1)
// triangles: 4 stacks of 8 slices give 26 and 48.
SphereGrid makeSphereGrid(const SphereGridSettings& settings)
{
    // The unit sphere: a pole, the rings between, the other pole.
    std::vector<Wm4::Vector3<float>> unit{{0.0f, 0.0f, 1.0f}};
    for (int stack = 1; stack < settings.stacks; ++stack) {
        const double theta = M_PI * stack / settings.stacks;
        for (int slice = 0; slice < settings.slices; ++slice) {
            const double phi = 2.0 * M_PI * slice / settings.slices;
            unit.emplace_back(float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)),
                              float(std::cos(theta)));
        }
    }
    unit.emplace_back(0.0f, 0.0f, -1.0f);
    const int rings = settings.stacks - 1;
    const uint32_t last = uint32_t(unit.size()) - 1;
    std::vector<uint32_t> indices;
    auto face = [&indices](int a, int b, int c) {
        indices.insert(indices.end(), {uint32_t(a), uint32_t(b), uint32_t(c)});
    };
    // A fan around the first pole. The remainder joins the last slice to the first, so the seam
    // needs no second set of vertices.
    for (int slice = 0; slice < settings.slices; ++slice)
        face(0, 1 + slice, 1 + (slice + 1) % settings.slices);
    // Two triangles for each quad between neighbouring rings, wound counter-clockwise from outside
    // like the fans. With 2 stacks there is one ring, this loop does nothing, and the two fans
    // share that ring.
    for (int ring = 0; ring + 1 < rings; ++ring)
        for (int slice = 0; slice < settings.slices; ++slice) {
            const int next = (slice + 1) % settings.slices;
            const int upper = 1 + ring * settings.slices, lower = upper + settings.slices;
            face(upper + slice, lower + slice, lower + next);
            face(upper + slice, lower + next, upper + next);
        }
    const int lowest = 1 + (rings - 1) * settings.slices;
    // The fan at the other pole names its vertices in the opposite sense, since it is seen from
    // below, so that its faces also point outwards.
    for (int slice = 0; slice < settings.slices; ++slice)
        face(lowest + slice, int(last), lowest + (slice + 1) % settings.slices);

    SphereGrid grid;
    grid.spheres.reserve(std::size_t(settings.columns) * std::size_t(settings.rows) * std::size_t(settings.layers));
    for (int x = 0; x < settings.columns; ++x)
        for (int y = 0; y < settings.rows; ++y)
            for (int z = 0; z < settings.layers; ++z) {
                SphereMesh& sphere = grid.spheres.emplace_back();
                const Wm4::Vector3<float> centre = Wm4::Vector3<float>(float(x), float(y), float(z)) * settings.spacing;
                sphere.positions.reserve(unit.size() * 3);
                sphere.normals.reserve(unit.size() * 3);
                for (const Wm4::Vector3<float>& u : unit) {
                    // The centre is baked into the positions, so the spheres need no transform;
                    // the normal is the unit position itself because the radius is 1.
                    const Wm4::Vector3<float> p = centre + u;
                    sphere.positions.insert(sphere.positions.end(), {p.X(), p.Y(), p.Z()});
                    sphere.normals.insert(sphere.normals.end(), {u.X(), u.Y(), u.Z()});
                }
                sphere.indices = indices;
                // The first half of the columns gets colour 0, the middle one included when their
                // number is odd: of 5 columns, 0 to 2 get colour 0 and 3 to 4 get colour 1. As x
                // is the outer loop, spheres of one colour lie together in the list.
                sphere.colour = x < (settings.columns + 1) / 2 ? 0 : 1;
                grid.triangles += indices.size() / 3;
            }
    const Wm4::Vector3<float> size(float(settings.columns - 1) * settings.spacing,
                                   float(settings.rows - 1) * settings.spacing,
                                   float(settings.layers - 1) * settings.spacing);
    grid.centre = size * 0.5f;
    grid.radius = size.Length() * 0.5f + 1.0f;
    return grid;
}

// Writes each sphere as a mesh with its own vertex data, unlike the box writer. Sphere k owns
// buffer views and accessors 3k, 3k + 1 and 3k + 2 for positions, normals and indices, so the
// three must be added in that order.
bool writeSphereGridGlb(const std::string& path, const SphereGrid& grid, const oxCamera& camera, float aspect)
{
    std::string bin;
    std::ostringstream views;
    std::ostringstream accessors;
    std::ostringstream meshes;
    std::ostringstream nodes;
    std::ostringstream roots;
    views.imbue(std::locale::classic());
    accessors.imbue(std::locale::classic());
    for (std::size_t k = 0; k < grid.spheres.size(); ++k) {
        const SphereMesh& sphere = grid.spheres[k];
        const std::size_t vertices = sphere.positions.size() / 3;
        // Start values far outside the grid, so the first vertex replaces them. The format
        // requires these bounds on position accessors.
        float low[3] = {1e30f, 1e30f, 1e30f};
        float high[3] = {-1e30f, -1e30f, -1e30f};
        for (std::size_t v = 0; v < vertices; ++v)
            for (int c = 0; c < 3; ++c) {
                low[c] = std::min(low[c], sphere.positions[3 * v + std::size_t(c)]);
                high[c] = std::max(high[c], sphere.positions[3 * v + std::size_t(c)]);
            }
        const std::size_t positionsAt = bin.size();
        appendFloats(bin, sphere.positions.data(), sphere.positions.size());
        const std::size_t normalsAt = bin.size();
        appendFloats(bin, sphere.normals.data(), sphere.normals.size());
        const std::size_t indicesAt = bin.size();
        for (const uint32_t index : sphere.indices) {
            // Indices are stored in 16 bits to match the component type written below, so a sphere
            // must stay under 65,536 vertices.
            const auto narrow = uint16_t(index);
            bin.append(reinterpret_cast<const char*>(&narrow), 2);
        }
        // The next sphere starts with floats, which need a 4-byte offset. The padding is left out
        // of the index view's length, which comes from the index count.
        while (bin.size() % 4 != 0)
            bin.push_back('\0');
        const char* comma = k ? "," : "";
        views << comma << "{\"buffer\":0,\"byteOffset\":" << positionsAt
              << ",\"byteLength\":" << normalsAt - positionsAt
              << ",\"target\":34962},{\"buffer\":0,\"byteOffset\":" << normalsAt
              << ",\"byteLength\":" << indicesAt - normalsAt
              << ",\"target\":34962},{\"buffer\":0,\"byteOffset\":" << indicesAt
              << ",\"byteLength\":" << sphere.indices.size() * 2 << ",\"target\":34963}";
        accessors << comma << "{\"bufferView\":" << 3 * k << ",\"componentType\":5126,\"count\":" << vertices
                  << ",\"type\":\"VEC3\",\"min\":[" << number(low[0]) << "," << number(low[1]) << "," << number(low[2])
                  << "],\"max\":[" << number(high[0]) << "," << number(high[1]) << "," << number(high[2])
                  << "]},{\"bufferView\":" << 3 * k + 1 << ",\"componentType\":5126,\"count\":" << vertices
                  << ",\"type\":\"VEC3\"},{\"bufferView\":" << 3 * k + 2
                  << ",\"componentType\":5123,\"count\":" << sphere.indices.size() << ",\"type\":\"SCALAR\"}";
        meshes << comma << "{\"primitives\":[{\"attributes\":{\"POSITION\":" << 3 * k << ",\"NORMAL\":" << 3 * k + 1
               << "},\"indices\":" << 3 * k + 2 << ",\"material\":" << sphere.colour << "}]}";
        nodes << comma << "{\"mesh\":" << k << "}";
        roots << comma << k;
    }
    std::ostringstream json;
    json.imbue(std::locale::classic());
    json << "{\"asset\":{\"version\":\"2.0\",\"generator\":\"oxRendering benchmark\"},\"scene\":0,"
         << "\"buffers\":[{\"byteLength\":" << bin.size() << "}],\"bufferViews\":[" << views.str()
         << "],\"accessors\":[" << accessors.str() << "],\"materials\":[";
    for (int c = 0; c < 2; ++c)
        json << (c ? "," : "") << "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[" << kSphereColours[c][0] << ","
             << kSphereColours[c][1] << "," << kSphereColours[c][2] << ",1],\"metallicFactor\":0,"
             << "\"roughnessFactor\":0.6}}";
    // The camera node comes after the spheres, so its number is the number of spheres, as the root
    // list says.
    json << "],\"meshes\":[" << meshes.str() << "]," << cameraJson(camera, aspect) << ",\"nodes\":[" << nodes.str()
         << "," << cameraNodeJson(camera) << "],\"scenes\":[{\"nodes\":[" << roots.str() << "," << grid.spheres.size()
         << "]}]}";
    return writeGlb(path, json.str(), bin);
}

// Counts the nodes, meshes and lights in a file this code wrote, to check it without a JSON
// parser. The node count includes the lights and the camera: 10,000 boxes and 3 lights give
// 10,004. When the file cannot be read the three outputs are left untouched.
bool countGlb(const std::string& path, int& nodes, int& meshes, int& lights)
{
    std::ifstream in(path, std::ios::binary);
    // Five words: the file's mark, version and total length, then the JSON chunk's length and
    // type. The fourth therefore says how much text to read.
    uint32_t header[5] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof(header)) || header[0] != 0x46546C67u ||
        header[4] != 0x4E4F534Au)
        return false;
    std::string text(header[3], '\0');
    if (!in.read(text.data(), std::streamsize(text.size())))
        return false;
    // The writer's own layout: one object per node, mesh and light.
    auto count = [&text](const std::string& key, const std::string& entry) {
        // Takes the first match, which for the nodes is the full list and not the scene's list of
        // roots, because the writers put the scenes last.
        const std::size_t start = text.find("\"" + key + "\":[");
        if (start == std::string::npos)
            return -1;
        int depth = 0;
        int found = 0;
        for (std::size_t i = text.find('[', start); i < text.size(); ++i) {
            if (text[i] == '[' || text[i] == '{')
                ++depth;
            if (text[i] == ']' || text[i] == '}')
                --depth;
            if (depth == 0)
                break;
            // The list's own bracket makes the depth 1, so an object opening at depth 2 is a
            // direct entry and anything deeper belongs to one. In [{"a":[1]},{}] the depth goes 1,
            // 2, 3, 2, 1, 2, 1, 0 and two entries are found. Brackets inside strings would be
            // counted as well; the writers emit none. An empty entry text matches any object.
            if (depth == 2 && text[i] == '{' && text.compare(i + 1, entry.size(), entry) == 0)
                ++found;
        }
        return found;
    };
    nodes = count("nodes", "");
    meshes = count("meshes", "");
    // Sphere files have no light extension, which counts as 0 lights and not as a failure; a
    // missing node or mesh list gives -1 and makes the result false.
    lights = text.find("\"KHR_lights_punctual\":{\"lights\"") == std::string::npos ? 0 : count("lights", "");
    return nodes >= 0 && meshes >= 0 && lights >= 0;
}

// When the viewer could not be timed, the reason goes to the error stream and the counters are
// left out, so the benchmark's own figures still stand.
void reportF3D(benchmark::State& state, const F3DTiming& f3d, double ourMilliseconds)
{
    if (!f3d.ok) {
        std::cerr << "F3D anchor: " << f3d.error << std::endl;
        return;
    }
    const double f3dMs = f3d.secondsPerFrame() * 1000.0;
    state.counters["f3d_ms/frame"] = f3dMs;
    // Above 1 the viewer is the slower one: 20 ms against our 5 ms gives 4. Our time must not be
    // zero.
    state.counters["vs_f3d"] = f3dMs / ourMilliseconds;
}

// Times two runs that differ in the length of the drag alone, so start-up and loading can be
// cancelled by subtraction: 3 s for 100 moves and 5 s for 300 leave 2 s for 200 moves, or 10 ms
// each. The two counts should differ, and the folder must exist.
F3DTiming timeF3D(const std::string& glbPath, const std::string& folder, int width, int height, int firstMoves,
                  int secondMoves, const std::vector<std::string>& extraOptions)
{
    F3DTiming timing;
    timing.firstMoves = firstMoves;
    timing.secondMoves = secondMoves;
    // Lets the loop store each run's time in its own field of the result.
    double* seconds[2] = {&timing.firstSeconds, &timing.secondSeconds};
    const int moves[2] = {firstMoves, secondMoves};
    for (int run = 0; run < 2; ++run) {
        const std::string log = folder + "/moves" + std::to_string(moves[run]) + ".log";
        if (!writeLog(log, width, height, moves[run])) {
            timing.error = "cannot write " + log;
            return timing;
        }
        std::vector<std::string> command = {"f3d",
                                            "--resolution",
                                            std::to_string(width) + "," + std::to_string(height),
                                            "--camera-index=0",
                                            "--output",
                                            folder + "/out.png",
                                            "--interaction-test-play=" + log};
        command.insert(command.end(), extraOptions.begin(), extraOptions.end());
        command.push_back(glbPath);
        *seconds[run] = runTimed(command);
        // Stops at the first failed run. The ok flag is set only after both have succeeded, so
        // callers must test it before they use the times.
        if (*seconds[run] < 0.0) {
            timing.error = "f3d did not run or failed";
            return timing;
        }
    }
    timing.ok = true;
    return timing;
}

// The callback has to wait for the GPU itself, for instance with glFinish, or the clock measures
// little more than the issuing of commands.
double medianFrameMilliseconds(const std::function<void(int)>& drawFrame, int warmUp, int frames)
{
    for (int i = 0; i < warmUp; ++i)
        drawFrame(i);
    std::vector<double> times;
    times.reserve(std::size_t(frames));
    for (int i = 0; i < frames; ++i) {
        const Clock::time_point start = Clock::now();
        // Frame numbers go on from the warm-up: 5 and 60 give frames 5 to 64, which on a 60-step
        // orbit is still each view once.
        drawFrame(warmUp + i);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // For an even number of frames this is the upper of the two middle values: of 60 times, the
    // 31st smallest.
    return times.empty() ? 0.0 : times[times.size() / 2];
}

} // namespace ox::bench
