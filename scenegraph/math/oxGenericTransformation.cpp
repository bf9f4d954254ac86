#include "scenegraph/math/oxGenericTransformation.h"

#include "system/oxAssert.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace ox {

namespace {

// The batch forms write each element as they go: overlapping arrays would read
// elements already written. std::less orders any two pointers.
template <class T>
bool disjoint(const Wm4::Vector3<T>* input, const Wm4::Vector3<T>* output, int count)
{
    const std::less<const Wm4::Vector3<T>*> before;
    return !before(input, output + count) || !before(output, input + count);
}

// One tolerance for every geometric test, whatever the precision.
template <class T>
constexpr T kTolerance = T(1e-6);

// Reciprocals of three scale factors from their product, in double precision,
// so that inverting a non-uniform scale loses as little as possible.
template <class T>
Wm4::Vector3<T> reciprocalScale(const Wm4::Vector3<T>& scale)
{
    const double sx = double(scale[0]);
    const double sy = double(scale[1]);
    const double sz = double(scale[2]);
    const double product = sx * sy * sz;
    return Wm4::Vector3<T>(T(sy * sz / product), T(sx * sz / product), T(sx * sy / product));
}

// The batch forms copy whole arrays of vectors as blocks of values.
static_assert(sizeof(Wm4::Vector3<float>) == 3 * sizeof(float));
static_assert(sizeof(Wm4::Vector3<double>) == 3 * sizeof(double));

template <class T>
Wm4::Vector3<T> multiplyPerAxis(const Wm4::Vector3<T>& v, const Wm4::Vector3<T>& factors)
{
    return Wm4::Vector3<T>(v[0] * factors[0], v[1] * factors[1], v[2] * factors[2]);
}

// A result whose length is 0 or whose reciprocal length overflows becomes zero.
template <class T>
Wm4::Vector3<T> normalizedOrZero(const Wm4::Vector3<T>& v)
{
    const T length = v.Length();
    const T inverse = T(1) / length;
    if (length == T(0) || !std::isfinite(inverse))
        return Wm4::Vector3<T>::ZERO;
    return v * inverse;
}

template <class T>
bool sameMatrixBits(const Wm4::Matrix3<T>& a, const Wm4::Matrix3<T>& b)
{
    return std::memcmp(static_cast<const T*>(a), static_cast<const T*>(b), 9 * sizeof(T)) == 0;
}

template <class T>
bool nearIdentity(const Wm4::Matrix3<T>& m)
{
    const Wm4::Matrix3<T>& identity = Wm4::Matrix3<T>::IDENTITY;
    for (int i = 0; i < 9; ++i) {
        if (!(std::fabs(m[i / 3][i % 3] - identity[i / 3][i % 3]) < kTolerance<T>))
            return false;
    }
    return true;
}

} // namespace

template <class T>
oxGenericTransformation<T>::oxGenericTransformation()
{
    MakeIdentity();
}

template <class T>
void oxGenericTransformation<T>::MakeIdentity()
{
    m_kMatrix = Wm4::Matrix3<T>::IDENTITY;
    m_kTranslate = Wm4::Vector3<T>::ZERO;
    m_kScale = Wm4::Vector3<T>::ONE;
    m_bIsIdentity = true;
    m_bIsRSMatrix = true;
    m_bIsUniformScale = true;
}

template <class T>
void oxGenericTransformation<T>::MakeUnitScale()
{
    m_kScale = Wm4::Vector3<T>::ONE;
    m_bIsUniformScale = true;
}

template <class T>
bool oxGenericTransformation<T>::IsFinite() const
{
    const T* matrix = m_kMatrix;
    for (int i = 0; i < 9; ++i) {
        if (!std::isfinite(matrix[i]))
            return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(m_kTranslate[i]) || !std::isfinite(m_kScale[i]))
            return false;
    }
    return true;
}

template <class T>
void oxGenericTransformation<T>::SetRotate(const Wm4::Matrix3<T>& rotate)
{
    m_kMatrix = rotate;
    m_bIsIdentity = false;
    m_bIsRSMatrix = true;
}

