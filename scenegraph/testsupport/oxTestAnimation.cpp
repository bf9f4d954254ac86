/*
 * Builds small animation fixtures: one function writes a controller's fields in stream order, and
 * the four array makers share one template that copies a braced list into a heap array.
 */
#include "scenegraph/testsupport/oxTestAnimation.h"

#include "scenegraph/testsupport/oxTestRecordWriter.h"

namespace ox::test {

namespace {

template <class T>
oxTSharedArray<T>* makeArray(std::initializer_list<T> values)
{
    // Copied to the heap because the list's own storage ends with the caller's expression.
    T* data = new T[values.size()];
    int i = 0;
    for (const T& value : values)
        data[i++] = value;
    return new oxTSharedArray<T>(int(values.size()), data);
}

} // namespace

void writeControllerPart(oxTestRecordWriter& w, const oxTestControllerFields& fields)
{
    // The order is the record layout, so moving a line shifts every later field.
    w.i32(fields.repeatType);
    w.f64(fields.minTime);
    w.f64(fields.maxTime);
    w.f64(fields.phase);
    w.f64(fields.frequency);
    w.u8(fields.active ? 1 : 0);
    w.u64(fields.object);
}

oxFloatArray* makeFloatArray(std::initializer_list<float> values)
{
    return makeArray(values);
}

oxVector2fArray* makeVector2Array(std::initializer_list<Wm4::Vector2<float>> values)
{
    return makeArray(values);
}

oxVector3fArray* makeVector3Array(std::initializer_list<Wm4::Vector3<float>> values)
{
    return makeArray(values);
}

oxQuaternionfArray* makeQuaternionArray(std::initializer_list<Wm4::Quaternion<float>> values)
{
    return makeArray(values);
}

} // namespace ox::test
