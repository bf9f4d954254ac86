/*
 * Copies and compares vertices channel by channel, rebuilds normals and tangents, bakes a world
 * transformation into a new buffer, bounds vertices and deletes triangles. The channel helpers
 * treat a channel that a layout lacks as nothing to copy and as equal, so the public methods need
 * few layout tests of their own. NormalizedOrZero stands behind the normal, tangent and baking
 * code, so degenerate directions there end as zero vectors instead of NaNs. The tangent pass reads
 * the normals in the buffer, which must be final and of unit length before it runs.
 */
#include "scenegraph/meshalgo/oxMeshUtils.h"

#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "system/oxLog.h"
#include "platform/wm4/Wm4Math.h"
#include "platform/wm4/Wm4Sphere3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;
using Channel = oxAttributes::Channel;

constexpr float kTupleTolerance = 1e-5f;

// Copies min(source, destination) floats of one channel set present in both.
void copyChannel(const oxVertexBuffer& source, oxVertexBuffer& destination, Channel channel, int set,
                 int sourceIndex, int destinationIndex)
{
    const oxAttributes& from = source.GetAttributes();
    const oxAttributes& to = destination.GetAttributes();
    // The layouts may differ in width: four source floats going into a channel of three copy
    // three. With nothing in common the destination keeps what it had.
    const int count = std::min(from.GetChannels(channel, set), to.GetChannels(channel, set));
    if (count <= 0)
        return;
    const char* s = source.getDataByte() + ptrdiff_t(sourceIndex) * from.GetChannelQuantityByte() +
                    from.GetOffsetByte(channel, set);
    char* d = destination.getDataByte() + ptrdiff_t(destinationIndex) * to.GetChannelQuantityByte() +
              to.GetOffsetByte(channel, set);
    std::memcpy(d, s, size_t(count) * sizeof(float));
}

const float* channelTuple(const oxVertexBuffer& buffer, Channel channel, int set, int i)
{
    return reinterpret_cast<const float*>(buffer.getDataByte() + ptrdiff_t(i) * buffer.GetVertexSizeByte() +
                                          buffer.GetAttributes().GetOffsetByte(channel, set));
}

// Two to four floats are compared by Euclidean distance, so small errors add up: two differences
// of 0.8e-5 give about 1.13e-5 and count as different. Other widths above one compare equal. A NaN
// fails the comparison and so counts as a difference.
bool tuplesEqual(const float* a, const float* b, int k)
{
    if (k == 1)
        return std::fabs(a[0] - b[0]) < kTupleTolerance;
    if (k < 2 || k > 4)
        return true;
    float squared = 0.0f;
    for (int i = 0; i < k; ++i)
        squared += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(squared) < kTupleTolerance;
}

bool channelEqual(const oxVertexBuffer& buffer, Channel channel, int set, int a, int b)
{
    const int k = buffer.GetAttributes().GetChannels(channel, set);
    if (k <= 0)
        return true;
    return tuplesEqual(channelTuple(buffer, channel, set, a), channelTuple(buffer, channel, set, b), k);
}

// Columns of the linear part: the images of the unit axes.
void linearColumns(const oxGenericTransformation<float>& transformation, Vec3 columns[3])
{
    for (int i = 0; i < 3; ++i) {
        Vec3 axis(0.0f, 0.0f, 0.0f);
        axis[i] = 1.0f;
        columns[i] = transformation.ApplyForward(axis, false);
    }
}

} // namespace

Vec3 oxMeshUtils::NormalizedOrZero(const Vec3& v)
{
    const float length = v.Length();
    // Written as a negated comparison so that a NaN length lands here too. An infinite length
    // would give an inverse of zero, and infinity times zero is NaN.
    if (!(length > 0.0f) || !std::isfinite(length))
        return Vec3(0.0f, 0.0f, 0.0f);
    const float inverse = 1.0f / length;
    // A tiny length passes the first test and can still overflow here: 1 / 1e-39 is beyond the
    // largest float, about 3.4e38.
    if (!std::isfinite(inverse))
        return Vec3(0.0f, 0.0f, 0.0f);
    return v * inverse;
}

