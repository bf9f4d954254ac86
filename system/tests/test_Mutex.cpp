/*
 * Tests recursive mutexes, a mutex that processes share by name, and a counting semaphore by
 * letting other threads and forked children compete for them. A thread may lock again what it
 * already holds, so whether a lock is free has to be asked from a second thread, often through
 * onOtherThread. Children leave with _exit, so they do not carry on as a second test runner, and
 * report by exit status, a file or pipes. The suite names are aliases of one fixture and hide the
 * lock classes of the same name, hence the ox:: prefix on those.
 */
#include "system/oxMutex.h"

#include "system/oxSystem.h"

#include "system/testsupport/oxTestFullStart.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Locks, threads and pools are meant to be made after a full start.
using oxMutex = ox::test::oxTestFullStart;
using oxMutexLocker = ox::test::oxTestFullStart;
using oxMutex2 = ox::test::oxTestFullStart;
using oxMutexSystem = ox::test::oxTestFullStart;
using oxSemaphore = ox::test::oxTestFullStart;
using oxMutexSystemNames = ox::test::oxTestFullStart;

// The result is read after join, which makes the thread's write visible without an atomic. The
// function has to release what it takes, or the lock stays owned by a thread that has ended.
template <class Function>
bool onOtherThread(Function function)
{
    bool result = false;
    std::thread thread([&] { result = function(); });
    thread.join();
    return result;
}

bool otherThreadCanLock(ox::oxMutex& mutex)
{
    return onOtherThread([&] {
        if (!mutex.tryLock())
            return false;
        mutex.unlock();
        return true;
    });
}

TEST_F(oxMutex, IsRecursiveAndHeldUntilTheLastUnlock)
{
    ox::oxMutex mutex;
    mutex.lock();
    EXPECT_TRUE(mutex.tryLock()); // the owner may take it again
    mutex.unlock();
    EXPECT_FALSE(otherThreadCanLock(mutex));
    mutex.unlock();
    EXPECT_TRUE(otherThreadCanLock(mutex));
}

TEST_F(oxMutex, ExcludesOtherThreads)
{
    ox::oxMutex mutex;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                ox::oxMutexLocker locker(mutex);
                // counter is a plain long, so the mutex alone keeps the additions apart. Without
                // exclusion two threads could read the same value and one addition would be lost,
                // leaving less than 4 x 20000 = 80000.
                counter = counter + 1;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
}

TEST_F(oxMutexLocker, LocksOnlyWhenAskedAndReleasesOnlyWhatItHolds)
{
    ox::oxMutex mutex;
    {
        ox::oxMutexLocker idle(mutex, false);
        EXPECT_FALSE(idle.isLocked());
        EXPECT_TRUE(otherThreadCanLock(mutex));
        idle.unlock(); // nothing held: nothing released
        mutex.lock();  // held by the thread, not the locker
    }
    EXPECT_FALSE(otherThreadCanLock(mutex)); // the idle locker left it held
    mutex.unlock();

    {
        ox::oxMutexLocker locker(mutex);
        EXPECT_TRUE(locker.isLocked());
        locker.lock(); // already held: not taken twice
        EXPECT_FALSE(otherThreadCanLock(mutex));
    }
    EXPECT_TRUE(otherThreadCanLock(mutex));
}

TEST_F(oxMutex2, RecursiveWithTimedTryLock)
{
    ox::oxMutex2 mutex;
    mutex.lock();
    EXPECT_TRUE(mutex.tryLock(0));
    mutex.unlock();
    EXPECT_FALSE(onOtherThread([&] { return mutex.tryLock(20); }));
    mutex.unlock();
    EXPECT_TRUE(onOtherThread([&] {
        const bool taken = mutex.tryLock(20);
        if (taken)
            mutex.unlock();
        return taken;
    }));
}

