#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Matrix4.h"
#include "platform/wm4/Wm4Plane3.h"
#include "platform/wm4/Wm4Vector3.h"

namespace ox {

class oxBaseStream;

// Affine placement x' = L x + T with column vectors. Kept either as a rotation
// R and a per-axis scale S (L = R S, cheap to invert and compose, scale readable)
// or as a general 3x3 matrix M once shear or skewed scale appears. Three
// statuses select fast paths: identity, rotation-scale form, uniform scale.
//
// Homogeneous 4x4 matrices are in row-vector layout: row i is the image of
// axis i and row 3 holds the translation.
template <class T>
class OX_SCENEGRAPH_API oxGenericTransformation {
public:
    oxGenericTransformation();
    oxGenericTransformation(const oxGenericTransformation&) = default;
    oxGenericTransformation& operator=(const oxGenericTransformation&) = default;

    void MakeIdentity();
    void MakeUnitScale();

    bool IsIdentity() const { return m_bIsIdentity; }
    bool IsRSMatrix() const { return m_bIsRSMatrix; }
    bool IsUniformScale() const { return m_bIsRSMatrix && m_bIsUniformScale; }
    bool IsFinite() const;

    // Every setter clears the identity status, even when the stored value is
    // still an identity.
    void SetRotate(const Wm4::Matrix3<T>& rotate);
    // Editing in place changes no status.
    Wm4::Matrix3<T>& GetRotate() { return m_kMatrix; }
    const Wm4::Matrix3<T>& GetRotate() const { return m_kMatrix; }
    void SetMatrix(const Wm4::Matrix3<T>& matrix);
    const Wm4::Matrix3<T>& GetMatrix() const { return m_kMatrix; }
    void SetTranslate(const Wm4::Vector3<T>& translate);
    const Wm4::Vector3<T>& GetTranslate() const { return m_kTranslate; }
    void SetScale(const Wm4::Vector3<T>& scale);
    const Wm4::Vector3<T>& GetScale() const { return m_kScale; }
    void SetUniformScale(T scale);
    T GetUniformScale() const { return m_kScale[0]; }

    T GetNorm() const;

    // isPoint: the translation takes part (a point) or not (a direction).
    Wm4::Vector3<T> ApplyForward(const Wm4::Vector3<T>& input, bool isPoint) const;
    // The arrays must not overlap.
    void ApplyForward(int count, const Wm4::Vector3<T>* input, Wm4::Vector3<T>* output, bool isPoint) const;
    Wm4::Plane3<T> ApplyForward(const Wm4::Plane3<T>& plane) const;
    // Unit-length image of a surface normal; (0, 0, 0) when it degenerates.
    Wm4::Vector3<T> ApplyNormal(const Wm4::Vector3<T>& normal) const;
    Wm4::Vector3<T> ApplyInverse(const Wm4::Vector3<T>& input, bool isPoint) const;
    // Points only; the arrays must not overlap.
    void ApplyInverse(int count, const Wm4::Vector3<T>* input, Wm4::Vector3<T>* output) const;
    Wm4::Vector3<T> InvertVector(const Wm4::Vector3<T>& input) const;

    // this = a after b.
    void Product(const oxGenericTransformation& a, const oxGenericTransformation& b);
    void Inverse(oxGenericTransformation& out) const;

    void GetHomogeneous(Wm4::Matrix4<T>& out) const;
    // rowVectorLayout true: the layout GetHomogeneous writes; false: linear
    // part in the upper-left block as is, translation in column 3.
    void FromHomogeneousMatrix(const Wm4::Matrix4<T>& matrix, bool rowVectorLayout);

    // Exact: matrix compared bit for bit, translation and scale as numbers,
    // statuses included.
    bool operator==(const oxGenericTransformation& other) const;
    bool operator!=(const oxGenericTransformation& other) const { return !(*this == other); }
    // Within 1e-6, statuses ignored.
    bool Equals(const oxGenericTransformation& other) const;

private:
    friend class oxBaseStream;

    // Product when neither operand has the identity status.
    void ComposeNonIdentity(const oxGenericTransformation& a, const oxGenericTransformation& b);
    // The whole linear part (R S in rotation-scale form).
    Wm4::Matrix3<T> ExpandedLinear() const;

    Wm4::Matrix3<T> m_kMatrix;
    Wm4::Vector3<T> m_kTranslate;
    Wm4::Vector3<T> m_kScale;
    bool m_bIsIdentity;
    bool m_bIsRSMatrix;
    bool m_bIsUniformScale;
};

extern template class oxGenericTransformation<float>;
extern template class oxGenericTransformation<double>;

} // namespace ox
