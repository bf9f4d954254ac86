/*
 * Moves parameterizer settings between objects and locks the optional shared mutex; a move empties
 * the source's mesh list but leaves its settings and mutex pointer.
 */
#include "meshlib/quadremesh/oxTriMeshParameterizer.h"

#include "system/oxMutex.h"

#include <utility>

namespace ox {

oxTriMeshParameterizer::oxTriMeshParameterizer(oxTriMeshParameterizer&& other) noexcept
    : mMeshes(std::move(other.mMeshes)),
      mTextureUnit(other.mTextureUnit),
      mQuality(other.mQuality),
      mGutterSize(other.mGutterSize),
      mMaxTriangleStretch(other.mMaxTriangleStretch),
      mMutex(other.mMutex)
{
    other.mMeshes.clear();
    mTextureResolution[0] = other.mTextureResolution[0];
    mTextureResolution[1] = other.mTextureResolution[1];
}

oxTriMeshParameterizer& oxTriMeshParameterizer::operator=(oxTriMeshParameterizer&& other) noexcept
{
    // Without this test a self-assignment would clear its own mesh list below.
    if (this == &other)
        return *this;
    mMeshes = std::move(other.mMeshes);
    // A vector that was move-assigned from need not be empty, so it is cleared explicitly.
    other.mMeshes.clear();
    mTextureResolution[0] = other.mTextureResolution[0];
    mTextureResolution[1] = other.mTextureResolution[1];
    mTextureUnit = other.mTextureUnit;
    mQuality = other.mQuality;
    mGutterSize = other.mGutterSize;
    mMaxTriangleStretch = other.mMaxTriangleStretch;
    mMutex = other.mMutex;
    return *this;
}

void oxTriMeshParameterizer::lockMutex()
{
    if (mMutex)
        mMutex->lock();
}

// The mutex pointer must not change between lock and unlock, or a different mutex would be
// released.
void oxTriMeshParameterizer::unlockMutex()
{
    if (mMutex)
        mMutex->unlock();
}

} // namespace ox
