/*
 * Saves geometries with their collapse records through the scene stream into memory, loads them
 * back and compares levels, vertices and records. The fixture's save and load pass plain byte
 * vectors between the two halves, so a test can cut or overwrite bytes in between and watch how
 * the loader reacts. The library is started once before the fixture's tests and stopped after
 * them. The last test stands outside the fixture: it replays files from disk through the fuzzer's
 * call and therefore starts and stops the library itself.
 */
#include "oxMeshLibTestMeshes.h"

#include "meshlib/core/oxMeshLib.h"
#include "meshlib/fuzz/oxSimplificationStreamFeed.h"
#include "meshlib/simplification/oxSimplificationGeometry.h"

#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/stream/oxStreamVersion.h"
#include "scenegraph/testsupport/oxTestFactories.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace ox {
namespace {

using test::Vec3;

class SimplificationStream : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        test::ensureTestFactories();
        initializeOxMeshLibrary();
    }
    static void TearDownTestSuite() { terminateOxMeshLibrary(); }

    // Puts the object in the stream as its single top-level entry, which is what load expects to
    // find. A failed save gives an empty vector.
    static std::vector<char> save(oxObject* object)
    {
        oxBaseStream out;
        out.InsertTopLevel(object);
        char* buffer = nullptr;
        uint64_t bytes = 0;
        if (!out.Save(buffer, bytes))
            return {};
        // The caller owns the array from Save. Taking it over before the copy is made frees it
        // even if the vector's allocation throws.
        std::unique_ptr<char[]> owned(buffer);
        return std::vector<char>(buffer, buffer + bytes);
    }
    // The loaded geometry, or null when the load failed.
    static oxPointer<oxSimplificationGeometry> load(std::vector<char> bytes)
    {
        // The bytes come in by value because Load gets a writable pointer, so a caller's good
        // stream stays as it was. A stream that holds another number of objects or reports a
        // failed read counts as a failed load too.
        oxBaseStream in;
        if (!in.Load(bytes.data(), bytes.size()) || in.GetObjectCount() != 1 || in.HasReadFailed())
            return nullptr;
        return oxPointer<oxSimplificationGeometry>(oxStaticCast<oxSimplificationGeometry>(in.GetObjectAt(0)));
    }
    // Offset of the collapse data: the vertex count, then the record count,
    // then the records, found by the saved vertex count followed by R.
    static size_t recordsAt(const std::vector<char>& bytes, uint32_t vertices, uint32_t records)
    {
        // Goes byte by byte, since the data need not be aligned, and reads through memcpy for the
        // same reason. The last condition rejects a chance match too near the end: 10 records need
        // 8 + 84 * 10 = 848 bytes from i on. The first match wins.
        for (size_t i = 0; i + 8 <= bytes.size(); ++i) {
            uint32_t a, b;
            std::memcpy(&a, &bytes[i], 4);
            std::memcpy(&b, &bytes[i + 4], 4);
            if (a == vertices && b == records && i + 8 + 84 * size_t(records) <= bytes.size())
                return i;
        }
        return std::string::npos;
    }
};

TEST_F(SimplificationStream, RecordsTravelAndALoadStartsAtLevelZero)
{
    auto g = test::makeGeometry<oxSimplificationGeometry>(test::icosphere(2));
    g->initializeSimplification(0.001f, nullptr);
    // A copy, not a reference, so the level changes below cannot alter the values compared
    // against.
    const auto records = g->getCollapseRecords();
    const std::vector<char> atZero = save(g.get());
    g->setSimplificationRatio(0.3f);
    const std::vector<char> simplified = save(g.get());
    g->setSimplificationRatio(1.0f);

    auto loaded = load(atZero);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getCurrentLevel(), 0u);
    ASSERT_EQ(loaded->getCollapseRecords().size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(loaded->getCollapseRecords()[i].removedVertex, records[i].removedVertex);
        EXPECT_EQ(loaded->getCollapseRecords()[i].mergedPosition, records[i].mergedPosition);
        EXPECT_EQ(loaded->getCollapseRecords()[i].triangleRatio, records[i].triangleRatio);
    }
    // Both geometries take the same ratio, one with records from the stream and one with the
    // records it computed. Equal levels alone would not show that the replay moved the vertices
    // correctly, so the positions are compared as well, without a tolerance.
    loaded->setSimplificationRatio(0.3f);
    g->setSimplificationRatio(0.3f);
    EXPECT_EQ(loaded->getCurrentLevel(), g->getCurrentLevel()) << "the loaded records replay";
    for (int v = 0; v < g->getVertexBuffer()->GetVertexQuantity(); ++v)
        ASSERT_EQ(loaded->getVertexBuffer()->Position3(v), g->getVertexBuffer()->Position3(v)) << v;
    g->setSimplificationRatio(1.0f);
    // Back at level 0 the geometry saves what it saved first. The bytes
    // themselves may differ: records refer to each other by the objects'
    // addresses, and the buffers of a level are new objects.
    const std::vector<char> again = save(g.get());
    EXPECT_EQ(again.size(), atZero.size());
    auto reloaded = load(again);
    ASSERT_TRUE(reloaded);
    ASSERT_EQ(reloaded->getCollapseRecords().size(), records.size());
    // The loaded geometry still stands at ratio 0.3 while the reloaded one starts at level 0, so
    // it goes back to full detail before the two are compared.
    loaded->setSimplificationRatio(1.0f);
    ASSERT_EQ(reloaded->getVertexBuffer()->GetVertexQuantity(), loaded->getVertexBuffer()->GetVertexQuantity());
    for (int v = 0; v < loaded->getVertexBuffer()->GetVertexQuantity(); ++v)
        ASSERT_EQ(reloaded->getVertexBuffer()->Position3(v), loaded->getVertexBuffer()->Position3(v)) << v;
    EXPECT_NE(simplified, atZero) << "a level is saved as the buffer stands";

    oxBaseStream sizing;
    // g is at full detail again and bare is the same mesh without records, so the difference in
    // size is the records alone. For 100 records it would be 8400 bytes, with no extra header for
    // having them.
    const int64_t withRecords = g->GetDiskUsed(sizing);
    auto bare = test::makeGeometry<oxSimplificationGeometry>(test::icosphere(2));
    EXPECT_EQ(withRecords - bare->GetDiskUsed(sizing), 84 * int64_t(records.size()));
}