bool oxMeshUtils::CopyVertexData(const oxVertexBuffer* source, oxVertexBuffer* destination, int sourceIndex,
                                 int destinationIndex)
{
    // Each index is checked against its own buffer before any pointer arithmetic, so a false
    // return means that nothing was written.
    if (!source || !destination || sourceIndex < 0 || destinationIndex < 0 ||
        sourceIndex >= source->GetVertexQuantity() || destinationIndex >= destination->GetVertexQuantity() ||
        !source->getDataByte() || !destination->getDataByte())
        return false;
    const oxAttributes& from = source->GetAttributes();
    const oxAttributes& to = destination->GetAttributes();
    auto copy = [&](Channel channel, int set) {
        copyChannel(*source, *destination, channel, set, sourceIndex, destinationIndex);
    };
    copy(oxAttributes::CH_POSITION, 0);
    copy(oxAttributes::CH_BLENDWEIGHT, 0);
    copy(oxAttributes::CH_BLENDINDICES, 0);
    copy(oxAttributes::CH_NORMAL, 0);
    copy(oxAttributes::CH_COLOR, 0);
    if (from.GetMaxColors() >= 2 && to.GetMaxColors() >= 2)
        copy(oxAttributes::CH_COLOR, 1);
    copy(oxAttributes::CH_FOG, 0);
    copy(oxAttributes::CH_PSIZE, 0);
    const int sets = std::min(from.GetMaxTCoords(), to.GetMaxTCoords());
    for (int set = 0; set < sets; ++set)
        copy(oxAttributes::CH_TCOORD, set);
    copy(oxAttributes::CH_TANGENT, 0);
    copy(oxAttributes::CH_BITANGENT, 0);
    return true;
}

// Compares the cosine of the angle between the normals with the limit, so 0.866 accepts about 30
// degrees; the dot product is that cosine only for unit normals. The relation is not transitive: a
// may match b and b match c while a and c are too far apart.
bool oxMeshUtils::VerticesHaveSimilarNormal(const oxVertexBuffer* buffer, int a, int b, float normalCosine)
{
    const int k = buffer->GetAttributes().GetNormalChannels();
    if (normalCosine <= -1.0f || k <= 0)
        return true;
    if (k == 3)
        return buffer->Normal3(a).Dot(buffer->Normal3(b)) >= normalCosine;
    return channelEqual(*buffer, oxAttributes::CH_NORMAL, 0, a, b);
}

// Positions are not compared, so vertices at different places can pass. The normal has its own
// angular limit; the other channels use the fixed tolerance.
bool oxMeshUtils::VerticesHaveSimilarAttrib(const oxVertexBuffer* buffer, int a, int b, float normalCosine)
{
    if (!VerticesHaveSimilarNormal(buffer, a, b, normalCosine))
        return false;
    const oxAttributes& layout = buffer->GetAttributes();
    for (int set = 0; set < layout.GetMaxTCoords(); ++set)
        if (!channelEqual(*buffer, oxAttributes::CH_TCOORD, set, a, b))
            return false;
    if (!channelEqual(*buffer, oxAttributes::CH_BLENDWEIGHT, 0, a, b))
        return false;
    for (int set = 0; set < layout.GetMaxColors(); ++set)
        if (!channelEqual(*buffer, oxAttributes::CH_COLOR, set, a, b))
            return false;
    for (Channel channel : {oxAttributes::CH_FOG, oxAttributes::CH_PSIZE, oxAttributes::CH_BLENDINDICES,
                            oxAttributes::CH_TANGENT, oxAttributes::CH_BITANGENT})
        if (!channelEqual(*buffer, channel, 0, a, b))
            return false;
    return true;
}

