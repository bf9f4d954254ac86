/*
 * Checks the bytes a binary stream writes in both byte orders, the way back from them, and what
 * happens on short data, damaged lengths or no device. The streams with a device work on an
 * in-memory string stream through a proxy, so exact bytes can be compared as hex text. After a
 * failure typed reads leave their target alone, while raw reads still go through. The last test
 * covers the two number checks.
 */
#include "system/oxDataStream.h"
#include "system/oxIoDeviceStdStreamProxy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

namespace {

using ox::oxDataStream;

std::string hexOf(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 0x80 up stay positive and both halves are valid indexes: 0xF0
    // gives 15 and 0, written as "F0".
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Records the largest read asked for, to see what a reader dares to allocate.
class LargestReadDevice : public ox::oxIoDeviceStdStreamProxy {
public:
    explicit LargestReadDevice(std::istream* in) : oxIoDeviceStdStreamProxy(in, nullptr) {}
    uint64_t readBytes(char* dst, uint64_t count) override
    {
        // Notes the size asked for, not the size delivered, so a huge request counts in full even
        // when few bytes are left.
        mLargest = std::max(mLargest, count);
        return oxIoDeviceStdStreamProxy::readBytes(dst, count);
    }
    uint64_t mLargest = 0;
};

// Runs the writer on a new stream and returns the raw bytes. The state is checked here, so a
// failed write is reported as such and not just as wrong bytes.
template <class Write>
std::string encode(oxDataStream::Endianness order, Write write)
{
    std::stringstream bytes;
    ox::oxIoDeviceStdStreamProxy device(nullptr, &bytes);
    oxDataStream stream(&device, order);
    write(stream);
    EXPECT_TRUE(stream.isOk());
    return bytes.str();
}

TEST(DataStreamEncoding, BothByteOrders)
{
    struct Row {
        const char* name;
        std::string little;
        std::string big;
        std::function<void(oxDataStream&)> write;
    };
    // True is written as FF. Strings and byte vectors start with a four-byte length that follows
    // the byte order, while their contents stay in place: "abc" is 61 62 63 both ways.
    const Row rows[] = {
        {"bools", "FF 00", "FF 00", [](oxDataStream& s) { s << true << false; }},
        {"ushort", "34 12", "12 34", [](oxDataStream& s) { s << static_cast<unsigned short>(0x1234); }},
        {"uint", "01 00 00 00", "00 00 00 01", [](oxDataStream& s) { s << 1u; }},
        {"double", "00 00 00 00 00 00 F0 3F", "3F F0 00 00 00 00 00 00", [](oxDataStream& s) { s << 1.0; }},
        {"float", "00 00 80 3F", "3F 80 00 00", [](oxDataStream& s) { s << 1.0f; }},
        {"int64", "FE FF FF FF FF FF FF FF", "FF FF FF FF FF FF FF FE", [](oxDataStream& s) { s << int64_t(-2); }},
        {"string", "03 00 00 00 61 62 63", "00 00 00 03 61 62 63", [](oxDataStream& s) { s << std::string("abc"); }},
        {"empty string", "00 00 00 00", "00 00 00 00", [](oxDataStream& s) { s << std::string(); }},
        {"bytes", "02 00 00 00 00 FF", "00 00 00 02 00 FF",
         [](oxDataStream& s) {
             s << std::vector<char>{0, static_cast<char>(0xFF)};
         }},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(hexOf(encode(oxDataStream::LittleEndian, row.write)), row.little) << "case " << row.name;
        EXPECT_EQ(hexOf(encode(oxDataStream::BigEndian, row.write)), row.big) << "case " << row.name;
    }
}

TEST(DataStreamEncoding, RoundTripInBothOrders)
{
    for (auto order : {oxDataStream::LittleEndian, oxDataStream::BigEndian}) {
        std::stringstream bytes;
        // One string stream serves both directions; its read position is separate from the write
        // position and still at the start when reading begins.
        ox::oxIoDeviceStdStreamProxy device(&bytes, &bytes);
        oxDataStream out(&device, order);
        out << 'x' << static_cast<unsigned char>(200) << short(-300) << -70000 << 4000000000u << int64_t(-1234567890123)
            << uint64_t(18000000000000000000ull) << 2.5f << -0.125 << std::string("h\0llo", 5) << true;
        ASSERT_TRUE(out.isOk());

        // The bytes carry no type marks, so values must be read with the same types, order and
        // byte order as they were written.
        oxDataStream in(&device, order);
        char c;
        unsigned char uc;
        short s;
        int i;
        unsigned int u;
        int64_t i64;
        uint64_t u64;
        float f;
        double d;
        std::string text;
        bool b = false;
        in >> c >> uc >> s >> i >> u >> i64 >> u64 >> f >> d >> text >> b;
        ASSERT_TRUE(in.isOk()) << "order " << order;
        EXPECT_EQ(c, 'x');
        EXPECT_EQ(uc, 200);
        EXPECT_EQ(s, -300);
        EXPECT_EQ(i, -70000);
        EXPECT_EQ(u, 4000000000u);
        EXPECT_EQ(i64, -1234567890123);
        EXPECT_EQ(u64, 18000000000000000000ull);
        EXPECT_EQ(f, 2.5f);
        EXPECT_EQ(d, -0.125);
        EXPECT_EQ(text, std::string("h\0llo", 5));
        EXPECT_TRUE(b);
    }
}

TEST(DataStreamFailures, ShortReadsLatchAndDamagedLengthsAreNotTrusted)
{
    // The length says 5 but only "AB" follows. The target ends up empty, with neither the old text
    // nor the partial one. The size 6 is given because the literal contains zero bytes.
    std::stringstream bytes(std::string("\x05\x00\x00\x00\x41\x42", 6));
    ox::oxIoDeviceStdStreamProxy device(&bytes, nullptr);
    oxDataStream stream(&device);
    std::string text = "old";
    stream >> text;
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(stream.isOk());
    int value = 42;
    stream >> value;
    EXPECT_EQ(value, 42) << "a stream that is not good reads nothing";

    // Read in little-endian order the length is 0xFFFFFFF0, or 4,294,967,280, with only three
    // bytes behind it. The reader has to go in steps of at most 64 KiB and fail on the first short
    // one.
    std::stringstream damaged(std::string("\xF0\xFF\xFF\xFF\x01\x02\x03", 7));
    LargestReadDevice counting(&damaged);
    oxDataStream reader(&counting);
    std::vector<char> vector{'z'};
    reader >> vector;
    EXPECT_FALSE(reader.isOk());
    EXPECT_TRUE(vector.empty());
    EXPECT_LE(counting.mLargest, 64u * 1024) << "a 4 GiB length read from the data is not allocated up front";

    std::stringstream one("\x01");
    ox::oxIoDeviceStdStreamProxy oneDevice(&one, nullptr);
    oxDataStream boolReader(&oneDevice);
    bool flag = false;
    // Writing uses FF for true, but 01 is read as true as well.
    boolReader >> flag;
    EXPECT_TRUE(flag);
}

TEST(DataStreamFailures, RawTransfersAndMissingDevice)
{
    std::stringstream bytes("abcdef");
    ox::oxIoDeviceStdStreamProxy device(&bytes, &bytes);
    oxDataStream stream(&device);
    stream.setError();
    // The device could take the bytes; it is the error set above that refuses the write.
    EXPECT_FALSE(stream.writeRawData("zz", 2));
    char buffer[4] = {};
    EXPECT_EQ(stream.readRawBytes(buffer, 3), 3u) << "raw reads go on after an error";
    EXPECT_EQ(std::string(buffer, 3), "abc");

    oxDataStream none(nullptr);
    none << 1;
    EXPECT_FALSE(none.isOk());
    oxDataStream none2(nullptr);
    EXPECT_FALSE(none2.writeRawData("a", 1));

    oxDataStream odd(nullptr);
    odd.setEndianness(static_cast<oxDataStream::Endianness>(7));
    EXPECT_EQ(odd.getEndianness(), 7);
    // An order outside the enumeration is kept as given and writes like little-endian, with the
    // low byte first.
    EXPECT_EQ(hexOf(encode(static_cast<oxDataStream::Endianness>(7), [](oxDataStream& s) { s << 1u; })), "01 00 00 00");
}

TEST(DataStreamNumbers, NumberChecks)
{
    // Infinity separates the two checks: isNumber turns down only NaN here, while isFiniteNumber
    // turns down both infinities too and still accepts the largest double.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(ox::isNumber(std::nan("")));
    EXPECT_TRUE(ox::isNumber(inf));
    EXPECT_FALSE(ox::isFiniteNumber(inf));
    EXPECT_FALSE(ox::isFiniteNumber(-inf));
    EXPECT_FALSE(ox::isFiniteNumber(std::nan("")));
    EXPECT_TRUE(ox::isFiniteNumber(std::numeric_limits<double>::max()));
}

} // namespace
