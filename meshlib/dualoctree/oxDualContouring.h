#pragma once

#include "meshlib/dualoctree/oxDualOctree.h"
#include "meshlib/oxMeshLibApi.h"

#include "platform/wm4/Wm4Vector3.h"

#include <array>
#include <vector>

namespace ox {

class oxBBox;

// A quadratic error in (x, y, z, t), position and potential: E(X) = X'AX -
// 2b.X + c, A symmetric and row-major, A33 the total weight of its planes.
template <class Real>
struct tPlaneQuadric {
    Real A[16] = {};
    Real b[4] = {};
    Real c = 0;
};

template <class Real>
using tVector4 = std::array<Real, 4>;

// Adds the linearisation of the field at p (value d, gradient n) with weight
// w: its zero-error points satisfy t = d + n.(x - p).
OX_MESHLIB_API void accumulatePlaneQuadric(const Wm4::Vector3<float>& p, const Wm4::Vector3<float>& n, float d,
                                           tPlaneQuadric<float>& q, float w);
OX_MESHLIB_API void accumulatePlaneQuadric(const Wm4::Vector3<float>& p, const Wm4::Vector3<float>& n, float d,
                                           tPlaneQuadric<double>& q, float w);
// Divides by the total weight (an empty quadric stays zero).
template <class Real>
OX_MESHLIB_API void normalizePlaneQuadric(tPlaneQuadric<Real>& q);

// The minimiser with the coordinates of mask 1 held at x0 (x0 is 0 in every
// free coordinate); near-singular directions (eigenvalues below 0.001 of the
// largest) are left at zero. Returns the energy at X.
template <class Real>
OX_MESHLIB_API Real minimizeMaskedQuadric(const tPlaneQuadric<Real>& q, const tVector4<Real>& mask,
                                          const tVector4<Real>& x0, tVector4<Real>& X);
// Removes from v the combination of the constraints that cancels the part of
// v's position lying in their positions' span.
template <class Real>
OX_MESHLIB_API tVector4<Real> projectOutConstraints(const tVector4<Real>& v, const std::vector<tVector4<Real>>& N);

// The vertex of a quadric kept inside box (in the quadric's frame, centred on
// its origin): a free coordinate clamped onto a face is held there for one
// more solve, and the result is pulled inside the box shrunk by `shrink`
// towards its centre. Returns the energy of the last solve.
template <class Real>
OX_MESHLIB_API Real computeCellVertex(const tPlaneQuadric<Real>& q, tVector4<Real> mask, tVector4<Real> x0,
                                      const oxBBox& box, float shrink, tVector4<float>& X);

// The largest squared plane residual (d + n.(vertex - p) - t)^2 over the
// samples of a sub-range of a block's n^3 grid whose plane crosses the
// sub-box.
OX_MESHLIB_API double scanSampleRange(unsigned i0, unsigned i1, unsigned j0, unsigned j1, unsigned k0, unsigned k1,
                                      const Wm4::Vector3<float>& blockMin, const Wm4::Vector3<float>& blockMax,
                                      float halfExtent, const oxDualOctree::tInitContext& context,
                                      const Wm4::Vector3<float>& vertex, float t);

// The vertex of a sub-range of the current block's sample grid: position in
// normalised coordinates, its potential t; returns the largest squared plane
// residual. With the potential held at the iso value first, freed when that
// leaves a residual above the precision. Real double serves the whole block.
template <class Real>
OX_MESHLIB_API double
fitVerticesInVoxelBlock(unsigned i0, unsigned i1, unsigned j0, unsigned j1, unsigned k0, unsigned k1,
                        const Wm4::Vector3<float>& blockMin, const Wm4::Vector3<float>& blockMax, float halfExtent,
                        const oxDualOctree::tInitContext& context, Wm4::Vector3<float>& position, float& t);

} // namespace ox
