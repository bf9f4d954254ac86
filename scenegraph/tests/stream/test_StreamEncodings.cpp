/*
 * Checks how oxBaseStream encodes single values, byte by byte. Recorder exposes the stream's
 * memory buffer: a test writes values, compares the bytes, rewinds and reads them back through the
 * same buffer and cursor. A last test hands Load three meaningless bytes and expects a refusal
 * that leaves no objects.
 */
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/stream/oxFileStream.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "system/testsupport/oxTestMemoryDevice.h"

#include "platform/wm4/Wm4Plane3.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ox;

namespace {

// Writes through the memory stream into a generous buffer; answers the bytes.
class Recorder : public oxBaseStream {
public:
    // The fill byte 0x55 is not zero, so a byte that Write skipped cannot pass for a written 0.
    Recorder() : mStorage(256, char(0x55))
    {
        mBuffer = mStorage.data();
        mBufferSize = mStorage.size();
    }
    std::vector<char> written() const
    {
        return std::vector<char>(mStorage.begin(), mStorage.begin() + long(mBufferNext));
    }
    // Reads and writes share this cursor. Without the rewind before the plane below, written()
    // would report 63 + 32 = 95 bytes.
    void rewind() { mBufferNext = 0; }

private:
    std::vector<char> mStorage;
};

std::vector<char> bytesOf(std::initializer_list<int> values)
{
    std::vector<char> out;
    for (int v : values)
        out.push_back(char(v));
    return out;
}

} // namespace

TEST(StreamEncodings, ValuesAreLittleEndianWithoutPadding)
{
    Recorder r;
    r.Write(int32_t(0x01020304));
    r.Write(int16_t(-2));
    r.Write(std::string());
    r.Write("ab");
    bool flags[3];
    std::memset(flags, 2, sizeof(flags)); // bools holding the byte 2
    // Bools are stored as 1 even when they hold another nonzero byte in memory.
    r.Write(3, flags);
    r.Write(true);
    EXPECT_EQ(r.written(), bytesOf({4, 3, 2, 1, 0xFE, 0xFF, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 1, 1, 1, 1}));

    r.rewind();
    int32_t i = 0;
    int16_t s = 0;
    // Starts non-empty so that reading the empty string has to clear it.
    std::string empty = "x";
    std::string ab;
    bool back[3] = {};
    bool one = false;
    r.Read(i);
    r.Read(s);
    r.Read(empty);
    r.Read(ab);
    r.Read(3, back);
    r.Read(one);
    EXPECT_EQ(i, 0x01020304);
    EXPECT_EQ(s, -2);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(ab, "ab");
    EXPECT_TRUE(back[0] && back[1] && back[2] && one);
}

TEST(StreamEncodings, TransformationRecordIs63BytesRestoredAsStored)
{
    oxGenericTransformation<float> t;
    t.SetTranslate(Wm4::Vector3<float>(1.0f, 2.0f, 3.0f));
    Recorder r;
    r.Write(t);
    const std::vector<char> bytes = r.written();
    ASSERT_EQ(bytes.size(), 63u);
    float values[15];
    std::memcpy(values, bytes.data(), sizeof(values));
    // Nine values of the identity matrix, the translation and three ones: 15 floats take 60 bytes,
    // and three flag bytes make 63.
    const float expected[15] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3, 1, 1, 1};
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(values[k], expected[k]) << k;
    EXPECT_EQ(bytes[60], 0) << "identity cleared by SetTranslate";
    EXPECT_EQ(bytes[61], 1);
    EXPECT_EQ(bytes[62], 1);

    r.rewind();
    oxGenericTransformation<float> back;
    r.Read(back);
    EXPECT_FALSE(back.IsIdentity());
    EXPECT_TRUE(back.IsRSMatrix());
    EXPECT_EQ(back.GetTranslate(), Wm4::Vector3<float>(1.0f, 2.0f, 3.0f));

    Wm4::Plane3<double> plane(Wm4::Vector3<double>(0, 0, 1), 4.0);
    r.rewind();
    r.Write(plane);
    // Four doubles of 8 bytes.
    EXPECT_EQ(r.written().size(), 32u);
}

TEST(StreamEncodings, ReadsPastTheEndLeaveTheDestinationAlone)
{
    // Three bytes cannot hold even the 4-byte length a string starts with.
    char data[3] = {1, 2, 3};
    oxBaseStream memory;
    memory.SetVersion(oxStreamVersion(6, 30));
    // Load of garbage stops at the first overrun.
    EXPECT_FALSE(memory.Load(data, sizeof(data)));
    EXPECT_EQ(memory.GetObjectCount(), 0);
}
