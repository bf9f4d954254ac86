// Typed transfers of the Wild Magic value types. Every type is its components
// back to back with no padding (checked below where the type is visible), so an
// array of any length is one transfer of its components.
#include "scenegraph/stream/oxBaseStream.h"

#include "platform/wm4/Wm4Matrix2.h"
#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Matrix4.h"
#include "platform/wm4/Wm4Plane3.h"
#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"
#include "platform/wm4/Wm4Vector4.h"

#include <climits>

namespace ox {

// The array transfers below hand a pointer to whole objects to readRaw and writeRaw as if it were
// a plain run of scalars. Any padding or extra member would shift each component after it, so a
// changed type has to stop the build here.
static_assert(sizeof(Wm4::Vector2<float>) == 8 && sizeof(Wm4::Vector2<double>) == 16);
static_assert(sizeof(Wm4::Vector3<float>) == 12 && sizeof(Wm4::Vector3<double>) == 24);
static_assert(sizeof(Wm4::Vector4<float>) == 16 && sizeof(Wm4::Vector4<double>) == 32);
static_assert(sizeof(Wm4::Matrix2<float>) == 16 && sizeof(Wm4::Matrix2<double>) == 32);
static_assert(sizeof(Wm4::Matrix3<float>) == 36 && sizeof(Wm4::Matrix3<double>) == 72);
static_assert(sizeof(Wm4::Matrix4<float>) == 64 && sizeof(Wm4::Matrix4<double>) == 128);
static_assert(sizeof(Wm4::Plane3<float>) == 16 && sizeof(Wm4::Plane3<double>) == 32);

namespace {

// Component count of an array, or -1 when it does not fit an int.
int componentCount(int count, int components)
{
    // An empty or negative count becomes 0, which the raw transfers treat as nothing to do; -1
    // stays reserved for the overflow case.
    if (count <= 0)
        return 0;
    // Dividing first keeps the test itself from overflowing. With 16 components the limit is
    // INT_MAX / 16 = 134217727 elements; one more gives -1, while 10 elements give 160.
    return count > INT_MAX / components ? -1 : count * components;
}

} // namespace

// Generates the four transfers of one type. Sizes are passed as scalar size and scalar count,
// never as the size of the whole object, so an array and a run of single values give the same
// bytes. The array read turns an overflowing count into a read failure before anything is stored;
// the single forms need no such check because their count is the constant itself.
#define OX_STREAM_COMPONENTS(Type, Real, Components)        \
    void oxBaseStream::Read(int count, Type* values)        \
    {                                                       \
        const int n = componentCount(count, Components);    \
        if (n < 0)                                          \
            markReadFailure("array too large");             \
        else                                                \
            readRaw(sizeof(Real), n, values);               \
    }                                                       \
    void oxBaseStream::Read(Type& value)                    \
    {                                                       \
        readRaw(sizeof(Real), Components, &value);          \
    }                                                       \
    void oxBaseStream::Write(int count, const Type* values) \
    {                                                       \
        const int n = componentCount(count, Components);    \
        if (n > 0)                                          \
            writeRaw(sizeof(Real), n, values);              \
    }                                                       \
    void oxBaseStream::Write(const Type& value)             \
    {                                                       \
        writeRaw(sizeof(Real), Components, &value);         \
    }

// The last argument has to be the number of scalars in the type: a smaller one would leave
// components unread, a larger one would run past the object. Ten Vector3<double> make 30 doubles,
// or 240 bytes.
OX_STREAM_COMPONENTS(Wm4::Vector4<double>, double, 4)
OX_STREAM_COMPONENTS(Wm4::Vector3<double>, double, 3)
OX_STREAM_COMPONENTS(Wm4::Vector2<double>, double, 2)
OX_STREAM_COMPONENTS(Wm4::Quaternion<double>, double, 4)
OX_STREAM_COMPONENTS(Wm4::Matrix4<double>, double, 16)
OX_STREAM_COMPONENTS(Wm4::Matrix3<double>, double, 9)
OX_STREAM_COMPONENTS(Wm4::Matrix2<double>, double, 4)
OX_STREAM_COMPONENTS(Wm4::Vector4<float>, float, 4)
OX_STREAM_COMPONENTS(Wm4::Vector3<float>, float, 3)
OX_STREAM_COMPONENTS(Wm4::Vector2<float>, float, 2)
OX_STREAM_COMPONENTS(Wm4::Quaternion<float>, float, 4)
OX_STREAM_COMPONENTS(Wm4::Matrix4<float>, float, 16)
OX_STREAM_COMPONENTS(Wm4::Matrix3<float>, float, 9)
OX_STREAM_COMPONENTS(Wm4::Matrix2<float>, float, 4)
OX_STREAM_COMPONENTS(Wm4::ColorRGBA, float, 4)
OX_STREAM_COMPONENTS(Wm4::ColorRGB, float, 3)

#undef OX_STREAM_COMPONENTS

// A single plane goes through the vector and real slots, so a stream that
// overrides those changes planes with them.
void oxBaseStream::Read(int count, Wm4::Plane3<double>* values)
{
    // A plane is four scalars, the three of its normal and its constant, so this form moves the
    // array in one transfer and does not pass through the single-plane Read.
    const int n = componentCount(count, 4);
    if (n < 0)
        markReadFailure("array too large");
    else
        readRaw(sizeof(double), n, values);
}

void oxBaseStream::Read(Wm4::Plane3<double>& value)
{
    // Normal comes before Constant, as in Write. The array forms follow the memory order of the
    // type, so both forms agree as long as Plane3 keeps its members in this order.
    Read(value.Normal);
    Read(value.Constant);
}

void oxBaseStream::Write(int count, const Wm4::Plane3<double>* values)
{
    const int n = componentCount(count, 4);
    if (n > 0)
        writeRaw(sizeof(double), n, values);
}

void oxBaseStream::Write(const Wm4::Plane3<double>& value)
{
    // The order must mirror the single-plane Read: the normal takes the first 24 bytes and the
    // constant the last 8.
    Write(value.Normal);
    Write(value.Constant);
}

void oxBaseStream::Read(int count, Wm4::Plane3<float>* values)
{
    // Same scheme with 4-byte scalars: 10 planes are 40 floats, or 160 bytes.
    const int n = componentCount(count, 4);
    if (n < 0)
        markReadFailure("array too large");
    else
        readRaw(sizeof(float), n, values);
}

void oxBaseStream::Read(Wm4::Plane3<float>& value)
{
    // Twelve bytes of normal, then four of constant; the order is shared with the float Write
    // below.
    Read(value.Normal);
    Read(value.Constant);
}

void oxBaseStream::Write(int count, const Wm4::Plane3<float>* values)
{
    const int n = componentCount(count, 4);
    if (n > 0)
        writeRaw(sizeof(float), n, values);
}

void oxBaseStream::Write(const Wm4::Plane3<float>& value)
{
    // Keep this in step with the float Read, or a plane would come back with its components
    // shifted.
    Write(value.Normal);
    Write(value.Constant);
}

} // namespace ox
