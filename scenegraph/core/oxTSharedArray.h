/*
 * Holds a block of plain values that several owners can share and a stream can save and load. Load
 * reads a count, checks it against the stream, fills a new block and passes it to SetData, which
 * Clone uses as well; Equals leaves the comparison of two elements to oxSharedArrayElement. A new
 * element type needs four things: a comparison rule here, a TYPE declaration near the end, its
 * definition in the source file and a row in the registration table.
 */
#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/core/oxLink.h"
#include "scenegraph/core/oxObject.h"

#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4ColorRGBA.h"
#include "platform/wm4/Wm4Matrix2.h"
#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Matrix4.h"
#include "platform/wm4/Wm4Plane3.h"
#include "platform/wm4/Wm4Quaternion.h"
#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"
#include "platform/wm4/Wm4Vector4.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace ox {

// How two elements of a shared array compare.
template <class T>
struct oxSharedArrayElement;

namespace sharedarray {

// Serves two different tests: squaredSumBelow holds it against a squared distance, which allows
// distances up to 0.001, while everyEntryBelow holds it against each plain difference.
constexpr double kTolerance = 1e-6;

// Compares as points: three components that each differ by 0.0005 give 3 * 0.00000025 =
// 0.00000075, below 0.000001, so they are equal, though everyEntryBelow would refuse them. A NaN
// makes the sum NaN and the answer false.
template <class Real>
bool squaredSumBelow(const Real* a, const Real* b, int n)
{
    Real sum = Real(0);
    for (int i = 0; i < n; ++i) {
        const Real d = a[i] - b[i];
        sum += d * d;
    }
    return double(sum) < kTolerance;
}

// Stops at the first entry that is too far off. The test is written as not-below rather than
// at-or-above so that a NaN difference, for which both comparisons are false, counts as unequal.
template <class Real>
bool everyEntryBelow(const Real* a, const Real* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (!(double(std::fabs(a[i] - b[i])) < kTolerance))
            return false;
    return true;
}

} // namespace sharedarray

template <>
struct oxSharedArrayElement<int> {
    static bool equal(const int& a, const int& b) { return a == b; }
};
// The tolerance is absolute. From 16 upward neighbouring floats lie at least 0.0000019 apart, so
// there only identical values can pass.
template <>
struct oxSharedArrayElement<float> {
    static bool equal(const float& a, const float& b) { return sharedarray::everyEntryBelow(&a, &b, 1); }
};
template <>
struct oxSharedArrayElement<double> {
    static bool equal(const double& a, const double& b) { return sharedarray::everyEntryBelow(&a, &b, 1); }
};

// Views an element as Count consecutive Reals through the type's own conversion to const Real*, so
// Count must equal its number of components: 9 for a 3x3 matrix.
#define OX_SHARED_ARRAY_ELEMENT(Type, Real, Rule, Count)                                                     \
    template <>                                                                                              \
    struct oxSharedArrayElement<Type> {                                                                      \
        static bool equal(const Type& a, const Type& b)                                                      \
        {                                                                                                    \
            return sharedarray::Rule<Real>(static_cast<const Real*>(a), static_cast<const Real*>(b), Count); \
        }                                                                                                    \
    };

// Vectors and quaternions compare by distance, matrices entry by entry. Unit quaternions q and -q
// lie 2 apart and count as different, although they describe the same rotation.
OX_SHARED_ARRAY_ELEMENT(Wm4::Vector2<float>, float, squaredSumBelow, 2)
OX_SHARED_ARRAY_ELEMENT(Wm4::Vector2<double>, double, squaredSumBelow, 2)
OX_SHARED_ARRAY_ELEMENT(Wm4::Vector3<float>, float, squaredSumBelow, 3)
OX_SHARED_ARRAY_ELEMENT(Wm4::Vector3<double>, double, squaredSumBelow, 3)
OX_SHARED_ARRAY_ELEMENT(Wm4::Vector4<float>, float, squaredSumBelow, 4)
OX_SHARED_ARRAY_ELEMENT(Wm4::Vector4<double>, double, squaredSumBelow, 4)
OX_SHARED_ARRAY_ELEMENT(Wm4::Quaternion<float>, float, squaredSumBelow, 4)
OX_SHARED_ARRAY_ELEMENT(Wm4::Quaternion<double>, double, squaredSumBelow, 4)
OX_SHARED_ARRAY_ELEMENT(Wm4::Matrix2<float>, float, everyEntryBelow, 4)
OX_SHARED_ARRAY_ELEMENT(Wm4::Matrix2<double>, double, everyEntryBelow, 4)
OX_SHARED_ARRAY_ELEMENT(Wm4::Matrix3<float>, float, everyEntryBelow, 9)
OX_SHARED_ARRAY_ELEMENT(Wm4::Matrix3<double>, double, everyEntryBelow, 9)
OX_SHARED_ARRAY_ELEMENT(Wm4::Matrix4<float>, float, everyEntryBelow, 16)
OX_SHARED_ARRAY_ELEMENT(Wm4::Matrix4<double>, double, everyEntryBelow, 16)