template <class T>
void oxGenericTransformation<T>::SetMatrix(const Wm4::Matrix3<T>& matrix)
{
    m_kMatrix = matrix;
    m_bIsIdentity = false;
    m_bIsRSMatrix = false;
    m_bIsUniformScale = false;
}

template <class T>
void oxGenericTransformation<T>::SetTranslate(const Wm4::Vector3<T>& translate)
{
    m_kTranslate = translate;
    m_bIsIdentity = false;
}

template <class T>
void oxGenericTransformation<T>::SetScale(const Wm4::Vector3<T>& scale)
{
    m_kScale = scale;
    m_bIsIdentity = false;
    m_bIsUniformScale = scale[0] == scale[1] && scale[0] == scale[2];
}

template <class T>
void oxGenericTransformation<T>::SetUniformScale(T scale)
{
    m_kScale = Wm4::Vector3<T>(scale, scale, scale);
    m_bIsIdentity = false;
    m_bIsUniformScale = true;
}

template <class T>
T oxGenericTransformation<T>::GetNorm() const
{
    if (m_bIsIdentity)
        return T(1);

    if (m_bIsRSMatrix) {
        const T ax = std::fabs(m_kScale[0]);
        const T ay = std::fabs(m_kScale[1]);
        const T az = std::fabs(m_kScale[2]);
        // With a unit scale the norm falls back to the matrix's row sums.
        if (!(ax == T(1) && ay == T(1) && az == T(1))) {
            T largest = ax;
            if (ay > largest)
                largest = ay;
            if (az > largest)
                largest = az;
            return largest;
        }
    }

    T largest = T(0);
    for (int row = 0; row < 3; ++row) {
        const T sum = std::fabs(m_kMatrix[row][0]) + std::fabs(m_kMatrix[row][1]) + std::fabs(m_kMatrix[row][2]);
        if (sum > largest)
            largest = sum;
    }
    return largest;
}

template <class T>
Wm4::Matrix3<T> oxGenericTransformation<T>::ExpandedLinear() const
{
    return m_bIsRSMatrix ? m_kMatrix.TimesDiagonal(m_kScale) : m_kMatrix;
}

template <class T>
Wm4::Vector3<T> oxGenericTransformation<T>::ApplyForward(const Wm4::Vector3<T>& input, bool isPoint) const
{
    if (m_bIsIdentity)
        return input;

    Wm4::Vector3<T> output = m_bIsRSMatrix ? m_kMatrix * multiplyPerAxis(input, m_kScale) : m_kMatrix * input;
    if (isPoint)
        output += m_kTranslate;
    return output;
}

template <class T>
void oxGenericTransformation<T>::ApplyForward(int count, const Wm4::Vector3<T>* input, Wm4::Vector3<T>* output,
                                              bool isPoint) const
{
    if (count <= 0)
        return;
    OX_ASSERT(disjoint(input, output, count));
    if (m_bIsIdentity) {
        std::memcpy(static_cast<void*>(output), input, size_t(count) * 3 * sizeof(T));
        return;
    }
    for (int i = 0; i < count; ++i)
        output[i] = ApplyForward(input[i], isPoint);
}

template <class T>
Wm4::Plane3<T> oxGenericTransformation<T>::ApplyForward(const Wm4::Plane3<T>& plane) const
{
    if (m_bIsIdentity)
        return plane;

    if (IsUniformScale()) {
        // The image of a plane under a similarity keeps a normal of the same
        // length: no renormalisation.
        const Wm4::Vector3<T> normal = m_kMatrix * plane.Normal;
        return Wm4::Plane3<T>(normal, normal.Dot(m_kTranslate) + plane.Constant * m_kScale[0]);
    }

    Wm4::Vector3<T> normal;
    if (m_bIsRSMatrix)
        normal = m_kMatrix * multiplyPerAxis(plane.Normal, reciprocalScale(m_kScale));
    else
        normal = plane.Normal * m_kMatrix.Inverse(); // (M^-1)^T N

    const T length = normal.Length();
    const T constant = normal.Dot(m_kTranslate) + plane.Constant;
    return Wm4::Plane3<T>(Wm4::Vector3<T>(normal[0] / length, normal[1] / length, normal[2] / length),
                          constant / length);
}

