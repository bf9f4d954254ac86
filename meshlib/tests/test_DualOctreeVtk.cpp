// The dual octree's meshes against VTK's flying edges over a 128^3 sampling
// of the same field: near in the Hausdorff sense, enclosing the same volume.
#include "meshlib/dualoctree/oxDualOctree.h"
#include "meshlib/tests/oxDualOctreeTestFields.h"

#include "scenegraph/core/oxPointer.h"

#include <vtkCellArray.h>
#include <vtkFlyingEdges3D.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkMassProperties.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace ox {
namespace {

using namespace dualoctreetest;

// Samples per axis, both ends included, so there are 127 cells between them and the spacing is 2 /
// 127, about 0.0157.
constexpr int kSamplesVT = 128;

// Samples the field over the cube from -1 to 1 and extracts its zero surface as triangles.
vtkSmartPointer<vtkPolyData> flyingEdgesVT(const AnalyticField& field)
{
    vtkNew<vtkImageData> image;
    image->SetDimensions(kSamplesVT, kSamplesVT, kSamplesVT);
    const double spacing = 2.0 / (kSamplesVT - 1);
    image->SetOrigin(-1.0, -1.0, -1.0);
    image->SetSpacing(spacing, spacing, spacing);
    vtkNew<vtkFloatArray> values;
    // Sizes the array up front, since SetValue neither grows it nor checks the index.
    values->SetNumberOfTuples(vtkIdType(kSamplesVT) * kSamplesVT * kSamplesVT);
    // Runs with x fastest and z slowest, the point order of vtkImageData; another loop order would
    // swap the axes of the shape.
    vtkIdType id = 0;
    for (int k = 0; k < kSamplesVT; ++k)
        for (int j = 0; j < kSamplesVT; ++j)
            for (int i = 0; i < kSamplesVT; ++i)
                values->SetValue(id++, field.value(Vec3(float(-1.0 + i * spacing), float(-1.0 + j * spacing),
                                                        float(-1.0 + k * spacing))));
    image->GetPointData()->SetScalars(values);
    vtkNew<vtkFlyingEdges3D> contour;
    contour->SetInputData(image);
    contour->SetValue(0, 0.0);
    contour->ComputeNormalsOff();
    contour->Update();
    // The smart pointer takes its own reference, so the mesh outlives the filter that made it.
    return contour->GetOutput();
}

vtkSmartPointer<vtkPolyData> polyDataVT(const Soup& soup)
{
    vtkNew<vtkPoints> points;
    // Points get ids in order of insertion, so the soup's triangle indices stay valid without a
    // lookup.
    for (const Vec3& p : soup.points)
        points->InsertNextPoint(p.X(), p.Y(), p.Z());
    vtkNew<vtkCellArray> triangles;
    for (const auto& t : soup.triangles) {
        const vtkIdType ids[3] = {t[0], t[1], t[2]};
        triangles->InsertNextCell(3, ids);
    }
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    poly->SetPolys(triangles);
    return poly;
}

// The largest distance from a vertex of `from` to the surface of `to`.
double oneSidedVT(vtkPolyData* from, vtkPolyData* to)
{
    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(to);
    locator->BuildLocator();
    // Holds the squared distance, as FindClosestPoint returns it; the root is taken once at the
    // end.
    double worst = 0.0;
    for (vtkIdType i = 0; i < from->GetNumberOfPoints(); ++i) {
        double p[3], closest[3], d2;
        vtkIdType cell;
        int sub;
        from->GetPoint(i, p);
        locator->FindClosestPoint(p, closest, cell, sub, d2);
        worst = std::max(worst, d2);
    }
    return std::sqrt(worst);
}

// The volume is meaningful only for a closed triangle mesh with consistent winding.
double volumeVT(vtkPolyData* poly)
{
    vtkNew<vtkMassProperties> mass;
    mass->SetInputData(poly);
    mass->Update();
    return mass->GetVolume();
}

void compareWithFlyingEdgesVT(const char* name, AnalyticField::Eval eval)
{
    AnalyticField field(std::move(eval));
    oxDualOctree octree(6);
    octree.init(field, oxBBox::Make(Vec3(-1, -1, -1), Vec3(1, 1, 1)), 4);
    const Soup soup = soupOf(*oxPointer<oxGeometry>(octree.mesh(field, false)));
    // A fatal assertion leaves only this function, which must return void for it to compile.
    ASSERT_FALSE(soup.triangles.empty()) << name;
    auto ours = polyDataVT(soup);
    auto theirs = flyingEdgesVT(field);
    ASSERT_GT(theirs->GetNumberOfPolys(), 0) << name;
    const double cell = 2.0 / (kSamplesVT - 1);
    // Each direction misses something: a mesh lacking a part of the shape is still close to the
    // full one when measured from its own vertices, and only the other direction shows the gap.
    const double hausdorff = std::max(oneSidedVT(ours, theirs), oneSidedVT(theirs, ours));
    EXPECT_LT(hausdorff, 2.0 * cell) << name;
    const double v = volumeVT(ours), reference = volumeVT(theirs);
    // One percent of the reference: for the sphere of radius 0.6, with a volume near 0.905, about
    // 0.009 either way.
    EXPECT_NEAR(v, reference, 0.01 * reference) << name;
}

TEST(DualOctreeVtk, TheSphereMatchesFlyingEdges)
{
    // The centre is off the origin, so the surface does not sit symmetrically on the grid. It
    // reaches at most 0.65 along an axis and stays inside the cube.
    compareWithFlyingEdgesVT("sphere", sphereField(Vec3(0.05f, 0.021f, -0.03f), 0.6f));
}

TEST(DualOctreeVtk, TheBoxMatchesFlyingEdges)
{
    compareWithFlyingEdgesVT("box", boxField(Vec3(0.03f, -0.02f, 0.01f), Vec3(0.5f, 0.4f, 0.3f)));
}

TEST(DualOctreeVtk, TheTorusMatchesFlyingEdges)
{
    // Reaches 0.55 + 0.2 = 0.75 from the axis, again inside the sampled cube.
    compareWithFlyingEdgesVT("torus", torusField(0.55f, 0.2f));
}

} // namespace
} // namespace ox
