/*
 * Builds a fixed cube as 24 vertices, 36 triangle indices and 24 edge indices, and stores a colour
 * for each face. The constructor does all the geometry work: it copies the constant tables into
 * new buffers and tags each vertex with its face number. Triangles and edges index the same
 * vertices, so the order of the corner table binds both index tables and the face numbering. The
 * stream methods pass straight to the base class, so colours and transparencies are not written.
 */
#include "scenegraph/geometry/oxSelectionCube.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/oxAssert.h"

#include <cstring>

namespace ox {

OX_IMPLEMENT_RTTI(oxSelectionCube, "oxCore.oxSelectionCube", oxBaseGeometry)
OX_IMPLEMENT_ABSTRACT_FACTORY(oxSelectionCube)

namespace {

// Each corner appears three times, once per adjoining face, because a vertex can carry only one
// face number. Each row of four is one face, and its row number is the face number.
constexpr float kCorners[24][3] = {
    {-1, -1, -1}, {1, -1, -1}, {1, 1, -1},  {-1, 1, -1}, // z = -1
    {-1, -1, -1}, {1, -1, -1}, {-1, -1, 1}, {1, -1, 1},  // y = -1
    {-1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}, {-1, 1, 1},  // x = -1
    {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},   {-1, 1, 1},  // z = 1
    {1, -1, -1},  {1, 1, -1},  {1, -1, 1},  {1, 1, 1},   // x = 1
    {1, 1, -1},   {-1, 1, -1}, {1, 1, 1},   {-1, 1, 1},  // y = 1
};

// Six indices per face, in face order. Triangles run counter-clockwise seen from outside: 0, 2, 1
// on the z = -1 face has its normal along -z. Swapping two indices would turn a triangle inward.
constexpr int kTriangles[36] = {0,  2,  1,  0,  3,  2,  4,  5,  7,  4,  7,  6,  8,  10, 11, 8,  11, 9,
                                14, 12, 13, 14, 15, 12, 19, 18, 16, 19, 16, 17, 22, 20, 21, 22, 21, 23};

// Pairs of vertices, using only the z = -1 face (0 to 3) and the z = 1 face (12 to 15), which
// together hold all eight corners. The last four pairs join the two faces.
constexpr int kEdges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 12, 13, 13, 14, 14, 15, 15, 12, 0, 12, 1, 13, 2, 14, 3, 15};

} // namespace

oxSelectionCube::oxSelectionCube()
{
    for (Wm4::ColorRGB& color : mFaceColors)
        color = Wm4::ColorRGB(1.0f, 1.0f, 1.0f);
    oxAttributes layout;
    layout.SetPositionChannels(3);
    // One channel is a 4-byte slot, just enough for the 32-bit face number.
    layout.SetTCoordChannels(0, 1);
    auto* vertices = new oxVertexBuffer(layout, 24);
    vertices->setResourceState(oxDynamicLoadingResource::DRS_UNCONTROLLED);
    const size_t stride = size_t(vertices->GetVertexSizeByte());
    const size_t position = size_t(layout.GetPositionOffsetByte());
    const size_t face = size_t(layout.GetTCoordOffsetByte(0));
    // Dividing by 4 turns the table position into the face: vertex 13 gives 3, the z = 1 face.
    for (int v = 0; v < 24; ++v) {
        char* at = vertices->getDataByte() + size_t(v) * stride;
        std::memcpy(at + position, kCorners[v], sizeof(kCorners[v]));
        // The shader reads the face number as an integer, not a float.
        const int32_t faceNumber = v / 4;
        std::memcpy(at + face, &faceNumber, sizeof(faceNumber));
    }
    auto* triangles = new oxIndexBuffer(36, oxIndexBuffer::IBT_32);
    triangles->setResourceState(oxDynamicLoadingResource::DRS_UNCONTROLLED);
    std::memcpy(triangles->getData(), kTriangles, sizeof(kTriangles));
    // The edge indices stay in a member of their own, since the base class index buffer holds the
    // triangles.
    mEdgeBuffer = new oxIndexBuffer(24, oxIndexBuffer::IBT_32);
    std::memcpy(mEdgeBuffer->getData(), kEdges, sizeof(kEdges));
    setVertexBuffer(vertices);
    setIndexBuffer(triangles);
}

oxSelectionCube::~oxSelectionCube()
{
    mEdgeBuffer = nullptr;
}

// If execution continues past the assertion, a face of 6 or more returns the colour of face 0, so
// the reference is valid. setFaceColor ignores such a face instead.
const Wm4::ColorRGB& oxSelectionCube::getFaceColor(uint32_t face) const
{
    OX_ASSERT(face < uint32_t(kFaceCount));
    return mFaceColors[face < uint32_t(kFaceCount) ? face : 0];
}

void oxSelectionCube::setFaceColor(uint32_t face, const Wm4::ColorRGB& color)
{
    OX_ASSERT(face < uint32_t(kFaceCount));
    if (face < uint32_t(kFaceCount))
        mFaceColors[face] = color;
}

uint32_t oxSelectionCube::setDirtyDown(bool all)
{
    orFlags(all ? SF_WORLD_BOUND : (SF_WORLD_DATA | SF_GEOMETRY));
    return getDirtinessFlags();
}

void oxSelectionCube::Load(oxBaseStream& stream, oxLink* link)
{
    oxBaseGeometry::Load(stream, link);
}

void oxSelectionCube::Link(oxBaseStream& stream, oxLink* link)
{
    oxBaseGeometry::Link(stream, link);
}

bool oxSelectionCube::Register(oxBaseStream& stream) const
{
    return oxBaseGeometry::Register(stream);
}

void oxSelectionCube::Save(oxBaseStream& stream) const
{
    oxBaseGeometry::Save(stream);
}

// Adds nothing to the base size because Save writes nothing of its own.
int64_t oxSelectionCube::GetDiskUsed(const oxBaseStream& stream) const
{
    return oxBaseGeometry::GetDiskUsed(stream);
}

bool oxSelectionCube::Equals(const oxRttiInterface* other) const
{
    return other && other->IsDerived(TYPE) && oxBaseGeometry::Equals(other);
}

bool oxSelectionCube::Clone(oxRttiInterface*& target) const
{
    if (!target || !target->IsDerived(TYPE))
        return false;
    return oxBaseGeometry::Clone(target);
}

} // namespace ox
