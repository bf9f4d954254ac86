/*
 * Keeps one reference on the mesh for each sampler that points to it, and turns a wanted sample
 * count into a density. Copies take their own reference, moves hand theirs over, and the
 * destructor gives it back. The density comes from the box of the vertices, not from the true
 * surface area.
 */
#include "meshlib/pointset/oxSurfaceSampler.h"

#include "meshlib/core/detail/oxMeshAccess.h"

#include "addons/box/oxBBox.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include <utility>

namespace ox {

oxSurfaceSampler::oxSurfaceSampler(const oxTriMesh* mesh) : mMesh(mesh)
{
    if (mMesh)
        mMesh->IncrementReferences();
}

oxSurfaceSampler::oxSurfaceSampler(const oxSurfaceSampler& other)
    : oxProgressMonitorable(other), mMesh(other.mMesh), mDensity(other.mDensity)
{
    if (mMesh)
        mMesh->IncrementReferences();
}

// The reference moves with the pointer, so no count changes; the null left in the source keeps its
// destructor from releasing it.
oxSurfaceSampler::oxSurfaceSampler(oxSurfaceSampler&& other) noexcept
    : oxProgressMonitorable(other), mMesh(std::exchange(other.mMesh, nullptr)), mDensity(other.mDensity)
{}

oxSurfaceSampler& oxSurfaceSampler::operator=(const oxSurfaceSampler& other)
{
    if (this == &other)
        return *this;
    oxProgressMonitorable::operator=(other);
    // The new mesh is referenced before the old one is released; an unchanged mesh needs neither.
    if (other.mMesh != mMesh) {
        if (other.mMesh)
            other.mMesh->IncrementReferences();
        if (mMesh)
            mMesh->DecrementReferences();
        mMesh = other.mMesh;
    }
    mDensity = other.mDensity;
    return *this;
}

oxSurfaceSampler& oxSurfaceSampler::operator=(oxSurfaceSampler&& other) noexcept
{
    if (this == &other)
        return *this;
    oxProgressMonitorable::operator=(other);
    if (mMesh)
        mMesh->DecrementReferences();
    mMesh = std::exchange(other.mMesh, nullptr);
    mDensity = other.mDensity;
    return *this;
}

oxSurfaceSampler::~oxSurfaceSampler()
{
    if (mMesh)
        mMesh->DecrementReferences();
}

void oxSurfaceSampler::setDensityOnMeshExtent(float count)
{
    if (mMesh && detail::refusesMeshInput(*mMesh, "Surface sampling density"))
        return;
    // A box of 2 by 3 by 4 has half area 6 + 8 + 12 = 26, so a count of 260 sets 10 samples per
    // unit area.
    mDensity = count / computeMeshBBox().halfArea();
}

oxBBox oxSurfaceSampler::computeMeshBBox() const
{
    oxBBox box;
    const oxVertexBuffer* vertices = mMesh ? mMesh->getVertexBuffer() : nullptr;
    if (!vertices)
        return box;
    for (int i = 0; i < vertices->GetVertexQuantity(); ++i)
        box.selfExpand(vertices->Position3(i));
    return box;
}

} // namespace ox
