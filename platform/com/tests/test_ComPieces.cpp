// The file stream's reads and seeks, and the bitmaps the shell accepts.

#include "platform/com/oxCom.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The steps depend on each other, as the position carries over: read 4 of the ten digits, skip 2
// to reach 6, read the 4 that are left, then go to 10 - 3 = 7.
TEST(ComPieces, AFileStreamReadsShortAtTheEndAndSeeksFromEachOrigin)
{
    char path[] = "/tmp/oxComStreamXXXXXX";
    const int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(write(descriptor, "0123456789", 10), 10);
    close(descriptor);

    ox::IStream* stream = nullptr;
    ASSERT_EQ(ox::CreateStreamOnFile(path, &stream), ox::S_OK);
    char bytes[16] = {};
    uint32_t read = 0;
    EXPECT_EQ(stream->Read(bytes, 4, &read), ox::S_OK);
    EXPECT_EQ(std::string(bytes, read), "0123");
    uint64_t position = 0;
    EXPECT_EQ(stream->Seek(2, ox::STREAM_SEEK_CUR, &position), ox::S_OK);
    EXPECT_EQ(position, 6u);
    // Asks for 8 bytes where 4 remain, so the short count comes with S_FALSE.
    EXPECT_EQ(stream->Read(bytes, 8, &read), ox::S_FALSE);
    EXPECT_EQ(std::string(bytes, read), "6789");
    EXPECT_EQ(stream->Seek(-3, ox::STREAM_SEEK_END, &position), ox::S_OK);
    EXPECT_EQ(position, 7u);
    EXPECT_EQ(stream->Seek(-1, ox::STREAM_SEEK_SET, &position), ox::STG_E_INVALIDFUNCTION);
    void* other = nullptr;
    EXPECT_EQ(stream->QueryInterface(ox::IID_IClassFactory, &other), ox::E_NOINTERFACE);
    // A refused query must also clear the caller's pointer.
    EXPECT_EQ(other, nullptr);
    // The stream was made with one reference, so this release ends it and the count is 0.
    EXPECT_EQ(stream->Release(), 0u);
    std::remove(path);

    // The pointer still holds the address of the released stream, so the null check below proves
    // that a failed call overwrites it.
    EXPECT_EQ(ox::CreateStreamOnFile(path, &stream), ox::HRESULT_FROM_ERRNO(ENOENT));
    EXPECT_EQ(stream, nullptr);
}

// A FIFO with no writer would block an opening for reading for ever.
TEST(ComPieces, OnlyRegularFilesGiveStreamsAndNothingWaitsOnAFifo)
{
    char folder[] = "/tmp/oxComStreamXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/x.qor3d";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO, a folder and a character device can each be opened for reading without waiting, so
    // it is the type check that has to refuse them.
    for (const std::string& path : {fifo, std::string(folder), std::string("/dev/null")}) {
        ox::IStream* stream = nullptr;
        EXPECT_EQ(ox::CreateStreamOnFile(path.c_str(), &stream), ox::HRESULT_FROM_ERRNO(EINVAL)) << path;
        EXPECT_EQ(stream, nullptr) << path;
    }
    // The FIFO goes first, because rmdir removes only an empty folder.
    std::remove(fifo.c_str());
    rmdir(folder);
}

// Each refused row breaks one rule, so a failure points at that rule. 16385 is one past the
// longest side allowed, and a height of -2 passes because only its size is limited.
TEST(ComPieces, OnlyThirtyTwoBitUncompressedBitmapsOfASaneSizeAreMade)
{
    struct Row {
        const char* name;
        int32_t width, height;
        uint16_t bits;
        bool made;
    };
    for (const Row& row :
         {Row{"bottom-up", 3, 2, 32, true}, Row{"top-down", 3, -2, 32, true}, Row{"24 bits", 3, 2, 24, false},
          Row{"no width", 0, 2, 32, false}, Row{"no height", 3, 0, 32, false}, Row{"too wide", 16385, 1, 32, false}}) {
        ox::BITMAPINFO info{};
        info.bmiHeader = {sizeof(ox::BITMAPINFOHEADER), row.width, row.height, 1, row.bits, ox::BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        ox::HBITMAP bitmap = ox::CreateDIBSection(&info, ox::DIB_RGB_COLORS, &bits);
        EXPECT_EQ(bitmap != nullptr, row.made) << "case " << row.name;
        // A refusal must leave the pixel pointer null as well as the handle.
        EXPECT_EQ(bits != nullptr, row.made) << "case " << row.name;
        if (bitmap) {
            EXPECT_EQ(ox::GetDIBBits(bitmap), bits);
            EXPECT_EQ(ox::GetDIBHeader(bitmap)->biWidth, row.width);
            EXPECT_TRUE(ox::DeleteObject(bitmap));
        }
    }
}

} // namespace