// Adds the unit normal of a triangle to its three vertices, weighted by the triangle's angle at
// each. The weight makes the sum independent of how a flat face is cut: a square corner counts
// pi/2 whether one triangle covers it or two cover pi/4 each.
void oxMeshUtils::RecomputeNormals(oxTriMesh& mesh)
{
    oxVertexBuffer* vb = mesh.getVertexBuffer();
    const oxIndexBuffer* ib = mesh.getIndexBuffer();
    if (!vb || !ib || vb->GetAttributes().GetNormalChannels() < 3 || vb->GetAttributes().GetPositionChannels() < 3)
        return;
    const int vertexCount = vb->GetVertexQuantity();
    const int* indices = ib->getData();
    const int triangles = ib->GetIndexQuantity() / 3;
    for (int t = 0; t < triangles; ++t) {
        const int v[3] = {indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]};
        // A damaged index buffer must not write outside the vertices.
        if (std::any_of(v, v + 3, [vertexCount](int i) { return i < 0 || i >= vertexCount; }))
            continue;
        const Vec3 p[3] = {vb->Position3(v[0]), vb->Position3(v[1]), vb->Position3(v[2])};
        const Vec3 n = NormalizedOrZero((p[1] - p[0]).Cross(p[2] - p[0]));
        for (int k = 0; k < 3; ++k) {
            const Vec3 e1 = NormalizedOrZero(p[(k + 1) % 3] - p[k]);
            const Vec3 e2 = NormalizedOrZero(p[(k + 2) % 3] - p[k]);
            // Rounding can push the dot product of two unit vectors just past 1, where acos
            // returns NaN, and one NaN would spoil the whole sum of the vertex.
            const float angle = std::acos(std::clamp(e1.Dot(e2), -1.0f, 1.0f));
            vb->Normal3(v[k]) += n * angle;
        }
    }
    for (int i = 0; i < vertexCount; ++i)
        vb->Normal3(i) = NormalizedOrZero(vb->Normal3(i));
}