TEST_F(SimplificationStream, TruncationsAndLyingRecordsFailCleanly)
{
    auto g = test::makeGeometry<oxSimplificationGeometry>(test::icosphere(1));
    g->initializeSimplification(0.001f, nullptr);
    const uint32_t vertices = uint32_t(g->getVertexBuffer()->GetVertexQuantity());
    const uint32_t count = uint32_t(g->getCollapseRecords().size());
    const std::vector<char> good = save(g.get());
    ASSERT_TRUE(load(good));
    // Seven shares no factor with 4 or 8, so successive cuts fall at different places inside the
    // fields and not just at their borders. Size 0 is included, the full length is not. A cut
    // stream may still load, as long as it does not bring back the full number of records.
    for (size_t size = 0; size < good.size(); size += 7) {
        auto cut = load(std::vector<char>(good.begin(), good.begin() + long(size)));
        EXPECT_TRUE(!cut || cut->getCollapseRecords().size() < count) << "cut at " << size << " of " << good.size();
    }

    const size_t at = recordsAt(good, vertices, count);
    ASSERT_NE(at, std::string::npos);
    // Both helpers overwrite four bytes in a fresh copy of the good stream, so an entry of the
    // table carries one lie and no other damage.
    auto poke = [&](size_t offset, uint32_t value) {
        std::vector<char> bytes = good;
        std::memcpy(&bytes[offset], &value, 4);
        return bytes;
    };
    auto pokeFloat = [&](size_t offset, float value) {
        std::vector<char> bytes = good;
        std::memcpy(&bytes[offset], &value, 4);
        return bytes;
    };
    // Skips the 8 bytes of the two counts and the 84 of record 0. Within a record the removed
    // vertex is at 72, the kept vertex at 76 and the triangle ratio at 80, so record 1's removed
    // vertex lies at at + 164 and record 2's ratio at at + 256.
    const size_t first = at + 8 + 84; // record 1
    const size_t second = first + 84;
    const auto& r1 = g->getCollapseRecords()[1];
    // Each entry breaks one rule, some of them right at the boundary: the vertex count itself is
    // the first index out of range, and a kept vertex equal to the removed one is already wrong.
    // The huge record count would stand for 84 * 2147483647 bytes, about 180 GB. A NaN makes
    // ordered comparisons false, so a test for a rising ratio alone would not notice it.
    const struct {
        const char* name;
        std::vector<char> bytes;
    } lies[] = {
        {"record count past the data", poke(at + 4, 0x7FFFFFFFu)},
        {"removed vertex past the count", poke(first + 72, vertices)},
        {"kept not below removed", poke(first + 76, uint32_t(r1.removedVertex))},
        {"a vertex removed twice", poke(second + 72, uint32_t(r1.removedVertex))},
        {"ratio rising", pokeFloat(second + 80, 1.5f)},
        {"ratio not a number", pokeFloat(first + 80, std::numeric_limits<float>::quiet_NaN())},
        {"vertex count of another buffer", poke(at, vertices + 5)},
    };
    // Two outcomes are accepted: the load fails, or the geometry loads with its records dropped.
    // In the second case a ratio of 0.2 must leave it at level 0, since there is nothing to
    // replay.
    for (const auto& lie : lies) {
        auto loaded = load(lie.bytes);
        EXPECT_TRUE(!loaded || loaded->getCollapseRecords().empty()) << lie.name;
        if (loaded) {
            loaded->setSimplificationRatio(0.2f);
            EXPECT_EQ(loaded->getCurrentLevel(), 0u) << lie.name;
        }
    }
}

