// Loading a generated 3M-triangle GLB and its Draco-compressed twin through
// the glTF driver, beside tinygltf alone parsing the same bytes (the
// driver's parser: the ratio is the price of the checks and the scene
// conversion) and assimp's glTF reader. Time, CPU time and peak resident
// memory of each load are reported as counters with their ratios; every
// reader must find the triangles the generator wrote.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_ENABLE_DRACO
#include <tiny_gltf.h>

#include "drivers/gltf/GltfMeshDriver.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/core/oxCatalog.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/bench/oxBenchProcess.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <draco/compression/encode.h>
#include <draco/mesh/mesh.h>
#include <nlohmann/json.hpp>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A side of 1224 cells gives 1225 x 1225 = 1 500 625 points, far beyond 16-bit indices, so indices
// are 32-bit throughout.
constexpr uint32_t kSide = 1224; // 2 x 1224 x 1224 = 2 996 352 triangles
constexpr uint64_t kTriangles = uint64_t(kSide) * kSide * 2;

// Paths of the two generated files, the same mesh without and with compression.
struct Files {
    std::string plain, draco;
};

// A container of one JSON chunk and one BIN chunk.
std::string container(const nlohmann::json& document, const std::vector<char>& bin)
{
    std::string text = document.dump();
    // Chunks must end on 4-byte boundaries: the JSON is padded with spaces, which a parser skips,
    // and the binary data with zeros. The lengths written below include the padding.
    while (text.size() % 4 != 0)
        text += ' ';
    std::vector<char> payload = bin;
    while (payload.size() % 4 != 0)
        payload.push_back(0);
    std::string out = "glTF";
    // Appends the value's bytes in the machine's own order, which is what GLB asks for on a
    // little-endian host.
    const auto u32 = [&out](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    u32(2);
    // 28 is the 12-byte file header plus two 8-byte chunk headers. A text padded to 8 bytes and a
    // payload padded to 8 give a total of 44.
    u32(uint32_t(28 + text.size() + payload.size()));
    u32(uint32_t(text.size()));
    u32(0x4E4F534A);
    out += text;
    u32(uint32_t(payload.size()));
    u32(0x004E4942);
    out.append(payload.data(), payload.size());
    return out;
}

// Generates both files at the first call and hands out the same paths afterwards. The files are
// rewritten in each run of the program, so a stale one from an earlier run is not measured.
const Files& files()
{
    static const Files generated = [] {
        Files f;
        const std::string folder = std::filesystem::temp_directory_path() / "oxGltfBench";
        std::filesystem::create_directories(folder);
        f.plain = folder + "/grid.glb";
        f.draco = folder + "/grid-draco.glb";
        const uint32_t points = (kSide + 1) * (kSide + 1);
        std::vector<float> positions;
        std::vector<float> normals;
        positions.reserve(size_t(points) * 3);
        for (uint32_t y = 0; y <= kSide; ++y)
            for (uint32_t x = 0; x <= kSide; ++x) {
                // The height stays within about 0.1 of zero, which is why the accessors below can
                // state their min and max z as constants.
                const float h = 0.1f * std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.07f);
                positions.insert(positions.end(), {float(x), float(y), h});
                normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
            }
        std::vector<uint32_t> indices;
        indices.reserve(kTriangles * 3);
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x) {
                // A row holds kSide + 1 points, so the point above v is v + kSide + 1. The first
                // cell gives (0, 1, 1226) and (0, 1226, 1225), two triangles sharing the diagonal
                // with the same winding.
                const uint32_t v = y * (kSide + 1) + x;
                indices.insert(indices.end(), {v, v + 1, v + kSide + 2, v, v + kSide + 2, v + kSide + 1});
            }

        // Plain: indices, positions and normals in the BIN chunk.
        std::vector<char> bin;
        // Returns where the block starts. Every block is made of 4-byte values, so each offset
        // stays a multiple of 4 without padding.
        const auto append = [&bin](const void* data, size_t size) {
            const size_t offset = bin.size();
            bin.resize(offset + size);
            std::memcpy(bin.data() + offset, data, size);
            return offset;
        };
        // The order of these blocks is that of the buffer views below: indices at 0, positions at
        // 35 956 224, normals at 53 963 724.
        const size_t iOffset = append(indices.data(), indices.size() * 4);
        const size_t pOffset = append(positions.data(), positions.size() * 4);
        const size_t nOffset = append(normals.data(), normals.size() * 4);
        nlohmann::json d;
        d["asset"]["version"] = "2.0";
        d["buffers"] = {{{"byteLength", bin.size()}}};
        d["bufferViews"] = {
            {{"buffer", 0}, {"byteOffset", iOffset}, {"byteLength", indices.size() * 4}, {"target", 34963}},
            {{"buffer", 0}, {"byteOffset", pOffset}, {"byteLength", positions.size() * 4}, {"target", 34962}},
            {{"buffer", 0}, {"byteOffset", nOffset}, {"byteLength", normals.size() * 4}, {"target", 34962}}};
        // The order matters: the primitive refers to these by position, 0 for the indices, 1 for
        // POSITION and 2 for NORMAL.
        d["accessors"] = {{{"bufferView", 0}, {"componentType", 5125}, {"count", indices.size()}, {"type", "SCALAR"}},
                          {{"bufferView", 1},
                           {"componentType", 5126},
                           {"count", points},
                           {"type", "VEC3"},
                           {"min", {0, 0, -0.1}},
                           {"max", {kSide, kSide, 0.1}}},
                          {{"bufferView", 2}, {"componentType", 5126}, {"count", points}, {"type", "VEC3"}}};
        nlohmann::json primitive;
        primitive["attributes"] = {{"POSITION", 1}, {"NORMAL", 2}};
        primitive["indices"] = 0;
        nlohmann::json mesh0;
        // The explicit array() keeps a list of one JSON value from being taken for a plain copy of
        // that value.
        mesh0["primitives"] = nlohmann::json::array({primitive});
        d["meshes"] = nlohmann::json::array({mesh0});
        d["nodes"] = {{{"mesh", 0}}};
        d["scenes"] = {{{"nodes", {0}}}};
        d["scene"] = 0;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a reader opens it.
        std::ofstream(f.plain, std::ios::binary) << container(d, bin);

        // Draco: the same mesh encoded at 14 bits.
        draco::Mesh mesh;
        mesh.set_num_points(points);
        mesh.SetNumFaces(size_t(kTriangles));
        for (uint32_t t = 0; t < kTriangles; ++t) {
            draco::Mesh::Face face;
            for (int c = 0; c < 3; ++c)
                face[size_t(c)] = draco::PointIndex(indices[3 * size_t(t) + size_t(c)]);
            mesh.SetFace(draco::FaceIndex(t), face);
        }
        // Adds one value per point with an identity mapping, so point p takes value p and the face
        // indices serve unchanged. The unique id is returned, since that is what the glTF
        // extension uses to name an attribute.
        const auto addAttribute = [&](draco::GeometryAttribute::Type type, const std::vector<float>& values) {
            draco::GeometryAttribute attribute;
            attribute.Init(type, nullptr, 3, draco::DT_FLOAT32, false, 12, 0);
            const int id = mesh.AddAttribute(attribute, true, points);
            for (uint32_t p = 0; p < points; ++p)
                mesh.attribute(id)->SetAttributeValue(draco::AttributeValueIndex(p), &values[size_t(p) * 3]);
            return mesh.attribute(id)->unique_id();
        };
        const uint32_t positionId = addAttribute(draco::GeometryAttribute::POSITION, positions);
        const uint32_t normalId = addAttribute(draco::GeometryAttribute::NORMAL, normals);
        draco::Encoder encoder;
        // With 14 bits over a width of 1224 a step is about 0.075, well below the grid spacing of
        // 1, so neighbouring points stay distinct and no triangle collapses.
        encoder.SetAttributeQuantization(draco::GeometryAttribute::POSITION, 14);
        encoder.SetAttributeQuantization(draco::GeometryAttribute::NORMAL, 10);
        draco::EncoderBuffer encoded;
        if (!encoder.EncodeMeshToBuffer(mesh, &encoded).ok())
            std::abort();
        std::vector<char> compressed(encoded.data(), encoded.data() + encoded.size());
        // The twin starts as a copy of the plain document and keeps its nodes, scene and accessor
        // numbers; only what describes the storage is replaced.
        nlohmann::json c = d;
        c["buffers"] = {{{"byteLength", compressed.size()}}};
        c["bufferViews"] = {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", compressed.size()}}};
        // These accessors have no buffer view: their data comes from the compressed stream. They
        // still give count and type, and tinygltfLoad takes its triangle count from the first one.
        c["accessors"] = {{{"componentType", 5125}, {"count", indices.size()}, {"type", "SCALAR"}},
                          {{"componentType", 5126},
                           {"count", points},
                           {"type", "VEC3"},
                           {"min", {0, 0, -0.1}},
                           {"max", {kSide, kSide, 0.1}}},
                          {{"componentType", 5126}, {"count", points}, {"type", "VEC3"}}};
        c["meshes"][0]["primitives"][0]["extensions"]["KHR_draco_mesh_compression"] = {
            {"bufferView", 0}, {"attributes", {{"POSITION", positionId}, {"NORMAL", normalId}}}};
        c["extensionsUsed"] = {"KHR_draco_mesh_compression"};
        // Listed as required because the primitive has no uncompressed data to fall back on.
        c["extensionsRequired"] = {"KHR_draco_mesh_compression"};
        std::ofstream(f.draco, std::ios::binary) << container(c, compressed);
        return f;
    }();
    return generated;
}

