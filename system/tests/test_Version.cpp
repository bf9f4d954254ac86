#include "system/oxVersion.h"

#include <gtest/gtest.h>

#include <string>

using ox::oxVersion;

TEST(Version, OrdersByMajorMinorRevision)
{
    const oxVersion v2_10_0(2, 10, 0);
    const oxVersion v2_9_5(2, 9, 5);
    EXPECT_TRUE(v2_10_0 > v2_9_5);
    EXPECT_TRUE(v2_9_5 < v2_10_0);
    EXPECT_TRUE(v2_9_5 <= v2_9_5);
    EXPECT_TRUE(v2_9_5 >= v2_9_5);
    EXPECT_FALSE(v2_9_5 < v2_9_5);
    EXPECT_TRUE(oxVersion(1, 0, 0xFFFFFFFFu) < oxVersion(1, 1, 0)); // unsigned, minor before revision
    EXPECT_TRUE(oxVersion(0, 0, 1) > oxVersion(0, 0, 0));

    // Description and further numbers never take part.
    EXPECT_EQ(oxVersion(2, 9, 5, "one", 1, 2), oxVersion(2, 9, 5, "other", 3, 4));
    EXPECT_NE(oxVersion(2, 9, 5), oxVersion(2, 9, 6));
}

TEST(Version, SetVersionAndCopies)
{
    oxVersion version;
    EXPECT_EQ(version.getMajorVersion(), 0u);
    EXPECT_EQ(version.getDescription(), "");
    version.setVersion(4, 5, 6, "desc", 7, 8);
    version.setVersion(4, 5, 7, version.getDescription()); // own description
    EXPECT_EQ(version.getRevision(), 7u);
    EXPECT_EQ(version.getDescription(), "desc");
    const oxVersion copy = version;
    EXPECT_EQ(copy.getMinorVersion(), 5u);
    EXPECT_EQ(copy.getDescription(), "desc");
}

TEST(Version, SystemLibraryRecord)
{
    using ox::oxSystem::Version;
    EXPECT_EQ(Version::GetMajor(), 3u);
    EXPECT_EQ(Version::GetMinor(), 0u);
    EXPECT_EQ(Version::GetRelease(), 0u);
    EXPECT_EQ(Version::GetRevision(), 9799u);
    EXPECT_EQ(Version::GetYear(), 2020);
    EXPECT_EQ(Version::GetMonth(), 3);
    EXPECT_STREQ(Version::GetDescStringMajorMinor(true), "3.0");
    EXPECT_STREQ(Version::GetDescStringMajorMinor(false), "3.0");
    EXPECT_STREQ(Version::GetDescStringMajorMinorRelease(true), "3.0.0");
    EXPECT_STREQ(Version::GetDescStringMajorMinorReleaseRevision(false), "3.0.0.9799");
    EXPECT_STREQ(Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.9799 2020-3");
    // The texts follow the numbers.
    const std::string built = std::to_string(Version::GetMajor()) + "." + std::to_string(Version::GetMinor()) + "." +
                              std::to_string(Version::GetRelease()) + "." + std::to_string(Version::GetRevision()) +
                              " " + std::to_string(Version::GetYear()) + "-" + std::to_string(Version::GetMonth());
    EXPECT_EQ(built, Version::GetDescStringMajorMinorReleaseRevisionDate());
}
