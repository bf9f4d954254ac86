/*
 * Checks the stackable I/O devices: broadcast, signaler, byte counter, standard stream proxy and
 * write stream modifier. A memory device stands at the end of most chains and records what reaches
 * it, while an upper-casing reader serves as the transformation inside the modifier. Delegable
 * devices are attached with beginDelegation, used, and then detached with endDelegation, whose
 * result tells whether that use succeeded. Critical log records are collected in a global list
 * that the fixture empties before each test, so tests can also check what was reported.
 */
#include "system/oxIoDevice.h"
#include "system/oxIoDeviceBroadcast.h"
#include "system/oxIoDeviceByteCounter.h"
#include "system/oxIoDeviceSignaler.h"
#include "system/oxIoDeviceStdStreamProxy.h"
#include "system/oxIoDeviceWriteStreamModifier.h"
#include "system/oxLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace ox;

namespace {

// Byte vector device with separate read and write positions. `capacity`
// shortens writes past it (and latches an error), to show short writes.
class MemoryDevice : public oxIoDevice {
public:
    std::vector<char> bytes;
    uint64_t readPos = 0;
    uint64_t writePos = 0;
    // Counts from the start of the buffer, not per write: with capacity 3, five bytes written at 0
    // store three and set error.
    uint64_t capacity = UINT64_MAX;
    bool error = false;
    // The size asked for in each read, not the size delivered, so tests can see how a caller
    // splits its work.
    std::vector<uint64_t> readRequests;
    int writeCalls = 0;

    uint64_t readBytes(char* dst, uint64_t count) override
    {
        readRequests.push_back(count);
        // The inner min keeps the unsigned subtraction from wrapping when a seek went past the
        // end: with 4 bytes and readPos 10 it gives 4 - 4 = 0.
        const uint64_t n = std::min<uint64_t>(count, bytes.size() - std::min<uint64_t>(readPos, bytes.size()));
        std::memcpy(dst, bytes.data() + readPos, n);
        readPos += n;
        return n;
    }
    uint64_t writeBytes(const char* src, uint64_t count) override
    {
        ++writeCalls;
        uint64_t n = count;
        if (writePos + n > capacity) {
            // A position already past the capacity stores nothing, instead of wrapping to a huge
            // count.
            n = capacity > writePos ? capacity - writePos : 0;
            error = true;
        }
        // Grows only when needed, so writing after a seek back overwrites in place and keeps the
        // tail.
        if (bytes.size() < writePos + n)
            bytes.resize(writePos + n);
        std::memcpy(bytes.data() + writePos, src, n);
        writePos += n;
        return n;
    }
    bool hasError() const override { return error; }
    // True as soon as the last byte has been read, without needing a further read that fails.
    // Standard streams behave differently.
    bool atEnd() const override { return readPos >= bytes.size(); }
    // Both seeks take the offset as absolute and ignore the origin.
    bool seekg(int64_t offset, SeekStart) override
    {
        readPos = static_cast<uint64_t>(offset);
        return true;
    }
    bool seekp(int64_t offset, SeekStart) override
    {
        writePos = static_cast<uint64_t>(offset);
        return true;
    }
    uint64_t tellg() override { return readPos; }
    uint64_t tellp() override { return writePos; }

    std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

// A read-side transformation for the write stream modifier: upper-cases what
// it pulls from its delegate, reading in small pieces like a block cipher.
class UpperCaseReader : public oxIoDeviceDelegable {
public:
    UpperCaseReader() : oxIoDeviceDelegable(DelegableRead, 0x7001) {}

    oxIoDevice* delegate = nullptr;
    // These two make the matching call report failure, so tests can follow how the modifier passes
    // it on.
    bool failBegin = false;
    bool failEnd = false;
    int begins = 0;
    int ends = 0;
    // Reads that produced nothing, which is how the reader learns that its delegate has run dry.
    int emptyReads = 0;

