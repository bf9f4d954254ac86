// The marching-cubes remesher against the crossings of the same field sampled
// on the remesher's own grid: the vertices that marching cubes places.
#include "meshlib/distancefield/oxSurfacicDistanceField.h"
#include "meshlib/tests/oxDistanceFieldTestSupport.h"
#include "meshlib/tests/oxIsoSurfaceReference.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace ox {
namespace {

using dftest::Vec3;

TEST(DistanceFieldRemeshReference, MarchingCubesStayWithinACellOfTheGridCrossings)
{
    auto mesh = dftest::plainMesh(test::icosphere(2, 0.6f));
    oxSurfacicDistanceField field(mesh.get());
    const float offset = 0.08f;
    field.setSurfaceOffset(offset);
    const oxPointer<oxTriMesh> remeshed = field.remesh(0, false);
    ASSERT_TRUE(remeshed);

    // The remesher's grid: the vertex box grown by 1.5 offsets, cells of 0.8
    // offset, a power-of-two count around the box centre.
    oxBBox box;
    for (int v = 0; v < mesh->getVertexBuffer()->GetVertexQuantity(); ++v)
        box.selfExpand(mesh->getVertexBuffer()->Position3(v));
    box.selfGrow(1.5f * offset);
    const float h = 0.8f * offset;
    oxBBox::tAxis axis;
    const unsigned n = unsigned(box.getMaxExtent(axis) / h + 0.5f);
    unsigned l = 1;
    while (l < n)
        l *= 2;
    const Vec3 origin = box.getCenter() - Vec3(l * h * 0.5f, l * h * 0.5f, l * h * 0.5f);

    const int samples = int(l) + 1;
    const isoreference::Grid grid = isoreference::sample(
        samples, {origin.X(), origin.Y(), origin.Z()}, h, [&field, offset](const isoreference::Point& p) {
            return std::min(field.computePotential(Vec3(float(p[0]), float(p[1]), float(p[2]))), offset);
        });
    const std::vector<isoreference::Point> reference = isoreference::axisEdgeCrossings(grid);
    ASSERT_FALSE(reference.empty());

    const oxVertexBuffer& vb = *remeshed->getVertexBuffer();
    float worst = 0.0f;
    for (int v = 0; v < vb.GetVertexQuantity(); ++v) {
        const Vec3 p = vb.Position3(v);
        double best = 1e30;
        for (const isoreference::Point& q : reference) {
            const double dx = q[0] - p.X(), dy = q[1] - p.Y(), dz = q[2] - p.Z();
            best = std::min(best, dx * dx + dy * dy + dz * dz);
        }
        worst = std::max(worst, float(std::sqrt(best)));
    }
    EXPECT_LT(worst, h);
}

} // namespace
} // namespace ox
