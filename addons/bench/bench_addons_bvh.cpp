// Hierarchy builds and ray queries of the add-ons library against Embree 3.
// - Builds over generated meshes of 1M and 10M triangles (a bumpy sphere):
//   the binned surface-area builder against Embree's medium quality, the
//   linear builder at 10 and 20 levels against Embree's low quality, Embree
//   on one thread and on all. Our builds include reading the triangle boxes
//   from the mesh buffers, Embree's its commit of the same shared buffers.
// - 1M coherent rays (a camera grid) and 1M incoherent rays (random origins
//   inside the sphere, random directions) on a 1M-triangle mesh:
//   oxQBVH::intersectRay against rtcIntersect1 on one thread, nearest hits
//   compared ray by ray.
// Counters: processor times in ms or ns per ray (Embree on all threads: wall
// time), and our time over Embree's ("*_ratio";
// goals at one thread: linear within 2x of low, binned within 3x of medium,
// rays within 4x).
#include "addons/bvh/oxBVHTriangleContainer.h"
#include "addons/bvh/oxGenericBVHBuilder.h"
#include "addons/bvh/oxLinearGenericBVHBuilder.h"
#include "addons/qbvh/oxQBVH.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include <benchmark/benchmark.h>

#if OX_BENCH_WITH_EMBREE
#include <embree3/rtcore.h>
#endif

#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

using Vec3 = Wm4::Vector3<float>;

struct LibraryGuard {
    LibraryGuard() { ox::initializeOxSceneGraph(); }
    ~LibraryGuard() { ox::terminateOxSceneGraph(); }
};

// A UV sphere of rings x 2 * rings quads, two triangles each, its radius
// modulated so that the surface is not trivially convex.
struct SphereMesh {
    ox::oxPointer<ox::oxTriMesh> mesh;
    // The same positions for Embree, padded: it reads 16 bytes at the last vertex.
    std::vector<float> positions;
    std::vector<unsigned> indices;
    unsigned triangles = 0;
};

std::unique_ptr<SphereMesh> makeSphere(unsigned triangles)
{
    const unsigned rings = unsigned(std::sqrt(double(triangles) / 4.0));
    const unsigned segments = 2 * rings;
    auto sphere = std::make_unique<SphereMesh>();
    const unsigned vertexCount = (rings + 1) * segments;
    sphere->triangles = 2 * rings * segments;
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    ox::oxPointer<ox::oxVertexBuffer> vertices = new ox::oxVertexBuffer(layout, int(vertexCount));
    ox::oxPointer<ox::oxIndexBuffer> indices =
        new ox::oxIndexBuffer(int(3 * sphere->triangles), ox::oxIndexBuffer::IBT_32);
    sphere->positions.resize(3 * std::size_t(vertexCount) + 1);
    for (unsigned r = 0; r <= rings; ++r) {
        const double theta = M_PI * double(r) / double(rings);
        for (unsigned s = 0; s < segments; ++s) {
            const double phi = 2.0 * M_PI * double(s) / double(segments);
            const double radius = 1.0 + 0.05 * std::sin(7.0 * theta) * std::cos(9.0 * phi);
            const Vec3 p(float(radius * std::sin(theta) * std::cos(phi)), float(radius * std::sin(theta) * std::sin(phi)),
                         float(radius * std::cos(theta)));
            const unsigned v = r * segments + s;
            vertices->Position3(int(v)) = p;
            for (int k = 0; k < 3; ++k)
                sphere->positions[3 * std::size_t(v) + k] = p[k];
        }
    }
    int* index = indices->getData();
    std::size_t at = 0;
    for (unsigned r = 0; r < rings; ++r)
        for (unsigned s = 0; s < segments; ++s) {
            const unsigned a = r * segments + s, b = r * segments + (s + 1) % segments;
            const unsigned c = a + segments, d = b + segments;
            for (unsigned v : {a, c, b, b, c, d})
                index[at++] = int(v);
        }
    sphere->indices.assign(index, index + at);
    sphere->mesh = new ox::oxTriMesh(vertices.get(), indices.get(), false, -2);
    return sphere;
}

