/*
 * Fills paged element stores and checks what lies in memory and what lies in page files. Elements
 * are appended to the last page; with out-of-core use on, the least recently used page is written
 * to its own file and dropped once the limit is passed, and a later access reads it back. The
 * tests push just enough elements to cross page borders, then look at the folder, the page counts
 * and the values. The last test sends face indices through such a store and decodes them again.
 */
#include "scenegraph/io/detail/oxObjReader.h"
#include "scenegraph/io/oxObjChunkVector.h"
#include "scenegraph/io/oxObjElements.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

using namespace ox;

namespace {

constexpr uint64_t kObjPage = oxObjChunkVector<oxObjVertex>::kPageSize;

// The three fields differ from each other unless i is 0, where they are all zero; tests that must
// tell a real element from a zero one pass i + 1.
oxObjVertex objVertexOf(uint64_t i)
{
    return {float(i), float(i) * 2.0f, -float(i)};
}

size_t objFilesIn(const std::string& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

} // namespace

TEST(ObjChunkVector, InMemoryStoreWritesNoFile)
{
    ox::test::oxTestTempDir dir;
    oxObjChunkVector<oxObjVertex> store(dir.path() + "/vertices_%d.dat");
    for (uint64_t i = 0; i < 2 * kObjPage + 5; ++i)
        ASSERT_TRUE(store.pushBack(objVertexOf(i)));
    // Out-of-core use was not turned on, so neither this limit nor the sync may create a file, and
    // the elements must stay readable.
    store.setNbMaxPagesInMemory(1);
    EXPECT_TRUE(store.syncLastPage());
    EXPECT_EQ(store.pageCount(), 3u);
    EXPECT_EQ(store.residentPageCount(), 0u);
    EXPECT_EQ(objFilesIn(dir.path()), 0u);
    bool ok = false;
    EXPECT_EQ(store.get(kObjPage + 3, ok).x, float(kObjPage + 3));
    EXPECT_TRUE(ok);
    store.get(2 * kObjPage + 5, ok);
    EXPECT_FALSE(ok) << "past the end";
}

TEST(ObjChunkVector, PagesReachTheirFilesWhenDroppedOrSynced)
{
    ox::test::oxTestTempDir dir;
    oxObjChunkVector<oxObjVertex> store(dir.path() + "/vertices_%d.dat");
    store.setUseOutOfCore(true);
    store.setNbMaxPagesInMemory(2);
    // One element more than a page makes two pages, which is just what the limit allows.
    for (uint64_t i = 0; i <= kObjPage; ++i)
        ASSERT_TRUE(store.pushBack(objVertexOf(i)));
    // Pages that stay in memory cost no writing.
    EXPECT_EQ(objFilesIn(dir.path()), 0u);
    // Fills page 1 and puts one element on page 2, which pushes page 0 out.
    for (uint64_t i = 0; i < kObjPage; ++i)
        ASSERT_TRUE(store.pushBack(objVertexOf(i)));
    EXPECT_EQ(std::filesystem::file_size(dir.file("vertices_0.dat")), kObjPage * sizeof(oxObjVertex))
        << "the least recently used page was written as it was dropped";
    EXPECT_FALSE(std::filesystem::exists(dir.file("vertices_2.dat")));
    EXPECT_TRUE(store.syncLastPage());
    // The file holds the one element in use and not a full page.
    EXPECT_EQ(std::filesystem::file_size(dir.file("vertices_2.dat")), sizeof(oxObjVertex));
    store.clear();
    EXPECT_EQ(objFilesIn(dir.path()), 0u) << "clear deletes every page file";
    EXPECT_EQ(store.size(), 0u);
}

TEST(ObjChunkVector, OnePageLimitReadsBackEveryPageAndKeepsChanges)
{
    ox::test::oxTestTempDir dir;
    {
        // The inner block ends the store before the files are counted, while the folder still
        // exists.
        oxObjChunkVector<oxObjFaceOffset> store(dir.path() + "/faces1_%d.dat");
        store.setUseOutOfCore(true);
        store.setNbMaxPagesInMemory(1);
        const uint64_t count = 3 * kObjPage + 17;
        for (uint64_t i = 0; i < count; ++i)
            ASSERT_TRUE(store.pushBack({int64_t(i), int64_t(i) + 1, int64_t(i) + 2}));
        EXPECT_EQ(store.residentPageCount(), 1u);

        // Change one element of every page, then visit the pages in another
        // order: each change survives its page being dropped and read back.
        bool ok = false;
        for (uint64_t page = 0; page < 4; ++page) {
            // With one page allowed, going to the next page drops this one, so the change must
            // reach the file first.
            store.at(page * kObjPage + 1, ok).position = -7;
            ASSERT_TRUE(ok);
        }
        // Visits pages 0, 3, 2, 1 and 0 again, so each step needs a page that is not in memory.
        for (uint64_t i : {uint64_t(0), count - 1, kObjPage * 2 + 1, kObjPage + 1, uint64_t(1)}) {
            // Used only until the next get, which may drop the page behind the reference.
            const oxObjFaceOffset& corner = store.get(i, ok);
            ASSERT_TRUE(ok) << i;
            EXPECT_EQ(corner.position, i % kObjPage == 1 ? -7 : int64_t(i)) << i;
            EXPECT_EQ(corner.tcoord, int64_t(i) + 2) << i;
            EXPECT_LE(store.residentPageCount(), 1u);
        }
    }
    EXPECT_EQ(objFilesIn(dir.path()), 0u) << "the store's end deletes its page files";
}

TEST(ObjChunkVector, TruncateTakesBackAcrossAPageBoundary)
{
    ox::test::oxTestTempDir dir;
    oxObjChunkVector<oxObjTCoord> store(dir.path() + "/TCoords_%d.dat");
    store.setUseOutOfCore(true);
    store.setNbMaxPagesInMemory(1);
    for (uint64_t i = 0; i < kObjPage + 2; ++i)
        ASSERT_TRUE(store.pushBack({float(i), 0.0f, 0.0f, 2}));
    // Takes back three elements: both on page 1 and the last one of page 0.
    store.truncate(kObjPage - 1);
    EXPECT_EQ(store.size(), kObjPage - 1);
    EXPECT_EQ(store.pageCount(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("TCoords_1.dat")));
    // Appending goes on in the page that was written out and dropped.
    ASSERT_TRUE(store.pushBack({5.0f, 0.0f, 0.0f, 1}));
    // The push before filled the last place of page 0, so this one opens page 1 again.
    ASSERT_TRUE(store.pushBack({6.0f, 0.0f, 0.0f, 1}));
    bool ok = false;
    EXPECT_EQ(store.get(kObjPage - 1, ok).u, 5.0f);
    EXPECT_EQ(store.get(kObjPage, ok).u, 6.0f);
    EXPECT_EQ(store.get(kObjPage - 2, ok).u, float(kObjPage - 2));
    EXPECT_TRUE(ok);
}

TEST(ObjChunkVector, MissingPageFileAnswersFalseWithAZeroElement)
{
    ox::test::oxTestTempDir dir;
    oxObjChunkVector<oxObjVertex> store(dir.path() + "/vertices_%d.dat");
    store.setUseOutOfCore(true);
    store.setNbMaxPagesInMemory(1);
    // Page 0 is full, and the single element on page 1 forces it out to its file. Values start at
    // 1, which leaves 0 free to mean a missing element.
    for (uint64_t i = 0; i < kObjPage + 1; ++i)
        ASSERT_TRUE(store.pushBack(objVertexOf(i + 1)));
    std::filesystem::remove(dir.file("vertices_0.dat"));
    bool ok = true;
    EXPECT_EQ(store.get(3, ok).x, 0.0f);
    EXPECT_FALSE(ok);
    EXPECT_EQ(store.get(kObjPage, ok).x, float(kObjPage + 1)) << "the resident page still answers";
    EXPECT_TRUE(ok);
}

TEST(ObjChunkVector, PageFileIsNotWrittenThroughALink)
{
    ox::test::oxTestTempDir dir;
    const std::string target = dir.write("target", "keep");
    // The link takes the name that page 0 would be written under; following it would overwrite the
    // target.
    std::filesystem::create_symlink(target, dir.file("vertices_0.dat"));
    oxObjChunkVector<oxObjVertex> store(dir.path() + "/vertices_%d.dat");
    store.setUseOutOfCore(true);
    store.setNbMaxPagesInMemory(1);
    for (uint64_t i = 0; i <= kObjPage; ++i)
        ASSERT_TRUE(store.pushBack(objVertexOf(i + 1)));
    EXPECT_EQ(ox::test::oxTestTempDir::read(target), "keep");
    // The page that could not be written keeps its data rather than lose it.
    bool ok = false;
    EXPECT_EQ(store.get(5, ok).x, 6.0f);
    EXPECT_TRUE(ok);
}

TEST(ObjChunkVector, PagesStartSmallAndDoubleUpToTheFullSize)
{
    ox::test::oxTestTempDir dir;
    oxObjChunkVector<oxObjFaceOffset> store(dir.path() + "/faces_%d.dat");
    store.setPageShifts(3, 6); // 8, 8, 16, 32, then 64 elements a page
    store.setUseOutOfCore(true);
    store.setNbMaxPagesInMemory(2);
    // Each pair is an element count and the pages it needs. Pages begin at elements 0, 8, 16, 32,
    // 64, 128 and 192, so 33 elements need a fourth page and 200 a seventh.
    const std::vector<std::pair<uint64_t, uint64_t>> pagesAfter = {{1, 1}, {8, 1}, {9, 2}, {17, 3}, {33, 4},
                                                                   {64, 4}, {65, 5}, {129, 6}, {200, 7}};
    uint64_t pushed = 0;
    for (const auto& [count, pages] : pagesAfter) {
        for (; pushed < count; ++pushed)
            ASSERT_TRUE(store.pushBack({int64_t(pushed), 1, 2}));
        EXPECT_EQ(store.pageCount(), pages) << count;
    }
    EXPECT_EQ(std::filesystem::file_size(dir.file("faces_3.dat")), 32 * sizeof(oxObjFaceOffset))
        << "a page holds twice its predecessor";
    // The two resident pages count with their full room of 64 elements, though the last holds only
    // elements 192 to 199.
    EXPECT_EQ(store.residentBytes(), (64 + 64) * sizeof(oxObjFaceOffset));
    bool ok = false;
    for (uint64_t i = 200; i-- > 0;) {
        ASSERT_EQ(store.get(i, ok).position, int64_t(i));
        ASSERT_TRUE(ok);
    }
    store.truncate(20);
    EXPECT_EQ(store.pageCount(), 3u);
    // The cut to 20 left four elements on the page that begins at 16. These five become elements
    // 20 to 24, so element 24 holds -4.
    for (int64_t i = 0; i < 5; ++i)
        ASSERT_TRUE(store.pushBack({-i, 0, 0}));
    EXPECT_EQ(store.get(19, ok).position, 19);
    EXPECT_EQ(store.get(24, ok).position, -4);
    EXPECT_EQ(store.size(), 25u);
}

// Faces are kept as 32-bit words: an index past 2^30 - 2 takes two, and such
// a pair may straddle a page written out and read back.
TEST(ObjChunkVector, FaceWordsGiveBackEveryIndexAndFaceStart)
{
    using detail::oxObjFaceWord;
    const int64_t narrowLast = int64_t(oxObjFaceWord::kWide) - 2;
    const struct {
        int64_t index;
        bool faceStart;
    } cases[] = {{-1, true},
                 {0, false},
                 {narrowLast, true},
                 {narrowLast + 1, true},
                 {narrowLast + 1, false},
                 {int64_t(1) << 31, false},
                 {(int64_t(1) << 32) - 1, true},
                 {int64_t(1) << 32, false},
                 {oxObjFaceWord::kIndexLimit - 1, true},
                 {7, false}};
    ox::test::oxTestTempDir dir;
    oxObjChunkVector<uint32_t> store(dir.path() + "/faces_%d.dat");
    // Pages hold 2, 2 and then 4 words. The first wide index takes words 3 and 4, and so crosses
    // from the second page to the third.
    store.setPageShifts(1, 2);
    store.setUseOutOfCore(true);
    store.setNbMaxPagesInMemory(1);
    for (int round = 0; round < 3; ++round)
        for (const auto& c : cases)
            ASSERT_TRUE(oxObjFaceWord::append(store, c.index, c.faceStart ? oxObjFaceWord::kFaceStart : 0));
    // One round makes 4 single words and 6 pairs, 4 + 12 = 16 words.
    EXPECT_EQ(store.size(), 3u * 16u) << "six of the ten indices are wide";

    detail::oxObjFaceWordDecoder decoder;
    size_t next = 0;
    EXPECT_TRUE(store.forEach([&](uint64_t, uint32_t word) {
        int64_t index = 0;
        bool faceStart = false;
        // The first word of a pair gives no index yet; the decoder remembers it until the second
        // arrives, so one decoder must see the words in order.
        if (!decoder.take(word, index, faceStart))
            return;
        // The counter follows decoded indices and not words, so it runs through the ten cases once
        // per round.
        const auto& expected = cases[next++ % std::size(cases)];
        EXPECT_EQ(index, expected.index) << "index " << next - 1;
        EXPECT_EQ(faceStart, expected.faceStart) << "index " << next - 1;
    }));
    EXPECT_EQ(next, 3 * std::size(cases));
    EXPECT_FALSE(decoder.inIndex());
}
