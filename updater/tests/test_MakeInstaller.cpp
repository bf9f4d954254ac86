// The installers that scripts/make-installer.sh makes: the version the
// updater reads from them, and the tree they unpack for the user.

#include "oxUpdaterTestTools.h"

#include "updater/FourPartVersion.h"

#include <QtCore/QDir>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(MakeInstaller, TheInstallerCarriesItsVersionAndUnpacksIntoTheUsersFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkpath("tree/lib"));
    ASSERT_TRUE(QDir(folder.path()).mkpath("home"));
    ASSERT_TRUE(oxUpdaterTest::writeFile(folder.filePath("tree/lib/libKydViewer.so"), "FileVersion=2.4.4380.1"));
    const QString installer = folder.filePath("Qor Viewer.run");
    ASSERT_TRUE(oxUpdaterTest::runTool(OX_MAKE_INSTALLER, {folder.filePath("tree"), "2.4.4380.1", installer}));
    EXPECT_EQ(ox::readFileVersion(installer.toStdString()), "2.4.4380.1");
    EXPECT_FALSE(oxUpdaterTest::runTool(OX_MAKE_INSTALLER, {folder.filePath("tree"), "2.4.x", installer + "2"}));
    EXPECT_FALSE(oxUpdaterTest::runTool(OX_MAKE_INSTALLER, {folder.filePath("tree"), "2.4.4380", installer + "2"}));

    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", folder.filePath("home"));
    run.setProcessEnvironment(environment);
    run.start(installer, QStringList());
    ASSERT_TRUE(run.waitForFinished(20000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_EQ(oxUpdaterTest::readFile(folder.filePath("home/.local/opt/3dtrelk/lib/libKydViewer.so")),
              "FileVersion=2.4.4380.1");
}

} // namespace
