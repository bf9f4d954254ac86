/*
 * Checks the overlay shapes (lines, points and the selection cube) by building them and reading
 * their vertex and index buffers back, in part as raw bytes. The shapes fill or allocate their
 * buffers on construction, and the setters then write into those same buffers, where positions
 * outside the range must have no effect. Further tests cover the dirty bits a line reports, and
 * saving and cloning, where the line behaves differently from the point and the cube.
 */
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/geometry/oxPoint.h"
#include "scenegraph/geometry/oxSelectionCube.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ox;
using namespace ox::test;
using Wm4::ColorRGB;
using Wm4::ColorRGBA;
using Wm4::Vector3;

namespace {

// Finds the vertex by its stride and then the position inside it: with the 12-byte vertices of a
// line, vertex 1 starts at byte 12. The bytes are copied out, so no float pointer is formed into
// the raw buffer. The index is not checked and must be below the vertex quantity.
Vector3<float> overlayPosition(const oxVertexBuffer& buffer, int i)
{
    float p[3];
    std::memcpy(p,
                buffer.getDataByte() + i * buffer.GetVertexSizeByte() + buffer.GetAttributes().GetPositionOffsetByte(),
                sizeof(p));
    return Vector3<float>(p[0], p[1], p[2]);
}

} // namespace

TEST(OverlayLine, ConstructionDefaultsAndBuffers)
{
    // A single count gives that many vertices and as many 32-bit indices, drawn as a strip.
    oxPointer<oxLine> strip = new oxLine(2u);
    ASSERT_NE(strip->getVertexBuffer(), nullptr);
    ASSERT_NE(strip->getIndexBuffer(), nullptr);
    EXPECT_EQ(strip->getVertexBuffer()->GetVertexQuantity(), 2);
    EXPECT_EQ(strip->getVertexBuffer()->GetVertexSizeByte(), 12);
    EXPECT_EQ(strip->getIndexBuffer()->GetIndexQuantity(), 2);
    EXPECT_EQ(strip->getIndexBuffer()->GetIndexType(), oxIndexBuffer::IBT_32);
    EXPECT_EQ(strip->getVertexBuffer()->getResourceState(), oxDynamicLoadingResource::DRS_UNCONTROLLED);
    EXPECT_EQ(strip->getIndexBuffer()->getResourceState(), oxDynamicLoadingResource::DRS_UNCONTROLLED);
    EXPECT_TRUE(strip->isStrip());
    EXPECT_EQ(strip->getWidth(), 1.0f);
    EXPECT_EQ(strip->getColor(), ColorRGBA(1, 1, 1, 1));
    EXPECT_EQ(strip->getDrawMethod(), oxLine::DM_DEFAULT);

    // Vertices and indices are counted apart here. With 0 indices there is no index buffer at all,
    // so the getter returns null rather than an empty buffer.
    oxPointer<oxLine> pairs = new oxLine(4, 0, false);
    ASSERT_NE(pairs->getVertexBuffer(), nullptr);
    EXPECT_EQ(pairs->getVertexBuffer()->GetVertexQuantity(), 4);
    EXPECT_EQ(pairs->getIndexBuffer(), nullptr);
    EXPECT_FALSE(pairs->isStrip());

    pairs->setColor(ColorRGB(1, 0, 0));
    EXPECT_EQ(pairs->getColor(), ColorRGBA(1, 0, 0, 1));
}

