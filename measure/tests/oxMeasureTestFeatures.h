/*
 * Turns plain coordinates into features, meshes and geometry holders, so that a measurement test
 * can state its input in one expression. Results come back in counted or shared pointers that own
 * them. Triangles take a longer path: a mesh goes into a holder, and the holder is merged into a
 * data feature. Suites that use a cache derive from the fixture, which keeps the system library
 * running around them.
 */
#pragma once

#include "measure/cache/detail/oxMeasureWork.h"
#include "measure/cache/oxMeasureCache.h"
#include "measure/features/oxArcOfCircleFeature.h"
#include "measure/features/oxGeometryDataFeature.h"
#include "measure/features/oxLineFeature.h"
#include "measure/features/oxPointFeature.h"
#include "measure/measurement/oxGeometryHolder.h"

#include "contouring/testsupport/oxTestContouringScenes.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include "system/oxSystem.h"

#include "platform/wm4/Wm4Vector3.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Features and meshes shared by the measurement tests.
namespace ox::measuretest {

using Vec3 = Wm4::Vector3<float>;

// Suites with a measure cache: its workers, locks and log run on the full system library.
class SystemTest : public ::testing::Test {
protected:
    // Both functions run once per suite, so its tests share one started library.
    static void SetUpTestSuite() { initializeOxSystem(InitType::SystemFull); }
    static void TearDownTestSuite() { terminateOxSystem(); }
};

inline oxPointer<oxSingleFeature> pointFeature(const Vec3& p)
{
    return oxPointer<oxSingleFeature>(new oxPointFeature(p, Vec3(0, 0, 0), oxGenericTransformation<float>()));
}

inline oxPointer<oxSingleFeature> lineFeature(const Vec3& a, const Vec3& b)
{
    oxStraightLineData line;
    line.start = a;
    line.end = b;
    // The feature data carries its length separately, so it is derived from the ends here to keep
    // them consistent. Equal ends give a line of length 0.
    line.length = (b - a).Length();
    line.positionError = oxSingleFeature::ComputePositionError(a) + oxSingleFeature::ComputePositionError(b);
    return oxPointer<oxSingleFeature>(new oxLineFeature(line, oxGenericTransformation<float>()));
}

// An arc from centre + radius * u around normal, over angle degrees.
inline oxArcOfCircleData arcData(const Vec3& centre, const Vec3& normal, const Vec3& u, float radius, float angle)
{
    oxArcOfCircleData arc;
    arc.center = centre;
    arc.normal = normal;
    arc.axisU = u;
    // normal and u should be perpendicular unit vectors; only then is this axis a unit vector too.
    // Normal z and u = x give y.
    arc.axisV = normal.Cross(u);
    arc.radius = radius;
    arc.angle = angle;
    return arc;
}

inline oxPointer<oxSingleFeature> arcFeature(const Vec3& centre, const Vec3& normal, const Vec3& u, float radius,
                                             float angle, const oxGenericTransformation<float>& W = {})
{
    return oxPointer<oxSingleFeature>(new oxArcOfCircleFeature(arcData(centre, normal, u, radius, angle), W));
}

inline std::shared_ptr<oxGeometryHolder> meshHolder(const oxTriMesh& mesh, const oxGenericTransformation<float>& T = {})
{
    // The mesh's own buffers are passed with copy mode off and without a rotation system.
    return oxMeasureCache::CreateGeometryHolder(mesh.getVertexBuffer(), mesh.getIndexBuffer(), T, false, nullptr);
}

// The merged triangles of a mesh under T, as the distance worker builds them.
inline oxPointer<oxSingleFeature> geometryDataFeature(const oxTriMesh& mesh,
                                                      const oxGenericTransformation<float>& T = {})
{
    oxPointer<oxGeometryDataFeature> data(new oxGeometryDataFeature(oxGenericTransformation<float>()));
    const std::shared_ptr<oxGeometryHolder> holder = meshHolder(mesh, T);
    // A failed holder or merge gives an empty pointer, so tests assert the result before they use
    // it.
    if (!holder || !detail::fillGeometryDataFeature(*holder, *data, nullptr))
        return {};
    // The returned pointer takes its reference before data releases its own at the end of the
    // scope, so the feature survives.
    return oxPointer<oxSingleFeature>(data.get());
}

inline oxPointer<oxTriMesh> box(const Vec3& min, const Vec3& max)
{
    return ctr::test::makeBox(min, max);
}

} // namespace ox::measuretest
