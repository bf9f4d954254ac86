/*
 * Follows the kernel objects that PluginManager makes from the settings through to the shut-down:
 * cache folders, material table, mesh loaders and managers. The usual path is to write the
 * settings file, run startToSettings, call createModel and end with applicationFinished. The
 * engine and the cache folder come from that file, so it must be written before the start, and
 * table rows each build a PluginManager of their own. The loader case uses the fixture's
 * application and finish() instead. The last case makes createModel fail and checks that the
 * shut-down still clears up.
 */
#include "kydShellFixture.h"

#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/loading/kydFBXLoader.h"
#include "kernel/loading/kydNewVrmlLoader.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "viewer/search/kydDMSearchEngine.h"

#include "controlcenter/settings/KydSettingsRegistry.h"
#include "drivers/fbx/oxFBXMeshDriver.h"
#include "drivers/vrml/oxVrmlMeshDriver.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/io/oxObjMeshDriver.h"
#include "scenegraph/states/oxMaterialState.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>

#include <vector>

namespace kyd::test {
namespace {

using ShellKernelObjects = ShellTest;

// Linux shows each thread of the process as a folder under /proc/self/task, so the number of
// entries without . and .. is the number of threads.
int threadCount()
{
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The list belongs to the process-wide oxIoManager and comes back by reference, so changes made by
// createModel show through it. A caller who wants to compare before and after has to keep the
// size, not the reference.
const std::vector<ox::oxCoreMeshDriver*>& drivers()
{
    return ox::oxIoManager::get().getMeshManager().getDrivers();
}

TEST_F(ShellKernelObjects, CacheFolderIsKeptOnlyWhenItExists)
{
    const struct {
        const char* name;
        bool exists;
    } rows[] = {{"missing folder takes the default", false}, {"existing folder is kept", true}};
    for (const auto& row : rows) {
        const QString folder = mFolders.path(QString("cache-") + (row.exists ? "here" : "gone"));
        if (row.exists)
            QDir().mkpath(folder);
        // Written before the start, which reads the folder from here.
        writeFile(userSettingsPath(), "[General]\nsettingsVersion=1\n[DBCache]\ncacheDirectory=" + folder.toUtf8() + "\n");
        PluginManager application;
        QTranslator translator;
        QString error;
        // The registry's own check repairs a missing folder by creating it;
        // the model's check sees the folder as the file had it.
        ASSERT_TRUE(startToSettings(application, translator, &error)) << error.toStdString();
        if (!row.exists)
            QDir(folder).removeRecursively();
        EXPECT_TRUE(application.createModel(mFolders.path("bin/").toStdString())) << "case " << row.name;
        const QString expected =
            row.exists ? folder : KydSettingsRegistry::GetDefaultSettingsValue("DBCache/cacheDirectory");
        // The setting itself has to name the folder in use: after a fallback it holds the default,
        // no longer the path that is gone.
        EXPECT_EQ(application.getSettings().value("DBCache/cacheDirectory").toString(), expected)
            << "case " << row.name;
        // Both subfolders are expected under the folder finally chosen, so a fallback has to be
        // settled before they are made.
        EXPECT_TRUE(QDir(expected + "/DMCache").exists()) << "case " << row.name;
        EXPECT_TRUE(QDir(expected + "/ThumbnailCache").exists()) << "case " << row.name;
        application.applicationFinished();
    }
}

TEST_F(ShellKernelObjects, EngineSettingChoosesTheMaterialTable)
{
    const struct {
        const char* engine;
        bool noGpuTable;
    } rows[] = {{"deferred", false},
                // Without a software engine in the build, OpenGL draws and
                // keeps its table.
                {"software", oxDMRenderer::HasEngine(oxDMRenderer::SoftwareEngine)}};
    for (const auto& row : rows) {
        writeFile(userSettingsPath(), QByteArray("[General]\nsettingsVersion=1\nengine=") + row.engine + "\n");
        PluginManager application;
        QTranslator translator;
        QString error;
        ASSERT_TRUE(startToSettings(application, translator, &error)) << error.toStdString();
        ASSERT_TRUE(application.createModel(mFolders.path("bin/").toStdString()));
        ASSERT_NE(application.getMaterialManager(), nullptr);
        // The renderer is not initialized in this case, so the table has to be chosen from the
        // engine setting by the time createModel returns.
        EXPECT_EQ(application.getMaterialManager()->hasNoGpuTable(), row.noGpuTable) << "engine " << row.engine;
        application.applicationFinished();
    }
}

// The kernel's loaders, never the libraries' own VRML and FBX drivers, read
// those files; they come after every library driver.
TEST_F(ShellKernelObjects, KernelLoadersReplaceTheLibraryDrivers)
{
    ASSERT_TRUE(startToSettings());
    // Taken after the start and before createModel. An equal size afterwards, with the kernel's
    // two loaders at the end, means that they took the place of two drivers rather than being
    // added to them.
    const size_t before = drivers().size();
    ASSERT_TRUE(application().createModel(mFolders.path("bin/").toStdString()));

    const auto& registry = drivers();
    ASSERT_EQ(registry.size(), before);
    // The order is fixed too: VRML is last but one, FBX last.
    EXPECT_EQ(registry[registry.size() - 2], application().getVrmlLoader());
    EXPECT_EQ(registry[registry.size() - 1], application().getFBXLoader());
    // Stops before the last two places, which were checked above. The sum on the left avoids a
    // subtraction from the unsigned size, which would wrap for a list shorter than two.
    for (size_t i = 0; i + 2 < registry.size(); ++i) {
        EXPECT_EQ(dynamic_cast<ox::oxVrmlMeshDriver*>(registry[i]), nullptr) << "driver " << i;
        EXPECT_EQ(dynamic_cast<ox::oxFBXMeshDriver*>(registry[i]), nullptr) << "driver " << i;
    }

    const ox::oxMaterialState* expected = application().getMaterialManager()->getDefaultMaterial();
    ASSERT_NE(expected, nullptr);
    // The cast finds the driver by type, wherever it stands in the list; with several matches the
    // last one is kept.
    ox::oxObjMeshDriver* obj = nullptr;
    for (ox::oxCoreMeshDriver* driver : registry)
        if (auto* match = dynamic_cast<ox::oxObjMeshDriver*>(driver))
            obj = match;
    ASSERT_NE(obj, nullptr);
    // Materials are compared by value, not by address, so a driver may hold a copy of its own.
    EXPECT_TRUE(*obj->getDefaultMaterial() == *expected);
    EXPECT_TRUE(obj->isCompatibilityMaximized());
    EXPECT_TRUE(*application().getVrmlLoader()->getDefaultMaterial() == *expected);
    EXPECT_TRUE(*application().getFBXLoader()->getDefaultMaterial() == *expected);

    // The registry reference and the expected material are not used beyond this point, since the
    // shut-down may take what they refer to.
    finish();
    EXPECT_EQ(application().getVrmlLoader(), nullptr);
    EXPECT_EQ(application().getFBXLoader(), nullptr);
}

// What createModel and initializeRenderer make lives until the end of the
// application, where each goes once, the illustrate views with them; the
// gizmo manager needs an engine.
TEST_F(ShellKernelObjects, ManagersLiveFromModelCreationToTheEnd)
{
    // Both rows expect a renderer: where the build has no software engine, OpenGL draws in its
    // place.
    const struct {
        const char* engine;
        bool renderer;
    } rows[] = {{"deferred", true}, {"software", true}};
    for (const auto& row : rows) {
        writeFile(userSettingsPath(), QByteArray("[General]\nsettingsVersion=1\nengine=") + row.engine + "\n");
        PluginManager application;
        QTranslator translator;
        QString error;
        ASSERT_TRUE(startToSettings(application, translator, &error)) << error.toStdString();
        ASSERT_TRUE(application.createModel(mFolders.path("bin/").toStdString()));
        EXPECT_NE(application.getFeatureManager(), nullptr) << "engine " << row.engine;
        EXPECT_NE(application.getThumbnailManager(), nullptr) << "engine " << row.engine;
        EXPECT_NE(application.getKeyPressWatcher(), nullptr) << "engine " << row.engine;
        ASSERT_NE(application.getSearchEngine(), nullptr) << "engine " << row.engine;
        EXPECT_EQ(application.getSearchEngine()->getSearchEngineName(), "DM Search Engine");
        EXPECT_EQ(application.getCurrentSearchEngine(), nullptr) << "current only once set up";
        // createModel only makes the search engine; this separate call makes it the current one.
        application.setupSearchEngine();
        EXPECT_EQ(application.getCurrentSearchEngine(), application.getSearchEngine()) << "engine " << row.engine;
        EXPECT_EQ(application.initializeRenderer(), row.renderer) << "engine " << row.engine;
        EXPECT_EQ(application.getGizmoManager() != nullptr, row.renderer) << "engine " << row.engine;
        // A QPointer turns null when its QObject is destroyed, so it can still be asked after the
        // shut-down whether the view went; a plain pointer would dangle.
        const QPointer<IllustrateData> view =
            application.editIllustrateData(application.createIllustrateData(-1, IllustrateId(0)));
        ASSERT_FALSE(view.isNull());

        application.applicationFinished();
        EXPECT_TRUE(view.isNull()) << "engine " << row.engine;
        EXPECT_TRUE(application.getIllustrateDatas().empty()) << "engine " << row.engine;
        // The PluginManager outlives its managers here. Its getters have to give null after the
        // end, not the addresses of deleted objects.
        EXPECT_EQ(application.getFeatureManager(), nullptr) << "engine " << row.engine;
        EXPECT_EQ(application.getThumbnailManager(), nullptr) << "engine " << row.engine;
        EXPECT_EQ(application.getKeyPressWatcher(), nullptr) << "engine " << row.engine;
        EXPECT_EQ(application.getSearchEngine(), nullptr) << "engine " << row.engine;
        EXPECT_TRUE(application.getSearchEngines().empty()) << "engine " << row.engine;
        EXPECT_EQ(application.getCurrentSearchEngine(), nullptr) << "engine " << row.engine;
        EXPECT_EQ(application.getGizmoManager(), nullptr) << "engine " << row.engine;
        EXPECT_EQ(application.getDMRenderer(), nullptr) << "engine " << row.engine;
    }
}

// The kernel's worker pool belongs to the application object and goes with
// it; every other thread is gone once the shut-down has ended.
TEST_F(ShellKernelObjects, ThumbnailFolderThatCannotBeMadeFailsAndShutDownStillCompletes)
{
    const QString cache = mFolders.path("cache");
    QDir().mkpath(cache);
    // A plain file under this name keeps a folder from being made there, whatever the user's
    // permissions. The cache folder around it exists, so it is kept and the default, where the
    // folder could be made, is not taken.
    writeFile(cache + "/ThumbnailCache", "a file where the folder should be");
    writeFile(userSettingsPath(), "[General]\nsettingsVersion=1\n[DBCache]\ncacheDirectory=" + cache.toUtf8() + "\n");
    // Counted before the application exists and again after the block has destroyed it; inside the
    // block the worker pool would still be in the count.
    const int threadsBefore = threadCount();
    {
        PluginManager application;
        QTranslator translator;
        QString error;
        ASSERT_TRUE(startToSettings(application, translator, &error)) << error.toStdString();
        EXPECT_FALSE(application.createModel(mFolders.path("bin/").toStdString()));
        // The end is called although createModel failed, so it has to cope with a model that was
        // only partly built.
        application.applicationFinished();

        EXPECT_TRUE(application.areLibrariesTerminated());
        EXPECT_EQ(application.getDMManager(), nullptr);
        EXPECT_EQ(application.getMaterialManager(), nullptr);
        // A second end finds nothing left to do.
        application.applicationFinished();
    }
    EXPECT_EQ(threadCount(), threadsBefore);
}

} // namespace
} // namespace kyd::test