    uint64_t readBytes(char* dst, uint64_t count) override
    {
        uint64_t total = 0;
        // Asks for at most 16 bytes at a time and stops at the first short piece. With 20 bytes
        // available, a request for 40 gets 16, then 4, and returns 20.
        while (total < count) {
            const uint64_t piece = std::min<uint64_t>(16, count - total);
            const uint64_t got = delegate->readBytes(dst + total, piece);
            // toupper is undefined for negative values other than EOF, which a plain char may
            // hold, hence the step through unsigned char.
            for (uint64_t i = 0; i < got; ++i)
                dst[total + i] = static_cast<char>(std::toupper(static_cast<unsigned char>(dst[total + i])));
            total += got;
            if (got < piece)
                break;
        }
        if (total == 0)
            ++emptyReads;
        return total;
    }
    uint64_t writeBytes(const char*, uint64_t) override { return 0; }
    bool hasError() const override { return false; }
    bool atEnd() const override { return false; }
    bool seekg(int64_t, SeekStart) override { return false; }
    bool seekp(int64_t, SeekStart) override { return false; }
    uint64_t tellg() override { return 0; }
    uint64_t tellp() override { return 0; }
    bool beginDelegation(oxIoDevice* d) override
    {
        // Counted before the failure check, so refused attempts show up too.
        ++begins;
        if (failBegin)
            return false;
        delegate = d;
        return true;
    }
    bool endDelegation() override
    {
        // Detaches even when it is going to report failure, so the reader can be begun again.
        ++ends;
        delegate = nullptr;
        return !failEnd;
    }
    void clearDelegation() override { delegate = nullptr; }
};

// Same conversion as UpperCaseReader, giving the text expected at the far end of a modifier.
std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The i / 13 term shifts the letters by one more every 13 bytes: index 0 gives 'a', 1 gives 'h',
// 13 gives (91 + 1) % 26 = 14, 'o'. The sequence repeats after 169 bytes, which is no multiple of
// 16 or 4096, so a lost or doubled block of such a size shows up in a comparison.
std::string pattern(size_t size)
{
    std::string text(size, 'a');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return text;
}

// Filled by recordHandler, searched by logged() and emptied in SetUp.
std::vector<std::string> gRecords;

// Keeps critical records only, so a match in logged() proves the severity as well as the text.
void recordHandler(const std::string& text, oxLogType type, const std::string&, void*)
{
    if (type == oxLogType::CRITICAL)
        gRecords.push_back(text);
}

// Matches a part of a record, since the rest of the wording does not matter to the tests.
bool logged(const std::string& fragment)
{
    return std::any_of(gRecords.begin(), gRecords.end(),
                       [&](const std::string& r) { return r.find(fragment) != std::string::npos; });
}

class IoDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log must exist before the handler can be installed on it. TearDown destroys it
        // again, so each test starts with a new one.
        oxLog::createInstance(false);
        oxLog::msInstance->installCustomHandler(&recordHandler, nullptr);
        gRecords.clear();
    }
    void TearDown() override { oxLog::destroyInstance(); }
};

} // namespace

TEST_F(IoDeviceTest, SkipBytesReadsInPagesAndStopsAtShortRead)
{
    MemoryDevice device;
    device.bytes.assign(10000, 'x');
    EXPECT_EQ(device.skipBytes(0), 0u);
    EXPECT_TRUE(device.readRequests.empty());

    // The third page returns 10000 - 8192 = 1808 bytes. That short read ends the skip, although
    // 20000 were asked for, and no fourth request follows.
    EXPECT_EQ(device.skipBytes(20000), 10000u);
    EXPECT_EQ(device.readRequests, (std::vector<uint64_t>{4096, 4096, 4096}));

    device.readPos = 0;
    device.readRequests.clear();
    // An exact multiple of the page size needs two reads and no empty one after them.
    EXPECT_EQ(device.skipBytes(8192), 8192u);
    EXPECT_EQ(device.readRequests, (std::vector<uint64_t>{4096, 4096}));
}

TEST_F(IoDeviceTest, StreamOperatorsWriteWithoutTerminator)
{
    MemoryDevice device;
    // The string operand goes by its length, so the zero byte inside it is written; the literal
    // goes up to its terminator. Each operand makes one write.
    device << "ab" << std::string("c\0d", 3);
    EXPECT_EQ(device.text(), std::string("abc\0d", 5));
    EXPECT_EQ(device.writeCalls, 2);
    EXPECT_TRUE(device.good());
    device.error = true;
    EXPECT_FALSE(device.good());
}

