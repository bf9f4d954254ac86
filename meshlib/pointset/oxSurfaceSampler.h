#pragma once

#include "meshlib/oxMeshLibApi.h"

#include "system/oxProgressNotifier.h"

#include <optional>

namespace ox {

class oxAttributes;
class oxBBox;
class oxTriMesh;
class oxVertexBuffer;

// Turns a triangle mesh into a point set covering its surface evenly, with
// a target density in samples per unit area. Holds a reference on the mesh.
class OX_MESHLIB_API oxSurfaceSampler : public oxProgressMonitorable {
public:
    explicit oxSurfaceSampler(const oxTriMesh* mesh);
    oxSurfaceSampler(const oxSurfaceSampler& other);
    oxSurfaceSampler(oxSurfaceSampler&& other) noexcept;
    oxSurfaceSampler& operator=(const oxSurfaceSampler& other);
    oxSurfaceSampler& operator=(oxSurfaceSampler&& other) noexcept;
    virtual ~oxSurfaceSampler();

    void setDensity(float density) { mDensity = density; }
    // About `count` samples on a surface as large as half the surface of
    // the box of the mesh's vertices.
    void setDensityOnMeshExtent(float count);
    std::optional<float> getDensity() const { return mDensity; }
    const oxTriMesh* getMesh() const { return mMesh; }

    // A new, unreferenced buffer of the caller's layout, one vertex per
    // sample; empty while no usable density is set.
    virtual oxVertexBuffer* sample(const oxAttributes& attributes) = 0;

protected:
    oxBBox computeMeshBBox() const;

    const oxTriMesh* mMesh;
    std::optional<float> mDensity;
};

} // namespace ox
