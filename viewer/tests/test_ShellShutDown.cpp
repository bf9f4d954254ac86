#include "kydShellFixture.h"

#include "kernel/loading/kydTesselationInfos.h"
#include "kernel/model/oxDMManager.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/testsupport/oxTestMeshDriver.h"
#include "system/oxLog.h"
#include "system/oxSystem.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>

#include <atomic>
#include <future>
#include <cstdio>

namespace kyd::test {
namespace {

// A load that asks the GUI thread something before it ends, as a load
// asking the user would.
class GuiQuestionDriver : public ox::test::oxTestMeshDriver {
public:
    GuiQuestionDriver() : oxTestMeshDriver({"guiwait"}) {}

    [[nodiscard]] bool loadMeshes(std::vector<ox::oxPointer<ox::oxObject>>& out, const std::string& fileName,
                                  ox::oxProgressNotifierInterface* notifier, const ox::oxVariantMapImpl& options,
                                  ox::oxCatalog<ox::oxImage>& images) override
    {
        // A queued call and a promise rather than a blocking queued call: the
        // hand-over then goes through primitives ThreadSanitizer sees (Qt's
        // own semaphore is not instrumented), and the wait is the same.
        std::promise<void> reply;
        std::future<void> replied = reply.get_future();
        QMetaObject::invokeMethod(qApp, [this, &reply] { answered = true; reply.set_value(); }, Qt::QueuedConnection);
        replied.wait();
        return oxTestMeshDriver::loadMeshes(out, fileName, notifier, options, images);
    }
    std::atomic<bool> answered{false};
};

// A load that never ends.
class EndlessDriver : public ox::test::oxTestMeshDriver {
public:
    EndlessDriver() : oxTestMeshDriver({"endless"}) {}

    [[nodiscard]] bool loadMeshes(std::vector<ox::oxPointer<ox::oxObject>>&, const std::string&,
                                  ox::oxProgressNotifierInterface*, const ox::oxVariantMapImpl&,
                                  ox::oxCatalog<ox::oxImage>&) override
    {
        for (;;)
            QThread::msleep(10);
    }
};

// The test keeps its own start of the scene graph, so that its driver can
// leave the registry after the application has stopped the libraries.
class ShellShutDown : public ShellTest {
protected:
    void SetUp() override
    {
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxSceneGraph();
    }
    void TearDown() override
    {
        ox::terminateOxSceneGraph();
        ox::terminateOxSystem();
    }

    void startLoadThrough(ox::oxCoreMeshDriver& driver, const QString& name)
    {
        ASSERT_TRUE(startToSettings());
        ASSERT_TRUE(application().createModel(mFolders.path("bin/").toStdString()));
        ox::oxIoManager::edit().editMeshManager().registerDriver(&driver, false);
        const QString file = mFolders.path(name);
        writeFile(file, "model");
        ASSERT_EQ(application().getDMManager()->startAsyncLoad({file}, kydTesselationInfos(), nullptr),
                  oxDMManager::OX_LOAD_OK);
    }
};

TEST_F(ShellShutDown, LoadWaitingForTheGuiThreadDoesNotHangTheExit)
{
    GuiQuestionDriver driver;
    startLoadThrough(driver, "model.guiwait");

    QElapsedTimer exit;
    exit.start();
    finish();

    EXPECT_TRUE(driver.answered);
    EXPECT_LT(exit.elapsed(), 10000);
    EXPECT_TRUE(application().areLibrariesTerminated());
    ox::oxIoManager::edit().editMeshManager().unregisterDriver(&driver);
}

void echoRecord(const std::string& text, ox::oxLogType, const std::string&, void*)
{
    std::fprintf(stderr, "record: %s\n", text.c_str());
}

TEST_F(ShellShutDown, LoadThatNeverEndsEndsTheProcessAfterTheLimit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            EndlessDriver driver;
            startLoadThrough(driver, "model.endless");
            ox::oxLog::edit().installCustomHandler(&echoRecord, nullptr);
            application().setLoadWaitLimitMs(300);
            finish();
        },
        ::testing::ExitedWithCode(PluginManager::kLoadHangExitCode), "record: The model load did not end within 300 ms");
}

} // namespace
} // namespace kyd::test