#undef OX_SHARED_ARRAY_ELEMENT

template <class Real>
struct oxSharedArrayElement<Wm4::Plane3<Real>> {
    // Mixes both rules: the normal may be off by a distance of nearly 0.001, the constant only by
    // less than 0.000001.
    static bool equal(const Wm4::Plane3<Real>& a, const Wm4::Plane3<Real>& b)
    {
        return sharedarray::squaredSumBelow<Real>(static_cast<const Real*>(a.Normal),
                                                  static_cast<const Real*>(b.Normal), 3) &&
               sharedarray::everyEntryBelow<Real>(&a.Constant, &b.Constant, 1);
    }
};
template <>
struct oxSharedArrayElement<Wm4::ColorRGB> {
    static bool equal(const Wm4::ColorRGB& a, const Wm4::ColorRGB& b) { return a.Equals(b); }
};
template <>
struct oxSharedArrayElement<Wm4::ColorRGBA> {
    static bool equal(const Wm4::ColorRGBA& a, const Wm4::ColorRGBA& b) { return a.Equals(b); }
};

// Reference-counted, streamable block of plain values shared by several owners
// through oxPointer. No name and no controllers. Record after the oxObject
// part: int32 quantity, then the elements' components back to back.
template <class T>
class OX_SCENEGRAPH_API oxTSharedArray : public oxObject {
public:
    static const oxRtti TYPE;

    // Takes ownership of data, an array of quantity elements made with new[].
    explicit oxTSharedArray(int quantity = 0, T* data = nullptr) : mQuantity(data ? quantity : 0), mData(data) {}
    ~oxTSharedArray() override = default;

    const oxRtti& GetType() const override { return TYPE; }

    int GetQuantity() const { return mQuantity; }
    T* GetData() const { return mData.get(); }
    // Replaces the elements (ownership of data passes to the array).
    void SetData(int quantity, T* data)
    {
        // reset deletes the old block, so data must not be the block already held, and pointers
        // taken earlier from GetData become invalid.
        mData.reset(data);
        mQuantity = data ? quantity : 0;
    }

    void Load(oxBaseStream& stream, oxLink* link) override
    {
        oxObject::Load(stream, link);
        int32_t quantity = 0;
        stream.Read(quantity);
        // Zero is a valid empty array. A negative count goes to CheckRemaining only for its effect
        // on the stream, as the result is unused. Both leave the present elements as they were.
        if (quantity <= 0) {
            if (quantity < 0)
                stream.CheckRemaining(quantity, sizeof(T));
            return;
        }
        // Checked before the allocation, so a count the stream refuses never reaches new.
        if (!stream.CheckRemaining(quantity, sizeof(T)))
            return;
        std::unique_ptr<T[]> data(new T[size_t(quantity)]);
        stream.Read(quantity, data.get());
        SetData(quantity, data.release());
    }
    bool PostLink() override { return true; }
    void Save(oxBaseStream& stream) const override
    {
        oxObject::Save(stream);
        stream.Write(int32_t(mQuantity));
        if (mQuantity > 0)
            stream.Write(mQuantity, static_cast<const T*>(mData.get()));
    }
    int64_t GetDiskUsed(const oxBaseStream& stream) const override
    {
        // Four bytes of count plus the elements. The 64-bit product keeps large sizes true:
        // 300,000,000 doubles give 2,400,000,000 bytes, past the 2^31 - 1 that a save accepts.
        return oxObject::GetDiskUsed(stream) + 4 + (mQuantity > 0 ? int64_t(mQuantity) * int64_t(sizeof(T)) : 0);
    }

    bool Equals(const oxRttiInterface* other) const override
    {
        // The type test makes the cast below valid and refuses arrays of another element type. The
        // root Equals is called directly, so the oxObject part is not compared; two empty arrays
        // are equal.
        if (!other || !other->IsDerived(TYPE) || !oxRttiInterface::Equals(other))
            return false;
        const oxTSharedArray* array = static_cast<const oxTSharedArray*>(other);
        if (array->mQuantity != mQuantity)
            return false;
        for (int i = 0; i < mQuantity; ++i)
            if (!oxSharedArrayElement<T>::equal(mData[i], array->mData[i]))
                return false;
        return true;
    }
    bool Clone(oxRttiInterface*& target) const override
    {
        // A null target receives a new array for the caller; an existing one of another type is
        // refused before anything in it changes.
        if (!target)
            target = new oxTSharedArray;
        else if (!target->IsDerived(TYPE))
            return false;
        if (!oxRttiInterface::Clone(target))
            return false;
        oxTSharedArray* array = static_cast<oxTSharedArray*>(target);
        if (array == this)
            return true;
        // The copy is complete before SetData deletes the target's old block, so a failed
        // allocation leaves its elements intact. An empty source gives null, which empties the
        // target.
        std::unique_ptr<T[]> data(mQuantity > 0 ? new T[size_t(mQuantity)] : nullptr);
        for (int i = 0; i < mQuantity; ++i)
            data[i] = mData[i];
        array->SetData(mQuantity, data.release());
        return true;
    }

