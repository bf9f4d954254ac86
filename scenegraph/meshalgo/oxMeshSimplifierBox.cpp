#include "scenegraph/meshalgo/oxMeshSimplifierBox.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/nodes/oxNode.h"

#include "platform/wm4/Wm4ContBox3.h"
#include "platform/wm4/Wm4Matrix4.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <vector>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;
using Box = oxMeshSimplifierBox::Box;

Box boxFromRange(const Vec3& low, const Vec3& high)
{
    Box box;
    for (int i = 0; i < 3; ++i) {
        box.Center[i] = (high[i] + low[i]) * 0.5f;
        box.Extent[i] = (high[i] - low[i]) * 0.5f;
    }
    return box;
}

// The local points are offsets along the box's axes from its centre, turned into positions here.
// Without given normals, zeros are stored, and computeNormals tells the geometry to work them out.
oxGeometry* makeProxy(const Box& box, const Vec3* local, const Vec3* normals, int count, const int* triangles,
                      int indexCount, bool computeNormals)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    auto* vertices = new oxVertexBuffer(layout, count);
    for (int i = 0; i < count; ++i) {
        const Vec3& l = local[i];
        vertices->Position3(i) = box.Axis[0] * l.X() + box.Axis[1] * l.Y() + box.Axis[2] * l.Z() + box.Center;
        vertices->Normal3(i) = normals ? normals[i] : Vec3::ZERO;
    }
    auto* indices = new oxIndexBuffer(indexCount, oxIndexBuffer::IBT_32);
    for (int i = 0; i < indexCount; ++i)
        (*indices)[i] = triangles[i];
    return new oxGeometry(vertices, indices, computeNormals, -2);
}

} // namespace

// The extents alone carry the mark, so the centre of an empty box must not be read. A box around a
// single point has extents of 0 and is not empty.
Box oxMeshSimplifierBox::EmptyAABB()
{
    Box box;
    box.Extent[0] = box.Extent[1] = box.Extent[2] = -1.0f;
    return box;
}

bool oxMeshSimplifierBox::IsEmptyAABB(const Box& box)
{
    // Also true for NaN extents: no point can be shown inside them.
    return !(box.Extent[0] >= 0.0f && box.Extent[1] >= 0.0f && box.Extent[2] >= 0.0f);
}

// Maps the corners and fits a new aligned box around them, so turning a box can enlarge it: a
// square with half extents of 1, rotated by 45 degrees, gets about 1.414.
Box oxMeshSimplifierBox::XFormAABB(const Box& box, const oxGenericTransformation<float>& transformation)
{
    if (IsEmptyAABB(box))
        return EmptyAABB();
    Vec3 low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
    // The bits of k choose the sign per axis: k = 5 sets bits 0 and 2 and gives the corner +x, -y,
    // +z.
    for (int k = 0; k < 8; ++k) {
        const Vec3 corner(box.Center[0] + ((k & 1) ? box.Extent[0] : -box.Extent[0]),
                          box.Center[1] + ((k & 2) ? box.Extent[1] : -box.Extent[1]),
                          box.Center[2] + ((k & 4) ? box.Extent[2] : -box.Extent[2]));
        const Vec3 mapped = transformation.ApplyForward(corner, true);
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], mapped[i]);
            high[i] = std::max(high[i], mapped[i]);
        }
    }
    return boxFromRange(low, high);
}

// Geometry that is null or has no usable positions yields an empty box, as does a vertex count of
// 0, which GrowAABB turns away before it looks at the pointer.
Box oxMeshSimplifierBox::GetAABB(oxBaseGeometry* geometry, bool worldSpace)
{
    const oxVertexBuffer* vb = geometry ? geometry->getVertexBuffer() : nullptr;
    if (!vb || !vb->getDataByte() || vb->GetAttributes().GetPositionChannels() < 3) {
        std::cout << "oxMeshSimplifierBox::GrowAABB : No vertices" << std::endl;
        return EmptyAABB();
    }
    const int count = vb->GetVertexQuantity();
    std::vector<Vec3> points(size_t(std::max(count, 0)));
    Wm4::Matrix4<float> m(false);
    if (worldSpace)
        geometry->getWorldTransform().GetHomogeneous(m);
    for (int i = 0; i < count; ++i) {
        const Vec3 p = vb->Position3(i);
        // Points are row vectors multiplied from the left, so the translation sits in row 3 of the
        // matrix.
        points[size_t(i)] = worldSpace ? Vec3(p.X() * m[0][0] + p.Y() * m[1][0] + p.Z() * m[2][0] + m[3][0],
                                              p.X() * m[0][1] + p.Y() * m[1][1] + p.Z() * m[2][1] + m[3][1],
                                              p.X() * m[0][2] + p.Y() * m[1][2] + p.Z() * m[2][2] + m[3][2])
                                       : p;
    }
    return GrowAABB(count, points.data());
}

