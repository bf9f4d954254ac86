// Picking and culling on generated scenes.
// - Pick latency on a 1,000,000-triangle scene (1000 meshes of 1000 small
//   triangles on a 10x10x10 lattice), against Embree 3 single-ray queries on
//   the same world-space triangles; Embree's BVH build is timed apart, and so
//   is our first pass over the rays, which builds the meshes' triangle trees.
//   The ratio counter is our pick time over Embree's.
// - The culler on a generated assembly of 100,000 geometry nodes (five levels
//   of ten children) along a camera path circling it: one frame per iteration,
//   for a scene that stands still, one that changes every frame, and the
//   frame that records the tree again after a change.
#include "scenegraph/bounds/oxCuller.h"
#include "scenegraph/bounds/oxPicker.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"

#include "platform/wm4/Wm4Math.h"
#include "platform/wm4/Wm4Matrix3.h"

#include <benchmark/benchmark.h>

#if OX_BENCH_WITH_EMBREE
#include <embree3/rtcore.h>
#endif

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

using Vec3 = Wm4::Vector3<float>;

// Ties the library's start and end to the lifetime of the object that holds it. Both scene structs
// keep one as their first member: C++ builds members in order and destroys them in reverse, so the
// library is up before the root node is made and ends only after the other members are gone.
// Moving it below root would break both.
struct LibraryGuard {
    LibraryGuard() { ox::initializeOxSceneGraph(); }
    ~LibraryGuard() { ox::terminateOxSceneGraph(); }
};

// Makes count loose triangles that share no vertices. Centres fall in a cube from -size to size
// and each corner lies within 8% of size of its centre, so with size 1 no coordinate goes beyond
// 1.08.
ox::oxPointer<ox::oxGeometry> soup(std::mt19937& rng, int count, float size)
{
    std::uniform_real_distribution<float> where(-size, size);
    std::uniform_real_distribution<float> offset(-size * 0.08f, size * 0.08f);
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    ox::oxPointer<ox::oxVertexBuffer> vertices = new ox::oxVertexBuffer(layout, 3 * count);
    ox::oxPointer<ox::oxIndexBuffer> indices = new ox::oxIndexBuffer(3 * count, ox::oxIndexBuffer::IBT_32);
    for (int t = 0; t < count; ++t) {
        const Vec3 c(where(rng), where(rng), where(rng));
        for (int k = 0; k < 3; ++k) {
            vertices->Position3(3 * t + k) = c + Vec3(offset(rng), offset(rng), offset(rng));
            // The indices simply count up, since no vertex is shared: triangle 2 uses vertices 6,
            // 7 and 8.
            indices->getData()[3 * t + k] = 3 * t + k;
        }
    }
    ox::oxPointer<ox::oxGeometry> geometry = new ox::oxGeometry(vertices.get(), indices.get(), false, -2);
    // The bound is computed from the positions, so this has to follow the loop that writes them.
    geometry->UpdateModelBound();
    return geometry;
}

// Three normally distributed components give an axis with no preferred direction, which three
// uniform ones would not. The angle covers a full turn.
Wm4::Matrix3<float> rotation(std::mt19937& rng)
{
    std::normal_distribution<float> n(0.0f, 1.0f);
    Vec3 axis(n(rng), n(rng), n(rng));
    // Normalize returns the length the vector had before. A draw too close to zero has no usable
    // direction, so the Z axis takes its place.
    if (axis.Normalize() < 1e-4f)
        axis = Vec3::UNIT_Z;
    return Wm4::Matrix3<float>(axis, std::uniform_real_distribution<float>(0.0f, 6.2831853f)(rng));
}

struct PickScene {
    LibraryGuard library;
    ox::oxPointer<ox::oxNode> root = new ox::oxNode();
    // Plain pointers without ownership: the meshes live as long as the tree under root holds them.
    // The order matters to buildEmbree, which numbers its triangles by it.
    std::vector<ox::oxGeometry*> meshes;
    // Parallel arrays: entry r of both makes up ray r.
    std::vector<Vec3> origins, directions;
};

