#pragma once

#include "meshlib/core/oxMeshProperties.h"
#include "meshlib/pointset/oxSurfaceSampler.h"

namespace ox {

// Poisson-disk sampling: no two samples of one connected piece of surface
// closer than r = 1 / sqrt(pi density). Space is cut into cells of side
// r / sqrt(3); the part of the surface in a cell that hangs together through
// mesh edges (a patch) takes at most one sample, and a candidate is checked
// only against the samples of patches reached from its own through shared
// triangles within two cells, so that the two sides of a thin wall are
// sampled independently. Samples carry the unit normal of their triangle.
class OX_MESHLIB_API oxIsotropicSurfaceSampler : public oxSurfaceSampler {
public:
    explicit oxIsotropicSurfaceSampler(const oxTriMesh* mesh);

    // Draws from the library's random source, so the samples depend on every
    // draw made before in the process.
    oxVertexBuffer* sample(const oxAttributes& attributes) override;

private:
    oxMeshProperties mProperties;
};

} // namespace ox