// The extents come out the same for either argument order, but the axes are those of first, even
// when first is empty. If both are empty, first is returned, which is still empty.
Box oxMeshSimplifierBox::MergeAABB(const Box& first, const Box& second)
{
    if (IsEmptyAABB(second))
        return first;
    if (IsEmptyAABB(first)) {
        Box result = second;
        for (int i = 0; i < 3; ++i)
            result.Axis[i] = first.Axis[i];
        return result;
    }
    Box result = first;
    for (int i = 0; i < 3; ++i) {
        // Goes through the ends of both ranges: centre 1 with extent 1 and centre 7 with extent 2
        // cover 0 to 2 and 5 to 9, and merge to centre 4.5 with extent 4.5.
        const float high = std::max(second.Center[i] + second.Extent[i], first.Center[i] + first.Extent[i]);
        const float low = std::min(first.Center[i] - first.Extent[i], second.Center[i] - second.Extent[i]);
        result.Center[i] = (low + high) * 0.5f;
        result.Extent[i] = (high - low) * 0.5f;
    }
    return result;
}

// The border counts as inside. The negated comparison turns NaN away, and an empty box contains no
// point because a distance cannot be below 0.
bool oxMeshSimplifierBox::InAABB(const Vec3& point, const Box& box)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(point[i] - box.Center[i]) <= box.Extent[i]))
            return false;
    return true;
}

Box oxMeshSimplifierBox::GetAABBFromSceneGraph(oxSpatial* root, bool worldSpace)
{
    // The accumulator lives for one call: a subtree without geometry must not
    // answer with whatever an earlier call measured.
    Box accumulator = EmptyAABB();
    bool first = true;
    GetAABBRecurse(root, worldSpace, accumulator, first);
    return accumulator;
}

// Walks depth first and stops at geometry. Without worldSpace, each geometry is measured in its
// own coordinates and the boxes are merged as they are.
void oxMeshSimplifierBox::GetAABBRecurse(oxSpatial* node, bool worldSpace, Box& accumulator, bool& first)
{
    if (!node)
        return;
    if (oxBaseGeometry* geometry = oxStaticCast<oxBaseGeometry>(node)) {
        const Box box = GetAABB(geometry, worldSpace);
        // Returning before first is cleared keeps an empty geometry from counting as the first
        // box.
        if (IsEmptyAABB(box))
            return;
        // The newest box goes in as the first argument, so the accumulator ends with the axes of
        // the last geometry measured.
        accumulator = first ? box : MergeAABB(box, accumulator);
        first = false;
        return;
    }
    if (oxNode* group = oxStaticCast<oxNode>(node))
        for (int i = 0; i < group->getNbChildren(); ++i)
            if (oxSpatial* child = group->getChild(i))
                GetAABBRecurse(child, worldSpace, accumulator, first);
}

oxGeometry* oxMeshSimplifierBox::CreateBillboardGeode(const Box& box)
{
    const float ex = box.Extent[0], ey = box.Extent[1], ez = box.Extent[2];
    Vec3 local[4];
    Vec3 normal;
    // Extents 3, 2, 1 give a rectangle of 6 by 4 in the box's x-y plane. The comparisons are
    // strict, so a box with two equal extents ends up in the last branch.
    if (ex > ey && ex > ez && ey > ez) {
        local[0] = Vec3(-ex, -ey, 0);
        local[1] = Vec3(ex, -ey, 0);
        local[2] = Vec3(ex, ey, 0);
        local[3] = Vec3(-ex, ey, 0);
        normal = Vec3(0, 0, -1);
    } else if (ez > ex && ez > ey && ex > ey) {
        local[0] = Vec3(-ex, 0, -ez);
        local[1] = Vec3(ex, 0, -ez);
        local[2] = Vec3(ex, 0, ez);
        local[3] = Vec3(-ex, 0, ez);
        normal = Vec3(0, -1, 0);
    } else {
        local[0] = Vec3(0, -ey, -ez);
        local[1] = Vec3(0, ey, -ez);
        local[2] = Vec3(0, ey, ez);
        local[3] = Vec3(0, -ey, ez);
        normal = Vec3(1, 0, 0);
    }
    const Vec3 normals[4] = {normal, normal, normal, normal};
    // Two triangles split the rectangle along the diagonal from corner 0 to corner 2.
    const int triangles[6] = {0, 1, 2, 0, 2, 3};
    return makeProxy(box, local, normals, 4, triangles, 6, false);
}

