/*
 * Checks what a program gets by linking the control centre library: its pictures are found under
 * Qt resource paths, and the version getters return fixed values and texts.
 */
#include "controlcenter/KydControlCenterVersion.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ControlCenterLibrary, PicturesAreRegisteredWithTheLibrary)
{
    for (const char* picture : {":/logo/logo/microLogo.png", ":/icons/icons/arrow_right.png",
                                ":/icons/icons/arrow_left.png", ":/icons/icons/arrow_down_white.png",
                                ":/icons/icons/checker_rounded.png"})
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(picture))) << picture;
}

TEST(ControlCenterLibrary, VersionTexts)
{
    using Version = kyd::controlcenter::Version;
    EXPECT_EQ(Version::GetMajor(), 2u);
    EXPECT_EQ(std::string(Version::GetDescStringMajorMinorReleaseRevision(true)), "2.4.4380.0");
    // The date follows the revision after one space, as year and month without zero padding:
    // 2020-3, not 2020-03.
    EXPECT_EQ(std::string(Version::GetDescStringMajorMinorReleaseRevisionDate()), "2.4.4380.0 2020-3");
}

} // namespace