// The machines these run on are shared: one-thread work is timed by the
// processor time of the process, which other processes do not inflate. Only
// Embree's builds on all threads are timed by the clock.
double cpuMs()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// The better of two runs: the first run after another build pays for the
// memory the previous one gave back.
template <class Work>
double bestOfTwo(Work&& work)
{
    double best = 0;
    for (int run = 0; run < 2; ++run) {
        const double start = cpuMs();
        work();
        const double ms = cpuMs() - start;
        best = run == 0 || ms < best ? ms : best;
    }
    return best;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

#if OX_BENCH_WITH_EMBREE
struct EmbreeScene {
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
    EmbreeScene(const EmbreeScene&) = delete;
    EmbreeScene& operator=(const EmbreeScene&) = delete;
    EmbreeScene(const SphereMesh& sphere, const char* config, RTCBuildQuality quality)
    {
        device = rtcNewDevice(config);
        scene = rtcNewScene(device);
        rtcSetSceneBuildQuality(scene, quality);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        rtcSetGeometryBuildQuality(geometry, quality);
        rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, sphere.positions.data(), 0,
                                   3 * sizeof(float), (sphere.positions.size() - 1) / 3);
        rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, sphere.indices.data(), 0,
                                   3 * sizeof(unsigned), sphere.triangles);
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);
    }
    ~EmbreeScene()
    {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
};

double embreeBuildCpuMs(const SphereMesh& sphere, RTCBuildQuality quality)
{
    return bestOfTwo([&] { EmbreeScene scene(sphere, "threads=1", quality); });
}

double embreeBuildWallMs(const SphereMesh& sphere, RTCBuildQuality quality)
{
    const auto start = std::chrono::steady_clock::now();
    EmbreeScene scene(sphere, "", quality);
    return msSince(start);
}
#endif

void BM_Build(benchmark::State& state)
{
    LibraryGuard library;
    const std::unique_ptr<SphereMesh> sphere = makeSphere(unsigned(state.range(0)));
    const ox::oxBVHTriangleContainer container(*sphere->mesh);
    if (container.getQuantity() != sphere->triangles)
        state.SkipWithError("the generated mesh does not hold the triangles it claims");
    double sah = 0, linear10 = 0, linear20 = 0;
    for (auto _ : state) {
        sah = bestOfTwo([&] {
            ox::oxGenericBVHBuilder builder(container);
            ox::oxGenericBVH bvh;
            builder.build(bvh);
            benchmark::DoNotOptimize(bvh.getNoNodes());
        });
        for (unsigned levels : {10u, 20u}) {
            (levels == 10 ? linear10 : linear20) = bestOfTwo([&] {
                ox::oxLinearGenericBVHBuilder builder(container);
                ox::oxGenericBVH bvh;
                builder.build(bvh, nullptr, levels);
                benchmark::DoNotOptimize(bvh.getNoNodes());
            });
        }
    }
    state.counters["triangles"] = sphere->triangles;
    state.counters["sah_cpu_ms"] = sah;
    state.counters["linear10_cpu_ms"] = linear10;
    state.counters["linear20_cpu_ms"] = linear20;
#if OX_BENCH_WITH_EMBREE
    const double medium1 = embreeBuildCpuMs(*sphere, RTC_BUILD_QUALITY_MEDIUM);
    const double low1 = embreeBuildCpuMs(*sphere, RTC_BUILD_QUALITY_LOW);
    state.counters["embree_medium_1t_cpu_ms"] = medium1;
    state.counters["embree_low_1t_cpu_ms"] = low1;
    state.counters["embree_medium_all_wall_ms"] = embreeBuildWallMs(*sphere, RTC_BUILD_QUALITY_MEDIUM);
    state.counters["embree_low_all_wall_ms"] = embreeBuildWallMs(*sphere, RTC_BUILD_QUALITY_LOW);
    state.counters["sah_over_medium_1t_ratio"] = sah / medium1;
    state.counters["linear10_over_low_1t_ratio"] = linear10 / low1;
    state.counters["linear20_over_low_1t_ratio"] = linear20 / low1;
#endif
}
BENCHMARK(BM_Build)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1);

struct Rays {
    std::vector<Vec3> origins, directions;
};

// A camera three radii away looking at the sphere through a 1000 x 1000 grid.
Rays coherentRays()
{
    Rays rays;
    const Vec3 eye(0.3f, -3.0f, 0.4f);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1000; ++x) {
            Vec3 d(-1.2f + 2.4f * float(x) / 999.0f, 3.0f, -1.2f + 2.4f * float(y) / 999.0f);
            d -= Vec3(0.3f, 0.0f, 0.4f) * (1.0f / 3.0f);
            d.Normalize();
            rays.origins.push_back(eye);
            rays.directions.push_back(d);
        }
    return rays;
}

// Origins scattered inside the sphere, directions uniform: every ray hits.
Rays incoherentRays()
{
    Rays rays;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> where(-0.5f, 0.5f), dir(-1.0f, 1.0f);
    while (rays.origins.size() < 1000000) {
        Vec3 d(dir(random), dir(random), dir(random));
        if (d.Dot(d) > 1.0f || d.Dot(d) < 1e-4f)
            continue;
        d.Normalize();
        rays.origins.push_back(Vec3(where(random), where(random), where(random)));
        rays.directions.push_back(d);
    }
    return rays;
}

