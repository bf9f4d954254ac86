#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>

namespace ox {

class oxIndexBuffer;
class oxSpatial;
class oxTriangles;
class oxVertexBuffer;

// Running sums over a model's triangle normals from which the best viewing
// frame is found: three orthonormal axes along which as many faces as
// possible lie parallel or perpendicular. Sums of parts add, transform and
// store as node metadata. Symmetric matrices are six floats xx, xy, xz, yy,
// yz, zz; each triangle adds its unit normal n weighted by twice its area.
class OX_SCENEGRAPH_API oxAutoRotationSystem {
public:
    // The shared table of candidate directions (structure of arrays).
    struct SampleDirectionSet {
        float* x = nullptr;
        float* y = nullptr;
        float* z = nullptr;
        uint32_t count = 0;
        uint32_t capacity = 0;
    };
    static constexpr uint32_t kDirectionCount = 1004896;
    static constexpr int kRunIndices = 1000; // the cancel flag is read after each run

    bool operator==(const oxAutoRotationSystem& other) const;
    bool operator!=(const oxAutoRotationSystem& other) const { return !(*this == other); }

    void pushTriangles(const oxVertexBuffer* vertices, const oxIndexBuffer* indices, const bool* cancel);
    void pushTriangles(const oxTriangles* geometry, const bool* cancel);
    void pushTransformedTriangles(const oxVertexBuffer* vertices, const oxIndexBuffer* indices,
                                  const oxGenericTransformation<float>& transformation, const bool* cancel);
    void pushTransformedTriangles(const oxTriangles* geometry, const oxGenericTransformation<float>& transformation);
    void addTransformedSystem(const oxAutoRotationSystem& other, const oxGenericTransformation<float>& transformation);
    void addTriangle(const Wm4::Vector3<float>& p0, const Wm4::Vector3<float>& p1, const Wm4::Vector3<float>& p2);

    // The identity frame while the table is not built.
    void computeBestFrame(Wm4::Vector3<float>& axis0, Wm4::Vector3<float>& axis1, Wm4::Vector3<float>& axis2) const;
    float score(const Wm4::Vector3<float>& direction) const;

    // Makes the shared direction table available. Building it takes a good
    // share of a start that may never need it, so the first GetSamples
    // builds it instead.
    static void Initialize();
    // Frees the table; GetSamples answers null until the next Initialize.
    static void Terminate();
    // The shared table, built by the first call after Initialize on whatever
    // thread makes it; null before Initialize and after Terminate.
    static const SampleDirectionSet* GetSamples();
    // The world-space sums of every geometry below the spatial (the finest
    // level of a level-of-detail node).
    static void AddAutoRotationSystem(oxSpatial* spatial, oxAutoRotationSystem& target);

    // Fourth-order moments, six rows of six; second-order moments.
    float mFourth[36] = {};
    float mSecond[6] = {};

private:
    void pushBuffers(const oxVertexBuffer* vertices, const oxIndexBuffer* indices,
                     const oxGenericTransformation<float>* transformation, const bool* cancel);
};

} // namespace ox