// The eight corners are shared by the sides that meet there, so a corner has one normal for three
// sides; the geometry is asked to compute it.
oxGeometry* oxMeshSimplifierBox::CreateBoxGeode(const Box& box)
{
    const float ex = box.Extent[0], ey = box.Extent[1], ez = box.Extent[2];
    const Vec3 local[8] = {Vec3(-ex, -ey, -ez), Vec3(ex, -ey, -ez), Vec3(ex, ey, -ez), Vec3(-ex, ey, -ez),
                           Vec3(-ex, -ey, ez),  Vec3(ex, -ey, ez),  Vec3(ex, ey, ez),  Vec3(-ex, ey, ez)};
    // The first six triangles fan out from corner 0 and the other six from the opposite corner 6,
    // two for each side. They run counterclockwise seen from outside, so a changed order would
    // turn a side inwards.
    const int triangles[36] = {0, 2, 1, 0, 3, 2, 0, 1, 5, 0, 5, 4, 0, 4, 7, 0, 7, 3,
                               6, 4, 5, 6, 7, 4, 6, 5, 1, 6, 1, 2, 6, 2, 3, 6, 3, 7};
    return makeProxy(box, local, nullptr, 8, triangles, 36, true);
}

// The fitted box may be rotated. It suits the geometry builders, but MergeAABB and InAABB would
// treat its extents as if they lay along the coordinate axes.
Box oxMeshSimplifierBox::GrowGaussFitBB(int count, const Vec3* points, int stride)
{
    if (count <= 0) {
        std::cout << "oxMeshSimplifierBox::GrowGaussFitBB : No vertices" << std::endl;
        return EmptyAABB();
    }
    if (!points) {
        std::cout << "oxMeshSimplifierBox::GrowGaussFitBB : Null vertex array" << std::endl;
        return EmptyAABB();
    }
    return Wm4::ContOrientedBox(count, points, stride);
}

Box oxMeshSimplifierBox::GrowAABB(int count, const Vec3* points)
{
    if (count <= 0) {
        std::cout << "oxMeshSimplifierBox::GrowAABB : No vertices" << std::endl;
        return EmptyAABB();
    }
    if (!points) {
        std::cout << "oxMeshSimplifierBox::GrowAABB : Null vertex array" << std::endl;
        return EmptyAABB();
    }
    return Wm4::ContAlignedBox(count, points, 12);
}

// Reads the buffer directly, without a copy. On failure it returns false and leaves center and
// extent as they were, so callers must check the result first.
bool oxMeshSimplifierBox::GrowAABB(const oxVertexBuffer* vertices, Vec3& center, Vec3& extent)
{
    if (!vertices || !vertices->getDataByte() || vertices->GetAttributes().GetPositionChannels() < 3) {
        std::cout << "oxMeshSimplifierBox::GrowAABB : Null vertex array" << std::endl;
        return false;
    }
    if (vertices->GetVertexQuantity() <= 0) {
        std::cout << "oxMeshSimplifierBox::GrowAABB : No vertices" << std::endl;
        return false;
    }
    const float big = std::numeric_limits<float>::max();
    // Starting at the opposite ends of the float range lets the first vertex replace both limits.
    // For x values 2 and 6, the centre is 4 and the extent 2.
    Vec3 low(big, big, big), high(-big, -big, -big);
    for (int i = 0; i < vertices->GetVertexQuantity(); ++i) {
        const Vec3 p = vertices->Position3(i);
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
    }
    for (int k = 0; k < 3; ++k) {
        center[k] = (low[k] + high[k]) * 0.5f;
        extent[k] = (high[k] - low[k]) * 0.5f;
    }
    return true;
}

} // namespace ox
