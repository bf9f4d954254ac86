// Minimum distance between tessellated spheres, tori and gears against FCL
// 0.7's distance() over OBBRSS hierarchies (libfcl-dev, benchmark only).
// - Shapes of 10k to 2M triangles per object (arguments: triangles, shape
//   0 sphere / 1 torus / 2 gear, gap in tenths of the size), at gaps from
//   overlap to ten times their size.
// - "search": our best-first search alone (computeMinimumDistance on two
//   geometry-data features) against FCL's query on built models.
// - "request": our whole request (merging the geometry, building the
//   hierarchy, the search) against FCL's model build plus query.
// Both answers are compared: FCL's distance must lie within our error (plus
// float rounding); overlapping pairs must both answer 0.
// Counters: ms per operation and our time over FCL's ("*_ratio"; goals:
// search within 2x, request within 3x).
#include "measure/bench/oxMeasureBenchSupport.h"
#include "measure/cache/detail/oxMeasureWork.h"
#include "measure/cache/oxMeasureCache.h"
#include "measure/distance/oxMinimumDistance.h"
#include "measure/features/oxGeometryDataFeature.h"
#include "measure/measurement/oxGeometryHolder.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include <benchmark/benchmark.h>

#include <fcl/fcl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Vec3 = Wm4::Vector3<float>;
using ox::bench::millis;

struct Shape {
    ox::oxPointer<ox::oxVertexBuffer> vertices;
    ox::oxPointer<ox::oxIndexBuffer> indices;
    std::vector<fcl::Vector3d> fclVertices;
    std::vector<fcl::Triangle> fclTriangles;
    float size = 0;
    // FCL answers 0 for a model holding a NaN vertex, so a row on such input compares nothing.
    bool finite = true;
};

// A (u, v) grid of rings x 2 rings quads on a parametric surface.
template <class Surface>
Shape makeShape(unsigned triangles, Surface&& surface, float size)
{
    const unsigned rings = std::max(4u, unsigned(std::sqrt(double(triangles) / 4.0)));
    const unsigned columns = 2 * rings;
    Shape shape;
    shape.size = size;
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    shape.vertices = new ox::oxVertexBuffer(layout, int((rings + 1) * (columns + 1)));
    shape.vertices->setResourceState(ox::oxDynamicLoadingResource::DRS_UNCONTROLLED);
    for (unsigned i = 0; i <= rings; ++i)
        for (unsigned j = 0; j <= columns; ++j) {
            const Vec3 p = surface(float(i) / float(rings), float(j) / float(columns));
            shape.vertices->Position3(int(i * (columns + 1) + j)) = p;
            shape.finite = shape.finite && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
            shape.fclVertices.emplace_back(p[0], p[1], p[2]);
        }
    std::vector<int> indices;
    for (unsigned i = 0; i < rings; ++i)
        for (unsigned j = 0; j < columns; ++j) {
            const int a = int(i * (columns + 1) + j), b = a + 1, c = a + int(columns + 1), d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
            shape.fclTriangles.emplace_back(a, c, b);
            shape.fclTriangles.emplace_back(b, c, d);
        }
    shape.indices = new ox::oxIndexBuffer(int(indices.size()), ox::oxIndexBuffer::IBT_32);
    shape.indices->setResourceState(ox::oxDynamicLoadingResource::DRS_UNCONTROLLED);
    std::copy(indices.begin(), indices.end(), shape.indices->getData());
    return shape;
}

