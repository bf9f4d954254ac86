// The hull pipeline on a 128 x 128 depth cube map of a room with a ball
// (49k triangles before simplification), and point-set convex hulls, those of
// points on a sphere (every point on the hull) against Qhull's.
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/meshalgo/oxConvexHull.h"
#include "scenegraph/meshalgo/oxGenericHull.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <random>
#include <vector>

// Last: Qhull's headers define many short macros.
extern "C" {
#include <libqhull_r/qhull_ra.h>
}

namespace {

using Vec3 = Wm4::Vector3<float>;
using Vec3d = Wm4::Vector3<double>;

constexpr int kRes = 128;

// Faces are filled from the cameras' raw pointers, so the owning pointers are kept beside them in
// the same object and both last equally long.
struct CubeMap {
    std::array<ox::oxPointer<ox::oxCamera>, 6> cameras;
    std::array<ox::oxGenericHull::tDepthFace, 6> faces;
};

// Casts a ray from o and returns the parameter s of the nearest hit, in units of dir's length, not
// a distance. The origin must lie inside the room, since only the wall ahead on each axis is
// tried. From (0.5, 0.2, -0.3) along (1, 0, 0) the ball is missed and the wall gives (5 - 0.5) / 1
// = 4.5; along (1, 0, 1) the ball is met first, at about 0.86.
double roomWithBall(const Vec3d& o, const Vec3d& dir)
{
    const Vec3d low(-3, -2, -2), high(5, 2, 4), ball(2, 0, 1);
    double s = 1e30;
    for (int k = 0; k < 3; ++k) {
        // A zero component never reaches that pair of walls, and skipping it avoids the division
        // by zero. The smallest of the remaining exits is where the ray leaves the box.
        if (dir[k] > 0.0)
            s = std::min(s, (high[k] - o[k]) / dir[k]);
        else if (dir[k] < 0.0)
            s = std::min(s, (low[k] - o[k]) / dir[k]);
    }
    const Vec3d oc = o - ball;
    // The quadratic is a s^2 + 2 b s + c = 0 with b already halved, so the usual factors 4 and 2
    // drop out of the discriminant and the roots. 0.64 is the square of the ball's radius, 0.8.
    const double a = dir.Dot(dir), b = oc.Dot(dir), c = oc.Dot(oc) - 0.64;
    const double disc = b * b - a * c;
    // The discriminant is tested first, so no square root of a negative number is taken. Only the
    // nearer root counts, and one behind the origin is refused.
    if (disc >= 0.0 && (-b - std::sqrt(disc)) / a > 0.0)
        s = std::min(s, (-b - std::sqrt(disc)) / a);
    return s;
}

// Built on the first call and shared by the benchmarks that follow, so they all work on identical
// depths.
const CubeMap& cubeMap()
{
    static const CubeMap map = [] {
        // Entry i of d and entry i of u belong to the same face: viewing direction and up vector.
        // Each pair must be perpendicular unit vectors, or the cross product below would not
        // complete an orthonormal frame.
        const Vec3 d[6] = {Vec3(-1, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, -1), Vec3(0, 0, 1), Vec3(0, -1, 0), Vec3(0, 1, 0)};
        const Vec3 u[6] = {Vec3(0, 1, 0), Vec3(0, 1, 0), Vec3(0, 1, 0), Vec3(0, 1, 0), Vec3(0, 0, -1), Vec3(0, 0, 1)};
        // These must equal the near and far distances given to SetFrustum, because the depth
        // formula below encodes with them.
        const double n = 0.1, f = 100.0;
        CubeMap out;
        for (int face = 0; face < 6; ++face) {
            const Vec3 r = d[face].Cross(u[face]);
            out.cameras[size_t(face)] = new ox::oxCamera();
            out.cameras[size_t(face)]->SetFrame(Vec3(0.5f, 0.2f, -0.3f), d[face], u[face], r);
            // Half extent 0.1 at near distance 0.1 means a 90 degree opening both ways, so the six
            // views meet at their edges without gap or overlap. It also lets a pixel's ray be
            // written as direction + xn * right + yn * up.
            out.cameras[size_t(face)]->SetFrustum(-0.1f, 0.1f, -0.1f, 0.1f, 0.1f, 100.0f);
            std::vector<double> depth(size_t(kRes * kRes));
            for (int y = 0; y < kRes; ++y)
                for (int x = 0; x < kRes; ++x) {
                    // Pixel centres in -1 to 1: x = 0 gives 1/128 - 1 = -0.9921875 and x = 127
                    // gives 0.9921875. Row 0 lies on the side away from the up vector.
                    const double xn = (2.0 * x + 1.0) / kRes - 1.0, yn = (2.0 * y + 1.0) / kRes - 1.0;
                    const Vec3d ray = Vec3d(r.X(), r.Y(), r.Z()) * xn +
                                      Vec3d(u[face].X(), u[face].Y(), u[face].Z()) * yn +
                                      Vec3d(d[face].X(), d[face].Y(), d[face].Z());
                    // The ray has exactly one unit of the viewing direction in it, so s is already
                    // the depth along the camera's axis and needs no projection. It is capped at
                    // the far plane.
                    const double s = std::min(roomWithBall(Vec3d(0.5, 0.2, -0.3), ray), f);
                    // Perspective depth in -1 to 1, not linear in s: s = 0.1 gives -1, s = 100
                    // gives 1, and a wall at s = 4.5 already gives about 0.9575.
                    depth[size_t(y * kRes + x)] = (f + n) / (f - n) - 2.0 * f * n / ((f - n) * s);
                }
            out.faces[size_t(face)] = {out.cameras[size_t(face)].get(), depth};
        }
        return out;
    }();
    return map;
}

const ox::oxGenericHull::tConeHull kCone{Vec3(0, 1, 0), 6.0f, 3.14159265f};

void BM_ComputeHullFromDepthCubeMap(benchmark::State& state)
{
    ox::initializeOxSceneGraph();
    Vec3 low, high;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ox::oxGenericHull::ComputeHullFromDepthCubeMap(cubeMap().faces.data(), 2, kCone, 0.05f, low, high));
    ox::terminateOxSceneGraph();
}
BENCHMARK(BM_ComputeHullFromDepthCubeMap)->Unit(benchmark::kMillisecond);

