/*
 * Checks a CTM memory buffer alone, then as the target and source of the mesh conversion. The
 * first test runs a table of calls, each on a fresh buffer, and compares return value, printed
 * text, size, capacity and mode. The second saves one triangle, spoils copies of that image and
 * expects each load to fail with one log record or none. Misuse of the buffer is reported on
 * standard output, failed decoding in the log and null arguments on standard error, so the tests
 * capture all three.
 */
#include "drivers/openctm/detail/CtmVezConvert.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "system/oxLog.h"
#include "system/oxProgressNotifier.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ox {
namespace {

// The byte-level calls of the buffer, which only the conversion uses.
class BufferProbe : public oxCtm::CtmBuffer {
public:
    using CtmBuffer::readCharData;
    using CtmBuffer::setCharData;
    using CtmBuffer::writeCharData;
};

// Gathers log records while it lives. The handler is given a raw pointer to this object, so the
// destructor has to take it out before the object is gone.
class BufferLog {
public:
    BufferLog()
    {
        oxLog::edit().installCustomHandler(&collect, this);
        // An echoed record would land in the captured output, which the load cases expect to stay
        // empty.
        oxLog::edit().setEchoToConsole(false);
    }
    ~BufferLog()
    {
        oxLog::edit().setEchoToConsole(true);
        oxLog::edit().installCustomHandler(nullptr, nullptr);
    }
    std::vector<std::pair<oxLogType, std::string>> records;

private:
    // Static, so it has no instance of its own: the user argument brings back the pointer given at
    // installation.
    static void collect(const std::string& text, oxLogType type, const std::string&, void* user)
    {
        static_cast<BufferLog*>(user)->records.emplace_back(type, text);
    }
};

class CtmBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initializeOxSceneGraph();
        // The conversion's records need a log to go to.
        if (!oxLog::msInstance) {
            oxLog::createInstance(true);
            ownLog = true;
        }
    }
    void TearDown() override
    {
        // Destroys only a log that SetUp created; one that was there before the test stays.
        if (ownLog)
            oxLog::destroyInstance();
        terminateOxSceneGraph();
    }
    bool ownLog = false;
};

// One row: run drives a fresh buffer, result is what it must return, and size, capacity and mode
// are the state it must leave, also after a refused call.
struct BufferCase {
    const char* name;
    std::function<bool(BufferProbe&)> run;
    bool result;
    const char* printed; // standard output of the call
    uint64_t size;
    uint64_t capacity;
    oxCtm::CtmBuffer::BufferOpening mode;
};

// Byte i is (7i + 3) mod 256: 3, 10, 17 and, at i = 37, 262 - 256 = 6. As 7 is odd, the pattern
// repeats only after 256 bytes, so a block copied to a slightly wrong offset shows up in the
// comparison.
std::vector<unsigned char> ctmBufferBytes(size_t count)
{
    std::vector<unsigned char> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>(i * 7 + 3);
    return out;
}

} // namespace

