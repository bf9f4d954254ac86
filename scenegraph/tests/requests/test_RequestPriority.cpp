/*
 * Fixes the order in which requests are served and how the queue stores them. A higher level wins,
 * then a higher weight, then the smaller id, and a fixed tie break separates requests that are
 * still equal. FakeRequest replaces real work with canned answers and notes its events in a
 * Journal. The queue tests check that the request list and the index by id change together.
 */
#include "scenegraph/requests/oxRC_RequestListTemplate.h"
#include "scenegraph/requests/oxRequestInterface.h"
#include "system/oxMutex.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

using namespace ox;
using Priority = oxRequestInterface::RequestPriority;
using Policy = oxRequestInterface::SchedulingPolicy;

namespace {

uint32_t bitsOf(float value)
{
    // Copying the bytes avoids reading a float through an integer pointer, which the language does
    // not allow. Comparing bits also pins the exact value, with no tolerance.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// What happened to the fake requests, kept outside them since some get deleted.
struct Journal {
    int deleted = 0;
    int finished = 0;
    int cancelled = 0;
};

class FakeRequest : public oxRequestInterface {
public:
    FakeRequest(uint64_t id, int answer, Journal& journal, uint64_t memory = 0)
        : oxRequestInterface(nullptr, Policy()), mAnswer(answer), mJournal(journal), mMemory(memory)
    {
        setID(id);
    }
    ~FakeRequest() override { ++mJournal.deleted; }
    void execute(oxRC_WorkingThreadContext*) override {}
    RequestCompareType compare(oxRequestInterface*) override
    {
        ++compared;
        // The same canned answer for whichever request is passed in; the counter shows how often
        // it was asked.
        return static_cast<RequestCompareType>(mAnswer);
    }
    uint64_t getThreadCPUMemoryAllocation() const override { return mMemory; }
    void cancelRequest() override { ++mJournal.cancelled; }
    bool finalizeRequest(oxEngineInterface*) override { return true; }
    void onFinished(bool cancelled) override
    {
        // Just cancelled endings are expected here, so a call with false fails the running test.
        EXPECT_TRUE(cancelled);
        ++mJournal.finished;
    }
    int compared = 0;

private:
    int mAnswer;
    // Held by reference and written from the destructor, so the journal must be declared before
    // the requests that use it.
    Journal& mJournal;
    uint64_t mMemory;
};

using Queue = oxRC_RequestListTemplate<oxMutex>;

} // namespace

TEST(RequestPriority, PredefinedValues)
{
    const Priority lowest(Priority::PP_LOWEST), neutral(Priority::PP_NEUTRAL), highest(Priority::PP_HIGHEST);
    // These are the bits of -FLT_MAX, the most negative finite float; the pattern for the highest
    // weight differs only in the sign bit.
    EXPECT_EQ(bitsOf(lowest.weight), 0xFF7FFFFFu);
    EXPECT_EQ(lowest.level, INT_MIN);
    EXPECT_EQ(bitsOf(highest.weight), 0x7F7FFFFFu);
    EXPECT_EQ(highest.level, INT_MAX);
    EXPECT_EQ(neutral, Priority());
    // A value outside the named ones falls back to the default priority.
    EXPECT_EQ(Priority(static_cast<Priority::PredefinedPriorities>(7)), Priority());
    EXPECT_TRUE(Priority().isPriority(Priority::PP_NEUTRAL));
    EXPECT_TRUE(lowest.isPriority(Priority::PP_LOWEST));
    EXPECT_FALSE(lowest.isPriority(Priority::PP_HIGHEST));

    Priority p(3.0f, 4);
    // Replaces both parts: weight 3 and level 4 are gone afterwards.
    p.clearPriority(Priority::PP_HIGHEST);
    EXPECT_TRUE(p.isPriority(Priority::PP_HIGHEST));
    // One level above the minimum at the same weight is enough to rank higher, so the extremes
    // hold strictly.
    EXPECT_TRUE(lowest < Priority(-FLT_MAX, INT_MIN + 1));
    EXPECT_TRUE(highest > Priority(FLT_MAX, INT_MAX - 1));
}

TEST(RequestPriority, LevelDecidesBeforeWeight)
{
    struct Case {
        Priority a, b;
        bool gt, ge, lt, le, eq;
    };
    // In the first row weight 5 at level 1 beats weight 100 at level 0. Weights count only within
    // one level, as in the fourth row, where 1 loses to 2. The last row shows that negative levels
    // rank below 0.
    const Case cases[] = {
        {{5.0f, 1}, {100.0f, 0}, true, true, false, false, false},
        {{1.0f, 5}, {9.0f, 4}, true, true, false, false, false},
        {{1.0f, 5}, {1.0f, 5}, false, true, false, true, true},
        {{1.0f, 5}, {2.0f, 5}, false, false, true, true, false},
        {{0.0f, -1}, {0.0f, 0}, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a.weight) + "/" + std::to_string(c.a.level));
        EXPECT_EQ(c.a > c.b, c.gt);
        EXPECT_EQ(c.a >= c.b, c.ge);
        EXPECT_EQ(c.a < c.b, c.lt);
        EXPECT_EQ(c.a <= c.b, c.le);
        EXPECT_EQ(c.a == c.b, c.eq);
        EXPECT_EQ(c.a != c.b, !c.eq);
    }
}