struct RayScene {
    LibraryGuard library;
    std::unique_ptr<SphereMesh> sphere = makeSphere(1000000);
    ox::oxQBVH fromLinear, fromBinned;
    std::map<int, Rays> rays;
    RayScene()
    {
        fromLinear.buildFromMesh(ox::oxQBVH::eTrianglesEquations, *sphere->mesh, 4);
        ox::oxGenericBVHBuilder builder(ox::oxBVHTriangleContainer{*sphere->mesh});
        ox::oxGenericBVH bvh;
        builder.build(bvh);
        fromBinned.buildFromBVH(ox::oxQBVH::eTrianglesEquations, bvh, *sphere->mesh);
        rays[0] = coherentRays();
        rays[1] = incoherentRays();
    }
};

RayScene& rayScene()
{
    static RayScene scene;
    return scene;
}

struct Hit {
    float t;
    unsigned triangle;
};

double castOurs(const ox::oxQBVH& qbvh, const Rays& rays, std::vector<Hit>& hits)
{
    const double start = cpuMs();
    for (std::size_t r = 0; r < rays.origins.size(); ++r) {
        float t = INFINITY;
        Wm4::Vector2<float> uv;
        unsigned triangle;
        qbvh.intersectRay(rays.origins[r], rays.directions[r], 0.0f, t, uv, triangle, ox::oxQBVH::eBothSides);
        hits[r] = Hit{t, triangle};
    }
    return cpuMs() - start;
}

// Rays 0 coherent, 1 incoherent; the QBVH converted from the linear builder's
// hierarchy (as buildFromMesh makes it) and from the binned builder's.
void BM_Rays(benchmark::State& state)
{
    RayScene& scene = rayScene();
    const Rays& rays = scene.rays[int(state.range(0))];
    std::vector<Hit> linear(rays.origins.size()), binned(rays.origins.size());
    double linearMs = 0, binnedMs = 0;
    for (auto _ : state) {
        linearMs = castOurs(scene.fromLinear, rays, linear);
        binnedMs = castOurs(scene.fromBinned, rays, binned);
    }
    const double count = double(rays.origins.size());
    state.counters["rays"] = count;
    state.counters["ox_linear_ns_per_ray"] = linearMs * 1e6 / count;
    state.counters["ox_binned_ns_per_ray"] = binnedMs * 1e6 / count;
#if OX_BENCH_WITH_EMBREE
    EmbreeScene embree(*scene.sphere, "threads=1", RTC_BUILD_QUALITY_MEDIUM);
    std::vector<Hit> theirs(rays.origins.size());
    const double start = cpuMs();
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    for (std::size_t r = 0; r < rays.origins.size(); ++r) {
        RTCRayHit rh{};
        rh.ray.org_x = rays.origins[r][0], rh.ray.org_y = rays.origins[r][1], rh.ray.org_z = rays.origins[r][2];
        rh.ray.dir_x = rays.directions[r][0], rh.ray.dir_y = rays.directions[r][1],
        rh.ray.dir_z = rays.directions[r][2];
        rh.ray.tnear = 0.0f;
        rh.ray.tfar = INFINITY;
        rh.ray.mask = 0xFFFFFFFFu;
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(embree.scene, &context, &rh);
        theirs[r] = Hit{rh.hit.geomID == RTC_INVALID_GEOMETRY_ID ? INFINITY : rh.ray.tfar,
                        rh.hit.geomID == RTC_INVALID_GEOMETRY_ID ? ~0u : rh.hit.primID};
    }
    const double embreeMs = cpuMs() - start;
    // Ray by ray: the same triangle, or the same distance within float noise
    // (a ray through a shared edge may take either neighbour).
    const auto disagreements = [&](const std::vector<Hit>& ours) {
        double different = 0;
        for (std::size_t r = 0; r < ours.size(); ++r) {
            const bool oursHit = ours[r].triangle != ~0u, theirsHit = theirs[r].triangle != ~0u;
            if (oursHit != theirsHit)
                ++different;
            else if (oursHit && ours[r].triangle != theirs[r].triangle &&
                     std::fabs(ours[r].t - theirs[r].t) > 1e-4f * std::fmax(1.0f, theirs[r].t))
                ++different;
        }
        return different;
    };
    double hits = 0;
    for (const Hit& hit : theirs)
        hits += hit.triangle != ~0u;
    state.counters["embree_ns_per_ray"] = embreeMs * 1e6 / count;
    state.counters["embree_hits"] = hits;
    state.counters["linear_over_embree_ratio"] = linearMs / embreeMs;
    state.counters["binned_over_embree_ratio"] = binnedMs / embreeMs;
    state.counters["linear_disagreements"] = disagreements(linear);
    state.counters["binned_disagreements"] = disagreements(binned);
#endif
}
BENCHMARK(BM_Rays)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