TEST(OverlayLine, WritesStayInsideTheBuffers)
{
    oxPointer<oxLine> line = new oxLine(3u);
    line->setVertexPosition(1, Vector3<float>(1, 2, 3));
    line->addPoint(2, Vector3<float>(4, 5, 6));
    // Three vertices means positions 0 to 2. The write to 3 has to be dropped, and so does the one
    // to index 3 below.
    line->setVertexPosition(3, Vector3<float>(9, 9, 9));
    EXPECT_EQ(overlayPosition(*line->getVertexBuffer(), 1), Vector3<float>(1, 2, 3));
    EXPECT_EQ(overlayPosition(*line->getVertexBuffer(), 2), Vector3<float>(4, 5, 6));
    line->setIndex(0, 2);
    // Only the position in the buffer is limited, not the value: 7 is stored although the line has
    // three vertices.
    line->addIndex(2, 7);
    line->setIndex(3, 5);
    EXPECT_EQ((*line->getIndexBuffer())[0], 2);
    EXPECT_EQ((*line->getIndexBuffer())[2], 7);

    // This line has neither buffer, so both setters must return without touching anything.
    oxPointer<oxLine> bare = new oxLine(0, 0, true);
    bare->setIndex(0, 1);
    bare->setVertexPosition(0, Vector3<float>(1, 1, 1));
}

TEST(OverlayLine, DirtyBitsFollowTheDepth)
{
    oxPointer<oxLine> line = new oxLine(2u);
    // Both sets of flags are cleared first, so that bits left by the construction do not show in
    // the results.
    line->Clean_Flags();
    line->clearUpdateFlags(~0u);
    EXPECT_EQ(line->setDirtyDown(true) & (SF_WORLD_BOUND | SF_WORLD_DATA | SF_GEOMETRY), uint32_t(SF_WORLD_BOUND));
    // Cleared again, so that the bound bit of the first call cannot show in the second result,
    // which must not contain it.
    line->Clean_Flags();
    EXPECT_EQ(line->setDirtyDown(false) & (SF_WORLD_BOUND | SF_WORLD_DATA | SF_GEOMETRY),
              uint32_t(SF_WORLD_DATA | SF_GEOMETRY));
    EXPECT_NE(line->getUpdateFlags() & SF_GEOMETRY, 0u);
}

TEST(OverlayPoint, ConstructionFillsIndicesAndZeroNormals)
{
    oxPointer<oxPoint> points = new oxPoint(5);
    const oxVertexBuffer* vertices = points->getVertexBuffer();
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(vertices->GetVertexQuantity(), 5);
    EXPECT_EQ(vertices->GetAttributes().GetNormalChannels(), 3);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ((*points->getIndexBuffer())[i], i);
    EXPECT_EQ(points->getWidth(), 4.0f);
    EXPECT_EQ(points->getVisibleColor(), ColorRGB(1, 1, 1));
    points->addPoint(4, Vector3<float>(1, 2, 3));
    points->addNormal(4, Vector3<float>(0, 0, 1));
    // One past the last point, so it must be ignored. The normal of point 4, written just before,
    // is then read back, and that of point 0 must still be zero.
    points->addNormal(5, Vector3<float>(0, 0, 1));
    EXPECT_EQ(overlayPosition(*vertices, 4), Vector3<float>(1, 2, 3));
    float normal[3];
    std::memcpy(normal,
                vertices->getDataByte() + 4 * vertices->GetVertexSizeByte() +
                    vertices->GetAttributes().GetNormalOffsetByte(),
                sizeof(normal));
    EXPECT_EQ(normal[2], 1.0f);
    std::memcpy(normal, vertices->getDataByte() + vertices->GetAttributes().GetNormalOffsetByte(), sizeof(normal));
    EXPECT_EQ(normal[0] + normal[1] + normal[2], 0.0f);
}

