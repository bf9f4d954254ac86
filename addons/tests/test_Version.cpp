#include "addons/oxCommonAddOnsVersion.h"

#include <gtest/gtest.h>

// The record's texts are spelt from its numbers (the macro is tested with the
// system library): the full text names every number.
TEST(CommonAddOnsVersion, Record)
{
    EXPECT_STREQ(ox::oxCommonAddOns::Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.9799 2020-3");
}
