/*
 * Builds, copies and moves a quadrangulizer, and holds two small helpers, one for the grid size
 * and one for corner lookup. The cross field is either owned or borrowed, but the working code
 * reads it through one raw pointer in both cases. All four copy and move operations therefore end
 * in the same helper, which repeats the source's kind of ownership. The mesh is held by pointer
 * and stays shared between copies.
 */
#include "meshlib/quadremesh/oxTriMeshQuadrangulizer.h"

#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/quadremesh/oxCrossField.h"

#include "addons/box/oxBBox.h"

namespace ox {

oxTriMeshQuadrangulizer::oxTriMeshQuadrangulizer(const oxTriMesh* mesh)
    : mOwnedCrossField(std::make_unique<oxCrossField>(mesh)), mMesh(mesh), mProperties(mesh)
{
    // The raw pointer aliases the owned field, so later code need not know who owns it.
    mCrossField = mOwnedCrossField.get();
    mCrossField->compute();
}

oxTriMeshQuadrangulizer::oxTriMeshQuadrangulizer(oxCrossField* crossField)
    : mCrossField(crossField), mMesh(crossField ? crossField->getMesh() : nullptr), mProperties(mMesh)
{}

oxTriMeshQuadrangulizer::oxTriMeshQuadrangulizer(const oxTriMeshQuadrangulizer& other)
    : mProgressNotifier(other.mProgressNotifier),
      mMesh(other.mMesh),
      mCornerInstances(other.mCornerInstances),
      mInstanceUV(other.mInstanceUV),
      mQuadSize(other.mQuadSize),
      mUnknownCount(other.mUnknownCount),
      mProperties(other.mProperties)
{
    copyCrossField(other);
}

// An owned field is copied, not taken over: the source keeps a valid field
// of its own, and its pointers stay as they were.
oxTriMeshQuadrangulizer::oxTriMeshQuadrangulizer(oxTriMeshQuadrangulizer&& other)
    : mProgressNotifier(other.mProgressNotifier),
      mMesh(other.mMesh),
      mCornerInstances(std::move(other.mCornerInstances)),
      mInstanceUV(std::move(other.mInstanceUV)),
      mQuadSize(other.mQuadSize),
      mUnknownCount(other.mUnknownCount),
      mProperties(other.mProperties)
{
    other.mCornerInstances.clear();
    other.mInstanceUV.clear();
    copyCrossField(other);
}

oxTriMeshQuadrangulizer& oxTriMeshQuadrangulizer::operator=(const oxTriMeshQuadrangulizer& other)
{
    if (this == &other)
        return *this;
    mProgressNotifier = other.mProgressNotifier;
    mMesh = other.mMesh;
    mCornerInstances = other.mCornerInstances;
    mInstanceUV = other.mInstanceUV;
    mQuadSize = other.mQuadSize;
    mUnknownCount = other.mUnknownCount;
    mProperties = other.mProperties;
    copyCrossField(other);
    return *this;
}

oxTriMeshQuadrangulizer& oxTriMeshQuadrangulizer::operator=(oxTriMeshQuadrangulizer&& other)
{
    // Without this test a self-move would end in the clear() calls below and lose the instances
    // and coordinates.
    if (this == &other)
        return *this;
    mProgressNotifier = other.mProgressNotifier;
    mMesh = other.mMesh;
    mCornerInstances = std::move(other.mCornerInstances);
    mInstanceUV = std::move(other.mInstanceUV);
    other.mCornerInstances.clear();
    other.mInstanceUV.clear();
    mQuadSize = other.mQuadSize;
    mUnknownCount = other.mUnknownCount;
    mProperties = other.mProperties;
    copyCrossField(other);
    return *this;
}

oxTriMeshQuadrangulizer::~oxTriMeshQuadrangulizer() = default;

// Copying other.mCrossField alone would leave a pointer into the source's field, dangling once the
// source dies. A borrowed field is shared, and the reset frees a field this object owned before.
void oxTriMeshQuadrangulizer::copyCrossField(const oxTriMeshQuadrangulizer& other)
{
    if (other.mOwnedCrossField) {
        mOwnedCrossField = std::make_unique<oxCrossField>(*other.mOwnedCrossField);
        mCrossField = mOwnedCrossField.get();
    } else {
        mOwnedCrossField.reset();
        mCrossField = other.mCrossField;
    }
}

void oxTriMeshQuadrangulizer::setQuadSizeWRTMeshExtent(float factor)
{
    oxBBox box;
    // A null mesh or one without vertices gives extent 0 and so quad size 0. With factor 0.02 and
    // a longest side of 50 the size becomes 1.
    const int vertices = mMesh ? detail::vertexCount(*mMesh) : 0;
    for (int v = 0; v < vertices; ++v)
        box.selfExpand(detail::position(*mMesh, uint32_t(v)));
    oxBBox::tAxis axis = oxBBox::eAxisX;
    const float extent = vertices > 0 ? box.getMaxExtent(axis) : 0.0f;
    mQuadSize = factor * extent;
}

// Compares v with the triangle's three corners and falls back to v itself when none matches. It
// reads mCornerInstances, which must be filled before.
uint32_t oxTriMeshQuadrangulizer::instanceAt(uint32_t t, uint32_t v) const
{
    const auto c = detail::corners(*mMesh, int(t));
    for (uint32_t k = 0; k < 3; ++k)
        if (c[k] == v)
            return mCornerInstances[3 * t + k];
    return v;
}

} // namespace ox