// Gives a vertex the direction in which the first texture coordinate grows across one of its
// triangles, made perpendicular to the normal. The error code is 1 to 4 for the layout check that
// failed and 0 on success. The checks come before any write, so a failure leaves the buffer
// unchanged.
bool oxMeshUtils::CreateTangentSpaceUsingTCoord(oxTriangles* mesh, int set, int& error)
{
    oxVertexBuffer* vb = mesh ? mesh->getVertexBuffer() : nullptr;
    auto fail = [&error](int code, const std::string& message) {
        error = code;
        oxLogObject(oxLogType::DEBUG, nullptr, oxLog::msInstance, nullptr) << message;
        return false;
    };
    if (!vb || !vb->GetAttributes().HasTangent())
        return fail(1, "Cannot process TBN space because the mesh has no tangent channel");
    const oxAttributes& layout = vb->GetAttributes();
    if (layout.GetNormalChannels() != 3 || layout.GetPositionChannels() != 3)
        return fail(2, "Cannot process TBN space because the mesh has neither positions nor normals");
    if (set < 0 || set >= layout.GetMaxTCoords() || layout.GetTCoordChannels(set) != 2)
        return fail(3, "Cannot process TBN space because the mesh has no texture coordinate for unit" +
                           std::to_string(set));
    if (layout.GetTangentChannels() != 3)
        return fail(4, "Cannot process TBN space because the mesh has no allocated tangent channel");

    const float eps = Wm4::Math<float>::ZERO_TOLERANCE;
    const Vec3 zero(0.0f, 0.0f, 0.0f);
    const int vertexCount = vb->GetVertexQuantity();
    const bool bitangents = layout.GetBitangentChannels() == 3;
    // Zero doubles as the mark of a vertex without a tangent yet, so old values must go before the
    // triangles are walked.
    for (int i = 0; i < vertexCount; ++i)
        vb->Tangent3(i) = zero;
    for (int t = 0; t < mesh->GetTriangleQuantity(); ++t) {
        int v[3];
        if (!mesh->GetTriangle(t, v[0], v[1], v[2]) ||
            std::any_of(v, v + 3, [vertexCount](int i) { return i < 0 || i >= vertexCount; }))
            continue;
        for (int k = 0; k < 3; ++k) {
            const int i0 = v[k], i1 = v[(k + 1) % 3], i2 = v[(k + 2) % 3];
            // The first triangle that yields a usable tangent decides for the vertex; nothing is
            // averaged. A degenerate one leaves zero, so a later triangle gets its chance.
            if (vb->Tangent3(i0) != zero)
                continue;
            const Vec3 e1 = vb->Position3(i1) - vb->Position3(i0);
            const Vec3 e2 = vb->Position3(i2) - vb->Position3(i0);
            const Wm4::Vector2<float> uv0 = vb->TCoord2(set, i0);
            const Wm4::Vector2<float> uv1 = vb->TCoord2(set, i1);
            const Wm4::Vector2<float> uv2 = vb->TCoord2(set, i2);
            Vec3 tangent = zero;
            const float ds1 = uv1.X() - uv0.X(), dt1 = uv1.Y() - uv0.Y();
            if (e1.Length() < eps || e2.Length() < eps) {
                tangent = zero;
            } else if (std::fabs(dt1) < eps) {
                // The second coordinate does not change along e1, so the edge itself runs along
                // the tangent; dividing by ds1 turns it round when the first coordinate falls
                // along it.
                if (std::fabs(ds1) >= eps)
                    tangent = e1 / ds1;
            } else {
                const float ds2 = uv2.X() - uv0.X(), dt2 = uv2.Y() - uv0.Y();
                // Solves e1 = T * ds1 + B * dt1 and e2 = T * ds2 + B * dt2 for T. Corners at (1,
                // 0), (0, 1) and (0, 0) give ds1 = -1, dt1 = 1, ds2 = -1, dt2 = 0, so d = -1 and T
                // = -e2, the edge from the third corner to the first.
                const float d = ds2 * dt1 - dt2 * ds1;
                if (std::fabs(d) >= eps)
                    tangent = (e2 * dt1 - e1 * dt2) / d;
            }
            const Vec3 n = vb->Normal3(i0);
            // Subtracting the part along n is exact only for a unit normal. The length goes too,
            // so the texture scale is not kept.
            tangent = NormalizedOrZero(tangent - n * n.Dot(tangent));
            vb->Tangent3(i0) = tangent;
            if (bitangents)
                vb->Bitangent3(i0) = NormalizedOrZero(n.Cross(tangent));
        }
    }
    error = 0;
    return true;
}

