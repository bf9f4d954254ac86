/*
 * Checks how a registry of plain driver pointers picks, lists and drops mesh drivers, and how the
 * driver base, the error messages and the plain text driver behave. The registry tests give each
 * test driver a fixed answer, register it and compare the pointers handed back. Registration order
 * settles ties, so the order of the register calls is part of each case. The text driver tests
 * write small files to a shared temporary folder and read them back.
 */
#include "scenegraph/io/oxCoreTextDriver.h"
#include "scenegraph/io/oxErrorMessage.h"
#include "scenegraph/io/oxTemplateManager.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "scenegraph/testsupport/oxTestMeshDriver.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ox;
using ox::test::oxTestMeshDriver;

namespace {

struct MeshRegistry : oxTemplateManager<oxCoreMeshDriver> {};

const std::pair<oxIoDevice*, std::string> kObjRequest{nullptr, "obj"};

std::string writeTempFile(const std::string& name, const std::string& bytes)
{
    // Created by the first call and kept until the program ends, so returned paths stay valid
    // across tests. Callers share the folder, so each file needs its own name.
    static const ox::test::oxTestTempDir folder;
    return folder.write(name, bytes);
}

} // namespace

TEST(DriverSelection, PreferredBeatsCapableFirstRegisteredWinsAndEveryDriverIsAsked)
{
    struct Case {
        const char* what;
        // Answers in registration order: 0 refuses, 1 can handle, 2 is preferred.
        std::vector<int> answers;
        int expected; // index of the chosen driver, -1 for none
    };
    const Case cases[] = {
        {"1 then 2: the preferred one", {1, 2}, 1},
        {"two capable: the first", {1, 1}, 0},
        {"two preferred: the first", {0, 2, 2}, 1},
        {"preferred before capable", {2, 1}, 0},
        {"nobody", {0, 0}, -1},
        {"empty registry", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the registry, which holds plain pointers, so the drivers outlive it. The
        // unique_ptr keeps each address fixed while the vector grows.
        std::vector<std::unique_ptr<oxTestMeshDriver>> drivers;
        MeshRegistry registry;
        for (int answer : c.answers) {
            drivers.push_back(std::make_unique<oxTestMeshDriver>());
            drivers.back()->fixedAnswer = answer;
            registry.registerDriver(drivers.back().get(), true);
        }
        oxCoreMeshDriver* expected = c.expected < 0 ? nullptr : drivers[size_t(c.expected)].get();
        EXPECT_EQ(registry.getFirstLoadDriver(kObjRequest, oxVariantMapImpl()), expected);
        EXPECT_EQ(registry.getFirstSaveDriver("obj", oxVariantMapImpl()), expected);
        for (const auto& driver : drivers) {
            // One call each, even for {2, 1}, where the first answer already settles the choice:
            // the search does not stop at a preferred driver.
            EXPECT_EQ(driver->canLoadCalls, 1);
            EXPECT_EQ(driver->canSaveCalls, 1);
        }
    }
}

TEST(DriverSelection, ListingKeepsRegistryOrderAndAppendsWithoutClear)
{
    oxTestMeshDriver refuses, can, prefers;
    refuses.fixedAnswer = 0;
    can.fixedAnswer = 1;
    prefers.fixedAnswer = 2;
    MeshRegistry registry;
    registry.registerDriver(&prefers, true);
    registry.registerDriver(&refuses, true);
    registry.registerDriver(&can, false); // goes before both

    // The listing itself would not add a driver that refuses, so finding this one in front proves
    // that the old content was kept.
    std::vector<oxCoreMeshDriver*> out{&refuses};
    registry.getLoadDrivers(kObjRequest, out, false);
    EXPECT_EQ(out, (std::vector<oxCoreMeshDriver*>{&refuses, &can, &prefers}));
    registry.getSaveDrivers("obj", out, true);
    // One driver answers 1 and the other 2, yet the first stays in front: a listing is not sorted
    // by answer.
    EXPECT_EQ(out, (std::vector<oxCoreMeshDriver*>{&can, &prefers}));
}

TEST(DriverRegistration, DuplicatesAndMissingDriversAreLoggedOnceAndIgnored)
{
    ox::test::oxTestLogCapture log;
    oxTestMeshDriver a, b;
    a.fixedAnswer = 1;
    b.fixedAnswer = 1;
    MeshRegistry registry;
    registry.registerDriver(nullptr, true);
    registry.registerDriver(&a, true);
    // Asking for the front does not move a driver that is already registered; the call is logged
    // and dropped. The null above leaves no record.
    registry.registerDriver(&a, false);
    ASSERT_EQ(registry.getDrivers().size(), 1u);
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].type, oxLogType::DEBUG);
    EXPECT_EQ(log.records()[0].category, "driver");
    EXPECT_EQ(log.records()[0].text, "Weird error, driver ox::oxCoreMeshDriver is already registered");

    log.clear();
    registry.registerDriver(&b, true);
    registry.unregisterDriver(&a);
    // The driver is gone by now, so this call makes the single record; removing null makes none.
    registry.unregisterDriver(&a);
    registry.unregisterDriver(nullptr);
    EXPECT_EQ(registry.getDrivers(), (std::vector<oxCoreMeshDriver*>{&b}));
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].text, "Weird error, driver ox::oxCoreMeshDriver has already been unregistered");
}

