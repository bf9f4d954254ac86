// The marching-cubes remesher against VTK's flying edges on the same field
// sampled on the remesher's own grid.
#include "meshlib/distancefield/oxSurfacicDistanceField.h"
#include "meshlib/tests/oxDistanceFieldTestSupport.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"

#include <vtkFlyingEdges3D.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace ox {
namespace {

using dftest::Vec3;

// Both surfaces come from the same field on the same grid, so they should differ by less than a
// cell. The check runs one way, from each remeshed vertex to its nearest reference point.
TEST(DistanceFieldRemeshVtk, MarchingCubesStayWithinACellOfFlyingEdges)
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
    // Rounds the cell count up to a power of two: n = 23 gives l = 32. The grid then reaches past
    // the grown box on all sides.
    while (l < n)
        l *= 2;
    const Vec3 origin = box.getCenter() - Vec3(l * h * 0.5f, l * h * 0.5f, l * h * 0.5f);

    vtkNew<vtkImageData> image;
    // l cells along an axis have l + 1 corners, and the samples sit on the corners.
    const int samples = int(l) + 1;
    image->SetDimensions(samples, samples, samples);
    image->SetOrigin(origin.X(), origin.Y(), origin.Z());
    image->SetSpacing(h, h, h);
    vtkNew<vtkFloatArray> values;
    values->SetNumberOfTuples(vtkIdType(samples) * samples * samples);
    vtkIdType id = 0;
    // vtkImageData numbers its points with x fastest and z slowest; another nesting would put the
    // values at the wrong places.
    for (int z = 0; z < samples; ++z)
        for (int y = 0; y < samples; ++y)
            for (int x = 0; x < samples; ++x) {
                const float phi = field.computePotential(origin + Vec3(float(x), float(y), float(z)) * h);
                // The cap leaves the crossings where they are: a distance changes by at most the
                // 0.8 offset length of a cell edge, so both ends of a crossed edge stay below the
                // offset.
                values->SetValue(id++, std::min(phi, offset));
            }
    image->GetPointData()->SetScalars(values);
    vtkNew<vtkFlyingEdges3D> flyingEdges;
    flyingEdges->SetInputData(image);
    // The potential already has the offset taken off, so the offset surface is level 0.
    flyingEdges->SetValue(0, 0.0);
    flyingEdges->Update();
    vtkPoints* reference = flyingEdges->GetOutput()->GetPoints();
    ASSERT_TRUE(reference);
    ASSERT_GT(reference->GetNumberOfPoints(), 0);

    const oxVertexBuffer& vb = *remeshed->getVertexBuffer();
    float worst = 0.0f;
    for (int v = 0; v < vb.GetVertexQuantity(); ++v) {
        const Vec3 p = vb.Position3(v);
        double best = 1e30;
        for (vtkIdType k = 0; k < reference->GetNumberOfPoints(); ++k) {
            double q[3];
            reference->GetPoint(k, q);
            const double dx = q[0] - p.X(), dy = q[1] - p.Y(), dz = q[2] - p.Z();
            best = std::min(best, dx * dx + dy * dy + dz * dz);
        }
        worst = std::max(worst, float(std::sqrt(best)));
    }
    EXPECT_LT(worst, h);
}

} // namespace
} // namespace ox
