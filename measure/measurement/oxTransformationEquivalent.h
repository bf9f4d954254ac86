#pragma once

#include "measure/oxMeasureApi.h"

#include "scenegraph/math/oxGenericTransformation.h"

namespace ox {

// The part of a transformation that changes the shape of a geometry: its
// linear part without rotation, translation and uniform scale, normalised so
// that its largest diagonal entry is 1. Two transformations with equivalent
// shape parts share their extracted edge features.
//
// Three forms: the identity, a scale (diagonal only) and a full upper
// triangular matrix. Values compare with a tolerance of 0.001 per entry.
class OX_MEASURE_API oxTransformationEquivalent {
public:
    static constexpr float kTolerance = 0.001f;

    // The identity (matrix all zero, both flags set).
    oxTransformationEquivalent() = default;
    explicit oxTransformationEquivalent(const oxGenericTransformation<float>& T) { setTransform(T); }
    oxTransformationEquivalent(const oxTransformationEquivalent&) = default;
    oxTransformationEquivalent& operator=(const oxTransformationEquivalent&) = default;

    void setTransform(const oxGenericTransformation<float>& T);
    // The identity, a pure scale by the diagonal, or the matrix without translation.
    void getTransform(oxGenericTransformation<float>& out) const;

    // An order with a tolerance. It is not a strict weak ordering (equivalence
    // within the tolerance is not transitive), so it must key no ordered
    // container; lookups use isEquivalent.
    bool operator<(const oxTransformationEquivalent& other) const;
    // The same form and every compared entry within the tolerance.
    bool isEquivalent(const oxTransformationEquivalent& other) const;

    bool isIdentity() const { return mIsIdentity; }
    bool isScale() const { return mIsScale; }
    // Row by row; only the diagonal and the entries above it are meaningful.
    const float* getMatrix() const { return mMatrix; }

private:
    float mMatrix[9] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    bool mIsIdentity = true;
    bool mIsScale = true;
};

} // namespace ox