TEST_F(IoDeviceTest, DelegableTypesAndFlagsAreStable)
{
    // These numbers are stored in stream headers.
    EXPECT_EQ(oxIoDeviceDelegable::DelegableTypeAes, 513);
    EXPECT_EQ(oxIoDeviceDelegable::DelegableTypeHash, 514);
    EXPECT_EQ(oxIoDeviceDelegable::DelegableTypeWriteStreamModifier, 769);
    EXPECT_EQ(oxIoDeviceDelegable::DelegableTypeByteCounter, 770);
    EXPECT_EQ(oxIoDeviceDelegable::DelegableTypeHttpChunked, 1025);

    oxIoDeviceByteCounter counter;
    EXPECT_EQ(counter.getType(), 770);
    EXPECT_EQ(counter.getFlags(), oxIoDeviceDelegable::DelegableReadWrite);
    UpperCaseReader reader;
    // The modifier turns a device that only transforms on reading into one for writing, so its own
    // flag is write although the reader's is read.
    oxIoDeviceWriteStreamModifier modifier(&reader);
    EXPECT_EQ(modifier.getType(), 769);
    EXPECT_EQ(modifier.getFlags(), oxIoDeviceDelegable::DelegableWrite);
}

TEST_F(IoDeviceTest, BroadcastOverNothing)
{
    oxIoDeviceBroadcast broadcast({});
    // With no targets nothing can fall short, so the full count is reported, yet there is no
    // position to advance.
    EXPECT_EQ(broadcast.writeBytes("abc", 3), 3u);
    EXPECT_EQ(broadcast.tellp(), 0u);
    EXPECT_FALSE(broadcast.hasError());
}

TEST_F(IoDeviceTest, BroadcastCopiesToEveryTargetAndSeeksThemAll)
{
    MemoryDevice a, b;
    oxIoDeviceBroadcast broadcast({&a, &b});
    EXPECT_EQ(broadcast.writeBytes("hello", 5), 5u);
    EXPECT_EQ(a.text(), "hello");
    EXPECT_EQ(b.text(), "hello");
    EXPECT_EQ(broadcast.tellp(), 5u);
    // Both targets move to 1, and "EL" then replaces the two bytes there without cutting off "lo".
    EXPECT_TRUE(broadcast.seekp(1, oxIoDevice::SeekFromBeginning));
    broadcast << "EL";
    EXPECT_EQ(a.text(), "hELlo");
    EXPECT_EQ(b.text(), "hELlo");
    EXPECT_TRUE(broadcast.good());
}

TEST_F(IoDeviceTest, BroadcastShortWriteStopsAndLatches)
{
    MemoryDevice a, b, c;
    b.capacity = 3;
    oxIoDeviceBroadcast broadcast({&a, &b, &c});
    // The result is 0 rather than the 3 bytes that b took. What a and b already received is not
    // undone, so after a failure the targets differ.
    EXPECT_EQ(broadcast.writeBytes("hello", 5), 0u);
    EXPECT_EQ(a.text(), "hello");
    EXPECT_EQ(b.text(), "hel");
    EXPECT_TRUE(c.bytes.empty()) << "targets after the failing one receive nothing";
    EXPECT_TRUE(broadcast.hasError());

    // The broadcast's own flag stays set once the target recovers.
    b.error = false;
    b.capacity = UINT64_MAX;
    EXPECT_TRUE(broadcast.hasError());
    EXPECT_EQ(broadcast.writeBytes("x", 1), 0u);
}

TEST_F(IoDeviceTest, BroadcastDifferentPositionsPoisonLaterWrites)
{
    MemoryDevice a, b;
    // With a at 0 and b at 4 there is no common position to report. The answer is 0 and the error
    // is latched, which then refuses the write.
    b.writePos = 4;
    oxIoDeviceBroadcast broadcast({&a, &b});
    EXPECT_EQ(broadcast.tellp(), 0u);
    EXPECT_TRUE(broadcast.hasError());
    EXPECT_EQ(broadcast.writeBytes("abc", 3), 0u);
}

