// The transformation record: nine matrix elements row by row, translation,
// scale (floats), then the identity, rotation-scale and uniform-scale statuses
// (one byte each) -- 63 bytes, restored as stored.
#include "scenegraph/stream/oxBaseStream.h"

#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Vector3.h"
#include "scenegraph/math/oxGenericTransformation.h"

namespace ox {

// The six accessors return references into the transformation itself, so Read fills its members in
// place and Write takes its values from the same places.
Wm4::Matrix3<float>& oxBaseStream::GetMatrix(oxGenericTransformation<float>& transformation)
{
    return transformation.m_kMatrix;
}

Wm4::Vector3<float>& oxBaseStream::GetTranslate(oxGenericTransformation<float>& transformation)
{
    return transformation.m_kTranslate;
}

Wm4::Vector3<float>& oxBaseStream::GetScale(oxGenericTransformation<float>& transformation)
{
    return transformation.m_kScale;
}

bool& oxBaseStream::GetIdentityStatus(oxGenericTransformation<float>& transformation)
{
    return transformation.m_bIsIdentity;
}

bool& oxBaseStream::GetRSMatrixStatus(oxGenericTransformation<float>& transformation)
{
    return transformation.m_bIsRSMatrix;
}

bool& oxBaseStream::GetUniformScaleStatus(oxGenericTransformation<float>& transformation)
{
    return transformation.m_bIsUniformScale;
}

void oxBaseStream::Read(int count, oxGenericTransformation<float>* values)
{
    // The whole array is checked before its first element, so a count too large for the remaining
    // data leaves the values untouched. One record is 36 + 12 + 12 + 3 = 63 bytes, so a count of 2
    // asks for 126. A count of zero or less skips the check and the loop.
    if (count > 0 && !CheckRemaining(count, 63))
        return;
    for (int i = 0; i < count; ++i)
        Read(values[i]);
}

void oxBaseStream::Read(oxGenericTransformation<float>& value)
{
    // The order of these calls is the stored layout and has to match Write: matrix at offset 0,
    // translation at 36, scale at 48, statuses at 60, 61 and 62.
    Read(9, static_cast<float*>(GetMatrix(value)));
    Read(GetTranslate(value));
    Read(GetScale(value));
    Read(GetIdentityStatus(value));
    Read(GetRSMatrixStatus(value));
    Read(GetUniformScaleStatus(value));
}

void oxBaseStream::Write(int count, const oxGenericTransformation<float>* values)
{
    for (int i = 0; i < count; ++i)
        Write(values[i]);
}

void oxBaseStream::Write(const oxGenericTransformation<float>& value)
{
    // The accessors take a non-const reference, hence the cast; the references are used here just
    // as sources for Write.
    oxGenericTransformation<float>& parts = const_cast<oxGenericTransformation<float>&>(value);
    Write(9, static_cast<const float*>(GetMatrix(parts)));
    Write(GetTranslate(parts));
    Write(GetScale(parts));
    Write(GetIdentityStatus(parts));
    Write(GetRSMatrixStatus(parts));
    Write(GetUniformScaleStatus(parts));
}

} // namespace ox