// Starts a measurement from a clean peak. Freed heap pages go back to the system first; otherwise
// memory left over from the previous load would stay resident and be counted in the new peak.
void resetPeakMemory()
{
    ::malloc_trim(0);
    // On Linux, writing 5 here resets the peak resident size (VmHWM) to the current one.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// What one load cost. The peak is the growth over the resident memory just before the load, not
// the size of the whole process.
struct Figures {
    double milliseconds = 0.0;
    double cpuMilliseconds = 0.0;
    double peakMiB = 0.0;
    uint64_t triangles = 0;
};

// Runs load once and takes its return value as the triangle count. Whatever load creates locally
// is destroyed before the clocks are read, so the times include freeing the result.
template <class Load>
Figures measure(Load&& load)
{
    resetPeakMemory();
    // Read after the reset, so that peak and baseline start from the same state: 200 MiB before
    // and a peak of 650 MiB are reported as 450.
    const double before = ox::bench::statusMiB("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ox::bench::cpuMilliseconds();
    Figures figures;
    figures.triangles = load();
    figures.cpuMilliseconds = ox::bench::cpuMilliseconds() - cpuStart;
    figures.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    figures.peakMiB = ox::bench::statusMiB("VmHWM:") - before;
    return figures;
}

// Sums the triangles of a subtree recursively. A null child, or a spatial that is neither geometry
// nor node, adds 0; a geometry is expected to have an index buffer.
uint64_t trianglesBelow(ox::oxSpatial* spatial)
{
    if (!spatial)
        return 0;
    if (spatial->IsDerived(ox::oxGeometry::TYPE))
        return uint64_t(static_cast<ox::oxGeometry*>(spatial)->getIndexBuffer()->GetIndexQuantity() / 3);
    uint64_t sum = 0;
    if (spatial->IsDerived(ox::oxNode::TYPE)) {
        auto* node = static_cast<ox::oxNode*>(spatial);
        for (int i = 0; i < node->getNbChildren(); ++i)
            sum += trianglesBelow(node->getChild(i));
    }
    return sum;
}

Figures driverLoad(const std::string& path)
{
    // Built outside the measured lambda, so its construction is not part of the figures.
    ox::GltfMeshDriver driver;
    return measure([&] {
        std::vector<ox::oxPointer<ox::oxObject>> out;
        ox::oxCatalog<ox::oxImage> images("images");
        // A failed load, or one that gives other than exactly one root object, counts as 0
        // triangles, which the benchmark then reports as an error.
        if (!driver.loadMeshes(out, path, nullptr, ox::oxVariantMapImpl(), images) || out.size() != 1)
            return uint64_t(0);
        return trianglesBelow(static_cast<ox::oxSpatial*>(out[0].get()));
    });
}

// The file read into memory and parsed, as the driver does before converting.
Figures tinygltfLoad(const std::string& path)
{
    return measure([&] {
        // Read as the driver reads: one block of the file's size.
        std::ifstream in(path, std::ios::binary);
        std::vector<unsigned char> bytes(std::filesystem::file_size(path));
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        tinygltf::TinyGLTF parser;
        // The library is built without its image decoder, so a callback that accepts every image
        // stands in for it.
        parser.SetImageLoader([](tinygltf::Image*, const int, std::string*, std::string*, int, int,
                                 const unsigned char*, int, void*) { return true; },
                              nullptr);
        tinygltf::Model model;
        std::string error, warning;
        if (!parser.LoadBinaryFromMemory(&model, &error, &warning, bytes.data(), unsigned(bytes.size()), "", 0))
            return uint64_t(0);
        // Taken from the index accessor, which the Draco twin has too: 8 989 056 indices / 3 = 2
        // 996 352 triangles.
        return uint64_t(model.accessors[size_t(model.meshes[0].primitives[0].indices)].count / 3);
    });
}

Figures assimpLoad(const std::string& path)
{
    return measure([&] {
        Assimp::Importer importer;
        // Flags of 0 ask for no post-processing, so only the import itself is timed. The importer
        // owns the scene, which must be read before the importer goes.
        const aiScene* scene = importer.ReadFile(path, 0);
        uint64_t triangles = 0;
        // A null scene, from a failed import, ends the loop at once and gives 0.
        for (unsigned m = 0; scene && m < scene->mNumMeshes; ++m)
            triangles += scene->mMeshes[m]->mNumFaces;
        return triangles;
    });
}

// Arg 0: the plain GLB, 1: its Draco twin.
void BM_GltfLoad3MTriangles(benchmark::State& state)
{
    ox::initializeOxSceneGraph();
    // The files are generated here, before the timed loop, so the first run does not pay for them.
    const std::string& path = state.range(0) == 0 ? files().plain : files().draco;
    Figures parse, ours, assimp;
    // The three loads run one after the other, each with its own memory reset; the figures kept
    // are those of the last iteration.
    for (auto _ : state) {
        parse = tinygltfLoad(path);
        ours = driverLoad(path);
        assimp = assimpLoad(path);
    }
    if (parse.triangles != kTriangles || ours.triangles != kTriangles)
        state.SkipWithError("a reader did not find the generated triangles");
    state.counters["triangles"] = double(ours.triangles);
    state.counters["file_MiB"] = double(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
    state.counters["tinygltf_ms"] = parse.milliseconds;
    state.counters["tinygltf_peak_MiB"] = parse.peakMiB;
    state.counters["ours_ms"] = ours.milliseconds;
    state.counters["ours_cpu_ms"] = ours.cpuMilliseconds;
    state.counters["ours_peak_MiB"] = ours.peakMiB;
    state.counters["assimp_ms"] = assimp.milliseconds;
    state.counters["assimp_peak_MiB"] = assimp.peakMiB;
    // assimp 5.2 reads no Draco: 0 for the twin.
    state.counters["assimp_triangles"] = double(assimp.triangles);
    // Above 1 the driver is the slower one: 300 ms against 200 ms gives 1.5.
    state.counters["vs_tinygltf_cpu"] = ours.cpuMilliseconds / parse.cpuMilliseconds;
    state.counters["vs_tinygltf_time"] = ours.milliseconds / parse.milliseconds;
    state.counters["vs_assimp_time"] = ours.milliseconds / assimp.milliseconds;
    ox::terminateOxSceneGraph();
}

} // namespace

// One iteration is enough for loads this long. The time the library prints spans all three loads,
// so the counters are what compares the readers.
BENCHMARK(BM_GltfLoad3MTriangles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