TEST_F(oxMutex2, AbandonedMutexReportsFalseOnceAndStaysUsable)
{
    for (unsigned int ms : {50u, ox::oxMutex2::kInfinite}) {
        ox::oxMutex2 mutex;
        std::thread([&] { mutex.lock(); }).join(); // ends while holding it

        // The join above guarantees that the owner has ended. False here means that the mutex was
        // abandoned, not that the time ran out, and it comes back even with kInfinite.
        EXPECT_FALSE(mutex.tryLock(ms)) << ms;
        // Recovered: the failed tryLock left no lock behind.
        EXPECT_TRUE(onOtherThread([&] {
            const bool taken = mutex.tryLock(ms);
            if (taken)
                mutex.unlock();
            return taken;
        })) << ms;
    }
}

TEST_F(oxMutex2, InfiniteTryLockWaitsForTheOwner)
{
    ox::oxMutex2 mutex;
    mutex.lock();
    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        taken = mutex.tryLock(ox::oxMutex2::kInfinite);
        if (taken)
            mutex.unlock();
    });
    // A tryLock that got in too early would show as taken after this sleep; one that gave up
    // instead of waiting would leave taken false at the end.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(taken.load());
    mutex.unlock();
    waiter.join();
    EXPECT_TRUE(taken.load());
}

TEST_F(oxMutexSystem, BackslashesAndSlashesNameTheSameMutex)
{
    ox::oxMutexSystem a("oxtest\\mutex\\same");
    ox::oxMutexSystem b("oxtest/mutex/same");
    ox::oxMutexSystem other("oxtest/mutex/other");
    ASSERT_FALSE(a.getLockFilePath().empty());
    EXPECT_EQ(a.getLockFilePath(), b.getLockFilePath());
    EXPECT_NE(a.getLockFilePath(), other.getLockFilePath());

    std::string unnamedPath;
    {
        ox::oxMutexSystem unnamed1(nullptr);
        ox::oxMutexSystem unnamed2(nullptr);
        EXPECT_NE(unnamed1.getLockFilePath(), unnamed2.getLockFilePath());
        unnamedPath = unnamed1.getLockFilePath();
        EXPECT_EQ(access(unnamedPath.c_str(), F_OK), 0);
    }
    // Nobody can name it again: its lock file is not left behind.
    EXPECT_NE(access(unnamedPath.c_str(), F_OK), 0);
    EXPECT_EQ(access(a.getLockFilePath().c_str(), F_OK), 0);
}

TEST_F(oxMutexSystem, LockFolderIsPrivateToTheUser)
{
    ox::oxMutexSystem mutex("oxtest/folder");
    const std::string path = mutex.getLockFilePath();
    const std::string folder = path.substr(0, path.rfind('/'));
    struct stat info {};
    // lstat does not follow a symbolic link, so a link to a folder would fail the next check. The
    // mask keeps the permission bits alone, and 0700 gives access to the owner and nobody else.
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
}

TEST_F(oxMutexSystem, RecursiveForTheOwnerAndExcludesAnotherObjectOfTheName)
{
    ox::oxMutexSystem a("oxtest/exclusion");
    ox::oxMutexSystem b("oxtest\\exclusion");
    a.lock();
    a.lock(); // re-entrant for this thread

    std::atomic<bool> taken{false};
    std::thread other([&] {
        ox::oxMutexSystemLocker locker(b);
        taken = true;
    });
    // Two locks less one unlock leave the count at one, so b, another object with the other
    // spelling of the name, must still wait.
    a.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken.load()); // still held once
    a.unlock();
    other.join();
    EXPECT_TRUE(taken.load());
}

// Read-modify-write of a counter file; lost updates show a broken exclusion.
void incrementFileCounter(const std::string& file, int times)
{
    ox::oxMutexSystem mutex("oxtest/processes");
    for (int i = 0; i < times; ++i) {
        ox::oxMutexSystemLocker locker(mutex);
        int value = 0;
        if (FILE* in = std::fopen(file.c_str(), "r")) {
            // Opening with "w" empties the file before the new number is in it, so a reader let in
            // at that moment finds no number. The -100000 then pulls the final count far from the
            // expected 450, however well later increments go.
            if (std::fscanf(in, "%d", &value) != 1)
                value = -100000;
            std::fclose(in);
        }
        std::this_thread::yield();
        if (FILE* out = std::fopen(file.c_str(), "w")) {
            std::fprintf(out, "%d", value + 1);
            // Closing writes out the buffered number while the locker, destroyed at the end of the
            // iteration, still holds the mutex. A later flush could reach the file after another
            // process had read it.
            std::fclose(out);
        }
    }
}

