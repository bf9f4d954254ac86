#pragma once

#include "meshlib/oxMeshLibApi.h"

namespace ox {

class oxTriMesh;

// Names the mesh a clipping works on; it takes no reference on it.
class OX_MESHLIB_API oxMeshClipper {
public:
    explicit oxMeshClipper(const oxTriMesh* mesh) : mMesh(mesh) {}
    const oxTriMesh* getMesh() const { return mMesh; }

private:
    const oxTriMesh* mMesh;
};

} // namespace ox
