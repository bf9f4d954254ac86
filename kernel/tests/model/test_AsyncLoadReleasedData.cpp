#include "kydLoadFixture.h"

#include "scenegraph/bounds/oxPicker.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/textures/oxDataLoader.h"

#include <QtCore/QTextStream>

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <vector>

namespace kyd::test {
namespace {

// Two groups of one square each, the right one 10 units along +x; both face +z.
const char kTwoSquares[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                           "v 10 0 0\nv 11 0 0\nv 11 1 0\nv 10 1 0\n"
                           "g Left\nf 1 2 3\nf 1 3 4\ng Right\nf 5 6 7\nf 5 7 8\n";

using Point = std::array<float, 3>;

const std::set<Point> kSquareCorners = {{0, 0, 0},  {1, 0, 0},  {1, 1, 0},  {0, 1, 0},
                                        {10, 0, 0}, {11, 0, 0}, {11, 1, 0}, {10, 1, 0}};

std::vector<ox::oxGeometry*> geometriesOf(ox::oxSpatial* root)
{
    std::vector<ox::oxGeometry*> geometries;
    ox::oxMeshUtils::GetNodeFunctor<ox::oxGeometry> collect(geometries, true, true);
    ox::oxSceneGraphVisitor(collect).preApply(root);
    return geometries;
}

// The corners the triangles of a geometry use, read while its buffers are
// in memory.
std::set<Point> cornersOf(const ox::oxGeometry& geometry)
{
    std::set<Point> corners;
    const ox::oxVertexBuffer& vertices = *geometry.getVertexBuffer();
    const ox::oxIndexBuffer& indices = *geometry.getIndexBuffer();
    for (int i = 0; i < indices.GetIndexQuantity(); ++i) {
        const float* p = vertices.PositionTuple(indices.getData()[i]);
        corners.insert({p[0], p[1], p[2]});
    }
    return corners;
}

class ReleasedLoadData : public KernelLibraryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mEnv.ready);
        ASSERT_EQ(mEnv.loadText("squares.obj", kTwoSquares), oxDMManager::OX_LOAD_OK);
        mGeometries = geometriesOf(mEnv.modelRoot());
        ASSERT_EQ(mGeometries.size(), 2u);
    }

    LoadEnvironment mEnv;
    std::vector<ox::oxGeometry*> mGeometries;
};

// The parsed copy leaves memory with the load, and every buffer comes back
// whole from the converted file.
TEST_F(ReleasedLoadData, BuffersComeBackFromTheConvertedFile)
{
    const QStringList converted = mEnv.convertedFiles();
    ASSERT_EQ(converted.size(), 1);
    std::set<Point> corners;
    for (ox::oxGeometry* geometry : mGeometries) {
        ox::oxVertexBuffer* vertices = geometry->getVertexBuffer();
        ox::oxIndexBuffer* indices = geometry->getIndexBuffer();
        ASSERT_TRUE(vertices && indices);
        EXPECT_FALSE(vertices->isCPUResident());
        EXPECT_FALSE(indices->isCPUResident());
        EXPECT_EQ(QString::fromStdString(vertices->getResourceFilePath()), converted.front());
        EXPECT_EQ(QString::fromStdString(indices->getResourceFilePath()), converted.front());
        const ox::oxDataLoader vertexData(vertices);
        const ox::oxDataLoader indexData(indices);
        ASSERT_TRUE(vertices->isCPUResident() && indices->isCPUResident());
        EXPECT_EQ(indices->GetIndexQuantity(), 6);
        const std::set<Point> own = cornersOf(*geometry);
        EXPECT_EQ(own.size(), 4u);
        corners.insert(own.begin(), own.end());
    }
    EXPECT_EQ(corners, kSquareCorners);
    // The loaders' copies go again at their end.
    for (ox::oxGeometry* geometry : mGeometries)
        EXPECT_FALSE(geometry->getVertexBuffer()->isCPUResident());
}

// A pick reads the triangles of the geometry it reaches from the file, and
// the right square is the one hit.
TEST_F(ReleasedLoadData, PicksReachTheReleasedTriangles)
{
    // The world bounds a pick tests are the next frame's work.
    mEnv.modelRoot()->UpdateGS(true);
    for (const float x : {0.5f, 10.5f}) {
        ox::oxPicker picker;
        picker.Execute(mEnv.modelRoot(), {x, 0.25f, 5.0f}, {0.0f, 0.0f, -1.0f}, 0.0f,
                       std::numeric_limits<float>::max());
        const ox::oxPickRecord& hit = picker.GetClosestNonnegative();
        ASSERT_TRUE(hit.Intersected) << x;
        EXPECT_NEAR(hit.T, 5.0f, 1e-4f) << x;
        const auto* geometry = ox::oxStaticCast<ox::oxGeometry>(hit.Intersected.get());
        ASSERT_TRUE(geometry) << x;
        const ox::oxDataLoader vertexData(geometry->getVertexBuffer());
        const ox::oxDataLoader indexData(geometry->getIndexBuffer());
        const std::set<Point> corners = cornersOf(*geometry);
        EXPECT_EQ(corners.count({x < 5.0f ? 0.0f : 10.0f, 0.0f, 0.0f}), 1u) << x;
    }
}

// An export of the model writes every vertex and face of both groups.
TEST_F(ReleasedLoadData, ExportWritesTheReleasedGeometry)
{
    const QString exported = mEnv.source("exported.obj");
    ASSERT_TRUE(ox::oxIoManager::edit().editMeshManager().saveMesh(
        ox::oxPointer<ox::oxObject>(mEnv.modelRoot()), exported.toUtf8().toStdString(), nullptr,
        ox::oxVariantMapImpl(), false));
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::set<Point> corners;
    int faces = 0;
    QTextStream text(&file);
    while (!text.atEnd()) {
        const QStringList fields = text.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() == 4 && fields[0] == QLatin1String("v"))
            corners.insert({fields[1].toFloat(), fields[2].toFloat(), fields[3].toFloat()});
        else if (!fields.isEmpty() && fields[0] == QLatin1String("f"))
            ++faces;
    }
    EXPECT_EQ(corners, kSquareCorners);
    EXPECT_EQ(faces, 4);
}

} // namespace
} // namespace kyd::test