TEST_F(IoDeviceTest, BroadcastUnsupportedOperations)
{
    char buffer[4];
    {
        // Each group uses a new broadcast, because an error latched by one operation would hide
        // whether the next sets it too.
        MemoryDevice a;
        oxIoDeviceBroadcast broadcast({&a});
        EXPECT_FALSE(broadcast.atEnd());
        EXPECT_TRUE(logged("oxIoDeviceBroadcast atEnd is not supported"));
        EXPECT_FALSE(broadcast.hasError()) << "atEnd leaves the error flag alone";
        EXPECT_EQ(broadcast.readBytes(buffer, 4), 0u);
        EXPECT_TRUE(logged("oxIoDeviceBroadcast readBytes is not supported"));
        EXPECT_TRUE(broadcast.hasError());
    }
    {
        MemoryDevice a;
        oxIoDeviceBroadcast broadcast({&a});
        EXPECT_FALSE(broadcast.seekg(0, oxIoDevice::SeekFromBeginning));
        EXPECT_TRUE(logged("oxIoDeviceBroadcast seekg is not supported"));
        EXPECT_TRUE(broadcast.hasError());
    }
    {
        MemoryDevice a;
        oxIoDeviceBroadcast broadcast({&a});
        EXPECT_EQ(broadcast.tellg(), 0u);
        EXPECT_TRUE(logged("oxIoDeviceBroadcast tellg is not supported"));
        EXPECT_TRUE(broadcast.hasError());
    }
}

TEST_F(IoDeviceTest, SignalerFiresOncePerThresholdWithoutDelegate)
{
    std::vector<oxIoDevice*> calls;
    oxIoDeviceSignaler::Signal signal = [&](oxIoDevice* d) { calls.push_back(d); };
    oxIoDeviceSignaler signaler(&signal, 100);
    const std::string bytes(60, 'x');

    // Running count against 100: 60, then 120 fires and restarts it at 0, then 60, then 120 fires
    // again. Without a delegate the bytes are still accepted and the signal receives null.
    EXPECT_EQ(signaler.writeBytes(bytes.data(), 60), 60u);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(signaler.writeBytes(bytes.data(), 60), 60u);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], nullptr);
    EXPECT_EQ(signaler.writeBytes(bytes.data(), 60), 60u);
    EXPECT_EQ(calls.size(), 1u) << "the counter restarted at 0";
    EXPECT_EQ(signaler.writeBytes(bytes.data(), 60), 60u);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(IoDeviceTest, SignalerFiresBeforePassingBytesAndIgnoresItsOwnWrites)
{
    MemoryDevice sink;
    // The signal needs the signaler, which in turn is built from the signal, so the pointer is
    // filled in afterwards.
    oxIoDeviceSignaler* self = nullptr;
    std::vector<size_t> sizesAtSignal;
    oxIoDeviceSignaler::Signal signal = [&](oxIoDevice* d) {
        EXPECT_EQ(d, &sink);
        sizesAtSignal.push_back(sink.bytes.size());
        *self << "[mark]"; // written through the signaler: must not signal again
    };
    oxIoDeviceSignaler signaler(&signal, 4);
    self = &signaler;
    ASSERT_TRUE(signaler.beginDelegation(&sink));
    // "ab" brings the count to 2. "cd" reaches 4, so the signal runs while the sink holds only
    // "ab", and the mark lands ahead of "cd". The mark has 6 bytes, more than the threshold, yet
    // causes no nested signal, and "ef" stays below it.
    signaler << "ab"
             << "cd"
             << "ef";
    EXPECT_EQ(sink.text(), "ab[mark]cdef");
    EXPECT_EQ(sizesAtSignal, (std::vector<size_t>{2}));
    EXPECT_TRUE(signaler.endDelegation());
    EXPECT_EQ(signaler.tellp(), 0u);
    EXPECT_TRUE(signaler.atEnd());
}

TEST_F(IoDeviceTest, SignalerErrorsAndEmptySignal)
{
    // An empty function is not the same as no signal: calling it throws, and the exception passes
    // out of writeBytes.
    oxIoDeviceSignaler::Signal empty;
    oxIoDeviceSignaler signaler(&empty, 1);
    EXPECT_THROW(signaler.writeBytes("x", 1), std::bad_function_call);

    // Removes the signal, so the reads below reach the delegate without calling the empty
    // function.
    signaler.setSignal(nullptr);
    char buffer[2];
    EXPECT_EQ(signaler.readBytes(buffer, 2), 0u);
    EXPECT_TRUE(signaler.hasError());
    MemoryDevice source;
    source.bytes = {'o', 'k'};
    EXPECT_TRUE(signaler.beginDelegation(&source)) << "a new begin clears the error";
    EXPECT_FALSE(signaler.hasError());
    EXPECT_EQ(signaler.readBytes(buffer, 2), 2u);
    EXPECT_FALSE(signaler.seekp(0, oxIoDevice::SeekFromBeginning));
    EXPECT_TRUE(signaler.hasError());
    EXPECT_TRUE(logged("seekp"));
    // The refused seekp left an error behind, and the end reports it.
    EXPECT_FALSE(signaler.endDelegation());
}

