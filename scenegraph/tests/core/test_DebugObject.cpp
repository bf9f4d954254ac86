/*
 * Checks where debugObject writes its lines and when it declines to write. Each test runs with its
 * own temporary folder, in which the log belongs in a subfolder named after the effective user id.
 * When the file or the folder is not as expected, the call leaves the target untouched and logs
 * one message instead.
 */
#include "scenegraph/core/oxObject.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "scenegraph/testsupport/oxTestObjects.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace ox;
using namespace ox::test;

namespace {

// Points the temporary folder (TEMP) at a fresh folder for the test.
class DebugObjectLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value is copied because setenv may invalidate the pointer from getenv. The flag
        // separates an unset variable from an empty one, so TearDown can restore either.
        if (const char* old = std::getenv("TEMP")) {
            mHadTemp = true;
            mOldTemp = old;
        }
        ::setenv("TEMP", mTemp.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (mHadTemp)
            ::setenv("TEMP", mOldTemp.c_str(), 1);
        else
            ::unsetenv("TEMP");
    }

    std::string userFolder() const { return mTemp.file("oxDebug-" + std::to_string(::geteuid())); }
    // Uses lstat so that a link is reported as itself and not as its target. A missing path gives
    // 0, which the tests use to show that no file was created.
    static mode_t modeOf(const std::string& path)
    {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
    }

    oxTestTempDir mTemp;
    bool mHadTemp = false;
    std::string mOldTemp;
};

} // namespace

TEST_F(DebugObjectLog, AppendsToAPrivateFileInAFolderOfTheUser)
{
    const std::string path = oxObject::DebugLogPath();
    EXPECT_EQ(path, userFolder() + "/log.txt");

    oxTestNode node;
    node.debugObject(3);
    node.debugObject(4);
    const std::string id = std::to_string(node.GetID());
    EXPECT_EQ(oxTestTempDir::read(path), "debug type 3 " + id + "\ndebug type 4 " + id + "\n");
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(modeOf(userFolder()) & 0777, 0700u);
    EXPECT_TRUE(S_ISREG(modeOf(path)));
    EXPECT_EQ(modeOf(path) & 0777, 0600u);
}

TEST_F(DebugObjectLog, PlantedLinksAndSharedFoldersAreNotWrittenThrough)
{
    oxTestLogCapture log;
    oxTestNode node;
    const std::string victim = mTemp.write("victim.txt", "keep");

    // A link planted in place of the file.
    ASSERT_EQ(::mkdir(userFolder().c_str(), 0700), 0);
    ASSERT_EQ(::symlink(victim.c_str(), (userFolder() + "/log.txt").c_str()), 0);
    node.debugObject(1);
    EXPECT_EQ(oxTestTempDir::read(victim), "keep");
    EXPECT_EQ(log.count("debug log"), 1);

    // A folder that others may write to, and a link in place of the folder.
    ASSERT_EQ(::unlink((userFolder() + "/log.txt").c_str()), 0);
    ASSERT_EQ(::chmod(userFolder().c_str(), 0777), 0);
    node.debugObject(2);
    EXPECT_EQ(modeOf(userFolder() + "/log.txt"), 0u);

    // rmdir succeeds only on an empty folder, so this also shows that nothing was left behind.
    ASSERT_EQ(::rmdir(userFolder().c_str()), 0);
    const std::string elsewhere = mTemp.file("elsewhere");
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), userFolder().c_str()), 0);
    node.debugObject(3);
    EXPECT_EQ(modeOf(elsewhere + "/log.txt"), 0u);
    // One message for each of the three refused calls.
    EXPECT_EQ(log.count("debug log"), 3);
}
