/*
 * Pins the version numbers and the texts made from them to fixed values, so a version change has
 * to be repeated here.
 */
#include "scenegraph/core/oxSceneGraphVersion.h"

#include <gtest/gtest.h>

#include <string>

using ox::oxSceneGraph::Version;

TEST(SceneGraphVersion, NumbersAndTextsAgree)
{
    EXPECT_EQ(Version::GetMajor(), 3u);
    EXPECT_EQ(Version::GetMinor(), 0u);
    EXPECT_EQ(Version::GetRelease(), 0u);
    EXPECT_EQ(Version::GetRevision(), 9799u);
    EXPECT_EQ(Version::GetYear(), 2020);
    EXPECT_EQ(Version::GetMonth(), 3);
    // The flag must not change the wording, so both values are held to the same text.
    for (bool flag : {false, true}) {
        EXPECT_STREQ(Version::GetDescStringMajorMinor(flag), "3.0");
        EXPECT_STREQ(Version::GetDescStringMajorMinorRelease(flag), "3.0.0");
        EXPECT_STREQ(Version::GetDescStringMajorMinorReleaseRevision(flag), "3.0.0.9799");
    }
    // Joined without zero padding, so March gives "3.0.0.9799 2020-3", not "2020-03".
    const std::string dated = std::string(Version::GetDescStringMajorMinorReleaseRevision()) + " " +
                              std::to_string(Version::GetYear()) + "-" + std::to_string(Version::GetMonth());
    EXPECT_EQ(Version::GetDescStringMajorMinorReleaseRevisionDate(), dated);
    EXPECT_EQ(Version::GetDescStringMajorMinor(), Version::GetDescStringMajorMinor(true)); // one static text
}