TEST_F(IoDeviceTest, ByteCounterWithoutDelegateMeasuresOutput)
{
    oxIoDeviceByteCounter counter;
    EXPECT_EQ(counter.writeBytes("0123456789", 10), 10u);
    EXPECT_EQ(counter.writeBytes("01234", 5), 5u);
    // Moving back does not reduce the total. The next three bytes cover 0 to 3, inside the 15
    // already counted, so getWrittenBytes reports the furthest position reached and not the 18
    // bytes passed in.
    EXPECT_TRUE(counter.seekp(0, oxIoDevice::SeekFromBeginning));
    EXPECT_EQ(counter.writeBytes("abc", 3), 3u);
    EXPECT_EQ(counter.tellp(), 3u);
    EXPECT_EQ(counter.getWrittenBytes(), 15u);
    EXPECT_TRUE(counter.atEnd());
}

TEST_F(IoDeviceTest, ByteCounterSeekTable)
{
    struct Case {
        uint64_t written;
        int64_t offset;
        oxIoDevice::SeekStart origin;
        uint64_t expected;
    };
    // Seeks before the start stop at 0: 10 - 20 gives 0. From the end, 10 - 3 gives 7. An unknown
    // origin leaves the position at 10 and still reports success.
    const Case cases[] = {
        {10, -20, oxIoDevice::SeekFromCurrent, 0}, {10, -10, oxIoDevice::SeekFromCurrent, 0},
        {10, -4, oxIoDevice::SeekFromCurrent, 6},  {10, 5, oxIoDevice::SeekFromCurrent, 15},
        {10, -3, oxIoDevice::SeekFromEnd, 7},      {10, -30, oxIoDevice::SeekFromEnd, 0},
        {10, 4, oxIoDevice::SeekFromBeginning, 4}, {10, 4, static_cast<oxIoDevice::SeekStart>(7), 10},
    };
    const std::string bytes(10, 'z');
    for (const Case& c : cases) {
        // A new counter per row, since position and total would carry over to the next.
        oxIoDeviceByteCounter counter;
        counter.writeBytes(bytes.data(), c.written);
        EXPECT_TRUE(counter.seekp(c.offset, c.origin));
        EXPECT_EQ(counter.tellp(), c.expected) << c.offset << " from " << c.origin;
    }
}

TEST_F(IoDeviceTest, ByteCounterOverDelegateCountsAndForwards)
{
    MemoryDevice device;
    device.bytes = {'a', 'b', 'c', 'd'};
    oxIoDeviceByteCounter counter;
    ASSERT_TRUE(counter.beginDelegation(&device));
    char buffer[8];
    EXPECT_EQ(counter.readBytes(buffer, 3), 3u);
    // Only one of the eight bytes asked for is left. The count follows what was delivered: 3 + 1 =
    // 4.
    EXPECT_EQ(counter.readBytes(buffer, 8), 1u);
    EXPECT_EQ(counter.tellg(), 4u);
    EXPECT_TRUE(counter.atEnd());
    // The device keeps its write position apart from its read position, so this overwrites from 0
    // although four bytes were read.
    counter << "wxyz";
    EXPECT_TRUE(counter.seekp(1, oxIoDevice::SeekFromBeginning));
    EXPECT_EQ(device.writePos, 1u) << "the seek reaches the delegate";
    counter << "Q";
    EXPECT_EQ(device.text(), "wQyz");
    EXPECT_TRUE(counter.endDelegation());
    // The counts outlive the delegation; the next begin resets them.
    EXPECT_EQ(counter.getReadBytes(), 4u);
    EXPECT_EQ(counter.getWrittenBytes(), 4u);

    // A new use starts from zero.
    ASSERT_TRUE(counter.beginDelegation(&device));
    EXPECT_EQ(counter.getReadBytes(), 0u);
    EXPECT_EQ(counter.getWrittenBytes(), 0u);
    counter.clearDelegation();
}

