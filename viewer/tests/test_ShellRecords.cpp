/*
 * Compares the shell's fixed texts and small records with what the rest of the program and stored
 * data expect: version strings, type names, MIME types, the application name cut from a path, the
 * installed-plugins setting and the screenshot folder signal. The version and name tests are plain
 * comparisons that need no running application. The two tests on ShellRecords, an alias of the
 * ShellTest fixture, work on the fixture's application, and the settings one must bring it up with
 * startToSettings first.
 */
#include "kydShellFixture.h"

#include "viewer/shell/KydViewerTypes.h"
#include "viewer/shell/KydViewerVersion.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/metadata/oxMetadataInterface.h"

#include <QtTest/QSignalSpy>

#include <cstring>

namespace kyd::test {
namespace {

using ShellRecords = ShellTest;

TEST(ShellVersion, PlainVersionTextLeavesReleaseAndRevisionOut)
{
    EXPECT_STREQ(Get3DTrelkVersion(), "2.4.0.0");
    EXPECT_STREQ(KydViewer::Version::GetDescStringMajorMinorReleaseRevision(false), "2.4.4380.0");
    EXPECT_STREQ(KydViewer::Version::GetDescStringMajorMinorReleaseRevisionDate(), "2.4.4380.0 2020-3");
    struct Text {
        const char* name;
        const char* (*get)(bool);
    } texts[] = {{"major.minor", KydViewer::Version::GetDescStringMajorMinor},
                 {"major.minor.release", KydViewer::Version::GetDescStringMajorMinorRelease},
                 {"major.minor.release.revision", KydViewer::Version::GetDescStringMajorMinorReleaseRevision}};
    // The flag may not change these three texts: true and false have to give equal strings, so no
    // suffix depends on it.
    for (const Text& text : texts)
        EXPECT_STREQ(text.get(true), text.get(false)) << "text " << text.name;
}

// Streams and drag payloads written by earlier versions name these texts.
TEST(ShellVersion, TypeRecordsAndPayloadKindsKeepTheirNames)
{
    const struct {
        const ox::oxRtti& record;
        const char* name;
        const ox::oxRtti& base;
    } rows[] = {{kCutPlaneGeometryType, "oxCore.CutPlaneGeometry", ox::oxGeometry::TYPE},
                {kExportTmpMetadataType, "oxCore.ExportTmpMetadata", ox::oxMetadataInterface::TYPE}};
    for (const auto& row : rows) {
        EXPECT_STREQ(row.record.GetName(), row.name);
        // Compares addresses, not names: the base has to be the very record object of the scene
        // graph, and a second record with an equal name would fail.
        EXPECT_EQ(row.record.GetBaseType(), &row.base) << "type " << row.name;
        EXPECT_TRUE(row.record.IsDerived(ox::oxObject::TYPE)) << "type " << row.name;
    }
    EXPECT_EQ(kViewMimeType, QStringLiteral("application/x-com.3dtrelk:view"));
    EXPECT_EQ(kTagMimeType, QStringLiteral("application/x-com.3dtrelk:tag"));
}

TEST(ShellNames, ApplicationNameIsTheBaseNameOfThePath)
{
    const struct {
        const char* name;
        const char* path;
        const char* expected;
    } rows[] = {{"folder with trailing slash", "/opt/3dtrelk/bin/", ""},
                {"program with extension", "/opt/3dtrelk/bin/3DTrelk.exe", "3DTrelk"},
                {"backslashes", "C:\\Programs\\3DTrelk\\Viewer.1.exe", "Viewer.1"},
                {"no folder, no extension", "viewer", "viewer"}};
    for (const auto& row : rows)
        EXPECT_EQ(PluginManager::getApplicationName(QString::fromUtf8(row.path)), QString::fromUtf8(row.expected))
            << "case " << row.name;
}

TEST_F(ShellRecords, InstalledPluginsIsTheUpperCaseIdWithoutTrailingSlash)
{
    ASSERT_TRUE(startToSettings());
    application().applicationStarted();

    QSettings written(userSettingsPath(), QSettings::IniFormat);
    EXPECT_EQ(written.value("Plugins/InstalledPlugins").toString(),
              QStringLiteral("{4B5D7A2B-D452-4F3F-8C59-E15EF85750E9}"));
}

TEST_F(ShellRecords, SameScreenshotFolderIsAnnouncedOnce)
{
    QSignalSpy changes(&application(), &PluginManager::screenshotFolderChanged);
    application().setScreenshotImageFolder("/tmp/shots");
    application().setScreenshotImageFolder("/tmp/shots");
    // ASSERT, because the next line reads entry 0, which exists only if the signal came.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toString(), QStringLiteral("/tmp/shots"));
    EXPECT_EQ(application().getScreenshotImageFolder(), QStringLiteral("/tmp/shots"));
}

} // namespace
} // namespace kyd::test