template <class T>
Wm4::Vector3<T> oxGenericTransformation<T>::ApplyNormal(const Wm4::Vector3<T>& normal) const
{
    if (m_bIsIdentity)
        return normalizedOrZero(normal);

    oxGenericTransformation inverse;
    Inverse(inverse);
    return normalizedOrZero(normal * inverse.ExpandedLinear()); // N^T n
}

template <class T>
Wm4::Vector3<T> oxGenericTransformation<T>::ApplyInverse(const Wm4::Vector3<T>& input, bool isPoint) const
{
    if (m_bIsIdentity)
        return input;

    const Wm4::Vector3<T> difference = isPoint ? input - m_kTranslate : input;
    if (!m_bIsRSMatrix)
        return m_kMatrix.Inverse() * difference;

    const Wm4::Vector3<T> unrotated = difference * m_kMatrix; // R^T d
    if (m_bIsUniformScale) {
        if (m_kScale[0] == T(0)) {
            const T huge = Wm4::Math<T>::MAX_REAL;
            return Wm4::Vector3<T>(huge, huge, huge);
        }
        return unrotated * (T(1) / m_kScale[0]);
    }
    return multiplyPerAxis(unrotated, reciprocalScale(m_kScale));
}

template <class T>
void oxGenericTransformation<T>::ApplyInverse(int count, const Wm4::Vector3<T>* input, Wm4::Vector3<T>* output) const
{
    if (count <= 0)
        return;
    OX_ASSERT(disjoint(input, output, count));
    if (m_bIsIdentity) {
        std::memcpy(static_cast<void*>(output), input, size_t(count) * 3 * sizeof(T));
        return;
    }

    if (!m_bIsRSMatrix) {
        const Wm4::Matrix3<T> inverse = m_kMatrix.Inverse();
        for (int i = 0; i < count; ++i)
            output[i] = inverse * (input[i] - m_kTranslate);
        return;
    }

    if (m_bIsUniformScale) {
        const T inverseScale = T(1) / m_kScale[0];
        for (int i = 0; i < count; ++i)
            output[i] = ((input[i] - m_kTranslate) * m_kMatrix) * inverseScale;
        return;
    }

    const Wm4::Vector3<T> inverseScale = reciprocalScale(m_kScale);
    for (int i = 0; i < count; ++i)
        output[i] = multiplyPerAxis((input[i] - m_kTranslate) * m_kMatrix, inverseScale);
}

template <class T>
Wm4::Vector3<T> oxGenericTransformation<T>::InvertVector(const Wm4::Vector3<T>& input) const
{
    return ApplyInverse(input, false);
}

template <class T>
void oxGenericTransformation<T>::Product(const oxGenericTransformation& a, const oxGenericTransformation& b)
{
    if (a.m_bIsIdentity) {
        *this = b;
        return;
    }
    if (b.m_bIsIdentity) {
        *this = a;
        return;
    }
    // Built aside so that this object may also be one of the operands.
    oxGenericTransformation result = *this;
    result.ComposeNonIdentity(a, b);
    *this = result;
}

template <class T>
void oxGenericTransformation<T>::ComposeNonIdentity(const oxGenericTransformation& a, const oxGenericTransformation& b)
{
    if (a.m_bIsRSMatrix && b.m_bIsRSMatrix && a.m_bIsUniformScale) {
        const T scaleA = a.m_kScale[0];
        m_kMatrix = a.m_kMatrix * b.m_kMatrix;
        m_kTranslate = (a.m_kMatrix * b.m_kTranslate) * scaleA + a.m_kTranslate;
        if (b.m_bIsUniformScale) {
            const T scale = scaleA * b.m_kScale[0];
            m_kScale = Wm4::Vector3<T>(scale, scale, scale);
            m_bIsUniformScale = true;
        } else {
            m_kScale = b.m_kScale * scaleA;
            m_bIsUniformScale = m_kScale[0] == m_kScale[1] && m_kScale[0] == m_kScale[2];
        }
        m_bIsIdentity = false;
        m_bIsRSMatrix = true;
        return;
    }

    const Wm4::Matrix3<T>& identity = Wm4::Matrix3<T>::IDENTITY;
    if (a.m_bIsRSMatrix && b.m_bIsRSMatrix && sameMatrixBits(a.m_kMatrix, identity) &&
        sameMatrixBits(b.m_kMatrix, identity)) {
        m_kMatrix = identity;
        m_kTranslate = a.ApplyForward(b.m_kTranslate, true);
        m_kScale = multiplyPerAxis(a.m_kScale, b.m_kScale);
        m_bIsUniformScale = m_kScale[0] == m_kScale[1] && m_kScale[0] == m_kScale[2];
        m_bIsIdentity = false;
        m_bIsRSMatrix = true;
        return;
    }

    // General case; the scale field is left as it was.
    const Wm4::Matrix3<T> linearA = a.ExpandedLinear();
    m_kMatrix = linearA * b.ExpandedLinear();
    m_kTranslate = linearA * b.m_kTranslate + a.m_kTranslate;
    m_bIsIdentity = false;
    m_bIsRSMatrix = false;
    m_bIsUniformScale = false;
}