TEST_F(IoDeviceTest, ByteCounterErrors)
{
    oxIoDeviceByteCounter counter;
    char buffer[4];
    // Writing without a delegate is a plain measurement, but there is nothing to read from, so
    // this is an error. Once latched, it also refuses the seekp that a fresh counter accepts.
    EXPECT_EQ(counter.readBytes(buffer, 4), 0u);
    EXPECT_TRUE(counter.hasError());
    EXPECT_FALSE(counter.seekp(0, oxIoDevice::SeekFromBeginning));

    MemoryDevice device;
    ASSERT_TRUE(counter.beginDelegation(&device));
    EXPECT_FALSE(counter.seekg(0, oxIoDevice::SeekFromBeginning));
    EXPECT_TRUE(logged("oxIoDeviceByteCounter seekg is not supported"));
    EXPECT_FALSE(counter.endDelegation());

    // Beginning again clears the counter's own error from the refused seekg.
    ASSERT_TRUE(counter.beginDelegation(&device));
    device.error = true;
    EXPECT_TRUE(counter.hasError()) << "the delegate's error shows through";
    // The answer is taken once detached: a chain checks its base device itself.
    EXPECT_TRUE(counter.endDelegation());
}

TEST_F(IoDeviceTest, StdStreamProxyOutputOnly)
{
    std::ostringstream out;
    oxIoDeviceStdStreamProxy proxy(nullptr, &out);
    char buffer[4];
    // A missing input stream gives empty answers without raising an error, as the hasError check
    // further down shows.
    EXPECT_EQ(proxy.readBytes(buffer, 4), 0u);
    EXPECT_FALSE(proxy.atEnd());
    EXPECT_EQ(proxy.tellg(), 0u);
    EXPECT_FALSE(proxy.seekg(0, oxIoDevice::SeekFromBeginning));
    EXPECT_EQ(proxy.writeBytes("abcdef", 6), 6u);
    // Moves from 6 to 4, so "XY" replaces "ef" and the position ends at 6 again.
    EXPECT_TRUE(proxy.seekp(-2, oxIoDevice::SeekFromCurrent));
    proxy << "XY";
    EXPECT_EQ(out.str(), "abcdXY");
    EXPECT_EQ(proxy.tellp(), 6u);
    EXPECT_FALSE(proxy.hasError());

    out.setstate(std::ios_base::failbit);
    EXPECT_TRUE(proxy.hasError());
    EXPECT_EQ(proxy.writeBytes("z", 1), 0u);
}

TEST_F(IoDeviceTest, StdStreamProxyEndOfInputIsNotAnError)
{
    std::istringstream in("0123456789");
    oxIoDeviceStdStreamProxy proxy(&in, nullptr);
    char buffer[8];
    EXPECT_EQ(proxy.writeBytes("x", 1), 0u);
    EXPECT_TRUE(proxy.seekg(2, oxIoDevice::SeekFromBeginning));
    EXPECT_EQ(proxy.tellg(), 2u);
    EXPECT_EQ(proxy.readBytes(buffer, 8), 8u);
    EXPECT_EQ(std::string(buffer, 8), "23456789");
    // The read stopped exactly at the last byte. A standard stream notices its end only when a
    // read goes beyond it, so atEnd turns true after the next, empty read.
    EXPECT_FALSE(proxy.atEnd());
    EXPECT_EQ(proxy.readBytes(buffer, 8), 0u);
    EXPECT_TRUE(proxy.atEnd());
    // That read sets the fail bit along with the end bit in the stream. The proxy must not take
    // the pair for an error, or each complete read of an input would end in one.
    EXPECT_FALSE(proxy.hasError());
    EXPECT_EQ(proxy.readBytes(buffer, 0), 0u);
}

TEST_F(IoDeviceTest, StdStreamProxyPartialRead)
{
    std::istringstream in("abc");
    oxIoDeviceStdStreamProxy proxy(&in, nullptr);
    char buffer[8];
    // Here one read both delivers bytes and meets the end, so atEnd is true at once.
    EXPECT_EQ(proxy.readBytes(buffer, 8), 3u);
    EXPECT_TRUE(proxy.atEnd());
    EXPECT_TRUE(proxy.good());
}

