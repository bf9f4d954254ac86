#include "scenegraph/meshalgo/detail/oxRepairAccess.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "system/oxLog.h"

#include <cstring>
#include <iostream>
#include <numeric>

namespace ox::detail {

oxRepairAccess::oxRepairAccess(oxTriMesh* mesh, const char* operation) : mMesh(mesh)
{
    check(operation);
}

oxRepairAccess::oxRepairAccess(const oxTriMesh* mesh) : mMesh(const_cast<oxTriMesh*>(mesh))
{
    check(nullptr);
}

void oxRepairAccess::refresh()
{
    mVertices = mMesh->getVertexBuffer();
    mIndices = mMesh->getIndexBuffer();
    mView = oxVertexView(mVertices);
    mIndexCount = mIndices ? mIndices->GetIndexQuantity() : 0;
}

void oxRepairAccess::check(const char* operation)
{
    if (!mMesh)
        return;
    refresh();
    const char* problem = nullptr;
    if (!mVertices || !mIndices)
        problem = "no vertex or index buffer";
    else if (mIndices->GetIndexType() != oxIndexBuffer::IBT_32)
        problem = "16-bit indices";
    else if (mVertices->GetAttributes().GetChannels(oxAttributes::CH_POSITION) != 3)
        problem = "positions are not three floats";
    else if (mVertices->GetVertexQuantity() > 0 && !mVertices->getDataByte())
        problem = "vertex data not in memory";
    else if (mIndexCount < 0 || (mIndexCount > 0 && !mIndices->getData()))
        problem = "index data not in memory";
    if (!problem) {
        const int* entries = mIndices->getData();
        const int vertexCount = mVertices->GetVertexQuantity();
        for (int i = 0; i < mIndexCount; ++i) {
            if (entries[i] < 0 || entries[i] >= vertexCount) {
                problem = "an index outside the vertex buffer";
                break;
            }
        }
    }
    if (problem) {
        if (operation)
            oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
                << operation << " '" << mMesh->GetName() << "' skipped: " << problem;
        return;
    }
    mUsable = true;
}

int* oxRepairAccess::indices() const
{
    return mIndices->getData();
}

void oxRepairAccess::setPosition(int i, const Wm4::Vector3<float>& p)
{
    float* tuple = mVertices->PositionTuple(i);
    tuple[0] = p.X();
    tuple[1] = p.Y();
    tuple[2] = p.Z();
}

bool oxRepairAccess::installIndices(const std::vector<int>& entries)
{
    oxPointer<oxIndexBuffer> fresh = new oxIndexBuffer(int(entries.size()), oxIndexBuffer::IBT_32);
    if (fresh->GetIndexQuantity() != int(entries.size()) || (!entries.empty() && !fresh->getData()))
        return false;
    if (!entries.empty())
        std::memcpy(fresh->getData(), entries.data(), entries.size() * sizeof(int));
    mMesh->setIndexBuffer(fresh.get());
    refresh();
    return true;
}

bool oxRepairAccess::installVertices(const std::vector<int>& sources)
{
    const int count = int(sources.size());
    oxPointer<oxVertexBuffer> fresh = new oxVertexBuffer(mVertices->GetAttributes(), count);
    if (fresh->GetVertexQuantity() != count || (count > 0 && !fresh->getDataByte()))
        return false;
    const int stride = mVertices->GetVertexSizeByte();
    const char* from = mVertices->getDataByte();
    char* to = fresh->getDataByte();
    for (int i = 0; i < count; ++i)
        std::memcpy(to + ptrdiff_t(i) * stride, from + ptrdiff_t(sources[size_t(i)]) * stride, size_t(stride));
    mMesh->setVertexBuffer(fresh.get());
    refresh();
    return true;
}

bool oxRepairAccess::appendVertexCopies(const std::vector<int>& originals)
{
    const int n = vertexCount();
    std::vector<int> sources(static_cast<size_t>(n));
    std::iota(sources.begin(), sources.end(), 0);
    sources.insert(sources.end(), originals.begin(), originals.end());
    if (installVertices(sources))
        return true;
    int* corners = indices();
    for (int i = 0; i < mIndexCount; ++i) {
        if (corners[i] >= n)
            corners[i] = originals[size_t(corners[i] - n)];
    }
    return false;
}

} // namespace ox::detail