template <class T>
void oxGenericTransformation<T>::Inverse(oxGenericTransformation& out) const
{
    if (m_bIsIdentity) {
        out = *this;
        return;
    }
    out.m_bIsIdentity = false;

    if (!m_bIsRSMatrix) {
        out.m_kMatrix = m_kMatrix.Inverse();
        out.m_kScale = Wm4::Vector3<T>::ONE;
        out.m_kTranslate = -(out.m_kMatrix * m_kTranslate);
        out.m_bIsRSMatrix = false;
        out.m_bIsUniformScale = false;
        return;
    }

    const Wm4::Matrix3<T> transposed = m_kMatrix.Transpose();
    if (m_bIsUniformScale) {
        const T inverseScale = T(1) / m_kScale[0];
        out.m_kMatrix = transposed;
        out.m_kScale = Wm4::Vector3<T>(inverseScale, inverseScale, inverseScale);
        out.m_kTranslate = -((transposed * m_kTranslate) * inverseScale);
        out.m_bIsRSMatrix = true;
        out.m_bIsUniformScale = true;
        return;
    }

    const T magnitude = std::fabs(m_kScale[0]);
    if (magnitude == std::fabs(m_kScale[1]) && magnitude == std::fabs(m_kScale[2])) {
        // Factors equal up to sign: the signs are moved into the rotation so
        // that it keeps its determinant, and an odd count of mirrors lands in
        // the first scale factor.
        int negatives = 0;
        for (int i = 0; i < 3; ++i) {
            if (m_kScale[i] < T(0))
                ++negatives;
        }
        const T sign = negatives % 2 == 0 ? T(1) : T(-1);
        Wm4::Matrix3<T> matrix = transposed;
        for (int row = 0; row < 3; ++row)
            matrix[row][0] *= sign;
        for (int row = 0; row < 3; ++row) {
            if (!(m_kScale[row] > T(0))) {
                for (int col = 0; col < 3; ++col)
                    matrix[row][col] = -matrix[row][col];
            }
        }
        const T inverseMagnitude = T(1) / magnitude;
        out.m_kMatrix = matrix;
        out.m_kScale = Wm4::Vector3<T>(sign * inverseMagnitude, inverseMagnitude, inverseMagnitude);
        out.m_kTranslate = -(matrix * multiplyPerAxis(m_kTranslate, out.m_kScale));
        out.m_bIsRSMatrix = true;
        out.m_bIsUniformScale = sign > T(0);
        return;
    }

    // diag(1/s) R^T as a general matrix.
    const Wm4::Vector3<T> inverseScale = reciprocalScale(m_kScale);
    Wm4::Matrix3<T> matrix = transposed;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            matrix[row][col] = inverseScale[row] * matrix[row][col];
    }
    out.m_kMatrix = matrix;
    out.m_kScale = Wm4::Vector3<T>::ONE;
    out.m_kTranslate = -(matrix * m_kTranslate);
    out.m_bIsRSMatrix = false;
    out.m_bIsUniformScale = false;
}

template <class T>
void oxGenericTransformation<T>::GetHomogeneous(Wm4::Matrix4<T>& out) const
{
    if (m_bIsIdentity) {
        out = Wm4::Matrix4<T>::IDENTITY;
        return;
    }
    const Wm4::Matrix3<T> linear = ExpandedLinear();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out[i][j] = linear[j][i];
        out[i][3] = T(0);
        out[3][i] = m_kTranslate[i];
    }
    out[3][3] = T(1);
}