TEST_F(IoDeviceTest, WriteStreamModifierHoldsSmallDataUntilEnd)
{
    UpperCaseReader reader;
    MemoryDevice sink;
    oxIoDeviceWriteStreamModifier modifier(&reader);
    ASSERT_TRUE(modifier.beginDelegation(&sink));
    // Eleven bytes stay queued in the modifier. The reader is not begun until there is something
    // to push through it, which here happens in endDelegation.
    EXPECT_EQ(modifier.writeBytes("hello ", 6), 6u);
    EXPECT_EQ(modifier.writeBytes("world", 5), 5u);
    EXPECT_EQ(modifier.writeBytes("", 0), 0u);
    EXPECT_TRUE(sink.bytes.empty());
    EXPECT_EQ(reader.begins, 0);

    EXPECT_TRUE(modifier.endDelegation());
    EXPECT_EQ(sink.text(), "HELLO WORLD");
    EXPECT_EQ(reader.begins, 1);
    EXPECT_EQ(reader.ends, 1);
    EXPECT_GE(reader.emptyReads, 1) << "the reader meets the end of the queue";
}

TEST_F(IoDeviceTest, WriteStreamModifierStreamsLargeDataByteExact)
{
    UpperCaseReader reader;
    MemoryDevice sink;
    oxIoDeviceWriteStreamModifier modifier(&reader);
    ASSERT_TRUE(modifier.beginDelegation(&sink));
    // 3,158,073 bytes, sent as 2,202,008, then 1, then the remaining 956,064. The single byte
    // reaches the threshold, so output must appear during a write and not only at the end.
    const std::string input = pattern(3 * 1024 * 1024 + 12345);
    // Below the 2,202,009-byte threshold nothing moves.
    EXPECT_EQ(modifier.writeBytes(input.data(), 2202008), 2202008u);
    EXPECT_TRUE(sink.bytes.empty());
    EXPECT_EQ(modifier.writeBytes(input.data() + 2202008, 1), 1u);
    EXPECT_FALSE(sink.bytes.empty()) << "the threshold is reached";
    EXPECT_EQ(modifier.writeBytes(input.data() + 2202009, input.size() - 2202009), input.size() - 2202009);
    EXPECT_TRUE(modifier.endDelegation());
    EXPECT_EQ(sink.text(), upper(input));
}

TEST_F(IoDeviceTest, WriteStreamModifierRefusesSecondBegin)
{
    UpperCaseReader reader;
    MemoryDevice first, second;
    oxIoDeviceWriteStreamModifier modifier(&reader);
    ASSERT_TRUE(modifier.beginDelegation(&first));
    modifier << "abc";
    // The refusal must leave the running use alone: the queued "abc" still goes to the first sink.
    EXPECT_FALSE(modifier.beginDelegation(&second));
    EXPECT_TRUE(modifier.endDelegation());
    EXPECT_EQ(first.text(), "ABC");
    EXPECT_TRUE(second.bytes.empty());

    // After the end it can be used again.
    ASSERT_TRUE(modifier.beginDelegation(&second));
    modifier << "de";
    EXPECT_TRUE(modifier.endDelegation());
    EXPECT_EQ(second.text(), "DE");
}

TEST_F(IoDeviceTest, WriteStreamModifierLatchesReadModifierFailures)
{
    UpperCaseReader reader;
    reader.failBegin = true;
    MemoryDevice sink;
    oxIoDeviceWriteStreamModifier modifier(&reader);
    // Succeeds although the reader is set to fail, because the reader is begun only when data has
    // to move.
    ASSERT_TRUE(modifier.beginDelegation(&sink));
    // Exactly the threshold, so this one write triggers the reader's begin and meets its failure.
    const std::string input = pattern(2202009);
    EXPECT_EQ(modifier.writeBytes(input.data(), input.size()), 0u);
    EXPECT_TRUE(logged("Fail to begin delegation of read modifier"));
    EXPECT_TRUE(modifier.hasError());
    EXPECT_EQ(modifier.writeBytes("x", 1), 0u) << "latched until the next begin";
    // Detaches without flushing, unlike endDelegation; the sink must not see the queued pattern
    // later.
    modifier.clearDelegation();

    reader.failBegin = false;
    reader.failEnd = true;
    ASSERT_TRUE(modifier.beginDelegation(&sink));
    EXPECT_FALSE(modifier.hasError());
    EXPECT_EQ(modifier.writeBytes("x", 1), 1u);
    // The reader fails only after its data has been pulled, so the "X" is in the sink although the
    // end reports failure.
    EXPECT_FALSE(modifier.endDelegation());
    EXPECT_TRUE(logged("Fail to end delegation of read modifier"));
    EXPECT_EQ(sink.text(), "X") << "bytes queued by the abandoned use are dropped";
}