TEST_F(oxMutexSystem, ExcludesOtherProcesses)
{
    const ox::test::oxTestTempDir folder("oxtest-mutex");
    ASSERT_FALSE(folder.path().empty());
    const std::string file = folder.file("counter");

    std::vector<pid_t> children;
    for (int c = 0; c < 3; ++c) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each child makes its own oxMutexSystem after the fork, so the name is what ties them
            // together. Three children with 150 increments each must give 450.
            incrementFileCounter(file, 150);
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int value = 0;
    FILE* in = std::fopen(file.c_str(), "r");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(std::fscanf(in, "%d", &value), 1);
    std::fclose(in);
    EXPECT_EQ(value, 450);
}

TEST_F(oxMutexSystem, HolderThatDiesReleasesIt)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto* mutex = new ox::oxMutexSystem("oxtest/crashed-holder");
        mutex->lock();
        _exit(0); // never unlocks
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ox::oxMutexSystem mutex("oxtest/crashed-holder");
    mutex.lock(); // would block forever if the lock survived its holder
    mutex.unlock();
    SUCCEED();
}

// Waits for the child for up to the given time; a child still running then is
// killed and counts as failed.
bool childSucceeds(pid_t pid, int seconds)
{
    // One try every 10 ms makes 100 per second, so 20 seconds allow 2000 tries. waitpid with
    // WNOHANG returns 0 while the child is still running.
    for (int waited = 0; waited < seconds * 100; ++waited) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

TEST_F(oxMutexSystemNames, OneThreadMayLockTwoObjectsOfOneName)
{
    // In a child, so that a deadlock ends as a failure rather than a hang.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ox::oxMutexSystem a("oxtest/two-objects");
        ox::oxMutexSystem b("oxtest\\two-objects");
        a.lock();
        // This thread already has the name through a, so b must count it as a further entry.
        // Waiting for a to be released would never end, since the same thread would have to do it.
        b.lock();
        b.unlock();
        a.unlock();
        _exit(0);
    }
    EXPECT_TRUE(childSucceeds(pid, 20));
}

TEST_F(oxMutexSystemNames, RecursionCountsAcrossObjectsOfOneName)
{
    auto a = std::make_unique<ox::oxMutexSystem>("oxtest/recursion");
    ox::oxMutexSystem b("oxtest/recursion");
    ox::oxMutexSystem c("oxtest/recursion");
    a->lock();
    b.lock();
    std::atomic<bool> taken{false};
    std::thread other([&] {
        ox::oxMutexSystemLocker locker(c);
        taken = true;
    });
    // The count belongs to the name: 1 after a, 2 after b, back to 1 here. Destroying a must not
    // free the name; the unlock of b brings the count to 0 and lets c in.
    a->unlock();
    a.reset(); // the name stays held through b
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken.load());
    b.unlock();
    other.join();
    EXPECT_TRUE(taken.load());
}

// Writes one byte and reads one byte through pipes; false on any failure.
bool send(int fd, char c)
{
    return write(fd, &c, 1) == 1;
}
char receive(int fd)
{
    char c = 0;
    return read(fd, &c, 1) == 1 ? c : '\0';
}