TEST_F(CtmBufferTest, OpeningReadingAndWritingFollowTheirModes)
{
    constexpr uint64_t MiB = 1048576;
    const std::vector<unsigned char> big = ctmBufferBytes(MiB + 1);
    // A refused call changes nothing: "open twice" keeps the first call's capacity of 16 and its
    // writing mode. Growth doubles the capacity, so one byte over 1048576 gives 2097152. Doubling
    // 0 would give nothing, so "abc" takes exactly 3, and "d", which needs 4, doubles that to 6.
    // That row never opens the buffer: writing works in mode NotOpen too.
    const BufferCase cases[] = {
        {"open twice", [](BufferProbe& b) { return b.openBuffer(1, 16) && b.openBuffer(1, 16); }, false,
         "CtmBuffer::openBuffer has been called whereas buffer is open\n", 0, 16, oxCtm::CtmBuffer::OpenForWriting},
        {"empty read", [](BufferProbe& b) { return b.openBuffer(0, 0); }, false,
         "CtmBuffer::openBuffer has been called whereas buffer is empty\nDid you forget to call setData ?\n", 0, 0,
         oxCtm::CtmBuffer::NotOpen},
        {"bad mode", [](BufferProbe& b) { return b.openBuffer(5, 16); }, false,
         "CtmBuffer::openBuffer has been called with invalid mode\n", 0, 0, oxCtm::CtmBuffer::NotOpen},
        {"setCharData while open", [](BufferProbe& b) { return b.openBuffer(1, 4) && b.setCharData(2, "ab"); }, false,
         "CtmBuffer::setCharData has been called whereas buffer is open\n", 0, 4, oxCtm::CtmBuffer::OpenForWriting},
        {"1 MiB + 1 doubles to 2 MiB",
         [&big](BufferProbe& b) { return b.openBuffer(1, MiB) && b.writeCharData(big.data(), big.size()) == MiB + 1; },
         true, "", MiB + 1, 2 * MiB, oxCtm::CtmBuffer::OpenForWriting},
        {"capacity 0 grows to the size needed",
         [](BufferProbe& b) { return b.writeCharData("abc", 3) == 3 && b.writeCharData("d", 1) == 1; }, true, "", 4, 6,
         oxCtm::CtmBuffer::NotOpen},
        {"0 bytes", [](BufferProbe& b) { return b.openBuffer(1, 8) && b.writeCharData("x", 0) == 0; }, true, "", 0, 8,
         oxCtm::CtmBuffer::OpenForWriting},
        {"read what was set",
         [](BufferProbe& b) {
             // The zeroed array terminates the text. The reads return 3, then the 2 bytes left
             // although 8 were asked for, then 0 at the end.
             char out[8] = {};
             return b.setCharData(5, "hello") && b.openBuffer(0, 5) && b.readCharData(out, 3) == 3 &&
                    b.readCharData(out + 3, 8) == 2 && b.readCharData(out, 8) == 0 && std::string(out) == "hello";
         },
         true, "", 5, 5, oxCtm::CtmBuffer::OpenForReading},
    };
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(c.name);
        BufferProbe buffer;
        ::testing::internal::CaptureStdout();
        const bool result = c.run(buffer);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(buffer.getBufferSizeInBytes(), c.size);
        EXPECT_EQ(buffer.getCapacity(), c.capacity);
        EXPECT_EQ(buffer.getMode(), c.mode);
    }
    // The doubled area holds every byte written, in order.
    BufferProbe buffer;
    ASSERT_TRUE(buffer.openBuffer(1, MiB));
    // The first 10 bytes fit; the second write passes 1 MiB and forces the growth, which must
    // carry those 10 bytes over to the new area.
    buffer.writeCharData(big.data(), 10);
    buffer.writeCharData(big.data() + 10, big.size() - 10);
    EXPECT_EQ(std::memcmp(buffer.getData(), big.data(), big.size()), 0);
    buffer.clearBuffer();
    EXPECT_EQ(buffer.getData(), nullptr);
    EXPECT_EQ(buffer.getCapacity(), 0u);
}

namespace {

void ctmBufferTriangle(oxPointer<oxIndexBuffer>& indices, oxPointer<oxVertexBuffer>& vertices)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    vertices = new oxVertexBuffer(layout, 3);
    vertices->Position3(1) = Wm4::Vector3<float>(1, 0, 0);
    vertices->Position3(2) = Wm4::Vector3<float>(0, 1, 0);
    indices = new oxIndexBuffer(3, oxIndexBuffer::IBT_32);
    for (int i = 0; i < 3; ++i)
        indices->getData()[i] = i;
}

// A notifier cancelled before the load starts, so the load meets the cancellation at its first
// look.
class CancelAtOnce : public oxProgressNotifier {
public:
    CancelAtOnce() { cancelJob(); }
};

} // namespace