TEST_F(IoDeviceTest, WriteStreamModifierShortDestinationWrite)
{
    UpperCaseReader reader;
    MemoryDevice sink;
    sink.capacity = 10;
    oxIoDeviceWriteStreamModifier modifier(&reader);
    ASSERT_TRUE(modifier.beginDelegation(&sink));
    // The write only queues its 16 bytes, so the sink's shortage comes to light in endDelegation,
    // after ten of them are stored.
    modifier << "abcdefghijklmnop";
    EXPECT_FALSE(modifier.endDelegation());
    EXPECT_EQ(sink.text(), "ABCDEFGHIJ");
}

TEST_F(IoDeviceTest, WriteStreamModifierUnsupportedOperations)
{
    UpperCaseReader reader;
    oxIoDeviceWriteStreamModifier modifier(&reader);
    // Unlike the broadcast, the modifier only logs these calls and returns false or 0; no error is
    // latched.
    EXPECT_FALSE(modifier.seekg(0, oxIoDevice::SeekFromBeginning));
    EXPECT_FALSE(modifier.seekp(0, oxIoDevice::SeekFromBeginning));
    EXPECT_EQ(modifier.tellg(), 0u);
    EXPECT_EQ(modifier.tellp(), 0u);
    EXPECT_FALSE(modifier.atEnd());
    EXPECT_FALSE(modifier.hasError());
    for (const char* name : {"seekg", "seekp", "tellg", "tellp"})
        EXPECT_TRUE(logged(std::string("oxIoDeviceWriteStreamModifier::") + name + " not implemented"));
}

// A writing chain: counter (outermost) -> modifier -> sink. Begun inside out,
// ended outside in, the bytes flushed by each end still pass the inner devices.
TEST_F(IoDeviceTest, WritingChainBegunInsideOutEndedOutsideIn)
{
    UpperCaseReader reader;
    MemoryDevice sink;
    oxIoDeviceWriteStreamModifier modifier(&reader);
    oxIoDeviceByteCounter counter;
    std::vector<oxIoDeviceDelegable*> chain = {&counter, &modifier}; // outermost first

    // First turn: the modifier writes to the sink. Second turn: the counter writes to the
    // modifier. Each device thus gets a target that is already attached.
    oxIoDevice* inner = &sink;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        ASSERT_TRUE((*it)->getFlags() & oxIoDeviceDelegable::DelegableWrite);
        ASSERT_TRUE((*it)->beginDelegation(inner));
        inner = *it;
    }
    // Far below the modifier's threshold, so the sink gets the bytes only while the chain is being
    // ended.
    const std::string input = pattern(5000);
    *chain.front() << input.substr(0, 1000) << input.substr(1000);

    bool ok = true;
    // The outer device goes first because its end may still push bytes inward, where the next
    // device has to be attached. The loop stops at the first failure.
    for (oxIoDeviceDelegable* device : chain) {
        if (!device->endDelegation()) {
            ok = false;
            break;
        }
    }
    EXPECT_TRUE(ok && sink.good());
    EXPECT_EQ(sink.text(), upper(input));
    EXPECT_EQ(counter.getWrittenBytes(), 5000u) << "results stay readable after the end";
}

// A reading chain: counter -> signaler -> source.
TEST_F(IoDeviceTest, ReadingChainCountsWhatPasses)
{
    MemoryDevice source;
    const std::string input = pattern(10000);
    source.bytes.assign(input.begin(), input.end());
    oxIoDeviceSignaler::Signal signal = [](oxIoDevice*) {};
    oxIoDeviceSignaler signaler(&signal, 10);
    oxIoDeviceByteCounter counter;

    // Reading chains are begun from the source outwards as well, so the signaler has its delegate
    // before the counter uses it.
    ASSERT_TRUE(signaler.beginDelegation(&source));
    ASSERT_TRUE(counter.beginDelegation(&signaler));
    // skipBytes works by reading, so skipped bytes count too: 9000 here and the last 1000 below
    // make the 10000 checked at the end.
    EXPECT_EQ(counter.skipBytes(9000), 9000u);
    std::vector<char> rest(2000);
    EXPECT_EQ(counter.readBytes(rest.data(), rest.size()), 1000u);
    EXPECT_EQ(std::string(rest.data(), 1000), input.substr(9000));
    EXPECT_TRUE(counter.atEnd());
    EXPECT_TRUE(counter.endDelegation());
    EXPECT_TRUE(signaler.endDelegation());
    EXPECT_EQ(counter.getReadBytes(), 10000u);
}
