/*
 * Pins the version numbers and requires the text forms to agree with them.
 */
#include "addons/oxCommonAddOnsVersion.h"

#include <gtest/gtest.h>

#include <string>

TEST(CommonAddOnsVersion, NumbersAndTextsAgree)
{
    using ox::oxCommonAddOns::Version;
    EXPECT_EQ(Version::GetMajor(), 3u);
    EXPECT_EQ(Version::GetMinor(), 0u);
    EXPECT_EQ(Version::GetRelease(), 0u);
    EXPECT_EQ(Version::GetRevision(), 9799u);
    EXPECT_EQ(Version::GetYear(), 2020);
    EXPECT_EQ(Version::GetMonth(), 3);
    // Both flag values must give the same texts. They are wrapped in std::string so that
    // characters are compared and not pointers.
    for (bool flag : {false, true}) {
        EXPECT_EQ(std::string(Version::GetDescStringMajorMinor(flag)), "3.0");
        EXPECT_EQ(std::string(Version::GetDescStringMajorMinorRelease(flag)), "3.0.0");
        EXPECT_EQ(std::string(Version::GetDescStringMajorMinorReleaseRevision(flag)), "3.0.0.9799");
    }
    // The month has no leading zero.
    EXPECT_EQ(std::string(Version::GetDescStringMajorMinorReleaseRevisionDate()), "3.0.0.9799 2020-3");
}