// Returns a new buffer that the caller owns, in the layout of the source; the mesh keeps its own
// vertices.
oxVertexBuffer* oxMeshUtils::CreateBakedVBuffer(oxTriMesh* mesh)
{
    const oxVertexBuffer* source = mesh ? mesh->getVertexBuffer() : nullptr;
    if (!source || !source->getDataByte())
        return nullptr;
    const uint32_t dirty = mesh->getDirtinessFlags();
    // The world transformation must be current before it is read below. New world data also moves
    // the bound, while a stale bound alone needs just the second call.
    if (dirty & SF_WORLD_DATA) {
        mesh->UpdateWorldData();
        mesh->UpdateWorldBound();
    } else if (dirty & SF_WORLD_BOUND) {
        mesh->UpdateWorldBound();
    }
    mesh->clearUpdateFlags(SF_WORLD_DATA | SF_WORLD_BOUND);
    const oxGenericTransformation<float>& world = mesh->getWorldTransform();
    if (world.IsIdentity()) {
        auto* copy = new oxVertexBuffer(source);
        return copy;
    }
    const int count = source->GetVertexQuantity();
    auto* baked = new oxVertexBuffer(source->GetAttributes(), count);
    const oxAttributes& layout = source->GetAttributes();
    Vec3 columns[3];
    linearColumns(world, columns);
    // Normals take the cofactor matrix, the inverse transpose up to a scale
    // that renormalising removes; a singular transformation gives zero normals
    // where the inverse would give infinities.
    const float det = columns[0].Dot(columns[1].Cross(columns[2]));
    // The cofactor matrix is the inverse transpose times the determinant, so under a mirroring
    // transformation it would turn the normals round. For a mirror in x, det is -1 and the negated
    // first column (-1, 0, 0) sends the normal (1, 0, 0) to the side the surface went to.
    const float orientation = det < 0.0f ? -1.0f : 1.0f;
    const Vec3 cofactor[3] = {columns[1].Cross(columns[2]) * orientation, columns[2].Cross(columns[0]) * orientation,
                              columns[0].Cross(columns[1]) * orientation};
    auto linear = [&columns](const Vec3& v) { return columns[0] * v[0] + columns[1] * v[1] + columns[2] * v[2]; };
    auto normal = [&cofactor](const Vec3& v) {
        return NormalizedOrZero(cofactor[0] * v[0] + cofactor[1] * v[1] + cofactor[2] * v[2]);
    };
    for (int i = 0; i < count; ++i) {
        (void)CopyVertexData(source, baked, i, i);
        if (layout.GetPositionChannels() >= 3)
            baked->Position3(i) = world.ApplyForward(baked->Position3(i), true);
        if (layout.GetNormalChannels() >= 3)
            baked->Normal3(i) = normal(baked->Normal3(i));
        // Tangents lie in the surface: they follow the surface itself, not its
        // normal, or a non-uniform scale would tilt them out of it.
        if (layout.GetTangentChannels() >= 3)
            baked->Tangent3(i) = NormalizedOrZero(linear(baked->Tangent3(i)));
        if (layout.GetBitangentChannels() >= 3)
            baked->Bitangent3(i) = NormalizedOrZero(linear(baked->Bitangent3(i)));
    }
    return baked;
}

// Centres on the average position and takes the farthest vertex as radius, so the sphere need not
// be the smallest: x = 0, 0, 3 gives centre 1 and radius 2, where 1.5 would do. An empty buffer
// gives radius zero at the origin.
Wm4::Sphere3<float> oxMeshUtils::ComputeSphereAverageFromData(const oxVertexBuffer* buffer)
{
    const int count = buffer->GetVertexQuantity();
    Vec3 centre(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < count; ++i)
        centre += buffer->Position3(i);
    if (count > 0)
        centre /= float(count);
    float radius = 0.0f;
    for (int i = 0; i < count; ++i)
        radius = std::max(radius, (buffer->Position3(i) - centre).Length());
    return Wm4::Sphere3<float>(centre, radius);
}

void oxMeshUtils::computeAABB(Vec3& centre, Vec3& halfExtents, const oxBoundingVolume& bound)
{
    centre = bound.getCenter();
    halfExtents = bound.getExtent();
}

void oxMeshUtils::RemoveFace(oxGeometry* geometry, int face)
{
    oxIndexBuffer* ib = geometry ? geometry->getIndexBuffer() : nullptr;
    if (!ib || face < 0 || face >= ib->GetIndexQuantity() / 3)
        return;
    int* indices = ib->getData();
    const int count = ib->GetIndexQuantity();
    // Later triangles move down one place and change number, so several faces are best removed
    // from the highest down. With 12 indices and face 1, six ints move from 6 to 3 and nine
    // remain. The ranges overlap, which memcpy does not allow.
    std::memmove(indices + 3 * face, indices + 3 * face + 3, size_t(count - 3 * face - 3) * sizeof(int));
    ib->SetIndexQuantity(count - 3);
}

} // namespace ox
