/*
 * Creates objects on several threads at once and checks that no id is handed out twice, even while
 * the installed lock hooks do nothing.
 */
#include "scenegraph/nodes/oxPhysicsSceneParameters.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using namespace ox;

// Before the application installs its lock hooks the default pair locks
// nothing; ids must stay unique all the same.
TEST(ObjectIds, UniqueAcrossThreadsWithTheDefaultHooks)
{
    // The hooks are global, so the current pair is saved here and put back after the threads
    // finish.
    oxObject::LockFunction lock = nullptr;
    oxObject::UnlockFunction unlock = nullptr;
    oxObject::getLockFunctions(lock, unlock);
    oxObject::setDefaultLockFunctions();

    constexpr int kThreads = 8;
    constexpr int kObjects = 4000;
    std::vector<std::vector<uint64_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kObjects; ++i) {
                oxPhysicsSceneParameters object;
                // Each thread appends only to its own list, and the outer vector is never resized,
                // so the test needs no lock.
                ids[size_t(t)].push_back(object.GetID());
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    oxObject::setLockFunctions(lock, unlock);

    std::set<uint64_t> unique;
    for (const std::vector<uint64_t>& list : ids)
        unique.insert(list.begin(), list.end());
    // A duplicate would shrink the set below 8 * 4000 = 32000.
    EXPECT_EQ(unique.size(), size_t(kThreads) * kObjects);
}