// The hull is simplified in place, so every iteration needs a fresh one; it is built while the
// timer is paused. The point passed along is the one the cube map's cameras stand at.
void BM_SimplifyHull(benchmark::State& state)
{
    ox::initializeOxSceneGraph();
    Vec3 low, high;
    for (auto _ : state) {
        state.PauseTiming();
        ox::oxPointer<ox::oxTriMesh> hull =
            ox::oxGenericHull::ComputeHullFromDepthCubeMap(cubeMap().faces.data(), 2, kCone, 0.05f, low, high);
        state.ResumeTiming();
        ox::oxGenericHull::SimplifyHull(hull.get(), Vec3(0.5f, 0.2f, -0.3f));
        state.counters["triangles"] = hull->GetTriangleQuantity();
    }
    ox::terminateOxSceneGraph();
}
BENCHMARK(BM_SimplifyHull)->Unit(benchmark::kMillisecond);

// Building and simplifying the hull happen once, ahead of the loop, so only the projection is
// timed. The low and high corners come from the hull computation and are passed on unchanged.
void BM_ProjectMeshOntoDepthMap(benchmark::State& state)
{
    ox::initializeOxSceneGraph();
    Vec3 low, high;
    ox::oxPointer<ox::oxTriMesh> hull =
        ox::oxGenericHull::ComputeHullFromDepthCubeMap(cubeMap().faces.data(), 2, kCone, 0.05f, low, high);
    ox::oxGenericHull::SimplifyHull(hull.get(), Vec3(0.5f, 0.2f, -0.3f));
    for (auto _ : state)
        ox::oxGenericHull::ProjectMeshOntoDepthMap(cubeMap().faces.data(), kCone, hull.get(), low, high, 0.0f);
    ox::terminateOxSceneGraph();
}
BENCHMARK(BM_ProjectMeshOntoDepthMap)->Unit(benchmark::kMillisecond);

void BM_PointSetConvexHull(benchmark::State& state)
{
    // A fixed seed gives the same cloud in every run, which keeps timings and plane counts
    // comparable.
    std::mt19937 random(5u);
    std::normal_distribution<double> coordinate;
    std::list<Vec3d> points;
    for (int i = 0; i < state.range(0); ++i)
        points.emplace_back(coordinate(random), coordinate(random), coordinate(random));
    for (auto _ : state) {
        std::list<Wm4::Vector4<double>> planes;
        ox::oxConvexHull::ComputePointSetConvexHull(points, planes, 1e-9);
        state.counters["planes"] = double(planes.size());
    }
}
BENCHMARK(BM_PointSetConvexHull)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Normalised triples of independent Gaussian values are spread evenly over directions, unlike
// normalised points of a cube. The result holds exactly count points at radius 10, up to rounding.
std::list<Vec3d> spherePoints(int count)
{
    std::mt19937 random(7u);
    std::normal_distribution<double> coordinate;
    std::list<Vec3d> points;
    while (int(points.size()) < count) {
        Vec3d p(coordinate(random), coordinate(random), coordinate(random));
        // Normalize returns the length before scaling. Near-zero vectors are dropped, as their
        // direction is unreliable, and the loop draws again until the count is met.
        if (p.Normalize() > 1e-3)
            points.push_back(p * 10.0);
    }
    return points;
}

// Triangulated hull facets as Qhull builds them ("Qt"); -1 when it fails.
int qhullFacets(const std::vector<coordT>& coordinates)
{
    qhT state;
    qhT* qh = &state;
    qh_zero(qh, stderr);
    char options[] = "qhull Qt";
    // The argument False tells Qhull that the coordinates stay the caller's, so it does not free
    // the vector's storage.
    const int failed = qh_new_qhull(qh, 3, int(coordinates.size() / 3), const_cast<coordT*>(coordinates.data()), False,
                                    options, nullptr, stderr);
    // Has to be read before the state is freed below.
    const int facets = failed ? -1 : qh->num_facets;
    // Qhull releases its memory in two steps, the long blocks here and the pooled short ones next.
    // Both also run after a failed build.
    qh_freeqhull(qh, !qh_ALL);
    int stillLong = 0, totalLong = 0;
    qh_memfreeshort(qh, &stillLong, &totalLong);
    return facets;
}

