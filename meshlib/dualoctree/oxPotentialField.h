#pragma once

#include "meshlib/dualoctree/oxDualOctree.h"

#include "platform/wm4/Wm4Vector3.h"

#include <cstddef>

namespace ox {

// The scalar field that the dual octree meshes; negative potentials are
// inside. Every operation is const: the octree may call them in any order,
// and takes a point it met before from the batch that held it, so a point's
// answer must not depend on the batch it comes in.
class OX_MESHLIB_API oxDualOctree::oxPotentialFieldInterface {
public:
    // Three float arrays, each padded to a multiple of four and aligned to 16
    // bytes, so that a field may evaluate four samples at a time.
    class OX_MESHLIB_API tSOAMultipleVector3f {
    public:
        explicit tSOAMultipleVector3f(std::size_t count);
        ~tSOAMultipleVector3f();
        // Two objects holding the same arrays would both free them.
        tSOAMultipleVector3f(const tSOAMultipleVector3f&) = delete;
        tSOAMultipleVector3f& operator=(const tSOAMultipleVector3f&) = delete;
        tSOAMultipleVector3f(tSOAMultipleVector3f&& other) noexcept;
        tSOAMultipleVector3f& operator=(tSOAMultipleVector3f&& other) noexcept;

        void set(unsigned i, const Wm4::Vector3<float>& v)
        {
            x[i] = v.X();
            y[i] = v.Y();
            z[i] = v.Z();
        }
        Wm4::Vector3<float> get(unsigned i) const { return Wm4::Vector3<float>(x[i], y[i], z[i]); }
        std::size_t getNoSamples() const { return count; }
        // Floats allocated per array.
        static std::size_t paddedCount(std::size_t n) { return (n + 3) / 4 * 4; }

        float* x = nullptr;
        float* y = nullptr;
        float* z = nullptr;
        std::size_t count = 0;

    private:
        void release();
    };

    explicit oxPotentialFieldInterface(float targetPotential) : mTargetPotential(targetPotential) {}
    oxPotentialFieldInterface(const oxPotentialFieldInterface&) = default;
    oxPotentialFieldInterface& operator=(const oxPotentialFieldInterface&) = default;
    virtual ~oxPotentialFieldInterface() = default;

    float getTargetPotentialValue() const { return mTargetPotential; }

    // The potential at a world point, its gradient written out.
    virtual float samplePotentialAndGradient(const Wm4::Vector3<float>& point, Wm4::Vector3<float>& gradient) const = 0;
    // The same for count points lying in box.
    virtual void multisamplePotentialAndGradient(const tSOAMultipleVector3f& points, unsigned count, const oxBBox& box,
                                                 float* values, tSOAMultipleVector3f& gradients) const = 0;
    // False only when the iso-surface surely misses the box.
    virtual bool isosurfaceInsideBBox(const oxBBox& box) const = 0;
    // Samples along a segment; the octree does not call it.
    virtual void multiSamplePotentialAndGradientAlongLine(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b,
                                                          unsigned count, float* values, float* parameters,
                                                          tSOAMultipleVector3f& gradients) const = 0;

private:
    float mTargetPotential;
};

using tSOAMultipleVector3f = oxDualOctree::oxPotentialFieldInterface::tSOAMultipleVector3f;

// A float array of n values padded to a multiple of four and aligned to 16
// bytes, freed by its owner.
struct OX_MESHLIB_API tAlignedFloats {
    explicit tAlignedFloats(std::size_t n);
    ~tAlignedFloats();
    tAlignedFloats(const tAlignedFloats&) = delete;
    tAlignedFloats& operator=(const tAlignedFloats&) = delete;
    float* data = nullptr;
    float& operator[](std::size_t i) { return data[i]; }
    float operator[](std::size_t i) const { return data[i]; }
};

} // namespace ox
