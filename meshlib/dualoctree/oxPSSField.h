#pragma once

#include "meshlib/dualoctree/oxPotentialField.h"

namespace ox {

class oxPointSetSurface;

// A point-set surface seen by the dual octree: one surface evaluation per
// sample. The surface is the caller's and must outlive the field.
class OX_MESHLIB_API oxPSSField : public oxDualOctree::oxPotentialFieldInterface {
public:
    oxPSSField(const oxPointSetSurface* surface, float targetPotential)
        : oxPotentialFieldInterface(targetPotential), mSurface(surface)
    {}
    oxPSSField(const oxPSSField&) = default;
    oxPSSField& operator=(const oxPSSField&) = default;

    const oxPointSetSurface* getSurface() const { return mSurface; }

    float samplePotentialAndGradient(const Wm4::Vector3<float>& point, Wm4::Vector3<float>& gradient) const override;
    // The box is not needed: each sample is evaluated on its own.
    void multisamplePotentialAndGradient(const tSOAMultipleVector3f& points, unsigned count, const oxBBox& box,
                                         float* values, tSOAMultipleVector3f& gradients) const override;
    // True when more than four points' influence spheres reach into the box:
    // fewer cannot carry a local fit there.
    bool isosurfaceInsideBBox(const oxBBox& box) const override;
    // Not needed by the octree; writes nothing.
    void multiSamplePotentialAndGradientAlongLine(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b,
                                                  unsigned count, float* values, float* parameters,
                                                  tSOAMultipleVector3f& gradients) const override;

private:
    const oxPointSetSurface* mSurface;
};

} // namespace ox
