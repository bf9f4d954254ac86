/*
 * Holds geometry as flat arrays and streams it in stages: control points and layers first, then
 * the polygon arrays of a mesh. A polygon is stored only as its starting position in one shared
 * corner list, and its end is worked out from the next start. Building therefore means calling
 * BeginPolygon, then AddPolygon once for each corner, one polygon after another. New meshes go
 * through the manager so that a registered subclass can be made, while curves are constructed
 * directly.
 */
#include "platform/fbxsdk/FbxMesh.h"

#include "platform/fbxsdk/FbxManager.h"
#include "platform/fbxsdk/FbxScene.h"
#include "platform/fbxsdk/FbxStream.h"
#include "platform/fbxsdk/detail/FbxContent.h"

namespace ox::fbx {

using detail::readArray;
using detail::sceneOf;
using detail::writeArray;

FbxGeometryBase::FbxGeometryBase(FbxManager& manager, FbxScene* scene, const char* name, const FbxClassId& classId,
                                 EType type)
    : FbxNodeAttribute(manager, scene, name, classId, type)
{}

// An index out of range gives null, so callers can probe for a layer without checking the count.
FbxLayer* FbxGeometryBase::GetLayer(int index) const
{
    return index >= 0 && size_t(index) < mLayers.size() ? mLayers[size_t(index)].get() : nullptr;
}

int FbxGeometryBase::CreateLayer()
{
    mLayers.push_back(std::make_unique<FbxLayer>());
    return int(mLayers.size()) - 1;
}

bool FbxGeometryBase::ContentWriteTo(FbxStream& stream) const
{
    const uint32_t layers = uint32_t(mLayers.size());
    if (!writeArray(stream, mControlPoints) || stream.Write(&layers, 4) != 4)
        return false;
    for (const auto& layer : mLayers)
        if (!layer->writeTo(stream))
            return false;
    return true;
}

bool FbxGeometryBase::ContentReadFrom(const FbxStream& stream)
{
    uint32_t layers = 0;
    // The layer count is capped at 1024 before the loop allocates anything from it.
    if (!readArray(stream, mControlPoints) || stream.Read(&layers, 4) != 4 || layers > 1024)
        return false;
    mLayers.clear();
    for (uint32_t i = 0; i < layers; ++i) {
        mLayers.push_back(std::make_unique<FbxLayer>());
        if (!mLayers.back()->readFrom(stream))
            return false;
    }
    return true;
}

// Swapping with an empty vector gives the point storage back, where clear() would keep its
// capacity.
void FbxGeometryBase::ContentClear()
{
    std::vector<FbxVector4>().swap(mControlPoints);
    mLayers.clear();
}

FbxMesh::FbxMesh(FbxManager& manager, FbxScene* scene, const char* name)
    : FbxGeometryBase(manager, scene, name, ClassId, eMesh)
{}

FbxMesh* FbxMesh::Create(FbxObject* container, const char* name)
{
    if (!container)
        return nullptr;
    return container->GetFbxManager()->createMesh(sceneOf(container), name);
}

// The end is the next polygon's start, or the end of the corner list for the last one. Starts 0
// and 3 with 7 corners give sizes 3 and 4. A polygon out of range gives -1, which differs from 0
// for an empty one.
int FbxMesh::GetPolygonSize(int polygon) const
{
    if (polygon < 0 || size_t(polygon) >= mPolygonStarts.size())
        return -1;
    const size_t end = size_t(polygon) + 1 < mPolygonStarts.size() ? size_t(mPolygonStarts[size_t(polygon) + 1])
                                                                     : mPolygonVertices.size();
    return int(end - size_t(mPolygonStarts[size_t(polygon)]));
}

int FbxMesh::GetPolygonVertex(int polygon, int position) const
{
    const int size = GetPolygonSize(polygon);
    // A bad polygon has size -1, so every position fails this test and the starts are not indexed
    // with it.
    if (position < 0 || position >= size)
        return -1;
    return mPolygonVertices[size_t(mPolygonStarts[size_t(polygon)] + position)];
}

// Records the current corner count as the start; the arguments are not used. Corners added before
// the first call belong to no polygon.
void FbxMesh::BeginPolygon(int, int, int, bool)
{
    mPolygonStarts.push_back(int(mPolygonVertices.size()));
}

// Appends one corner, a control point index, to the polygon begun last. The index is not compared
// with the control point count, and the second argument is not used.
void FbxMesh::AddPolygon(int index, int)
{
    mPolygonVertices.push_back(index);
}

// There is nothing to close, because the next start or the end of the corner list marks where a
// polygon ends.
void FbxMesh::EndPolygon() {}

void FbxMesh::ReservePolygons(size_t polygons, size_t corners)
{
    mPolygonStarts.reserve(polygons);
    mPolygonVertices.reserve(corners);
}

bool FbxMesh::ContentWriteTo(FbxStream& stream) const
{
    return FbxGeometryBase::ContentWriteTo(stream) && writeArray(stream, mPolygonStarts) &&
           writeArray(stream, mPolygonVertices);
}

bool FbxMesh::ContentReadFrom(const FbxStream& stream)
{
    if (!FbxGeometryBase::ContentReadFrom(stream) || !readArray(stream, mPolygonStarts) ||
        !readArray(stream, mPolygonVertices))
        return false;
    // Polygon starts must stay inside the corner list, in order.
    int previous = 0;
    for (int start : mPolygonStarts) {
        // GetPolygonSize subtracts neighbouring starts, so a falling start would give a negative
        // size. With 7 corners, starts 0, 3, 7 pass and leave the last polygon empty, while 0, 5,
        // 3 fail. Starting from 0 also rejects negative values.
        if (start < previous || size_t(start) > mPolygonVertices.size())
            return false;
        previous = start;
    }
    return true;
}

void FbxMesh::ContentClear()
{
    FbxGeometryBase::ContentClear();
    std::vector<int>().swap(mPolygonStarts);
    std::vector<int>().swap(mPolygonVertices);
}

FbxNurbsCurve::FbxNurbsCurve(FbxManager& manager, FbxScene* scene, const char* name)
    : FbxGeometryBase(manager, scene, name, ClassId, eNurbsCurve)
{}

FbxNurbsCurve* FbxNurbsCurve::Create(FbxObject* container, const char* name)
{
    if (!container)
        return nullptr;
    return container->GetFbxManager()->adopt(new FbxNurbsCurve(*container->GetFbxManager(), sceneOf(container), name));
}

} // namespace ox::fbx