    OX_NO_CONTROLLERS_NO_NAME()

    static oxRttiInterface* Factory(oxBaseStream& stream)
    {
        // The object is returned even when Load refuses the count, and then holds no elements.
        oxTSharedArray* array = new oxTSharedArray;
        array->Load(stream, oxLink::Create(stream, array));
        return array;
    }
    static bool RegisterFactory() { return RegisterFactoryFunction(TYPE.GetName(), &Factory); }
    static bool UnRegisterFactory() { return UnregisterFactoryFunction(TYPE.GetName()); }

private:
    oxTSharedArray(const oxTSharedArray&) = delete;
    oxTSharedArray& operator=(const oxTSharedArray&) = delete;

    // Zero whenever mData is null, which the constructor and SetData enforce, so oxTSharedArray(5)
    // holds no elements and loops up to mQuantity never touch a null block.
    int32_t mQuantity;
    std::unique_ptr<T[]> mData;
};

// The records are marked one by one: an element type the library does not
// export (the math templates) would otherwise keep them hidden.
#define OX_SHARED_ARRAY_TYPE(Type) \
    template <>                    \
    OX_SCENEGRAPH_API const oxRtti oxTSharedArray<Type>::TYPE;

// An explicit specialisation must be declared before its first use; files that include this header
// then refer to the definitions in the source file.
OX_SHARED_ARRAY_TYPE(int)
OX_SHARED_ARRAY_TYPE(float)
OX_SHARED_ARRAY_TYPE(double)
OX_SHARED_ARRAY_TYPE(Wm4::Vector2<float>)
OX_SHARED_ARRAY_TYPE(Wm4::Vector2<double>)
OX_SHARED_ARRAY_TYPE(Wm4::Vector3<float>)
OX_SHARED_ARRAY_TYPE(Wm4::Vector3<double>)
OX_SHARED_ARRAY_TYPE(Wm4::Vector4<float>)
OX_SHARED_ARRAY_TYPE(Wm4::Vector4<double>)
OX_SHARED_ARRAY_TYPE(Wm4::Quaternion<float>)
OX_SHARED_ARRAY_TYPE(Wm4::Quaternion<double>)
OX_SHARED_ARRAY_TYPE(Wm4::Plane3<float>)
OX_SHARED_ARRAY_TYPE(Wm4::Plane3<double>)
OX_SHARED_ARRAY_TYPE(Wm4::Matrix2<float>)
OX_SHARED_ARRAY_TYPE(Wm4::Matrix2<double>)
OX_SHARED_ARRAY_TYPE(Wm4::Matrix3<float>)
OX_SHARED_ARRAY_TYPE(Wm4::Matrix3<double>)
OX_SHARED_ARRAY_TYPE(Wm4::Matrix4<float>)
OX_SHARED_ARRAY_TYPE(Wm4::Matrix4<double>)
OX_SHARED_ARRAY_TYPE(Wm4::ColorRGB)
OX_SHARED_ARRAY_TYPE(Wm4::ColorRGBA)

#undef OX_SHARED_ARRAY_TYPE

using oxIntArray = oxTSharedArray<int>;
using oxFloatArray = oxTSharedArray<float>;
using oxDoubleArray = oxTSharedArray<double>;
using oxVector2fArray = oxTSharedArray<Wm4::Vector2<float>>;
using oxVector2dArray = oxTSharedArray<Wm4::Vector2<double>>;
using oxVector3fArray = oxTSharedArray<Wm4::Vector3<float>>;
using oxVector3dArray = oxTSharedArray<Wm4::Vector3<double>>;
using oxVector4fArray = oxTSharedArray<Wm4::Vector4<float>>;
using oxVector4dArray = oxTSharedArray<Wm4::Vector4<double>>;
using oxQuaternionfArray = oxTSharedArray<Wm4::Quaternion<float>>;
using oxQuaterniondArray = oxTSharedArray<Wm4::Quaternion<double>>;
using oxPlane3fArray = oxTSharedArray<Wm4::Plane3<float>>;
using oxPlane3dArray = oxTSharedArray<Wm4::Plane3<double>>;
using oxMatrix2fArray = oxTSharedArray<Wm4::Matrix2<float>>;
using oxMatrix2dArray = oxTSharedArray<Wm4::Matrix2<double>>;
using oxMatrix3fArray = oxTSharedArray<Wm4::Matrix3<float>>;
using oxMatrix3dArray = oxTSharedArray<Wm4::Matrix3<double>>;
using oxMatrix4fArray = oxTSharedArray<Wm4::Matrix4<float>>;
using oxMatrix4dArray = oxTSharedArray<Wm4::Matrix4<double>>;
using oxColorRGBArray = oxTSharedArray<Wm4::ColorRGB>;
using oxColorRGBAArray = oxTSharedArray<Wm4::ColorRGBA>;

} // namespace ox