// Faces of a box of nx x ny x nz grid steps sampled on the grid, every face
// on its own as a tessellated CAD part gives them (edge points repeated).
std::list<Vec3d> gridBoxPoints(int nx, int ny, int nz)
{
    std::list<Vec3d> points;
    const int size[3] = {nx, ny, nz};
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            // The other two axes in cyclic order. For 40 x 20 x 10 steps the faces give 2 * (21 *
            // 11 + 11 * 41 + 41 * 21) = 3086 points.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            for (int i = 0; i <= size[u]; ++i)
                for (int j = 0; j <= size[v]; ++j) {
                    Vec3d p;
                    // Multiples of 0.25 are exact in binary, so the points of a face are coplanar
                    // without any rounding.
                    p[axis] = 0.25 * side * size[axis];
                    p[u] = 0.25 * i;
                    p[v] = 0.25 * j;
                    points.push_back(p);
                }
        }
    return points;
}

// Both hulls of the same points in each iteration, timed apart; the
// iteration's time is ours, qhull_ms Qhull's and ratio ours / Qhull's.
// Returns Qhull's triangle count.
int hullAgainstQhull(benchmark::State& state, const std::list<Vec3d>& points)
{
    // Qhull wants a flat xyz array; it is made outside the loop so that the conversion counts for
    // neither side.
    std::vector<coordT> coordinates;
    for (const Vec3d& p : points)
        coordinates.insert(coordinates.end(), {p.X(), p.Y(), p.Z()});
    double ours = 0.0, theirs = 0.0;
    size_t planes = 0;
    int facets = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::list<Wm4::Vector4<double>> list;
        ox::oxConvexHull::ComputePointSetConvexHull(points, list, 0.0);
        const auto t1 = std::chrono::steady_clock::now();
        facets = qhullFacets(coordinates);
        const auto t2 = std::chrono::steady_clock::now();
        planes = list.size();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        ours += seconds;
        theirs += std::chrono::duration<double>(t2 - t1).count();
        // Used as the iteration's time only because the callers register with UseManualTime.
        state.SetIterationTime(seconds);
    }
    state.counters["points"] = double(points.size());
    state.counters["planes"] = double(planes);
    state.counters["qhull_facets"] = facets;
    state.counters["qhull_ms"] = 1e3 * theirs / double(state.iterations());
    // Ratio of the summed times, so a value below 1 means that our hull was the faster one.
    state.counters["ratio"] = ours / theirs;
    return facets;
}

// By Euler's formula a closed triangulated surface with n vertices has 2n - 4 triangles: 10000
// points must give 19996.
void BM_SpherePointHullAgainstQhull(benchmark::State& state)
{
    const std::list<Vec3d> points = spherePoints(int(state.range(0)));
    // Every point is a vertex: 2n - 4 triangles for both, or the inputs differ.
    if (hullAgainstQhull(state, points) != int(2 * points.size() - 4))
        state.SkipWithError("Qhull did not triangulate every point");
}
BENCHMARK(BM_SpherePointHullAgainstQhull)->Arg(10000)->Arg(40000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Exactly coplanar and repeated points, most of them on the hull's faces.
void BM_GridBoxHullAgainstQhull(benchmark::State& state)
{
    // The sides keep the proportion 4 : 2 : 1 as long as the argument is divisible by 4; 160 gives
    // 160 x 80 x 40 steps and 45926 points.
    const std::list<Vec3d> points =
        gridBoxPoints(int(state.range(0)), int(state.range(0)) / 2, int(state.range(0)) / 4);
    // A box: Qhull merges each face into one facet, two triangles with "Qt".
    if (hullAgainstQhull(state, points) != 12)
        state.SkipWithError("Qhull did not find the box");
}
BENCHMARK(BM_GridBoxHullAgainstQhull)->Arg(40)->Arg(160)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ConvexHullMesh(benchmark::State& state)
{
    ox::initializeOxSceneGraph();
    std::mt19937 random(6u);
    std::normal_distribution<double> coordinate;
    std::list<Vec3d> points;
    for (int i = 0; i < 2000; ++i)
        points.emplace_back(coordinate(random), coordinate(random), coordinate(random));
    std::list<Wm4::Vector4<double>> planes;
    ox::oxConvexHull::ComputePointSetConvexHull(points, planes, 0.0);
    ox::oxConvexHull hull;
    hull.splicePlaneList(planes);
    for (auto _ : state)
        benchmark::DoNotOptimize(hull.computeMesh(0.0, 10.0));
    // Counted from the hull, since the local list was handed over to it above.
    state.counters["planes"] = double(hull.getPlanes().size());
    ox::terminateOxSceneGraph();
}
BENCHMARK(BM_ConvexHullMesh)->Unit(benchmark::kMillisecond);

} // namespace