// Builds the scene on the first call and hands the same one to each later caller. The benchmarks
// call it before their timed loops, so the construction is never measured. The fixed seed gives
// the same scene in each run of one build.
PickScene& pickScene()
{
    static PickScene scene = [] {
        PickScene s;
        std::mt19937 rng(2024);
        for (int x = 0; x < 10; ++x)
            for (int y = 0; y < 10; ++y) {
                // Each x, y pair gets a node of its own with ten meshes along z, so the tree has
                // 100 groups under the root rather than 1000 direct children.
                ox::oxPointer<ox::oxNode> row = new ox::oxNode();
                for (int z = 0; z < 10; ++z) {
                    ox::oxPointer<ox::oxGeometry> mesh = soup(rng, 1000, 1.0f);
                    mesh->editLocalTransform(true).SetRotate(rotation(rng));
                    mesh->editLocalTransform(true).SetTranslate(Vec3(3.0f * x, 3.0f * y, 3.0f * z));
                    row->attachChild(mesh.get());
                    s.meshes.push_back(mesh.get());
                }
                s.root->attachChild(row.get());
            }
        // Carries the local transforms down into world transforms once the tree is complete. The
        // picks and the world triangles copied for Embree both depend on it.
        s.root->UpdateGS(true);
        std::uniform_real_distribution<float> in(0.0f, 27.0f);
        for (int r = 0; r < 1024; ++r) {
            // The origins lie in a square 81 wide, centred on the 27-wide lattice and in front of
            // it at z = -40: a draw of 0 gives -27, 13.5 gives 13.5, and 27 would give 54.
            const Vec3 origin(in(rng)*3.0f - 27.0f, in(rng)*3.0f - 27.0f, -40.0f);
            s.origins.push_back(origin);
            // Aims at a random point inside the lattice. The direction is not normalised, so that
            // point lies at t = 1, but the ray goes on past it. Both engines get the same vector.
            // A ray can still pass between the small triangles and miss.
            s.directions.push_back(Vec3(in(rng), in(rng), in(rng)) - origin);
        }
        return s;
    }();
    return scene;
}

// One pass over every ray: the picker builds the triangle tree of each mesh
// a ray reaches on its first visit, and keeps it until the mesh changes.
void pickAllRays(PickScene& s, ox::oxPicker& picker)
{
    for (size_t r = 0; r < s.origins.size(); ++r) {
        picker.Execute(s.root.get(), s.origins[r], s.directions[r], 0.0f, Wm4::Math<float>::MAX_REAL);
        // Consumes the result, so that the optimiser cannot treat the pick as unused work.
        benchmark::DoNotOptimize(picker.GetClosestNonnegative().T);
    }
}

