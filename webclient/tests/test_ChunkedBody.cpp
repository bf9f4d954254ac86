/*
 * Checks the chunked transfer coding of an HTTP body as it reaches an in-memory target. One test
 * compares the exact bytes written for a table of chunk sizes and writes, the other covers
 * missing, refused and failing targets. A device passes bytes on only between beginDelegation and
 * endDelegation, and the end flushes the remainder and adds the closing zero chunk.
 */
#include "webclient/body/oxIoDeviceHttpChuncked.h"

#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestMemoryDevice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ox::http::oxIoDeviceHttpChuncked;
using ox::test::oxTestMemoryDevice;

std::string textOf(const oxTestMemoryDevice& device)
{
    return std::string(device.bytes().begin(), device.bytes().end());
}

TEST(ChunkedBody, ChunksAreExactByteForByte)
{
    struct Row {
        const char* name;
        uint32_t maxChunk;
        std::vector<std::string> writes;
        std::string beforeEnd;
        std::string afterEnd;
    };
    // With a maximum of 4, "ab" then "cdef" makes six bytes: "abcd" leaves as one chunk during the
    // second write, while "ef" waits for endDelegation. A buffer that is exactly full also waits,
    // which is why "abcd" alone shows nothing before the end.
    const Row rows[] = {
        {"ten bytes in chunks of four", 4, {"0123456789"}, "4\r\n0123\r\n4\r\n4567\r\n",
         "4\r\n0123\r\n4\r\n4567\r\n2\r\n89\r\n0\r\n\r\n"},
        {"exactly one chunk stays buffered", 4, {"abcd"}, "", "4\r\nabcd\r\n0\r\n\r\n"},
        {"a full buffer goes out with the next write", 4, {"abcd", "e"}, "4\r\nabcd\r\n",
         "4\r\nabcd\r\n1\r\ne\r\n0\r\n\r\n"},
        {"sizes in lower-case hexadecimal", 16, {"abcdefghijklmnopqrstuvwxyz"}, "10\r\nabcdefghijklmnop\r\n",
         "10\r\nabcdefghijklmnop\r\na\r\nqrstuvwxyz\r\n0\r\n\r\n"},
        {"buffered bytes lead the next chunk", 4, {"ab", "cdef"}, "4\r\nabcd\r\n", "4\r\nabcd\r\n2\r\nef\r\n0\r\n\r\n"},
        {"nothing written", 4, {}, "", "0\r\n\r\n"},
        {"a maximum of 0 is taken as 1", 0, {"xyz"}, "1\r\nx\r\n1\r\ny\r\n", "1\r\nx\r\n1\r\ny\r\n1\r\nz\r\n0\r\n\r\n"},
    };
    for (const Row& row : rows) {
        oxTestMemoryDevice target;
        oxIoDeviceHttpChuncked device(row.maxChunk);
        ASSERT_TRUE(device.beginDelegation(&target));
        for (const std::string& write : row.writes)
            EXPECT_EQ(device.writeBytes(write.data(), write.size()), write.size()) << "case " << row.name;
        EXPECT_EQ(textOf(target), row.beforeEnd) << "case " << row.name;
        EXPECT_TRUE(device.endDelegation()) << "case " << row.name;
        EXPECT_EQ(textOf(target), row.afterEnd) << "case " << row.name;
    }
    oxIoDeviceHttpChuncked resized(8);
    resized.setMaxChunkSize(0);
    EXPECT_EQ(resized.getMaxChunkSize(), 1u);
}

TEST(ChunkedBody, WritingWithoutATargetFailsTheBody)
{
    ox::test::oxTestLogCapture log;
    oxTestMemoryDevice target;
    oxIoDeviceHttpChuncked device(4);
    // Returning 0 is not enough: the error must stay set, so that endDelegation reports the body
    // as failed too.
    EXPECT_EQ(device.writeBytes("abc", 3), 0u);
    EXPECT_TRUE(device.hasError());
    EXPECT_FALSE(device.endDelegation());
    EXPECT_TRUE(target.bytes().empty());

    ASSERT_TRUE(device.beginDelegation(&target));
    EXPECT_FALSE(device.hasError()) << "a new delegation clears the error";
    EXPECT_FALSE(device.beginDelegation(&target)) << "a target is already set";
    // The refused second beginDelegation spoils the running body. No closing zero chunk may reach
    // the target, since a receiver would take it for a complete body.
    EXPECT_FALSE(device.endDelegation());
    EXPECT_TRUE(target.bytes().empty());

    EXPECT_EQ(device.tellp(), 0u);
    EXPECT_EQ(log.count("oxIoDeviceHttpChuncked::tellp not implemented"), 1);
    EXPECT_TRUE(device.atEnd());
    EXPECT_EQ(log.count("oxIoDeviceHttpChuncked::atEnd not implemented"), 1);

    // The target's own failure shows through.
    oxTestMemoryDevice failing;
    oxIoDeviceHttpChuncked body(4);
    ASSERT_TRUE(body.beginDelegation(&failing));
    failing.setError(true);
    // Eight bytes exceed the maximum of 4, so this write has to reach the target instead of
    // resting in the buffer.
    EXPECT_EQ(body.writeBytes("abcdefgh", 8), 0u);
    EXPECT_EQ(body.getType(), 1025);
    EXPECT_EQ(body.getFlags(), 2);
}

} // namespace
