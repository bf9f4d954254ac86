/*
 * Checks small building blocks of the engine on their own: rendering modes, controller defaults
 * and order, the time between updates, and the editing of a visible set. The tests are independent
 * of each other and need neither a scene nor a running engine.
 */
#include "scenegraph/engine/RenderingMode.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/engine/oxVisibleSetProducer.h"
#include "scenegraph/testsupport/oxTestEngine.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ox;
using namespace ox::test;

namespace {

class ListProducer : public oxVisibleSetProducer {
public:
    const std::vector<oxRenderableSpatial*>& getVisibleSet() const override { return mSet; }
    std::vector<oxRenderableSpatial*>& editVisibleSet() override { return mSet; }
    uint32_t getResourceValidationMask() const override { return 0; }
    std::vector<oxRenderableSpatial*> mSet;
};

oxRenderableSpatial* fake(uintptr_t n)
{
    // Makes distinct non-null addresses for n from 1 upwards. They are only stored and compared,
    // and must not be dereferenced.
    return reinterpret_cast<oxRenderableSpatial*>(n * 16);
}

} // namespace

TEST(EngineHelperModes, DescriptionDefaultsAndEqualityByName)
{
    EXPECT_EQ(RenderingMode().getName(), "");
    EXPECT_EQ(RenderingMode().getDescription(), "No description");
    EXPECT_EQ(RenderingMode("a", "shaded").getDescription(), "shaded");
    // The name alone identifies a mode; differing descriptions do not matter.
    EXPECT_TRUE(RenderingMode("a", "x") == RenderingMode("a", "y"));
    EXPECT_FALSE(RenderingMode("a") == RenderingMode("b"));
    EXPECT_TRUE(RenderingMode("a") == std::string("a"));
}

TEST(EngineHelperControllers, DefaultsAndPriorityOrder)
{
    oxTestController a("a"), b("b");
    EXPECT_TRUE(a.isControllerEnabled());
    EXPECT_EQ(a.getPriority(), 0);
    EXPECT_TRUE(a.getStats().empty());
    // With equal priorities neither comes before the other, as a sort requires. The lower number
    // goes first, so 0 comes before 3.
    EXPECT_FALSE(a < &b);
    EXPECT_FALSE(b < &a);
    b.setPriority(3);
    EXPECT_TRUE(a < &b);
    a.setControllerEnabled(false);
    oxTestController copy = a;
    EXPECT_FALSE(copy.isControllerEnabled());
}

TEST(EngineHelperContext, ElapsedTimeIsTheGapBetweenUpdates)
{
    oxGenericRenderingContext context;
    context.beforeControllerUpdate();
    const int64_t first = context.mLastTime;
    // No earlier update exists, so the first gap equals the time stamp itself, as if the last
    // update had been at 0.
    EXPECT_EQ(context.mElapsedTime, first);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    context.beforeControllerUpdate();
    // One less than the 5 ms slept, which leaves room for time stamps cut to whole milliseconds.
    EXPECT_GE(context.mElapsedTime, 4);
    EXPECT_EQ(context.mElapsedTime, context.mLastTime - first);
}

// Removal overwrites matching slots with null instead of erasing them, so the size stays 4 and the
// other items keep their index. Code that walks the set therefore has to skip nulls.
TEST(EngineHelperProducers, RemoveNullsEveryOccurrenceAndCopyAppendsOrReplaces)
{
    ListProducer producer;
    producer.mSet = {fake(1), fake(2), fake(1), fake(3)};
    EXPECT_TRUE(producer.removeVisibleItem(fake(1)));
    EXPECT_EQ(producer.mSet, (std::vector<oxRenderableSpatial*>{nullptr, fake(2), nullptr, fake(3)}));
    EXPECT_FALSE(producer.removeVisibleItem(fake(9)));
    EXPECT_EQ(producer.mSet.size(), 4u);

    std::vector<oxRenderableSpatial*> out{fake(7)};
    producer.copyVisibleSet(out, true);
    // One item already there plus four copied slots, the two nulls included.
    EXPECT_EQ(out.size(), 5u);
    EXPECT_EQ(out.front(), fake(7));
    producer.copyVisibleSet(out, false);
    EXPECT_EQ(out, producer.mSet);
    producer.clear();
    EXPECT_TRUE(producer.getVisibleSet().empty());
}