// The first pass after every mesh changed: the trees are built on the way.
// Per pick; the counter gives the whole pass.
void BM_PickOxFirstPass(benchmark::State& state)
{
    PickScene& s = pickScene();
    ox::oxPicker picker;
    // The triangles have random winding, so about half of them face away from any ray. Embree
    // reports hits on both sides by default; dropping back faces here would make the two answer
    // different questions.
    picker.ignoreBackfacingTriangles(false);
    double total = 0.0;
    for (auto _ : state) {
        // Touching every mesh makes the picker discard its trees, so each iteration starts without
        // them. It is kept out of the benchmark's clock, and the separate clock below starts only
        // after it.
        state.PauseTiming();
        for (ox::oxGeometry* mesh : s.meshes)
            mesh->UpdateModelBound();
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        pickAllRays(s, picker);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["pass_ms"] = total / double(state.iterations());
    // Three iterations over 1024 rays count as 3072 items, which turns the reported rate into
    // picks per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.origins.size()));
}
BENCHMARK(BM_PickOxFirstPass)->Unit(benchmark::kMillisecond)->Iterations(3);

// Picks once every tree stands.
void BM_PickOx(benchmark::State& state)
{
    PickScene& s = pickScene();
    ox::oxPicker picker;
    picker.ignoreBackfacingTriangles(false);
    // Builds the trees of all meshes these rays reach, so that the loop below measures queries
    // alone. The same picker has to be used for both.
    pickAllRays(s, picker);
    size_t r = 0, hits = 0;
    for (auto _ : state) {
        picker.Execute(s.root.get(), s.origins[r], s.directions[r], 0.0f, Wm4::Math<float>::MAX_REAL);
        hits += picker.GetClosestNonnegative().Intersected ? 1 : 0;
        // Goes round the 1024 rays, however many iterations the library chooses. If that number is
        // no multiple of 1024, some rays count once more than others, so the hit ratio can differ
        // slightly from Embree's even when both agree on each ray.
        r = (r + 1) % s.origins.size();
    }
    state.counters["hit_ratio"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_PickOx)->Unit(benchmark::kMicrosecond);

#if OX_BENCH_WITH_EMBREE
// Owns the two Embree handles and releases them on leaving scope, the scene before its device. A
// handle that is still null is skipped. Pass it by reference: a copy would release the same
// handles again.
struct EmbreeScene {
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
    ~EmbreeScene()
    {
        if (scene)
            rtcReleaseScene(scene);
        if (device)
            rtcReleaseDevice(device);
    }
};

// Copies all meshes into one Embree geometry of world-space triangles and builds the BVH over it.
// The device is limited to one thread, which holds for the build too.
void buildEmbree(EmbreeScene& e, const PickScene& s)
{
    e.device = rtcNewDevice("threads=1");
    e.scene = rtcNewScene(e.device);
    RTCGeometry geometry = rtcNewGeometry(e.device, RTC_GEOMETRY_TYPE_TRIANGLE);
    // The 1000 has to match the triangle count given to soup in pickScene, because both buffers
    // are sized from it while the loop below runs over each mesh's real quantity.
    const size_t triangles = s.meshes.size() * 1000;
    auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                          3 * sizeof(float), triangles * 3));
    auto* idx = static_cast<unsigned*>(
        rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), triangles));
    // Runs on across the meshes: triangle 5 of the third mesh is t = 2005, its coordinates start
    // at v[18045] and its indices at idx[6015].
    size_t t = 0;
    for (const ox::oxGeometry* mesh : s.meshes)
        for (int i = 0; i < mesh->GetTriangleQuantity(); ++i, ++t) {
            Wm4::Triangle3<float> tri;
            mesh->GetWorldTriangle(i, tri);
            for (int k = 0; k < 3; ++k) {
                v[9 * t + 3 * k + 0] = tri.V[k].X();
                v[9 * t + 3 * k + 1] = tri.V[k].Y();
                v[9 * t + 3 * k + 2] = tri.V[k].Z();
                idx[3 * t + k] = unsigned(3 * t + k);
            }
        }
    // The buffers must be filled before this commit. Attaching gives the scene its own reference,
    // so the local one can be released at once; committing the scene is the step that builds the
    // BVH.
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(e.scene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(e.scene);
}

void BM_EmbreeBuild(benchmark::State& state)
{
    PickScene& s = pickScene();
    for (auto _ : state) {
        // Declared inside the loop, so the measured time covers creating the device, copying the
        // triangles, building the BVH and releasing it all again.
        EmbreeScene e;
        buildEmbree(e, s);
        benchmark::DoNotOptimize(e.scene);
    }
}
BENCHMARK(BM_EmbreeBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// Asks for the nearest hit, as the picker does, and over the same range from 0 without an upper
// limit.
bool embreeHit(RTCScene scene, const Vec3& o, const Vec3& d)
{
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh{};
    rh.ray.org_x = o.X(), rh.ray.org_y = o.Y(), rh.ray.org_z = o.Z();
    rh.ray.dir_x = d.X(), rh.ray.dir_y = d.Y(), rh.ray.dir_z = d.Z();
    rh.ray.tnear = 0.0f;
    rh.ray.tfar = INFINITY;
    rh.ray.mask = 0xFFFFFFFFu;
    // Embree leaves this field alone on a miss, so it has to be set before the call. The zeroed
    // struct would hold 0, which is the ID of the one geometry attached here, and each miss would
    // count as a hit.
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &context, &rh);
    return rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
}

