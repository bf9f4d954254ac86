/*
 * Checks the library's global state: the start and stop count that governs a type's registration,
 * the version numbers and texts, and the shared random generator. The tests work on process-wide
 * state, so each brings it to a known point first, by asserting that the type is absent or by
 * reseeding.
 */
#include "meshlib/core/oxMeshLib.h"
#include "meshlib/core/oxMeshLibVersion.h"
#include "meshlib/core/oxMeshRandom.h"

#include "scenegraph/core/oxRttiInterface.h"
#include "scenegraph/testsupport/oxTestFactories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ox {
namespace {

// Asks the factory table by type name, so it sees the effect of the start count without access to
// the count itself.
bool registered()
{
    return oxRttiInterface::GetFactory("oxCore.oxSimplificationGeometry") != nullptr;
}

TEST(MeshLibFrame, TheTypeLivesFromTheFirstStartToTheLastStopAndAStrayStopChangesNothing)
{
    test::ensureTestFactories();
    ASSERT_FALSE(registered());
    initializeOxMeshLibrary();
    // The count goes 2, 1, 0 over this start and the two stops; only the step to 0 removes the
    // type.
    initializeOxMeshLibrary();
    terminateOxMeshLibrary();
    EXPECT_TRUE(registered()) << "one start still stands";
    terminateOxMeshLibrary();
    EXPECT_FALSE(registered());
    // A stop without a start must not leave the next start counting from -1.
    terminateOxMeshLibrary();
    initializeOxMeshLibrary();
    EXPECT_TRUE(registered());
    terminateOxMeshLibrary();
    EXPECT_FALSE(registered());
}

TEST(MeshLibFrame, VersionTextsAreTheSameForBothFlags)
{
    using V = oxMeshLib::Version;
    EXPECT_EQ(V::GetMajor(), 1u);
    EXPECT_EQ(V::GetMinor(), 0u);
    EXPECT_EQ(V::GetRelease(), 0u);
    EXPECT_EQ(V::GetRevision(), 9799u);
    EXPECT_EQ(V::GetYear(), 2020);
    EXPECT_EQ(V::GetMonth(), 3);
    for (bool flag : {false, true}) {
        EXPECT_EQ(std::string(V::GetDescStringMajorMinor(flag)), "1.0");
        EXPECT_EQ(std::string(V::GetDescStringMajorMinorRelease(flag)), "1.0.0");
        EXPECT_EQ(std::string(V::GetDescStringMajorMinorReleaseRevision(flag)), "1.0.0.9799");
    }
    // The month is written without a leading zero.
    EXPECT_EQ(std::string(V::GetDescStringMajorMinorReleaseRevisionDate()), "1.0.0.9799 2020-3");
}

TEST(MeshLibFrame, TheGeneratorDrawsFifteenBitsFromItsSeed)
{
    oxMeshRandom::reseed();
    // Pins the start of the sequence, so a change of seed or formula shows up here.
    for (int expected : {8786, 25257, 30644, 10901, 8027})
        EXPECT_EQ(oxMeshRandom::seededRand(), expected);
    for (int i = 0; i < 10000; ++i) {
        const int value = oxMeshRandom::seededRand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, oxMeshRandom::kMax);
    }
}

// Callers on several threads draw from the one sequence, each value once:
// together they get what one thread would have drawn.
TEST(MeshRandomThreads, ThreadsShareTheSequenceEachValueOnce)
{
    constexpr int kDraws = 200000;
    oxMeshRandom::reseed();
    std::vector<int> alone(2 * kDraws);
    for (int& value : alone)
        value = oxMeshRandom::seededRand();
    // Without this the threads would continue the sequence after the values in alone instead of
    // repeating them.
    oxMeshRandom::reseed();
    std::vector<int> first(kDraws), second(kDraws);
    auto draw = [](std::vector<int>& values) {
        for (int& value : values)
            value = oxMeshRandom::seededRand();
    };
    std::thread a(draw, std::ref(first));
    std::thread b(draw, std::ref(second));
    a.join();
    b.join();
    std::vector<int> together(first);
    together.insert(together.end(), second.begin(), second.end());
    // Which thread gets which value varies from run to run, so only the sorted draws can be
    // compared. Sorting keeps duplicates, so a value drawn once too often or too seldom still
    // shows.
    std::sort(alone.begin(), alone.end());
    std::sort(together.begin(), together.end());
    EXPECT_TRUE(together == alone) << "draws were lost or repeated";
}

} // namespace
} // namespace ox
