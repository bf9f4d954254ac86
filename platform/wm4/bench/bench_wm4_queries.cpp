// Cost of the triangle queries the picker, the collision groups and the
// measurement use, next to a straightforward implementation of the same work.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "platform/wm4/Wm4DistTriangle3Triangle3.h"
#include "platform/wm4/Wm4IntrRay3Triangle3.h"
#include "platform/wm4/Wm4IntrTriangle3Triangle3.h"

using namespace Wm4;

namespace {

// Number of prepared inputs. Each benchmark wraps its index at this value, so it must match the
// length of the scene vectors.
constexpr int kCount = 4096;

// The three vectors are matched by index: ray i is aimed near triangle i, and triangle i is tested
// against other i.
struct Scene {
    std::vector<Triangle3f> triangles;
    std::vector<Triangle3f> others;
    std::vector<Ray3f> rays;
};

// The scene is built once, on the first call, and then shared read-only, so the benchmarks all see
// the same inputs.
const Scene& GetScene()
{
    static const Scene scene = [] {
        Scene s;
        // The fixed seed repeats the same scene from run to run of one build; the distribution's
        // values may differ between standard libraries.
        std::mt19937 engine(5);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        auto point = [&](float range) { return Vector3f(unit(engine), unit(engine), unit(engine)) * range; };
        for (int i = 0; i < kCount; ++i) {
            // Corners are scattered around a random centre, each offset by up to 1 per axis, so
            // coordinates stay within -2 to 2 and many pairs come close to each other.
            Vector3f c = point(1.0f);
            s.triangles.emplace_back(c + point(1.0f), c + point(1.0f), c + point(1.0f));
            Vector3f d = point(1.0f);
            s.others.emplace_back(d + point(1.0f), d + point(1.0f), d + point(1.0f));
            Vector3f origin = point(4.0f);
            // At t = 1 the ray is at c plus an offset of at most 0.5 per axis, so it passes near
            // the triangle and the set holds more than plain misses.
            s.rays.emplace_back(origin, c - origin + point(0.5f));
        }
        return s;
    }();
    return scene;
}

// Textbook ray/triangle test (Moller-Trumbore), one division per candidate.
bool ReferenceRayTriangle(const Ray3f& ray, const Triangle3f& tri, float& t, float& u, float& v)
{
    // Solves origin + t * direction = V[0] + u * e1 + v * e2 for t, u and v.
    Vector3f e1 = tri.V[1] - tri.V[0], e2 = tri.V[2] - tri.V[0];
    Vector3f p = ray.Direction.Cross(e2);
    float det = e1.Dot(p);
    // A determinant near zero means the ray runs almost parallel to the plane. Taking the absolute
    // value accepts hits from both sides.
    if (std::fabs(det) <= 1e-6f)
        return false;
    float inv = 1.0f / det;
    Vector3f s = ray.Origin - tri.V[0];
    u = s.Dot(p) * inv;
    // Leaves before the second cross product is computed. t is assigned only after both range
    // tests, so callers may read it only when the result is true.
    if (u < 0.0f || u > 1.0f)
        return false;
    Vector3f q = s.Cross(e1);
    v = ray.Direction.Dot(q) * inv;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    t = e2.Dot(q) * inv;
    return t >= 0.0f;
}

// Whether segment p q crosses triangle tri: plane crossing, then three edge sides.
bool ReferenceSegmentTriangle(const Vector3f& p, const Vector3f& q, const Triangle3f& tri)
{
    // The normal is not scaled to unit length, since only signs and a ratio of the two plane
    // distances are used.
    Vector3f n = (tri.V[1] - tri.V[0]).Cross(tri.V[2] - tri.V[0]);
    float sp = n.Dot(p - tri.V[0]), sq = n.Dot(q - tri.V[0]);
    // Equal distances mean the segment is parallel to the plane or lies in it; rejecting them also
    // keeps the divisor below from being zero.
    if ((sp > 0.0f && sq > 0.0f) || (sp < 0.0f && sq < 0.0f) || sp == sq)
        return false;
    // With sp = 3 and sq = -1 the factor is 3/4, so the crossing lies three quarters of the way
    // from p to q.
    Vector3f x = p + (q - p) * (sp / (sp - sq));
    for (int i = 0; i < 3; ++i) {
        // The crossing must be on the inner side of every edge; a value of 0, on the edge itself,
        // still counts as inside.
        if (n.Dot((tri.V[(i + 1) % 3] - tri.V[i]).Cross(x - tri.V[i])) < 0.0f)
            return false;
    }
    return true;
}

// Triangles in general position meet when an edge of one crosses the other.
bool ReferenceTriangleTriangle(const Triangle3f& a, const Triangle3f& b)
{
    // Runs up to six segment tests and stops at the first crossing, so pairs that do not meet cost
    // the most.
    for (int i = 0; i < 3; ++i) {
        if (ReferenceSegmentTriangle(a.V[i], a.V[(i + 1) % 3], b))
            return true;
        if (ReferenceSegmentTriangle(b.V[i], b.V[(i + 1) % 3], a))
            return true;
    }
    return false;
}

void BM_RayTriangle_Wm4Find(benchmark::State& state)
{
    // Fetched before the loop, so building the scene is not timed. The query object is made inside
    // the loop and its construction is part of the measured cost.
    const Scene& s = GetScene();
    int i = 0, hits = 0;
    for (auto _ : state) {
        IntrRay3Triangle3f query(s.rays[i], s.triangles[i]);
        if (query.Find()) {
            ++hits;
            // Keeps the compiler from removing the work whose result is otherwise unused.
            benchmark::DoNotOptimize(query.GetRayT());
        }
        i = (i + 1) % kCount;
    }
    // Share of iterations that hit, for instance 25 for 1024 hits in 4096. Comparing it with the
    // reference shows whether both sides answer alike on the same inputs.
    state.counters["hit%"] = 100.0 * hits / double(state.iterations());
}
BENCHMARK(BM_RayTriangle_Wm4Find);

void BM_RayTriangle_Reference(benchmark::State& state)
{
    const Scene& s = GetScene();
    int i = 0, hits = 0;
    for (auto _ : state) {
        float t, u, v;
        if (ReferenceRayTriangle(s.rays[i], s.triangles[i], t, u, v)) {
            ++hits;
            benchmark::DoNotOptimize(t);
        }
        i = (i + 1) % kCount;
    }
    state.counters["hit%"] = 100.0 * hits / double(state.iterations());
}
BENCHMARK(BM_RayTriangle_Reference);

void BM_TriangleTriangle_Wm4Test(benchmark::State& state)
{
    const Scene& s = GetScene();
    int i = 0, hits = 0;
    for (auto _ : state) {
        IntrTriangle3Triangle3f query(s.triangles[i], s.others[i]);
        // The result feeds the counter, which is reported at the end, so it needs no further
        // protection from the optimiser.
        hits += query.Test() ? 1 : 0;
        i = (i + 1) % kCount;
    }
    state.counters["hit%"] = 100.0 * hits / double(state.iterations());
}
BENCHMARK(BM_TriangleTriangle_Wm4Test);

void BM_TriangleTriangle_Wm4Find(benchmark::State& state)
{
    const Scene& s = GetScene();
    int i = 0, hits = 0;
    for (auto _ : state) {
        IntrTriangle3Triangle3f query(s.triangles[i], s.others[i]);
        if (query.Find()) {
            ++hits;
            // The point is read only after Find has reported a hit.
            benchmark::DoNotOptimize(query.GetPoint(0));
        }
        i = (i + 1) % kCount;
    }
    state.counters["hit%"] = 100.0 * hits / double(state.iterations());
}
BENCHMARK(BM_TriangleTriangle_Wm4Find);

void BM_TriangleTriangle_Reference(benchmark::State& state)
{
    const Scene& s = GetScene();
    int i = 0, hits = 0;
    for (auto _ : state) {
        hits += ReferenceTriangleTriangle(s.triangles[i], s.others[i]) ? 1 : 0;
        i = (i + 1) % kCount;
    }
    state.counters["hit%"] = 100.0 * hits / double(state.iterations());
}
BENCHMARK(BM_TriangleTriangle_Reference);

void BM_TriangleTriangle_Wm4MovingTest(benchmark::State& state)
{
    const Scene& s = GetScene();
    // The velocities differ, so the triangles move relative to each other: the first moves by
    // (0.5, 0.5, -0.25) per unit of time as seen from the second.
    const Vector3f velocity0(0.5f, 0, 0), velocity1(0, -0.5f, 0.25f);
    int i = 0, hits = 0;
    for (auto _ : state) {
        IntrTriangle3Triangle3f query(s.triangles[i], s.others[i]);
        hits += query.Test(1.0f, velocity0, velocity1) ? 1 : 0;
        i = (i + 1) % kCount;
    }
    state.counters["hit%"] = 100.0 * hits / double(state.iterations());
}
BENCHMARK(BM_TriangleTriangle_Wm4MovingTest);

void BM_TriangleTriangle_Wm4Distance(benchmark::State& state)
{
    const Scene& s = GetScene();
    int i = 0;
    for (auto _ : state) {
        DistTriangle3Triangle3f query(s.triangles[i], s.others[i]);
        // Every pair has a distance, so there is no hit share to report and this is the only use
        // of the result.
        benchmark::DoNotOptimize(query.GetSquared());
        i = (i + 1) % kCount;
    }
}
BENCHMARK(BM_TriangleTriangle_Wm4Distance);

} // namespace
