#include "system/oxWaitCondition.h"

#include "system/detail/oxBeforeFullInit.h"

#include "system/oxMutex.h"

#include <atomic>
#include <ctime>
#include <pthread.h>

namespace ox {

// The native condition variable, on the monotonic clock so that setting the
// system time does not stretch or cut time-outs.
class oxWaitConditionPrivateNative : public oxWaitConditionPrivate {
public:
    oxWaitConditionPrivateNative()
    {
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&mCondition, &attr);
        pthread_condattr_destroy(&attr);
    }
    ~oxWaitConditionPrivateNative() override { pthread_cond_destroy(&mCondition); }

    bool wait(oxMutex& mutex, unsigned long ms) override
    {
        pthread_mutex_t* native = mutex.getMutexData();
        if (ms == oxWaitCondition::kInfinite)
            return pthread_cond_wait(&mCondition, native) == 0;
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += static_cast<time_t>(ms / 1000);
        deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        return pthread_cond_timedwait(&mCondition, native, &deadline) == 0;
    }
    void wakeAll() override { pthread_cond_broadcast(&mCondition); }
    void wakeOne() override { pthread_cond_signal(&mCondition); }

private:
    pthread_cond_t mCondition;
};

namespace {

using Factory = std::unique_ptr<oxWaitConditionPrivate> (*)();

std::unique_ptr<oxWaitConditionPrivate> createNative()
{
    return std::make_unique<oxWaitConditionPrivateNative>();
}

// Native condition variables are always there on this platform, so the
// factory is the native one from the start; the full start only confirms it.
std::atomic<Factory> sFactory{&createNative};

} // namespace

oxWaitCondition::oxWaitCondition() : mImpl(sFactory.load()())
{
    impl::reportIfBeforeFullInit("WaitCondition created before full init of oxSystem");
}

oxWaitCondition::~oxWaitCondition() = default;

bool oxWaitCondition::wait(oxMutex* mutex, unsigned long ms)
{
    return mutex && mImpl->wait(*mutex, ms);
}

void oxWaitCondition::wakeOne()
{
    mImpl->wakeOne();
}

void oxWaitCondition::wakeAll()
{
    mImpl->wakeAll();
}

void oxWaitCondition::FindBestImplementation()
{
    sFactory.store(&createNative);
}

} // namespace ox
