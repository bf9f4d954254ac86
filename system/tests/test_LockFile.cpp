/*
 * These tests check who may hold a lock file, what the existed flag reports and when the file
 * disappears, within one process and across several. Other holders are forked children, either
 * scripted through RemoteHolder, run to completion by inChild, or stepped by hand over two pipes.
 * The children leave through _exit, so no destructor of an object copied from the parent runs in
 * them. The pipes fix the order of steps between processes, so no test depends on sleeping.
 */
#include "system/oxLockFile.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using ox::oxLockFile;

// A lock holder in another process, driven by one-letter commands over pipes:
// 'e'/'s' take an exclusive/shared lock, 'r'/'k' release removing/keeping the
// file. Each answer is '1'/'0' for the result and '1'/'0' for the existed flag.
class RemoteHolder {
public:
    explicit RemoteHolder(const std::string& file)
    {
        if (::pipe(mToChild) != 0 || ::pipe(mToParent) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            // Only the ends this side uses stay open, so that the parent's close ends the loop.
            ::close(mToChild[1]);
            ::close(mToParent[0]);
            // Lives across commands, so a lock taken by 'e' or 's' stays held until a later
            // command releases it or the child ends.
            oxLockFile lock;
            char command;
            while (::read(mToChild[0], &command, 1) == 1) {
                // Reset for each command, so the second digit of a release is '0' whatever the
                // file's state.
                bool existed = false;
                bool result = false;
                if (command == 'e' || command == 's')
                    result =
                        lock.takeLockUtf8(file, &existed, command == 'e' ? oxLockFile::Exclusive : oxLockFile::Shared);
                else
                    result = lock.releaseLock(command == 'r');
                const char answer[2] = {result ? '1' : '0', existed ? '1' : '0'};
                if (::write(mToParent[1], answer, 2) != 2)
                    break;
            }
            ::_exit(0);
        }
        ::close(mToChild[0]);
        ::close(mToParent[1]);
        // These two ends are closed on this side; -1 keeps their old numbers, which the system may
        // hand out again, from being used.
        mToChild[0] = mToParent[1] = -1;
    }
    // The pipe must be closed before waiting: the child leaves its loop when read meets the end of
    // the pipe, and waitpid would otherwise block forever.
    ~RemoteHolder()
    {
        ::close(mToChild[1]);
        ::close(mToParent[0]);
        int status = 0;
        if (mPid > 0)
            ::waitpid(mPid, &status, 0);
    }
    // "10": succeeded, the file did not exist before.
    std::string send(char command)
    {
        char answer[2] = {'?', '?'};
        // Blocks until the child has answered, so the command has taken effect by the time send
        // returns.
        if (::write(mToChild[1], &command, 1) != 1 || ::read(mToParent[0], answer, 2) != 2)
            return "??";
        return std::string(answer, 2);
    }

private:
    // In both pairs index 0 is the read end and index 1 the write end.
    int mToChild[2] = {-1, -1};
    int mToParent[2] = {-1, -1};
    pid_t mPid = -1;
};

class LockFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name keep test processes running at the same time out of each
        // other's folders.
        mFolder = std::filesystem::path(::testing::TempDir()) /
                  ("oxlock_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
        // Only the path is set; the file itself is left for the lock to create.
        mFile = (mFolder / "res.lock").string();
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    // Runs step in a child process and answers its result; the child's locks
    // end with it.
    template <class Step>
    static int inChild(Step step)
    {
        // The child works on a copy of the parent's memory, so what step changes in captured
        // variables is not seen here; only its exit status comes back.
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(step());
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child ended by a signal gives -1, which no exit status (0 to 255) can equal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path mFolder;
    std::string mFile;
};

TEST_F(LockFiles, BothSequencesInOneProcess)
{
    EXPECT_TRUE(oxLockFile::UnitTestUtf8(mFolder.string()));
    EXPECT_FALSE(std::filesystem::exists(mFolder / "file_ex.lock"));
    EXPECT_FALSE(std::filesystem::exists(mFolder / "file_shared.lock"));
}

TEST_F(LockFiles, SequencesWithOneHolderInAnotherProcess)
{
    bool existed = false;
    {
        // Exclusive sequence, B in the other process.
        oxLockFile a;
        // Forked before a takes its first lock, so the child inherits no held lock from it.
        RemoteHolder b(mFile);
        ASSERT_TRUE(a.takeLockUtf8(mFile, nullptr, oxLockFile::Exclusive));
        // Refused, yet the flag is set: the file is there because a holds it.
        EXPECT_EQ(b.send('e'), "01");
        ASSERT_TRUE(a.releaseLock(true));
        EXPECT_EQ(b.send('e'), "10");
        // Keeps the file, which is why the next take by a reports that it existed.
        EXPECT_EQ(b.send('k'), "10");
        ASSERT_TRUE(a.takeLockUtf8(mFile, &existed, oxLockFile::Exclusive));
        EXPECT_TRUE(existed);
        ASSERT_TRUE(a.releaseLock(true));
    }
    {
        // Shared sequence, B in the other process, A and D here.
        oxLockFile a;
        oxLockFile d;
        RemoteHolder b(mFile);
        EXPECT_EQ(b.send('e'), "10");
        EXPECT_FALSE(a.takeLockUtf8(mFile, nullptr, oxLockFile::Shared));
        EXPECT_EQ(b.send('r'), "10");
        ASSERT_TRUE(a.takeLockUtf8(mFile, &existed, oxLockFile::Shared));
        EXPECT_FALSE(existed);
        EXPECT_EQ(b.send('e').front(), '0');
        // A and D are separate objects in one process; each must hold its own share, so that
        // releasing one does not drop the other.
        ASSERT_TRUE(d.takeLockUtf8(mFile, &existed, oxLockFile::Shared));
        EXPECT_TRUE(existed);
        EXPECT_EQ(b.send('e').front(), '0');
        a.releaseLock(true);
        EXPECT_EQ(b.send('e').front(), '0') << "D still holds the file";
        // The existed flag shows that the earlier release by a, although it asked for removal,
        // left the file in place for D.
        ASSERT_TRUE(a.takeLockUtf8(mFile, &existed, oxLockFile::Shared));
        EXPECT_TRUE(existed);
        a.releaseLock(true);
        d.releaseLock(true);
        // D was the last holder and removed the file, so B creates it anew and the second digit is
        // '0'.
        EXPECT_EQ(b.send('e'), "10");
        EXPECT_EQ(b.send('r'), "10");
        EXPECT_FALSE(std::filesystem::exists(mFile));
    }
}

TEST_F(LockFiles, ExclusiveAcrossProcesses)
{
    oxLockFile mine;
    // Starts as the opposite of the expected value, so the check also proves that the call wrote
    // it.
    bool existed = true;
    ASSERT_TRUE(mine.takeLockUtf8(mFile, &existed, oxLockFile::Exclusive));
    EXPECT_FALSE(existed);
    EXPECT_EQ(inChild([&] {
                  oxLockFile other;
                  bool flag = false;
                  const bool exclusive = other.takeLockUtf8(mFile, &flag, oxLockFile::Exclusive);
                  const bool shared = other.takeLockUtf8(mFile, nullptr, oxLockFile::Shared);
                  // Both kinds must be refused, and the flag must be reported even though the lock
                  // was not granted; 0 stands for success.
                  return !exclusive && !shared && flag ? 0 : 1;
              }),
              0);
    ASSERT_TRUE(mine.releaseLock(true));
    EXPECT_FALSE(std::filesystem::exists(mFile));

    // A holder that ends without releasing leaves the file, but not the lock.
    EXPECT_EQ(inChild([&] {
                  oxLockFile other;
                  if (!other.takeLockUtf8(mFile, nullptr, oxLockFile::Exclusive))
                      return 1;
                  ::_exit(0); // no destructor: the process just ends
              }),
              0);
    EXPECT_TRUE(std::filesystem::exists(mFile));
    ASSERT_TRUE(mine.takeLockUtf8(mFile, &existed, oxLockFile::Exclusive));
    EXPECT_TRUE(existed);
}

TEST_F(LockFiles, SharedAcrossProcessesAndRemovalByTheLastHolder)
{
    oxLockFile mine;
    bool existed = true;
    ASSERT_TRUE(mine.takeLockUtf8(mFile, &existed, oxLockFile::Shared));
    EXPECT_FALSE(existed);
    // The order is: the child reports its shared lock, the parent releases its own and checks, "g"
    // lets the child go on, and the child reports whether the file was still there.
    int toChild[2];
    int toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(toChild[1]); // a parent that stops early then ends this child's wait
        oxLockFile other;
        bool flag = false;
        char ok = other.takeLockUtf8(mFile, &flag, oxLockFile::Shared) && flag ? 'y' : 'n';
        (void)!::write(toParent[1], &ok, 1);
        char go;
        if (::read(toChild[0], &go, 1) != 1)
            ::_exit(1);
        // The parent released asking for removal: the file must still be here for us.
        ok = std::filesystem::exists(mFile) ? 'y' : 'n';
        // As the last holder the child removes the file here, after looking for it and before it
        // answers.
        other.releaseLock(true);
        (void)!::write(toParent[1], &ok, 1);
        ::_exit(0);
    }
    char answer = 0;
    ASSERT_EQ(::read(toParent[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y') << "a second shared holder in another process";
    oxLockFile exclusive;
    EXPECT_FALSE(exclusive.takeLockUtf8(mFile, nullptr, oxLockFile::Exclusive));
    EXPECT_TRUE(mine.releaseLock(true));
    EXPECT_TRUE(std::filesystem::exists(mFile)) << "the other holder keeps it";
    // Asked again after the parent's release: now the child's share alone has to keep an exclusive
    // lock out.
    EXPECT_FALSE(exclusive.takeLockUtf8(mFile, nullptr, oxLockFile::Exclusive));
    ASSERT_EQ(::write(toChild[1], "g", 1), 1);
    ASSERT_EQ(::read(toParent[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    // Reaps the child, so its release is complete before the file is looked for.
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_FALSE(std::filesystem::exists(mFile)) << "the last holder removed it";
    EXPECT_TRUE(exclusive.takeLockUtf8(mFile, &existed, oxLockFile::Exclusive));
    EXPECT_FALSE(existed);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
        ::close(fd);
}

TEST_F(LockFiles, ObjectRules)
{
    oxLockFile lock;
    EXPECT_FALSE(lock.releaseLock(true)) << "nothing held";
    // A missing folder makes the take fail; it is not created on the way.
    EXPECT_FALSE(lock.takeLockUtf8((mFolder / "no" / "x.lock").string(), nullptr, oxLockFile::Exclusive));
    EXPECT_FALSE(std::filesystem::exists(mFolder / "no"));
    EXPECT_FALSE(lock.isLocked());

    ASSERT_TRUE(lock.takeLockUtf8(mFile, nullptr, oxLockFile::Exclusive));
    bool existed = true;
    // Taking again releases and removes the old lock first, even on the same path.
    ASSERT_TRUE(lock.takeLockUtf8(mFile, &existed, oxLockFile::Exclusive));
    EXPECT_FALSE(existed);

    // The lock moves with the object, so the source no longer counts as locked and only the new
    // object has something to release.
    oxLockFile moved(std::move(lock));
    EXPECT_TRUE(moved.isLocked());
    EXPECT_FALSE(lock.isLocked());
    {
        oxLockFile scoped;
        ASSERT_TRUE(scoped.takeLockUtf8((mFolder / "scoped.lock").string(), nullptr, oxLockFile::Shared));
    }
    EXPECT_FALSE(std::filesystem::exists(mFolder / "scoped.lock")) << "the destructor removes its file";
}

TEST_F(LockFiles, ALinkAtTheLockPathIsRefused)
{
    ox::test::oxTestLogCapture log;
    const std::string victim = (mFolder / "victim.txt").string();
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before a lock is tried.
    std::ofstream(victim, std::ios::binary) << "precious";
    ASSERT_EQ(::symlink(victim.c_str(), mFile.c_str()), 0);
    const std::string absent = (mFolder / "absent").string();
    const std::string dangling = (mFolder / "dangling.lock").string();
    // The second link has no target: an open that followed it and was allowed to create would make
    // the file "absent".
    ASSERT_EQ(::symlink(absent.c_str(), dangling.c_str()), 0);

    for (const std::string& path : {mFile, dangling}) {
        for (oxLockFile::LockType type : {oxLockFile::Exclusive, oxLockFile::Shared}) {
            // Cleared for each of the four combinations of path and type, so that the count below
            // covers one attempt.
            log.clear();
            oxLockFile lock;
            EXPECT_FALSE(lock.takeLockUtf8(path, nullptr, type)) << path;
            EXPECT_FALSE(lock.isLocked());
            // Counts records that are CRITICAL, name the path and mention "link". The search is
            // case sensitive, so the "Link" of the test's name inside the folder path does not
            // match by itself.
            int reports = 0;
            for (const auto& record : log.records())
                reports += record.type == ox::oxLogType::CRITICAL && record.text.find(path) != std::string::npos &&
                           record.text.find("link") != std::string::npos;
            EXPECT_EQ(reports, 1) << path;
        }
    }
    std::ostringstream content;
    content << std::ifstream(victim, std::ios::binary).rdbuf();
    EXPECT_EQ(content.str(), "precious") << "the linked file is not touched";
    EXPECT_FALSE(std::filesystem::exists(absent)) << "a dangling link creates nothing";
    // is_symlink looks at the link itself, whereas exists follows it and would tell only about the
    // target.
    EXPECT_TRUE(std::filesystem::is_symlink(mFile)) << "the link is not removed either";
}

} // namespace