TEST(OverlaySelectionCube, GeometryFaceNumbersAndDefaults)
{
    oxPointer<oxSelectionCube> cube = new oxSelectionCube;
    const oxVertexBuffer* vertices = cube->getVertexBuffer();
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(vertices->GetVertexQuantity(), 24);
    EXPECT_EQ(vertices->getResourceState(), oxDynamicLoadingResource::DRS_UNCONTROLLED);
    // Six faces with four vertices of their own make 24, so vertex 13 belongs to face 13 / 4 = 3,
    // the number read below.
    EXPECT_EQ(overlayPosition(*vertices, 13), Vector3<float>(1, -1, 1));
    // The face number lies in coordinate set 0 as the bits of an integer, so it is copied into an
    // int32_t; taken as a float, it would not read as 3.
    int32_t face = -1;
    std::memcpy(&face,
                vertices->getDataByte() + 13 * vertices->GetVertexSizeByte() +
                    vertices->GetAttributes().GetTCoordOffsetByte(0),
                sizeof(face));
    EXPECT_EQ(face, 3);
    // Two triangles for each of six faces give 36 indices, and the twelve edges with two ends each
    // give the 24 of the edge buffer.
    ASSERT_EQ(cube->getIndexBuffer()->GetIndexQuantity(), 36);
    EXPECT_EQ((*cube->getIndexBuffer())[35], 23);
    ASSERT_NE(cube->getEdgeBuffer(), nullptr);
    EXPECT_EQ(cube->getEdgeBuffer()->GetIndexQuantity(), 24);
    EXPECT_EQ((*cube->getEdgeBuffer())[23], 15);
    EXPECT_EQ(cube->getEdgeBuffer()->getResourceState(), oxDynamicLoadingResource::DRS_INITIAL);
    EXPECT_EQ(cube->getFrontDepthFaceTransparency(), 0.5f);
    EXPECT_EQ(cube->getBackDepthFaceTransparency(), 0.1f);
    cube->setFaceColor(5, ColorRGB(0, 1, 0));
    EXPECT_EQ(cube->getFaceColor(5), ColorRGB(0, 1, 0));
    EXPECT_EQ(cube->getFaceColor(0), ColorRGB(1, 1, 1));
}

TEST(OverlayStream, SizesMatchWritesAndFactoriesCreateNothing)
{
    ensureSceneTestFactories();
    oxPointer<oxLine> line = new oxLine(2u);
    line->setColor(ColorRGBA(0.25f, 0.5f, 0.75f, 0.5f));
    line->setWidth(3.0f);
    oxPointer<oxPoint> point = new oxPoint(3);
    point->setHiddenColor(ColorRGB(0, 0, 1));
    oxPointer<oxSelectionCube> cube = new oxSelectionCube;
    for (uint32_t version : {0x60000u, 0x6001Eu}) {
        for (oxRttiInterface* object : std::vector<oxRttiInterface*>{line.get(), point.get(), cube.get()}) {
            bool ok = false;
            const std::vector<char> bytes = saveStream({object}, version, &ok);
            EXPECT_TRUE(ok) << object->GetType().GetName() << " at " << std::hex << version;
            // The stream checks every record's size against GetDiskUsed while
            // saving; loading answers nothing as the factories create nothing.
            std::vector<oxPointer<oxObject>> loaded;
            (void)loadStream(bytes, loaded);
            for (const auto& object2 : loaded)
                EXPECT_FALSE(object2->IsDerived(oxBaseGeometry::TYPE));
        }
    }
    oxRttiInterface* target = nullptr;
    ASSERT_TRUE(line->Clone(target));
    oxPointer<oxLine> copy = oxStaticCast<oxLine>(target);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->Equals(line.get()));
    EXPECT_EQ(copy->getVertexBuffer(), line->getVertexBuffer());
    EXPECT_FALSE(copy->Equals(point.get()));
    // Without a target the point and the cube refuse to clone, whereas the line above creates its
    // copy.
    oxRttiInterface* none = nullptr;
    EXPECT_FALSE(point->Clone(none));
    EXPECT_FALSE(cube->Clone(none));
    // Given an existing point, Clone overwrites it: built with one point, it must equal the one
    // with three afterwards. No smart pointer holds it, hence the delete at the end.
    oxRttiInterface* otherPoint = new oxPoint(1);
    ASSERT_TRUE(point->Clone(otherPoint));
    EXPECT_TRUE(static_cast<oxPoint*>(otherPoint)->Equals(point.get()));
    delete otherPoint;
}