TEST_F(oxMutexSystemNames, LockFileDependsOnTheUserAloneNotOnTheEnvironment)
{
    char runtime[] = "/tmp/oxtest-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    struct Child {
        const char* runtimeDir;
        int toChild[2];
        int fromChild[2];
        pid_t pid;
    } children[2] = {{runtime, {}, {}, -1}, {nullptr, {}, {}, -1}};

    // Child 0 (with XDG_RUNTIME_DIR) takes the lock and holds it until told;
    // child 1 (without) tries when told and reports when it got in.
    for (int i = 0; i < 2; ++i) {
        Child& child = children[i];
        ASSERT_EQ(pipe(child.toChild), 0);
        ASSERT_EQ(pipe(child.fromChild), 0);
        child.pid = fork();
        ASSERT_GE(child.pid, 0);
        if (child.pid == 0) {
            if (child.runtimeDir)
                setenv("XDG_RUNTIME_DIR", child.runtimeDir, 1);
            else
                unsetenv("XDG_RUNTIME_DIR");
            ox::oxMutexSystem mutex("oxtest/environment");
            // The newline ends the path, so that the parent can tell it from the 'L' that follows
            // in the same pipe.
            const std::string path = mutex.getLockFilePath() + "\n";
            if (write(child.fromChild[1], path.data(), path.size()) != static_cast<ssize_t>(path.size()))
                _exit(1);
            if (i == 0) {
                mutex.lock();
                send(child.fromChild[1], 'L');
                receive(child.toChild[0]);
            } else {
                receive(child.toChild[0]);
                mutex.lock();
                send(child.fromChild[1], 'L');
            }
            mutex.unlock();
            _exit(0);
        }
        // With its copy of the write end closed, the parent sees the end of the pipe when a child
        // dies, and receive returns instead of blocking. Closing it before the next fork also
        // keeps child 1 from inheriting the write end of child 0.
        close(child.toChild[0]);
        close(child.fromChild[1]);
    }

    std::string paths[2];
    for (int i = 0; i < 2; ++i)
        for (char c; (c = receive(children[i].fromChild[0])) != '\n' && c != '\0';)
            paths[i] += c;
    EXPECT_FALSE(paths[0].empty());
    EXPECT_EQ(paths[0], paths[1]);
    EXPECT_EQ(paths[0].rfind(runtime, 0), std::string::npos) << paths[0];

    EXPECT_EQ(receive(children[0].fromChild[0]), 'L');
    // Child 1 may try only after child 0 has reported the lock, otherwise it could get in first.
    // The poll then returns 0 if 300 ms pass without a byte from child 1, which is the wanted
    // result.
    send(children[1].toChild[1], 'G');
    pollfd waiting{children[1].fromChild[0], POLLIN, 0};
    EXPECT_EQ(poll(&waiting, 1, 300), 0) << "the second process got in while the first held the lock";
    send(children[0].toChild[1], 'U');
    EXPECT_EQ(receive(children[1].fromChild[0]), 'L');

    for (Child& child : children) {
        EXPECT_TRUE(childSucceeds(child.pid, 20));
        close(child.toChild[1]);
        close(child.fromChild[0]);
    }
    // rmdir removes empty folders only, so the inner one has to go first. Its result is ignored,
    // as that folder need not exist.
    rmdir((std::string(runtime) + "/oxMutex").c_str());
    rmdir(runtime);
}

TEST_F(oxSemaphore, AcquireWaitsForEnoughResources)
{
    ox::oxSemaphore semaphore(2);
    semaphore.acquire(2);
    EXPECT_EQ(semaphore.getNoResources(), 0u);

    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        semaphore.acquire(1);
        acquired = true;
    });
    semaphore.release(0); // nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(acquired.load());
    semaphore.release(1);
    waiter.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_EQ(semaphore.getNoResources(), 0u);

    // The number given at construction is no upper bound: a semaphore that began with 2 now holds
    // 3.
    semaphore.release(3);
    EXPECT_EQ(semaphore.getNoResources(), 3u);
}

TEST_F(oxSemaphore, ManyProducersAndConsumersBalance)
{
    ox::oxSemaphore semaphore(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        // 3 x 1000 acquires of 2 match 3 x 2000 releases of 1, 6000 on each side, so the count
        // ends at 0. A consumer that finds a single resource has to go on waiting, and a lost
        // wake-up would keep the joins from returning.
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                semaphore.acquire(2);
        });
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                semaphore.release(1);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(semaphore.getNoResources(), 0u);
}

} // namespace
