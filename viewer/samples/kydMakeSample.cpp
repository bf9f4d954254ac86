// Writes the viewer's sample model into a folder: a plate, two L-shaped
// brackets and four bolts in two materials, about 2,000 triangles, as
// "sample.obj" with "sample.mtl" and as the scene stream "sample.veb".
// Everything is computed, nothing random: two runs write the same OBJ and MTL
// bytes and the same scene (the scene stream records its objects' addresses
// as their link ids, so its bytes are not the same), and the tests can count
// on the shapes and colours.
//
//   kydMakeSample <output folder>

#include "scenegraph/core/oxObject.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/io/oxObjMeshDriver.h"
#include "system/oxProgressNotifier.h"
#include "system/oxSystem.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

Vec operator+(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec operator-(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec operator*(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }

Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec normalised(const Vec& v)
{
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return length > 0.0 ? v * (1.0 / length) : Vec{0.0, 0.0, 1.0};
}

// One OBJ group: flat-shaded triangles, counter-clockwise seen from outside.
struct Group {
    std::string name;
    std::string material;
    std::vector<std::array<Vec, 3>> triangles;

    void triangle(const Vec& a, const Vec& b, const Vec& c) { triangles.push_back({a, b, c}); }

    // A rectangle from corner o along u and v, cut into nu x nv cells; its
    // front is the side u x v points to.
    void grid(const Vec& o, const Vec& u, const Vec& v, int nu, int nv)
    {
        for (int i = 0; i < nu; ++i)
            for (int j = 0; j < nv; ++j) {
                const Vec a = o + u * (double(i) / nu) + v * (double(j) / nv);
                const Vec b = o + u * (double(i + 1) / nu) + v * (double(j) / nv);
                const Vec c = o + u * (double(i + 1) / nu) + v * (double(j + 1) / nv);
                const Vec d = o + u * (double(i) / nu) + v * (double(j + 1) / nv);
                triangle(a, b, c);
                triangle(a, c, d);
            }
    }

    // An axis-aligned box between lo and hi, each face cut into cells.
    void box(const Vec& lo, const Vec& hi, int nx, int ny, int nz)
    {
        const Vec x{hi[0] - lo[0], 0, 0}, y{0, hi[1] - lo[1], 0}, z{0, 0, hi[2] - lo[2]};
        grid(lo, y, x, ny, nx);         // bottom, facing -z
        grid(lo + z, x, y, nx, ny);     // top
        grid(lo, x, z, nx, nz);         // front, facing -y
        grid(lo + y, z, x, nz, nx);     // back
        grid(lo, z, y, nz, ny);         // left, facing -x
        grid(lo + x, y, z, ny, nz);     // right
    }

    // A closed prism about the z axis through (cx, cy), from z0 to z1.
    void prism(double cx, double cy, double radius, double z0, double z1, int sides)
    {
        const double turn = 6.283185307179586 / sides;
        const Vec bottom{cx, cy, z0}, top{cx, cy, z1};
        for (int s = 0; s < sides; ++s) {
            const Vec p{cx + radius * std::cos(s * turn), cy + radius * std::sin(s * turn), 0.0};
            const Vec q{cx + radius * std::cos((s + 1) * turn), cy + radius * std::sin((s + 1) * turn), 0.0};
            const Vec p0{p[0], p[1], z0}, q0{q[0], q[1], z0}, p1{p[0], p[1], z1}, q1{q[0], q[1], z1};
            triangle(p0, q0, q1);
            triangle(p0, q1, p1);
            triangle(top, p1, q1);
            triangle(bottom, q0, p0);
        }
    }
};

// Plate 200 x 120 x 10 with its top at z = 0; the brackets stand on it, the
// bolts go through its corners.
std::vector<Group> makeSample()
{
    std::vector<Group> groups;
    Group plate{"plate", "blue_anodised", {}};
    plate.box({-100, -60, -10}, {100, 60, 0}, 18, 12, 1);
    groups.push_back(plate);

    for (const auto& [name, side] : {std::pair{"bracket_left", -1.0}, std::pair{"bracket_right", 1.0}}) {
        Group bracket{name, "orange_paint", {}};
        // Foot on the plate, upright on the outer edge: the two face each other.
        const double outer = side * 70.0, inner = side * 30.0;
        bracket.box({std::min(outer, inner), -15, 0}, {std::max(outer, inner), 15, 6}, 4, 1, 4);
        const double wall = outer - side * 6.0;
        bracket.box({std::min(outer, wall), -15, 6}, {std::max(outer, wall), 15, 46}, 1, 4, 4);
        groups.push_back(bracket);
    }

    int bolt = 0;
    for (const double y : {-45.0, 45.0})
        for (const double x : {-85.0, 85.0}) {
            Group g{"bolt_" + std::to_string(++bolt), "orange_paint", {}};
            g.prism(x, y, 6.0, 0.0, 5.0, 6);    // hexagonal head
            g.prism(x, y, 3.0, -14.0, 0.0, 32); // shaft through the plate
            groups.push_back(g);
        }
    return groups;
}

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", std::abs(value) < 5e-5 ? 0.0 : value);
    return text;
}

bool writeObj(const std::vector<Group>& groups, const std::filesystem::path& folder)
{
    std::ofstream mtl(folder / "sample.mtl", std::ios::binary);
    mtl << "# The sample's two materials\n"
           "newmtl blue_anodised\nKa 0.05 0.08 0.15\nKd 0.15 0.35 0.85\nKs 0.3 0.3 0.3\nNs 40\nd 1\n\n"
           "newmtl orange_paint\nKa 0.15 0.08 0.02\nKd 0.9 0.45 0.1\nKs 0.2 0.2 0.2\nNs 20\nd 1\n";
    std::ofstream obj(folder / "sample.obj", std::ios::binary);
    obj << "# A plate, two brackets and four bolts\nmtllib sample.mtl\n";
    int vertex = 0, normal = 0;
    for (const Group& group : groups) {
        obj << "g " << group.name << "\nusemtl " << group.material << '\n';
        for (const auto& t : group.triangles) {
            const Vec n = normalised(cross(t[1] - t[0], t[2] - t[0]));
            for (const Vec& p : t)
                obj << "v " << number(p[0]) << ' ' << number(p[1]) << ' ' << number(p[2]) << '\n';
            obj << "vn " << number(n[0]) << ' ' << number(n[1]) << ' ' << number(n[2]) << '\n';
            ++normal;
            obj << "f";
            for (int k = 0; k < 3; ++k)
                obj << ' ' << ++vertex << "//" << normal;
            obj << '\n';
        }
    }
    return bool(mtl.flush()) && bool(obj.flush());
}

// The scene stream holds what the OBJ reader makes of the same file, so both
// samples show the same groups, names and materials.
bool writeStream(const std::filesystem::path& folder)
{
    ox::oxObjMeshDriver* reader = ox::sceneGraphObjMeshDriver();
    if (!reader)
        return false;
    reader->setUseOutOfCore(false);
    ox::oxMeshManager& meshes = ox::oxIoManager::edit().editMeshManager();
    ox::oxPointer<ox::oxObject> scene;
    if (!meshes.loadMesh(scene, (folder / "sample.obj").string(), nullptr, ox::oxVariantMapImpl(), nullptr, nullptr))
        return false;
    return meshes.saveMesh(scene, (folder / "sample.veb").string(), nullptr, ox::oxVariantMapImpl(), false);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::vector<Group> groups = makeSample();
    if (!writeObj(groups, folder)) {
        std::fprintf(stderr, "cannot write the OBJ sample into %s\n", folder.string().c_str());
        return 1;
    }
    ox::initializeOxSystem(ox::InitType::SystemFull);
    ox::initializeOxSceneGraph();
    const bool streamed = writeStream(folder);
    ox::terminateOxSceneGraph();
    ox::terminateOxSystem();
    if (!streamed) {
        std::fprintf(stderr, "cannot write the scene-stream sample into %s\n", folder.string().c_str());
        return 1;
    }
    return 0;
}
