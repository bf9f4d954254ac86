/*
 * Checks two inputs that decide how a file is loaded: the extension LoadThread reads from its
 * name, and the tessellation settings kept beside it. For the settings it covers both the
 * comparison, in which a value counts only while its flag is set, and the file form, written by
 * kydTesselationInfos and read back by LoadThread.
 */
#include "kernel/loading/LoadThread.h"
#include "kernel/loading/kydTesselationInfos.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kyd::test {
namespace {

TEST(LoadRoute, NumberedCopiesTakeTheExtensionBeforeTheNumber)
{
    // A trailing number is dropped only if an extension remains before it: bracket.prt.12 gives
    // prt, but scan.0 gives 0. In huge.obj.99999999999 the digits, too large for 32 bits, are
    // themselves the extension. Results are in lower case.
    const struct {
        const char* file;
        const char* extension;
    } rows[] = {
        {"model.STP", "stp"},       {"bracket.prt.12", "prt"},   {"data.3a", "3a"},
        {"scan.0", "0"},            {"/a.b/part.PRT.3", "prt"},   {"huge.obj.99999999999", "99999999999"},
        {"noextension", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(LoadThread::LoadExtension(QString::fromUtf8(row.file)), row.extension) << "case " << row.file;
}

TEST(LoadRoute, TessellationSettingsCompareOnlyWhatIsSet)
{
    kydTesselationInfos unset;
    kydTesselationInfos unsetOther;
    unsetOther.maxFaceSag = 3;
    unsetOther.isHighQuality = true;
    kydTesselationInfos sag = unset;
    sag.maxFaceSagSet = true;
    sag.maxFaceSag = 0.5;
    kydTesselationInfos otherSag = sag;
    otherSag.maxFaceSag = 0.6;
    kydTesselationInfos nanSag = sag;
    nanSag.maxFaceSag = std::nan("");
    kydTesselationInfos quality = unset;
    quality.qualitySet = true;
    kydTesselationInfos highQuality = quality;
    highQuality.isHighQuality = true;
    // Separate objects, so that equality has to come from the values. A copy of the NaN settings
    // still differs, because NaN is unequal even to itself.
    const kydTesselationInfos sagCopy = sag;
    const kydTesselationInfos nanCopy = nanSag;

    const struct {
        const char* name;
        const kydTesselationInfos& a;
        const kydTesselationInfos& b;
        bool equal;
    } rows[] = {
        {"values under clear flags are ignored", unset, unsetOther, true},
        {"a set flag against a clear one", unset, sag, false},
        {"equal set values", sag, sagCopy, true},
        {"different set values", sag, otherSag, false},
        {"NaN never equals", nanSag, nanCopy, false},
        {"the quality flag governs the quality", quality, highQuality, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.a == row.b, row.equal) << "case " << row.name;
}

TEST(LoadRoute, TessellationFileIsTwentyNineBytesAndAShortOneIsRefused)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    kydTesselationInfos written;
    written.qualitySet = true;
    written.isHighQuality = true;
    written.maxFaceAngleSet = true;
    // Sag and length are given values while their flags stay clear, to see whether the file keeps
    // them all the same.
    written.maxFaceSag = 0.125;
    written.maxFaceLength = -2.5;
    written.maxFaceAngle = 15;
    const QString path = folder.filePath("part.dat");
    ASSERT_TRUE(written.writeFile(path));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // Five flag bytes and three doubles of eight bytes: 5 + 24 = 29.
    ASSERT_EQ(bytes.size(), 29);
    EXPECT_EQ(bytes.left(5), QByteArray("\x01\x00\x00\x01\x01", 5));
    // 0.125 little-endian at offset 5: 0x3FC0000000000000.
    EXPECT_EQ(bytes.mid(5, 8), QByteArray("\x00\x00\x00\x00\x00\x00\xC0\x3F", 8));

    kydTesselationInfos read;
    ASSERT_TRUE(LoadThread::readTessellationFile(path, read));
    EXPECT_TRUE(read == written);
    // Needs its own check, because the length's flag is clear and the comparison above ignores the
    // value.
    EXPECT_EQ(read.maxFaceLength, -2.5);

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // One byte short of the full length, which must be refused just like the absent file below.
    file.write(bytes.left(28));
    file.close();
    kydTesselationInfos untouched;
    EXPECT_FALSE(LoadThread::readTessellationFile(path, untouched));
    EXPECT_FALSE(LoadThread::readTessellationFile(folder.filePath("absent.dat"), untouched));
}

} // namespace
} // namespace kyd::test