TEST(MeshDriverBase, ExtensionsMatchExactlyAndCaseSensitively)
{
    oxTestMeshDriver driver({"obj"}, {"stl"});
    const oxVariantMapImpl options;
    EXPECT_EQ(driver.canLoad({nullptr, "obj"}, options), oxCoreMeshDriver::PREFERRED);
    EXPECT_EQ(driver.canLoad({nullptr, "OBJ"}, options), oxCoreMeshDriver::CANNOT_HANDLE);
    EXPECT_EQ(driver.canLoad({nullptr, "ob"}, options), oxCoreMeshDriver::CANNOT_HANDLE);
    EXPECT_EQ(driver.canLoad({nullptr, "stl"}, options), oxCoreMeshDriver::CANNOT_HANDLE);
    EXPECT_EQ(driver.canSave("stl", options), oxCoreMeshDriver::PREFERRED);
    EXPECT_EQ(driver.canSave("obj", options), oxCoreMeshDriver::CANNOT_HANDLE);
}

TEST(MeshDriverBase, MessagesKeepTheirOrderAndAreCopiedOut)
{
    oxTestMeshDriver driver;
    driver.report(9, 3, "b");
    driver.report(2, -1, "a");
    // The stale entry must vanish, which shows that the list is replaced and not appended to.
    std::vector<oxErrorMessage> out{oxErrorMessage(1, 1, "stale")};
    driver.getLastErrorsAndWarnings(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], oxErrorMessage(9, 3, "b"));
    EXPECT_EQ(out[1].code, 2);
    EXPECT_EQ(out[1].line, -1);
    driver.clearErrorMessages();
    driver.getLastErrorsAndWarnings(out);
    EXPECT_TRUE(out.empty());
}

TEST(ErrorMessage, OrdersByLineThenCodeThenText)
{
    std::vector<oxErrorMessage> messages{
        {9, 3, "b"}, {2, 3, "z"}, {2, 3, "a"}, {100, -1, "x"}, {0, 2, "y"},
    };
    std::sort(messages.begin(), messages.end());
    const std::vector<oxErrorMessage> expected{
        {100, -1, "x"}, {0, 2, "y"}, {2, 3, "a"}, {2, 3, "z"}, {9, 3, "b"},
    };
    EXPECT_EQ(messages, expected);
}

TEST(PlainTextDriver, TakesEveryReadAndRefusesEveryWrite)
{
    oxCoreTextDriver driver;
    const oxVariantMapImpl options;
    EXPECT_EQ(driver.canLoad("", options), oxCoreTextDriver::PREFERRED);
    EXPECT_EQ(driver.canLoad("txt", options), oxCoreTextDriver::CANNOT_HANDLE);
    EXPECT_EQ(driver.canSave("", options), oxCoreTextDriver::CANNOT_HANDLE);
    EXPECT_FALSE(driver.saveTextFile("x", writeTempFile("save.txt", "")));
}

TEST(PlainTextDriver, ReadsNonEmptyRowsWithLineFeeds)
{
    oxCoreTextDriver driver;
    std::string text = "old";
    // The empty row disappears, and each CR LF becomes a single line feed.
    const std::string path = writeTempFile("crlf.txt", "a\r\n\r\nb\r\n");
    ASSERT_TRUE(driver.readTextFile(text, path));
    EXPECT_EQ(text, "a\nb\n");

    ASSERT_TRUE(driver.readTextFile(text, writeTempFile("lf.txt", "one\ntwo")));
    EXPECT_EQ(text, "one\ntwo\n");

    EXPECT_FALSE(driver.readTextFile(text, "/nonexistent/sgio.txt"));
    EXPECT_EQ(text, "");
}

TEST(PlainTextDriver, RowLengthLimit)
{
    ox::test::oxTestLogCapture log;
    oxCoreTextDriver driver;
    // A row may take 2047 characters including its line feed: 2046 plus the line feed fits, and so
    // does 2047 at the end of the file.
    const std::string row2046(2046, 'x'), row2047(2047, 'y'), row3000(3000, 'z');
    std::string text;

    EXPECT_TRUE(driver.readTextFile(text, writeTempFile("2046.txt", row2046 + "\n")));
    EXPECT_EQ(text, row2046 + "\n");
    // A last row of 2047 characters without line end still fits the buffer.
    EXPECT_TRUE(driver.readTextFile(text, writeTempFile("2047eof.txt", "a\n" + row2047)));
    EXPECT_EQ(text, "a\n" + row2047 + "\n");
    EXPECT_EQ(log.records().size(), 0u);

    const std::string tooLong = writeTempFile("3000.txt", "first\n" + row3000 + "\nlast\n");
    EXPECT_FALSE(driver.readTextFile(text, tooLong));
    // Rows before the long one are kept and reading stops there, so "last" is missing.
    EXPECT_EQ(text, "first\n");
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].type, oxLogType::WARNING);
    EXPECT_EQ(log.records()[0].text, "Error reading " + tooLong + "Too many characters in row\n");

    // The 2047 characters use up the limit before the line end is reached, so this row fails
    // although it passes at the end of a file.
    EXPECT_FALSE(driver.readTextFile(text, writeTempFile("2047lf.txt", row2047 + "\r\n")));
}

TEST(PlainTextDriver, EndlessRowStopsAtTheLimit)
{
    // A row without end must not be read on until memory runs out.
    ox::test::oxTestLogCapture log;
    oxCoreTextDriver driver;
    std::string text = "old";
    // The device yields zero bytes without end and no line feed, so only the length limit can stop
    // the read.
    EXPECT_FALSE(driver.readTextFile(text, "/dev/zero"));
    EXPECT_EQ(text, "");
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].type, oxLogType::WARNING);
    EXPECT_EQ(log.records()[0].text, "Error reading /dev/zeroToo many characters in row\n");
}
