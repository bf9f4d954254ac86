#include "platform/fbxsdk/FbxMesh.h"

#include "platform/fbxsdk/FbxManager.h"
#include "platform/fbxsdk/FbxScene.h"
#include "platform/fbxsdk/FbxStream.h"

namespace ox::fbx {

namespace {

FbxScene* sceneOf(FbxObject* container)
{
    if (container->GetClassId().Is(FbxScene::ClassId))
        return static_cast<FbxScene*>(container);
    return container->GetScene();
}

template <class T>
bool writeVector(FbxStream& stream, const std::vector<T>& values)
{
    const uint64_t count = values.size();
    const uint64_t bytes = count * sizeof(T);
    return stream.Write(&count, sizeof(count)) == sizeof(count) &&
           (bytes == 0 || stream.Write(values.data(), bytes) == bytes);
}

template <class T>
bool readVector(const FbxStream& stream, std::vector<T>& values)
{
    uint64_t count = 0;
    if (stream.Read(&count, sizeof(count)) != sizeof(count) || count > (uint64_t(1) << 40) / sizeof(T))
        return false;
    values.resize(size_t(count));
    const uint64_t bytes = count * sizeof(T);
    return bytes == 0 || stream.Read(values.data(), bytes) == bytes;
}

} // namespace

FbxGeometryBase::FbxGeometryBase(FbxManager& manager, FbxScene* scene, const char* name, const FbxClassId& classId,
                                 EType type)
    : FbxNodeAttribute(manager, scene, name, classId, type)
{}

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
    if (!writeVector(stream, mControlPoints) || stream.Write(&layers, 4) != 4)
        return false;
    for (const auto& layer : mLayers)
        if (!layer->writeTo(stream))
            return false;
    return true;
}

bool FbxGeometryBase::ContentReadFrom(const FbxStream& stream)
{
    uint32_t layers = 0;
    if (!readVector(stream, mControlPoints) || stream.Read(&layers, 4) != 4 || layers > 1024)
        return false;
    mLayers.clear();
    for (uint32_t i = 0; i < layers; ++i) {
        mLayers.push_back(std::make_unique<FbxLayer>());
        if (!mLayers.back()->readFrom(stream))
            return false;
    }
    return true;
}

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
    if (position < 0 || position >= size)
        return -1;
    return mPolygonVertices[size_t(mPolygonStarts[size_t(polygon)] + position)];
}

void FbxMesh::BeginPolygon(int, int, int, bool)
{
    mPolygonStarts.push_back(int(mPolygonVertices.size()));
}

void FbxMesh::AddPolygon(int index, int)
{
    mPolygonVertices.push_back(index);
}

void FbxMesh::EndPolygon() {}

void FbxMesh::ReservePolygons(size_t polygons, size_t corners)
{
    mPolygonStarts.reserve(polygons);
    mPolygonVertices.reserve(corners);
}

bool FbxMesh::ContentWriteTo(FbxStream& stream) const
{
    return FbxGeometryBase::ContentWriteTo(stream) && writeVector(stream, mPolygonStarts) &&
           writeVector(stream, mPolygonVertices);
}

bool FbxMesh::ContentReadFrom(const FbxStream& stream)
{
    if (!FbxGeometryBase::ContentReadFrom(stream) || !readVector(stream, mPolygonStarts) ||
        !readVector(stream, mPolygonVertices))
        return false;
    // Polygon starts must stay inside the corner list, in order.
    int previous = 0;
    for (int start : mPolygonStarts) {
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
