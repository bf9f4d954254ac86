#include "system/oxAssert.h"
#include "system/oxLog.h"
#include "system/oxSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

#ifndef NDEBUG

void echoRecord(const std::string& text, ox::oxLogType, const std::string& category, void*)
{
    std::fprintf(stderr, "logged(%s): %s\n", category.c_str(), text.c_str());
}

void failWithLogger()
{
    ox::initializeOxSystem(ox::InitType::SystemLight);
    ox::oxLog::edit().installCustomHandler(&echoRecord, nullptr);
    OX_ASSERT(2 + 2 == 5);
}

TEST(OxAssert, FailureAbortsWithPlaceAndCondition)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(OX_ASSERT(1 + 1 == 3), "test_Assert.cpp:[0-9]+: assertion failed: 1 \\+ 1 == 3");
    // With a logger the failure is also a CRITICAL record of category "assert".
    EXPECT_DEATH(failWithLogger(), "logged\\(assert\\): .*assertion failed: 2 \\+ 2 == 5");
}

TEST(OxAssert, PassingConditionIsEvaluatedOnce)
{
    int calls = 0;
    OX_ASSERT(++calls == 1);
    EXPECT_EQ(calls, 1);
}

#else

TEST(OxAssert, ReleaseBuildsDoNotEvaluateTheCondition)
{
    int calls = 0;
    OX_ASSERT(++calls == 1);
    OX_ASSERT(++calls == 0);
    EXPECT_EQ(calls, 0);
}

#endif

} // namespace