template <class T>
void oxGenericTransformation<T>::FromHomogeneousMatrix(const Wm4::Matrix4<T>& matrix, bool rowVectorLayout)
{
    Wm4::Matrix3<T> linear;
    Wm4::Vector3<T> translate;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            linear[i][j] = rowVectorLayout ? matrix[j][i] : matrix[i][j];
        translate[i] = rowVectorLayout ? matrix[3][i] : matrix[i][3];
    }

    Wm4::Matrix3<T> rotation;
    for (int col = 0; col < 3; ++col)
        rotation.SetColumn(col, normalizedOrZero(linear.GetColumn(col)));

    // Orthogonal when the transpose matches the inverse, column by column.
    const Wm4::Matrix3<T> transposed = rotation.Transpose();
    const Wm4::Matrix3<T> inverse = rotation.Inverse();
    bool orthogonal = true;
    for (int col = 0; col < 3 && orthogonal; ++col) {
        const Wm4::Vector3<T> difference = transposed.GetColumn(col) - inverse.GetColumn(col);
        orthogonal = difference.SquaredLength() < kTolerance<T>;
    }

    bool decomposable = false;
    bool uniform = false;
    Wm4::Matrix3<T> diagonal;
    if (orthogonal) {
        if (rotation.Determinant() < T(0))
            rotation.SetColumn(0, -rotation.GetColumn(0));
        diagonal = rotation.Transpose() * linear;
        decomposable = true;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                if (i != j && !(std::fabs(diagonal[i][j]) < kTolerance<T>))
                    decomposable = false;
            }
        }
        uniform = std::fabs(diagonal[1][1] - diagonal[0][0]) < kTolerance<T> &&
                  std::fabs(diagonal[2][2] - diagonal[1][1]) < kTolerance<T>;
    }

    MakeIdentity();
    // Translations shorter than 0.001 are noise.
    if (translate.SquaredLength() >= kTolerance<T>) {
        m_kTranslate = translate;
        m_bIsIdentity = false;
    }

    if (!decomposable) {
        m_kMatrix = linear;
        m_bIsIdentity = false;
        m_bIsRSMatrix = false;
        m_bIsUniformScale = false;
        return;
    }

    if (nearIdentity(linear))
        return;
    if (!nearIdentity(rotation)) {
        m_kMatrix = rotation;
        m_bIsIdentity = false;
    }
    if (uniform) {
        if (std::fabs(diagonal[0][0] - T(1)) > kTolerance<T>) {
            const T scale = diagonal[0][0];
            m_kScale = Wm4::Vector3<T>(scale, scale, scale);
            m_bIsIdentity = false;
            m_bIsUniformScale = true;
        }
    } else {
        m_kScale = Wm4::Vector3<T>(diagonal[0][0], diagonal[1][1], diagonal[2][2]);
        m_bIsIdentity = false;
        m_bIsUniformScale = m_kScale[0] == m_kScale[1] && m_kScale[0] == m_kScale[2];
    }
}

template <class T>
bool oxGenericTransformation<T>::operator==(const oxGenericTransformation& other) const
{
    return sameMatrixBits(m_kMatrix, other.m_kMatrix) && m_kTranslate == other.m_kTranslate &&
           m_kScale == other.m_kScale && m_bIsIdentity == other.m_bIsIdentity && m_bIsRSMatrix == other.m_bIsRSMatrix &&
           m_bIsUniformScale == other.m_bIsUniformScale;
}

template <class T>
bool oxGenericTransformation<T>::Equals(const oxGenericTransformation& other) const
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (!(std::fabs(m_kMatrix[i][j] - other.m_kMatrix[i][j]) < kTolerance<T>))
                return false;
        }
    }
    return (m_kTranslate - other.m_kTranslate).SquaredLength() < kTolerance<T> &&
           (m_kScale - other.m_kScale).SquaredLength() < kTolerance<T>;
}

template class oxGenericTransformation<float>;
template class oxGenericTransformation<double>;

} // namespace ox
