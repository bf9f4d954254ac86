/*
 * Checks the byte layout that oxBaseStream uses for oxGenericTransformation<float>, and what
 * reading does with stored and missing bytes. BufferStream points the stream at a vector,
 * expectedRecord builds the wanted bytes by hand, and sample supplies a transformation with a
 * known state. The tests then compare whole buffers, or read them back through a second stream
 * that starts again at offset 0.
 */
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/math/oxGenericTransformation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using ox::oxGenericTransformation;
using Wm4::Matrix3;
using Wm4::Vector3;

namespace {

// A stream over a caller's byte buffer, so that records can be written and
// read on their own, without a whole scene around them.
class BufferStream : public ox::oxBaseStream {
public:
    explicit BufferStream(std::vector<char>& bytes)
    {
        // The stream borrows the vector's storage, so the vector must outlive it and must not be
        // resized meanwhile.
        mBuffer = bytes.data();
        mBufferSize = bytes.size();
        mBufferNext = 0;
    }
    // Runs before the base destructor, which therefore never sees a pointer to memory the vector
    // owns.
    ~BufferStream() override { mBuffer = nullptr; }
};

// Nine matrix floats start at byte 0, three translation floats at 36, three scale floats at 48,
// and the status bytes sit at 60, 61 and 62. The floats are copied in the machine's own byte
// order.
std::vector<char> expectedRecord(const float matrix[9], const float translate[3], const float scale[3],
                                 unsigned char identity, unsigned char rs, unsigned char uniform)
{
    std::vector<char> bytes(63);
    std::memcpy(bytes.data(), matrix, 36);
    std::memcpy(bytes.data() + 36, translate, 12);
    std::memcpy(bytes.data() + 48, scale, 12);
    bytes[60] = char(identity);
    bytes[61] = char(rs);
    bytes[62] = char(uniform);
    return bytes;
}

// The values are exactly representable as floats, so results can be compared byte by byte. The
// unequal scales keep the uniform status false.
oxGenericTransformation<float> sample()
{
    oxGenericTransformation<float> t;
    t.SetRotate(Matrix3<float>(0, -1, 0, 1, 0, 0, 0, 0, 1));
    t.SetScale(Vector3<float>(1, 2, 3));
    t.SetTranslate(Vector3<float>(-4.5f, 0.25f, 1e6f));
    return t;
}

TEST(GenericTransformationStream, RecordIsSixtyThreeBytesInFieldOrder)
{
    // The 0x55 filling differs from both status values, so a status byte left unwritten shows up
    // in the comparison.
    std::vector<char> bytes(63, char(0x55));
    BufferStream writer(bytes);
    writer.Write(sample());
    EXPECT_EQ(writer.GetBufferNext(), 63u);

    const float matrix[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    const float translate[3] = {-4.5f, 0.25f, 1e6f};
    const float scale[3] = {1, 2, 3};
    EXPECT_EQ(bytes, expectedRecord(matrix, translate, scale, 0, 1, 0));
}

TEST(GenericTransformationStream, ReadingRestoresStatusesAsStored)
{
    // Statuses that contradict the values are kept, not recomputed.
    const float matrix[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    const float translate[3] = {1, 2, 3};
    const float scale[3] = {5, 6, 7};
    std::vector<char> bytes = expectedRecord(matrix, translate, scale, 7, 0, 1); // any non-zero byte is true

    BufferStream reader(bytes);
    oxGenericTransformation<float> t;
    // Moves t away from the stored matrix, so a read that changed nothing could not pass.
    t.SetMatrix(Matrix3<float>::ZERO);
    reader.Read(t);
    EXPECT_FALSE(reader.HasReadFailed());
    EXPECT_TRUE(t.IsIdentity());
    EXPECT_FALSE(t.IsRSMatrix());
    EXPECT_FALSE(t.IsUniformScale()); // uniform only counts in rotation-scale form
    EXPECT_EQ(t.GetMatrix(), Matrix3<float>(matrix, true));
    EXPECT_EQ(t.GetTranslate(), Vector3<float>(1, 2, 3));
    EXPECT_EQ(t.GetScale(), Vector3<float>(5, 6, 7));
    // The identity status wins over the values: the stored matrix alone would have doubled the
    // point.
    EXPECT_EQ(t.ApplyForward(Vector3<float>(1, 1, 1), true), Vector3<float>(1, 1, 1));

    // Written back, the stored status bytes come out as 0 or 1.
    std::vector<char> again(63);
    BufferStream writer(again);
    writer.Write(t);
    bytes[60] = 1;
    EXPECT_EQ(again, bytes);
}

TEST(GenericTransformationStream, ArraysRoundTripRecordAfterRecord)
{
    oxGenericTransformation<float> in[3];
    in[1] = sample();
    in[2].SetMatrix(Matrix3<float>(1, 0.5f, 0, 0, 1, 0, 0, 0, -0.0f));
    in[2].SetTranslate(Vector3<float>(7, 8, 9));

    std::vector<char> bytes(3 * 63);
    BufferStream writer(bytes);
    writer.Write(3, in);
    EXPECT_EQ(writer.GetBufferNext(), 189u);

    // Records follow each other without header or padding, so the second one fills bytes 63 to
    // 125.
    std::vector<char> second(bytes.begin() + 63, bytes.begin() + 126);
    std::vector<char> alone(63);
    BufferStream single(alone);
    single.Write(in[1]);
    EXPECT_EQ(second, alone);

    BufferStream reader(bytes);
    oxGenericTransformation<float> out[3];
    reader.Read(3, out);
    EXPECT_FALSE(reader.HasReadFailed());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(out[i] == in[i]) << i; // bit for bit, -0 included
}

TEST(GenericTransformationStream, TruncatedRecordsFailTheRead)
{
    std::vector<char> full(2 * 63);
    oxGenericTransformation<float> in[2] = {sample(), sample()};
    BufferStream writer(full);
    writer.Write(2, in);

    // Only the last status byte is missing.
    std::vector<char> shortOne(full.begin(), full.begin() + 62);
    BufferStream reader(shortOne);
    oxGenericTransformation<float> t;
    reader.Read(t);
    EXPECT_TRUE(reader.HasReadFailed());

    // An array longer than the data fails before touching the destination.
    std::vector<char> oneAndAHalf(full.begin(), full.begin() + 100);
    BufferStream arrayReader(oneAndAHalf);
    oxGenericTransformation<float> out[2];
    arrayReader.Read(2, out);
    EXPECT_TRUE(arrayReader.HasReadFailed());
    EXPECT_TRUE(out[0] == oxGenericTransformation<float>());
}

} // namespace
