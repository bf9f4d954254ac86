/*
 * Checks the reference-counted array type in three respects: equality by element type, cloning
 * into empty and existing targets, and a save and load round trip with exact record sizes. The
 * helpers build arrays from value lists, and the tests hold them in oxPointer so that they are
 * released at the end of scope.
 */
#include "scenegraph/core/oxTSharedArray.h"
#include "scenegraph/testsupport/oxTestFactories.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ox;

namespace {

// Copies the values into a new[] buffer and hands that buffer to the array. The result has no
// owner yet, so callers put it into an oxPointer at once.
template <class T>
oxTSharedArray<T>* makeArray(std::initializer_list<T> values)
{
    T* data = new T[values.size()];
    std::copy(values.begin(), values.end(), data);
    return new oxTSharedArray<T>(int(values.size()), data);
}

template <class T>
bool equalArrays(std::initializer_list<T> a, std::initializer_list<T> b)
{
    oxPointer<oxTSharedArray<T>> x = makeArray(a);
    oxPointer<oxTSharedArray<T>> y = makeArray(b);
    return x->Equals(y.get());
}

} // namespace

TEST(SharedArrays, ElementEqualityFollowsTheTypeRule)
{
    // Doubles compare with a tolerance: a difference of 0.0000005 passes and 0.000002 does not.
    // Integers compare exactly.
    EXPECT_TRUE(equalArrays<double>({1.0}, {1.0000005}));
    EXPECT_FALSE(equalArrays<double>({1.0}, {1.000002}));
    EXPECT_FALSE(equalArrays<int>({1, 2}, {1, 3}));
    // The difference vector is about 0.00087 long and passes; the next case, with length 0.001,
    // fails.
    EXPECT_TRUE(equalArrays<Wm4::Vector3<float>>({Wm4::Vector3<float>(0, 0, 0)},
                                                 {Wm4::Vector3<float>(0.0005f, 0.0005f, 0.0005f)}));
    EXPECT_FALSE(equalArrays<Wm4::Vector3<float>>({Wm4::Vector3<float>(0, 0, 0)}, {Wm4::Vector3<float>(0.001f, 0, 0)}));
    EXPECT_FALSE(equalArrays<int>({1}, {1, 1})) << "quantities differ";

    // Without elements only the type can decide: two empty int arrays are equal, an empty int and
    // an empty float array are not.
    oxPointer<oxIntArray> emptyInts = new oxIntArray;
    oxPointer<oxIntArray> otherEmptyInts = new oxIntArray;
    oxPointer<oxFloatArray> emptyFloats = new oxFloatArray;
    EXPECT_TRUE(emptyInts->Equals(otherEmptyInts.get()));
    EXPECT_FALSE(emptyInts->Equals(emptyFloats.get())) << "different element types never compare equal";
    EXPECT_FALSE(emptyInts->Equals(nullptr));
}

TEST(SharedArrays, CloneCopiesDeeplyAndRefusesOtherTypes)
{
    oxPointer<oxIntArray> source = makeArray<int>({4, 5, 6});
    // A null target asks Clone to create the copy and return it through this reference.
    oxRttiInterface* target = nullptr;
    ASSERT_TRUE(source->Clone(target));
    oxPointer<oxIntArray> copy = static_cast<oxIntArray*>(target);
    ASSERT_EQ(copy->GetQuantity(), 3);
    // Writing to the copy must not reach the source, which would happen if both shared one buffer.
    copy->GetData()[0] = 99;
    EXPECT_EQ(source->GetData()[0], 4);

    oxPointer<oxFloatArray> floats = makeArray<float>({1.0f});
    // A target of another element type is refused and keeps its single value.
    oxRttiInterface* floatTarget = floats.get();
    EXPECT_FALSE(source->Clone(floatTarget));
    EXPECT_EQ(floats->GetQuantity(), 1);

    // An existing target of the same type is reused, and its one element is replaced by three.
    oxPointer<oxIntArray> existing = makeArray<int>({1});
    oxRttiInterface* existingTarget = existing.get();
    EXPECT_TRUE(source->Clone(existingTarget));
    EXPECT_EQ(existing->GetQuantity(), 3);

    EXPECT_EQ(source->GetObjectByName(""), source.get());
    EXPECT_EQ(source->GetObjectByName("x"), nullptr);
    source->SetName("ignored");
    EXPECT_TRUE(source->GetName().empty());
    EXPECT_FALSE(source->AttachController(nullptr));
}

TEST(SharedArrays, RecordsRoundTripWithExactSizes)
{
    // Loading creates objects by type name, so the factories must be registered first.
    ox::test::ensureTestFactories();
    oxBaseStream out;
    out.SetVersion(oxStreamVersion(6, 30));
    oxPointer<oxMatrix4dArray> matrices = new oxMatrix4dArray(2, new Wm4::Matrix4<double>[2]);
    // The mark sits in the second matrix, so it is lost if only the first element is written or
    // read.
    matrices->GetData()[1](3, 2) = 7.5;
    oxPointer<oxIntArray> empty = new oxIntArray;
    oxPointer<oxColorRGBAArray> colors = makeArray<Wm4::ColorRGBA>({Wm4::ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f)});

    // The qualified call bypasses the override and gives the size of the base part alone. An array
    // adds 4 bytes for its count and then its elements: two matrices of 16 doubles take 4 + 2 *
    // 128 = 260 bytes.
    const int base = empty->oxObject::GetDiskUsed(out);
    EXPECT_EQ(empty->GetDiskUsed(out), base + 4);
    EXPECT_EQ(matrices->GetDiskUsed(out) - matrices->oxObject::GetDiskUsed(out), 4 + 128 * 2);

    out.InsertTopLevel(matrices.get());
    out.InsertTopLevel(empty.get());
    out.InsertTopLevel(colors.get());
    char* buffer = nullptr;
    uint64_t size = 0;
    ASSERT_TRUE(out.Save(buffer, size));

    oxBaseStream in;
    in.SetVersion(oxStreamVersion(6, 30));
    ASSERT_TRUE(in.Load(buffer, size));
    // Save allocated the buffer and the caller frees it. Doing so before the comparisons shows
    // that loaded arrays keep their own data.
    delete[] buffer;
    ASSERT_EQ(in.GetObjectCount(), 3);
    EXPECT_TRUE(matrices->Equals(in.GetObjectAt(0)));
    EXPECT_TRUE(empty->Equals(in.GetObjectAt(1)));
    EXPECT_TRUE(colors->Equals(in.GetObjectAt(2)));
    EXPECT_EQ(oxStaticCast<oxMatrix4dArray>(in.GetObjectAt(0))->GetData()[1](3, 2), 7.5);
}