TEST(RequestPriority, NaNWeightMatchesNothing)
{
    // Both levels are 0, so the weights decide, and each ordered comparison with NaN is false.
    // Hence >= cannot be written as the negation of <: here both have to be false.
    const Priority nan(std::numeric_limits<float>::quiet_NaN(), 0);
    const Priority zero;
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
    EXPECT_FALSE(nan > zero);
    EXPECT_FALSE(nan >= zero);
    EXPECT_FALSE(nan < zero);
    EXPECT_FALSE(zero > nan);
    EXPECT_FALSE(nan.isPriority(Priority::PP_NEUTRAL));
    // The level still decides between levels.
    EXPECT_TRUE(Priority(std::nanf(""), 1) > zero);
}

TEST(SchedulingPolicy, ConstructorTakesExecutionFirst)
{
    const Policy defaults;
    EXPECT_EQ(defaults.getExecutionPolicy(), oxRequestInterface::EP_FINALIZE_ON_PICK);
    EXPECT_EQ(defaults.getThreadingPolicy(), oxRequestInterface::TP_MAIN_THREAD);
    // Both values differ from the defaults, so an argument that was ignored would show.
    Policy policy(oxRequestInterface::EP_FINALIZE_DEFERRED, oxRequestInterface::TP_WORKER_THREAD);
    EXPECT_EQ(policy.getExecutionPolicy(), oxRequestInterface::EP_FINALIZE_DEFERRED);
    EXPECT_EQ(policy.getThreadingPolicy(), oxRequestInterface::TP_WORKER_THREAD);
    policy.setPolicies(oxRequestInterface::EP_FINALIZE_FIRST, oxRequestInterface::TP_MAIN_THREAD);
    EXPECT_EQ(policy.getExecutionPolicy(), oxRequestInterface::EP_FINALIZE_FIRST);
    EXPECT_EQ(policy.getThreadingPolicy(), oxRequestInterface::TP_MAIN_THREAD);
}

TEST(RequestOrder, PriorityThenOlderIdThenFixedTieBreak)
{
    Journal journal;
    // a and c share id 5 for the tie at the end, while b has the larger id.
    FakeRequest a(5, 8, journal), b(9, 8, journal), c(5, 8, journal);
    EXPECT_EQ(a.getID(), 5u);
    EXPECT_EQ(FakeRequest(oxRequestInterface::kNoResourceID, 8, journal).getRequestPriority(), Priority());

    EXPECT_TRUE(a.isHigherPriorityThan(b)); // equal priorities: the smaller id
    EXPECT_FALSE(b.isHigherPriorityThan(a));
    // At equal level, weight 0.5 beats 0 and overrules the smaller id of a.
    b.setRequestPriority(Priority(0.5f, 0));
    EXPECT_TRUE(b.isHigherPriorityThan(a));
    // Level 1 now puts a in front again, although its weight of -1 is below 0.5.
    a.setRequestPriority(Priority(-1.0f, 1));
    EXPECT_TRUE(a.isHigherPriorityThan(b));

    // Same priority and id: exactly one of two distinct requests comes first.
    c.setRequestPriority(a.getRequestPriority());
    // If both answers were the same, the order of the two would be undefined for a sort. For the
    // same reason a request must not come before itself.
    EXPECT_NE(a.isHigherPriorityThan(c), c.isHigherPriorityThan(a));
    EXPECT_FALSE(a.isHigherPriorityThan(a));
}

TEST(RequestQueue, PushAndRemoveKeepListAndIndexTogether)
{
    Journal journal;
    // r1 and r3 share id 1 on purpose, so one index entry has to hold two requests.
    FakeRequest r1(1, 8, journal), r2(2, 8, journal), r3(1, 8, journal);
    Queue queue;
    queue.pushRequest(&r1);
    queue.pushRequest(&r2);
    queue.pushRequest(&r3);
    ASSERT_EQ(queue.size(), 3u);
    ASSERT_EQ(queue.index().at(1).size(), 2u);

    // Removal takes an element of the index, which refers to a place in the list. That tells r1
    // from r3 despite their equal ids and leaves r2 and r3 in order.
    queue.removeRequest(queue.index().at(1).front());
    EXPECT_EQ(queue.requests(), (Queue::RequestList{&r2, &r3}));
    ASSERT_EQ(queue.index().at(1).size(), 1u);
    EXPECT_EQ(*queue.index().at(1).front(), &r3);
    // With its last request gone, the id itself leaves the index, so no empty entry stays behind.
    queue.removeRequest(queue.index().at(2).front());
    EXPECT_EQ(queue.index().count(2), 0u);
}