Shape sphere(unsigned triangles)
{
    return makeShape(
        triangles,
        [](float u, float v) {
            const float theta = u * 3.14159265f, phi = v * 6.2831853f;
            return Vec3(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
        },
        2.0f);
}

Shape torus(unsigned triangles)
{
    return makeShape(
        triangles,
        [](float u, float v) {
            const float a = u * 6.2831853f, b = v * 6.2831853f;
            const float r = 1.0f + 0.35f * std::cos(a);
            return Vec3(r * std::cos(b), r * std::sin(b), 0.35f * std::sin(a));
        },
        2.7f);
}

// A spur gear: a disc whose rim carries trapezoidal teeth, its faces flat and
// rounded into the rim, closed at both poles.
Shape gear(unsigned triangles)
{
    return makeShape(
        triangles,
        [](float u, float v) {
            constexpr float kTeeth = 24.0f;
            const float theta = u * 3.14159265f, phi = v * 6.2831853f;
            // Flat faces: the profile's radius rises fast from the poles and stays near 1.
            // sin(float pi) is slightly negative, and a negative base would make the
            // last ring NaN.
            const float s = std::pow(std::max(0.0f, std::sin(theta)), 0.15f);
            const float tooth = std::clamp(2.5f * std::sin(kTeeth * phi), -1.0f, 1.0f);
            const float radius = s * (1.0f + 0.08f * tooth);
            return Vec3(radius * std::cos(phi), radius * std::sin(phi), 0.25f * std::cos(theta));
        },
        2.2f);
}

std::shared_ptr<ox::oxGeometryHolder> holderOf(const Shape& shape, float offset)
{
    ox::oxGenericTransformation<float> T;
    T.SetTranslate(Vec3(offset, 0.1f, 0.05f));
    return ox::oxMeasureCache::CreateGeometryHolder(shape.vertices.get(), shape.indices.get(), T, false, nullptr);
}

ox::oxPointer<ox::oxGeometryDataFeature> ourFeature(const Shape& shape, float offset)
{
    ox::oxPointer<ox::oxGeometryDataFeature> data(new ox::oxGeometryDataFeature(ox::oxGenericTransformation<float>()));
    ox::detail::fillGeometryDataFeature(*holderOf(shape, offset), *data, nullptr);
    return data;
}

std::shared_ptr<fcl::BVHModel<fcl::OBBRSSd>> fclModel(const Shape& shape)
{
    auto model = std::make_shared<fcl::BVHModel<fcl::OBBRSSd>>();
    model->beginModel();
    model->addSubModel(shape.fclVertices, shape.fclTriangles);
    model->endModel();
    return model;
}

double fclDistance(const std::shared_ptr<fcl::BVHModel<fcl::OBBRSSd>>& a,
                   const std::shared_ptr<fcl::BVHModel<fcl::OBBRSSd>>& b, float offset)
{
    fcl::Transform3d ta = fcl::Transform3d::Identity(), tb = fcl::Transform3d::Identity();
    ta.translation() = fcl::Vector3d(0.0, 0.1, 0.05);
    tb.translation() = fcl::Vector3d(offset, 0.1, 0.05);
    fcl::CollisionObjectd oa(a, ta), ob(b, tb);
    fcl::DistanceRequestd request(true);
    fcl::DistanceResultd result;
    fcl::distance(&oa, &ob, request, result);
    return std::max(0.0, result.min_distance);
}

void BM_Distance(benchmark::State& state)
{
    static ox::bench::SceneGraphGuard guard;
    const unsigned triangles = unsigned(state.range(0));
    const long kind = state.range(1); // 0 sphere, 1 torus, 2 gear
    const float gapFactor = float(state.range(2)) / 10.0f; // in units of the shape size; negative: overlap
    const Shape shape = kind == 2 ? gear(triangles) : kind == 1 ? torus(triangles) : sphere(triangles);
    const float offset = shape.size * (1.0f + gapFactor);
    const int repeats = triangles > 200000 ? 1 : 5;
    if (!shape.finite) {
        state.SkipWithError("the generated shape has a non-finite vertex");
        return;
    }

    auto a = ourFeature(shape, 0.0f);
    auto b = ourFeature(shape, offset);
    const auto fa = fclModel(shape), fb = fclModel(shape);
    ox::oxDistanceResult ours{};
    double theirs = 0.0;
    for (auto _ : state) {
        Vec3 p, q;
        bool swapped = false;
        const double search = millis(
            [&] { ours = ox::computeMinimumDistance(a.get(), b.get(), {}, {}, nullptr, p, q, swapped); }, repeats);
        const double query = millis([&] { theirs = fclDistance(fa, fb, offset - 0.0f); }, repeats);
        const double request = millis(
            [&] {
                auto x = ourFeature(shape, 0.0f);
                auto y = ourFeature(shape, offset);
                ours = ox::computeMinimumDistance(x.get(), y.get(), {}, {}, nullptr, p, q, swapped);
            },
            1);
        const double build = millis([&] { benchmark::DoNotOptimize(fclModel(shape)); }, 1) * 2.0;
        state.counters["search_ms"] = search;
        state.counters["fcl_query_ms"] = query;
        state.counters["search_ratio"] = search / query;
        state.counters["request_ms"] = request;
        state.counters["fcl_build_query_ms"] = build + query;
        state.counters["request_ratio"] = request / (build + query);
    }
    state.counters["distance"] = ours.length;
    state.counters["fcl_distance"] = theirs;
    const double slack = 1e-5 * std::max(1.0, double(ours.length));
    if (std::fabs(ours.length - theirs) > ours.error + slack) {
        char message[160];
        std::snprintf(message, sizeof message, "the distances disagree beyond our error: ours %.7g +- %.3g, FCL %.7g",
                      double(ours.length), double(ours.error), theirs);
        state.SkipWithError(message);
    }
}

} // namespace

BENCHMARK(BM_Distance)
    ->ArgsProduct({{10000, 100000, 1000000, 2000000}, {0, 1, 2}, {-5, 1, 100}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
