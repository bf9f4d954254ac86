/*
 * Registers named blocks of one byte array, looks them up as pointer and size or as a string, and
 * removes them again. The fixture starts the system, installs a log handler and then registers
 * three resources, so that conflicts and failed lookups can be checked by their critical records.
 * Its tests run under both the light and the full start; two separate tests cover registration
 * from several threads and the emptying of the registry when the system stops.
 */
#include "system/oxLog.h"
#include "system/oxResourceRegistry.h"
#include "system/oxSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace ox;

namespace {

// Global because the handler is installed without a context pointer. It outlives each test, so the
// set-up has to clear it.
std::vector<std::string> gCritical;

void handler(const std::string& text, oxLogType type, const std::string&, void*)
{
    if (type == oxLogType::CRITICAL)
        gCritical.push_back(text);
}

// One blob with three resources: "a" (text), "b" (with zero bytes), "empty".
const char kBlob[] = "hello\0w\0rld";
// The three arrays run in parallel: entry i gives the name, size and offset of one resource.
const char* const kNames[] = {"a", "b", "empty"};
const std::uint64_t kSizes[] = {5, 6, 0};
// "b" covers bytes 5 to 10. The empty resource starts at 11, the literal's closing zero, which is
// still inside the array.
const std::uint64_t kOffsets[] = {0, 5, 11};

class ResourceRegistry : public ::testing::TestWithParam<InitType> {
protected:
    void SetUp() override
    {
        gCritical.clear();
        initializeOxSystem(GetParam());
        oxLog::edit().installCustomHandler(handler, nullptr);
        oxLog::edit().setEchoToConsole(false);
        // Comes after the handler is installed, so a conflict at this point would be recorded too.
        rc::RegisterResources(3, kBlob, kNames, kSizes, kOffsets);
    }
    void TearDown() override { terminateOxSystem(); }
};

} // namespace

TEST_P(ResourceRegistry, BlocksAreFoundWholeByName)
{
    const char* data = nullptr;
    std::uint64_t size = 99;
    ASSERT_TRUE(rc::GetResource("a", data, size));
    // The lookup hands out an address inside the registered blob, not a copy, so the blob must
    // live as long as that pointer is used.
    EXPECT_EQ(data, kBlob);
    EXPECT_EQ(size, 5u);

    // Old content must be replaced, not appended to.
    std::string bytes = "stale";
    ASSERT_TRUE(rc::GetResource("b", bytes));
    // The explicit length keeps the zero bytes, which would otherwise end the text at once.
    EXPECT_EQ(bytes, std::string("\0w\0rld", 6));
    ASSERT_TRUE(rc::GetResource("empty", data, size));
    // An empty resource is found with size 0, unlike a missing one, for which the lookup fails.
    EXPECT_EQ(size, 0u);
    ASSERT_TRUE(rc::GetResource("empty", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(gCritical.empty());
}

TEST_P(ResourceRegistry, FailuresAreLoggedAndChangeNothing)
{
    const char other[] = "xyz";
    const char* const names[] = {"a", "c"};
    const std::uint64_t sizes[] = {3, 3};
    const std::uint64_t offsets[] = {0, 0};
    // A conflict skips just that entry, and the rest of the batch is still registered.
    rc::RegisterResources(2, other, names, sizes, offsets); // "a" conflicts, "c" is new
    // Removal goes by name alone, so the other arrays may be null. The second call finds nothing
    // left and logs that.
    rc::UnRegisterResources(1, nullptr, &kNames[2], nullptr, nullptr);
    rc::UnRegisterResources(1, nullptr, &kNames[2], nullptr, nullptr);

    const char* data = nullptr;
    std::uint64_t size = 0;
    EXPECT_TRUE(rc::GetResource("a", data, size));
    EXPECT_EQ(data, kBlob); // the first registration stays
    EXPECT_TRUE(rc::GetResource("c", data, size));
    std::string bytes = "stale";
    EXPECT_FALSE(rc::GetResource("empty", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(rc::GetResource("missing", data, size));
    // A failed lookup clears both outputs, which still held the result for "c".
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);

    const std::vector<std::string> expected = {"Resource conflict a", "Resource is already unregistered empty",
                                               "Resource is missing empty", "Resource is missing missing"};
    // One record per failure in call order, and none for the successful calls.
    EXPECT_EQ(gCritical, expected);
}

// The registry is locked from the full start on.
TEST(ResourceRegistryFull, ConcurrentRegistrationsKeepEveryEntry)
{
    initializeOxSystem(InitType::SystemFull);
    // Sized up front, so no thread causes a reallocation while others write their own slots.
    std::vector<std::string> names(400);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value because the loop goes on changing it. Thread 2, for
        // example, fills slots 200 to 299.
        threads.emplace_back([&names, t] {
            for (int i = 0; i < 100; ++i) {
                std::string& name = names[static_cast<std::size_t>(t * 100 + i)];
                name = "r" + std::to_string(t * 100 + i);
                const char* namePtr = name.c_str();
                const std::uint64_t size = 1;
                const std::uint64_t offset = 0;
                rc::RegisterResources(1, kBlob, &namePtr, &size, &offset);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::string bytes;
    // An entry lost between threads would show up here as a missing name.
    for (const std::string& name : names)
        EXPECT_TRUE(rc::GetResource(name.c_str(), bytes)) << name;
    terminateOxSystem();
}

// Each fixture test runs once per start type, and the generator ends its name in Light or Full.
INSTANTIATE_TEST_SUITE_P(Starts, ResourceRegistry, ::testing::Values(InitType::SystemLight, InitType::SystemFull),
                         [](const auto& info) {
                             return std::string(info.param == InitType::SystemFull ? "Full" : "Light");
                         });

TEST(ResourceRegistryLifetime, TheLastStopEmptiesTheRegistry)
{
    initializeOxSystem(InitType::SystemLight);
    rc::RegisterResources(3, kBlob, kNames, kSizes, kOffsets);
    terminateOxSystem();
    // A second start does not bring back earlier registrations; they have to be made again.
    initializeOxSystem(InitType::SystemLight);
    oxLog::edit().setEchoToConsole(false);
    std::string bytes;
    EXPECT_FALSE(rc::GetResource("a", bytes));
    terminateOxSystem();
}