void BM_PickEmbree(benchmark::State& state)
{
    PickScene& s = pickScene();
    EmbreeScene e;
    buildEmbree(e, s);
    size_t r = 0, hits = 0;
    for (auto _ : state) {
        hits += embreeHit(e.scene, s.origins[r], s.directions[r]) ? 1 : 0;
        r = (r + 1) % s.origins.size();
    }
    state.counters["hit_ratio"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_PickEmbree)->Unit(benchmark::kMicrosecond);

// Both over the same 1024 rays, timed here so that the ratio comes out of one run.
void BM_PickRatioOxOverEmbree(benchmark::State& state)
{
    PickScene& s = pickScene();
    EmbreeScene e;
    buildEmbree(e, s);
    ox::oxPicker picker;
    picker.ignoreBackfacingTriangles(false);
    // Without this pass the first iteration would charge the building of the trees to our side,
    // while Embree's build is already done above.
    pickAllRays(s, picker);
    double ours = 0.0, theirs = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (size_t r = 0; r < s.origins.size(); ++r) {
            picker.Execute(s.root.get(), s.origins[r], s.directions[r], 0.0f, Wm4::Math<float>::MAX_REAL);
            benchmark::DoNotOptimize(picker.GetClosestNonnegative().T);
        }
        auto t1 = std::chrono::steady_clock::now();
        for (size_t r = 0; r < s.origins.size(); ++r)
            benchmark::DoNotOptimize(embreeHit(e.scene, s.origins[r], s.directions[r]));
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double, std::micro>(t1 - t0).count();
        theirs += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    // With two iterations this is 2048 picks. It scales the two times per pick but cancels out of
    // the ratio: 3 us against 1.5 us gives 2.0, so above 1 means ours is slower.
    const double picks = double(state.iterations()) * double(s.origins.size());
    state.counters["ox_us"] = ours / picks;
    state.counters["embree_us"] = theirs / picks;
    state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
}
BENCHMARK(BM_PickRatioOxOverEmbree)->Unit(benchmark::kMillisecond)->Iterations(2);
#endif

struct Assembly {
    LibraryGuard library;
    ox::oxPointer<ox::oxNode> root = new ox::oxNode();
    int geometries = 0;
};

// Builds the tree once, on the first call, and shares it among the culling benchmarks. Levels 0 to
// 4 hold 1, 10, 100, 1000 and 10,000 nodes, and the ten children of each level 4 node are the
// 100,000 geometries.
Assembly& assembly()
{
    static Assembly a = [] {
        Assembly s;
        std::mt19937 rng(77);
        // All leaves use the vertex and index buffers of this one mesh of 12 triangles, which
        // itself never joins the tree.
        ox::oxPointer<ox::oxGeometry> prototype = soup(rng, 12, 1.0f);
        std::uniform_real_distribution<float> where(-1.0f, 1.0f);
        struct Open {
            ox::oxNode* node;
            int level;
        };
        std::vector<Open> open{{s.root.get(), 0}};
        while (!open.empty()) {
            // Taken by value, because the push_back calls below may move the vector's storage.
            Open o = open.back();
            open.pop_back();
            // Shrinks by four per level: 400, 100, 25, 6.25, 1.5625. These add up to less than 533
            // per axis, so the whole assembly stays inside the camera's circle of radius 900.
            const float spread = 400.0f / float(1 << (2 * o.level));
            for (int c = 0; c < 10; ++c) {
                ox::oxPointer<ox::oxSpatial> child;
                if (o.level == 4) {
                    child = new ox::oxGeometry(prototype->getVertexBuffer(), prototype->getIndexBuffer(), false, -2);
                    static_cast<ox::oxGeometry*>(child.get())->UpdateModelBound();
                    ++s.geometries;
                } else {
                    ox::oxPointer<ox::oxNode> group = new ox::oxNode();
                    // The stack keeps a plain pointer. The node survives because child takes a
                    // reference before group goes out of scope, and attachChild then hands it to
                    // the tree.
                    open.push_back({group.get(), o.level + 1});
                    child = group.get();
                }
                child->editLocalTransform(true).SetTranslate(Vec3(where(rng), where(rng), where(rng)) * spread);
                o.node->attachChild(child.get());
            }
        }
        s.root->UpdateGS(true);
        return s;
    }();
    return a;
}

void aimAlongPath(ox::oxCamera& camera, int frame)
{
    const float angle = 0.05f * float(frame);
    const Vec3 eye(900.0f * std::cos(angle), 150.0f, 900.0f * std::sin(angle));
    Vec3 d = -eye;
    d.Normalize();
    // The view direction is never parallel to Y, since the eye is 900 out and only 150 up, so the
    // cross product cannot vanish. It is shorter than 1, though, and needs normalising; r.Cross(d)
    // does not, being made of two perpendicular unit vectors.
    Vec3 r = d.Cross(Vec3::UNIT_Y);
    r.Normalize();
    camera.SetFrame(eye, d, r.Cross(d), r);
    camera.SetFrustum(45.0f, 1.5f, 1.0f, 3000.0f);
}

// A scene that stands still: after its first frames the culler replays its
// flat record of the tree.
void BM_Cull100kNodes(benchmark::State& state)
{
    Assembly& a = assembly();
    ox::oxPointer<ox::oxCamera> camera = new ox::oxCamera;
    // Lives across all iterations because its record of the tree has to survive from frame to
    // frame; a new culler per frame would never get to replay one.
    ox::oxCuller culler;
    int frame = 0;
    size_t visible = 0;
    for (auto _ : state) {
        aimAlongPath(*camera, frame++);
        culler.SetCamera(camera.get());
        culler.ComputeVisibleSet(a.root.get(), nullptr, false);
        visible += culler.GetVisibleSet().size();
    }
    state.counters["geometries"] = a.geometries;
    state.counters["visible_avg"] = double(visible) / double(state.iterations());
}
BENCHMARK(BM_Cull100kNodes)->Unit(benchmark::kMillisecond);

// A scene that changes every frame (one culling mode rewritten): the culler
// walks the nodes and records nothing.
void BM_Cull100kNodesChanging(benchmark::State& state)
{
    Assembly& a = assembly();
    ox::oxPointer<ox::oxCamera> camera = new ox::oxCamera;
    ox::oxCuller culler;
    ox::oxSpatial* first = static_cast<ox::oxNode*>(a.root.get())->getChild(0);
    int frame = 0;
    for (auto _ : state) {
        // From the second frame on this writes the mode that is already set. The case relies on
        // the write itself counting as a change, and it leaves the shared tree as it was for the
        // other benchmarks.
        first->setCullingMode(ox::oxSpatial::CULLING_BY_BOUND);
        aimAlongPath(*camera, frame++);
        culler.SetCamera(camera.get());
        culler.ComputeVisibleSet(a.root.get(), nullptr, false);
        benchmark::DoNotOptimize(culler.GetVisibleSet().size());
    }
}
BENCHMARK(BM_Cull100kNodesChanging)->Unit(benchmark::kMillisecond);

// The frame that records the tree again after a change (the frames before
// it, which walk the nodes, are not timed).
void BM_Cull100kNodesRecording(benchmark::State& state)
{
    Assembly& a = assembly();
    ox::oxPointer<ox::oxCamera> camera = new ox::oxCamera;
    ox::oxCuller culler;
    ox::oxSpatial* first = static_cast<ox::oxNode*>(a.root.get())->getChild(0);
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        first->setCullingMode(ox::oxSpatial::CULLING_BY_BOUND);
        aimAlongPath(*camera, frame++);
        culler.SetCamera(camera.get());
        // Runs exactly as many unchanged frames as the culler waits for, so the timed call below
        // is the one that records. One fewer and it would time a walk; one more and it would time
        // a replay.
        for (int k = 0; k < ox::oxCuller::kStillFramesBeforeRecording; ++k)
            culler.ComputeVisibleSet(a.root.get(), nullptr, false);
        state.ResumeTiming();
        culler.ComputeVisibleSet(a.root.get(), nullptr, false);
        benchmark::DoNotOptimize(culler.GetVisibleSet().size());
    }
}
BENCHMARK(BM_Cull100kNodesRecording)->Unit(benchmark::kMillisecond);

} // namespace