// A level change writes a position and a normal for every vertex it moves:
// records over a buffer without normals would write past each vertex. The
// same geometry is kept in the fuzzer's seeds (icosphere0-without-normals).
TEST_F(SimplificationStream, RecordsOverABufferWithoutNormalsAreRefused)
{
    auto g = test::makeGeometry<oxSimplificationGeometry>(test::icosphere(0), false);
    g->initializeSimplification(0.001f, nullptr);
    // The sequence is computed even without normals. Were the list empty, the checks below would
    // pass without testing anything.
    ASSERT_GT(g->getCollapseRecords().size(), 1u);
    const oxVertexBuffer& buffer = *g->getVertexBuffer();
    // A byte snapshot of the buffer, so a stray write shows even when the reported level stays 0.
    const std::vector<char> before(buffer.getDataByte(), buffer.getDataByte() + buffer.GetChannelQuantityByte());
    g->setSimplificationRatio(0.2f);
    EXPECT_EQ(g->getCurrentLevel(), 0u) << "no level is shown on a buffer without normals";
    EXPECT_EQ(std::vector<char>(buffer.getDataByte(), buffer.getDataByte() + before.size()), before);

    auto loaded = load(save(g.get()));
    ASSERT_TRUE(loaded) << "the geometry itself still loads";
    EXPECT_TRUE(loaded->getCollapseRecords().empty()) << "its records are dropped when the stream links it";
    loaded->setSimplificationRatio(0.2f);
    EXPECT_EQ(loaded->getCurrentLevel(), 0u);
    EXPECT_TRUE(loaded->generateSimplifiedGeometry()) << "the plain geometry still compacts";
}

TEST_F(SimplificationStream, ACloneCarriesTheSequenceAndEqualsIgnoresIt)
{
    auto g = test::makeGeometry<oxSimplificationGeometry>(test::icosphere(2));
    auto plain = test::makeGeometry<oxSimplificationGeometry>(test::icosphere(2));
    g->initializeSimplification(0.001f, nullptr);
    // g has records by now and plain has none, so equality holds only if the records are left out
    // of the comparison.
    EXPECT_TRUE(g->Equals(plain.get()));
    // A null target makes Clone create the object, which the smart pointer then holds. The static
    // cast relies on the clone having the type of g.
    oxRttiInterface* target = nullptr;
    ASSERT_TRUE(g->Clone(target));
    oxPointer<oxSimplificationGeometry> clone(static_cast<oxSimplificationGeometry*>(target));
    EXPECT_EQ(clone->getCollapseRecords().size(), g->getCollapseRecords().size());
    // g stays at full detail while the clone is simplified, so the compacted result is measured
    // against the full index count.
    clone->setSimplificationRatio(0.5f);
    oxPointer<oxGeometry> compact = clone->generateSimplifiedGeometry();
    ASSERT_TRUE(compact);
    EXPECT_LT(compact->getIndexBuffer()->GetIndexQuantity(), g->getIndexBuffer()->GetIndexQuantity());
    clone->setSimplificationRatio(1.0f);

    oxPointer<oxGeometry> other = test::makeGeometry(test::icosphere(0));
    oxRttiInterface* wrong = other.get();
    EXPECT_FALSE(g->Clone(wrong)) << "a target of another type is refused";
}

} // namespace
} // namespace ox

namespace ox {
namespace {

// The fuzzer's committed seeds and mended findings, through the fuzzer's own
// call: loading and driving them must hold in every build.
TEST(SimplificationStreamCorpus, EveryCommittedInputReplaysThroughTheFuzzerCall)
{
    // Without the variable the path is relative to the working directory. A folder that does not
    // exist makes directory_iterator throw, which fails the test.
    const char* testdata = std::getenv("OX_TESTDATA_DIR");
    const std::filesystem::path folder =
        std::filesystem::path(testdata ? testdata : "testdata") / "meshlib" / "stream-corpus";
    test::ensureTestFactories();
    initializeOxMeshLibrary();
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // No result is checked: returning at all is the test, and a crash inside the call is the
        // failure.
        test::feedSimplificationStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++replayed;
    }
    terminateOxMeshLibrary();
    // Keeps the test from passing on an empty folder, where the loop would not run.
    EXPECT_GT(replayed, 0) << folder;
}

} // namespace
} // namespace ox