TEST_F(CtmBufferTest, LoadsFailWithTheirMessagesAndRecords)
{
    oxPointer<oxIndexBuffer> indices;
    oxPointer<oxVertexBuffer> vertices;
    ctmBufferTriangle(indices, vertices);
    BufferProbe image;
    ASSERT_TRUE(oxCtm::CtmVezConvert::SaveGeometryToCtmBuffer(indices.get(), vertices.get(), image,
                                                              oxCtm::CtmVezConvert::MG1, 1, 2));
    EXPECT_EQ(image.getMode(), oxCtm::CtmBuffer::NotOpen);

    // Saving into an open buffer is refused and leaves it open.
    ASSERT_TRUE(image.openBuffer(0, 0));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(oxCtm::CtmVezConvert::SaveGeometryToCtmBuffer(indices.get(), vertices.get(), image,
                                                               oxCtm::CtmVezConvert::MG1, 1, 2));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "CtmBuffer::openBuffer has been called whereas buffer is open\n");
    EXPECT_EQ(image.getMode(), oxCtm::CtmBuffer::OpenForReading);
    image.closeBuffer();

    struct LoadCase {
        const char* name;
        int floats;
        bool cancel;
        // Damages the row's own copy; the saved image stays whole for the next row.
        std::function<void(BufferProbe&)> spoil;
        const char* record; // empty: none
    };
    // A refused component count and a cancelled load are no decoding errors and leave no record;
    // only the damaged images do.
    const LoadCase cases[] = {
        {"F = 0", 0, false, nullptr, ""},
        {"F = 3", 3, false, nullptr, ""},
        {"cancelled", 2, true, nullptr, ""},
        {"truncated", 2, false, [](BufferProbe& b) { b.setCharData(b.getBufferSizeInBytes() / 2, nullptr); },
         "CTM ERROR while loading geometry from CTM buffer: "},
        // The image announces 2^31 more vertices than it holds.
        {"lying counts", 2, false,
         [](BufferProbe& b) {
             // Bytes 12 to 15 of a CTM header hold the vertex count, lowest byte first. Setting
             // byte 15 to 0x80 turns 3 into 0x80000003, that is 2147483651.
             unsigned char* header = const_cast<unsigned char*>(b.getData());
             header[15] = 0x80;
         },
         "CTM ERROR while loading geometry from CTM buffer: "},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        BufferProbe copy;
        ASSERT_TRUE(copy.setCharData(image.getBufferSizeInBytes(), image.getData()));
        if (c.spoil)
            c.spoil(copy);
        CancelAtOnce cancel;
        oxCtm::CtmVezConvert::LoadGeometryFromCtmBufferCtx record{&copy, c.cancel ? &cancel : nullptr};
        oxPointer<oxIndexBuffer> loadedIndices(new oxIndexBuffer);
        oxPointer<oxVertexBuffer> loaded(new oxVertexBuffer);
        BufferLog log;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(
            oxCtm::CtmVezConvert::LoadGeometryFromCtmBuffer(record, loadedIndices.get(), loaded.get(), c.floats));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        if (*c.record) {
            ASSERT_EQ(log.records.size(), 1u);
            // Only the start of the text is compared, since rfind at position 0 matches a prefix;
            // the whole record is printed on a mismatch.
            EXPECT_EQ(log.records[0].first, oxLogType::CRITICAL);
            EXPECT_EQ(log.records[0].second.rfind(c.record, 0), 0u) << log.records[0].second;
        } else {
            EXPECT_TRUE(log.records.empty());
        }
        // A failed load must not leave the buffer open, or the next openBuffer on it would be
        // refused.
        EXPECT_EQ(copy.getMode(), oxCtm::CtmBuffer::NotOpen);
    }

    // Null buffers are named on the error stream.
    ::testing::internal::CaptureStderr();
    // Both messages go into one capture, so their order below is the order of these two calls.
    EXPECT_FALSE(
        oxCtm::CtmVezConvert::SaveGeometryToCtmBuffer(indices.get(), nullptr, image, oxCtm::CtmVezConvert::MG2, 1, 2));
    EXPECT_FALSE(
        oxCtm::CtmVezConvert::SaveGeometryToCtmBuffer(nullptr, vertices.get(), image, oxCtm::CtmVezConvert::MG2, 1, 2));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Invalid vertex buffer.\nInvalid index buffer.\n");
}

} // namespace ox
