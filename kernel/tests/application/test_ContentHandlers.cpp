/*
 * Checks how the application shares out files among content handlers, for loading and saving, and
 * how it keeps its search engines. TestHandler loads nothing: it records the file names it is
 * given, and tests compare those with what they expect. HandlerFixture registers a mesh and a
 * project handler, between which loadScenes chooses by extension. Starting a load or a save also
 * installs the chosen handler as a frame updater, which tests detect by a further install being
 * refused.
 */
#include "kydTestApplication.h"

#include "kernel/document/kydContentHandler.h"
#include "kernel/search/kydSearchEngine.h"
#include "kernel/search/kydSearchEngineListener.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyd::test {
namespace {

class TestHandler : public kydContentHandler {
public:
    TestHandler(std::vector<QString> formats, bool project) : mFormats(std::move(formats)), mProject(project) {}

    void cancelTreatment() override {}
    void requestloadScenes(const QStringList& files, const oxDMComponentId&) override { loaded.append(files); }
    void saveScene(const QString& fileName) override { saved.append(fileName); }
    const std::vector<QString>& getSupportedFormats() const override { return mFormats; }
    bool isTrelkContentHandler() const override { return mProject; }

    QStringList loaded;
    QStringList saved;

private:
    std::vector<QString> mFormats;
    bool mProject;
};

// Mesh and project handlers registered with a test application.
struct HandlerFixture {
    HandlerFixture()
    {
        application.registerContentHandler(&mesh);
        application.registerContentHandler(&project);
    }
    TestApplication application;
    TestHandler mesh{{"obj", "stl", "wrl", "gz"}, false};
    TestHandler project{{"qor3d", "trelk"}, true};
};

// Counted in the log as spelled here, double space included, so a change to the application's text
// has to be made here too.
constexpr const char* kMergeWarning = "Unable to load and merge files with qor3d format and CAD  format";
constexpr const char* kOneProjectWarning = "Unable to load more one qor3D file, 3DTrelk Qor will load the first one";

struct LoadRow {
    const char* name;
    QStringList files;
    bool answer;
    QStringList toMesh;
    QStringList toProject;
    int mergeWarnings;
    int projectWarnings;
};

TEST(ApplicationLoadScenes, EachHandlerGetsOnlyTheFilesItServes)
{
    // A project file wins over mesh files wherever it stands in the list, and of two projects the
    // first is loaded; both cases log one warning. Files without a handler are passed over, and
    // the load fails when none is left. Extensions match in capitals too, while the path reaches
    // the handler unchanged.
    const std::vector<LoadRow> rows = {
        {"mesh then project", {"/m/a.obj", "/m/p.qor3d"}, true, {}, {"/m/p.qor3d"}, 1, 0},
        {"project then mesh", {"/m/p.qor3d", "/m/a.obj"}, true, {}, {"/m/p.qor3d"}, 1, 0},
        {"two projects", {"/m/p.qor3d", "/m/q.qor3d"}, true, {}, {"/m/p.qor3d"}, 0, 1},
        {"two meshes", {"/m/a.obj", "/m/b.stl"}, true, {"/m/a.obj", "/m/b.stl"}, {}, 0, 0},
        {"unknown after known", {"/m/a.obj", "/m/x.abc"}, true, {"/m/a.obj"}, {}, 0, 0},
        {"unknown only", {"/m/x.abc"}, false, {}, {}, 0, 0},
        {"capitals and backslashes", {"C:\\Models\\PART.OBJ"}, true, {"C:\\Models\\PART.OBJ"}, {}, 0, 0},
        {"compressed vrml", {"/m/scene.wrl.gz"}, true, {"/m/scene.wrl.gz"}, {}, 0, 0},
        {"project with dotted folder", {"/m.x/p.QOR3D"}, true, {}, {"/m.x/p.QOR3D"}, 0, 0},
    };
    for (const LoadRow& row : rows) {
        ox::test::oxTestLogCapture log;
        // Each row needs a new application, because the handlers keep their lists and an accepted
        // load leaves the status at loading.
        HandlerFixture fixture;
        EXPECT_EQ(fixture.application.loadScenes(row.files, false, oxDMComponentId()), row.answer)
            << "case " << row.name;
        EXPECT_EQ(fixture.mesh.loaded, row.toMesh) << "case " << row.name;
        EXPECT_EQ(fixture.project.loaded, row.toProject) << "case " << row.name;
        EXPECT_EQ(log.count(kMergeWarning), row.mergeWarnings) << "case " << row.name;
        EXPECT_EQ(log.count(kOneProjectWarning), row.projectWarnings) << "case " << row.name;
        EXPECT_EQ(fixture.application.getApplicationStatus().type, row.answer ? AppStatusLoading : AppStatusIdle)
            << "case " << row.name;
    }
}

TEST(ApplicationLoadScenes, LogsTheCountAndExtensionsAndInstallsTheHandler)
{
    ox::test::oxTestLogCapture log;
    HandlerFixture fixture;
    ASSERT_TRUE(fixture.application.loadScenes({"/m/a.STP", "/m/b.obj"}, true, oxDMComponentId()));
    // The extensions are lower-cased and joined without a separator, so STP and obj give stpobj.
    // stp is listed although neither handler serves it.
    EXPECT_EQ(log.count("Loading 2 files: stpobj"), 1);
    EXPECT_EQ(fixture.application.clearCount, 1);
    EXPECT_TRUE(fixture.application.getLastLoadingClearFlag());
    // Installed as frame updater once, however often it loads.
    EXPECT_TRUE(fixture.application.loadScenes({"/m/c.obj"}, false, oxDMComponentId()));
    EXPECT_EQ(log.count("Loading 1 file : obj"), 1);
    EXPECT_FALSE(fixture.application.installFrameUpdater(&fixture.mesh));
}

TEST(ApplicationLoadScenes, AClearingLoadThatNoHandlerTakesLeavesTheModel)
{
    HandlerFixture fixture;
    // Clearing is asked for, but neither file has a handler, so the load is refused before the
    // model is cleared. One served file, as in the second call, is enough for the clear to happen.
    EXPECT_FALSE(fixture.application.loadScenes({"/m/x.abc", "/m/y.zae"}, true, oxDMComponentId()));
    EXPECT_EQ(fixture.application.clearCount, 0);
    EXPECT_EQ(fixture.application.getApplicationStatus(), AppStatus());
    EXPECT_TRUE(fixture.application.loadScenes({"/m/x.abc", "/m/a.obj"}, true, oxDMComponentId()));
    EXPECT_EQ(fixture.application.clearCount, 1);
}

TEST(ApplicationLoadScenes, EmptyListChangesNothing)
{
    HandlerFixture fixture;
    fixture.application.loadScenes({"/m/a.obj"}, false, oxDMComponentId());
    // The status is put back by hand, so that a change made by the empty load would show. The
    // clear flag read below is still the false of the first load, not the true passed with the
    // empty list.
    fixture.application.setApplicationStatus(AppStatus());
    EXPECT_FALSE(fixture.application.loadScenes({}, true, oxDMComponentId()));
    EXPECT_FALSE(fixture.application.getLastLoadingClearFlag());
    EXPECT_EQ(fixture.application.getApplicationStatus(), AppStatus());
    EXPECT_EQ(fixture.application.clearCount, 0);
}

TEST(ApplicationContentHandlers, RegistrationKeepsTheFirstHandlerOfAFormat)
{
    TestApplication application;
    TestHandler first{{"stl"}, false};
    TestHandler second{{"obj", "stl"}, false};
    EXPECT_FALSE(application.registerContentHandler(nullptr));
    EXPECT_TRUE(application.registerContentHandler(&first));
    // False means that a format was already taken, not that nothing was registered: stl stays with
    // first, while obj goes to second.
    EXPECT_FALSE(application.registerContentHandler(&second));
    EXPECT_EQ(application.getContentHandler("a.stl"), &first);
    EXPECT_EQ(application.getContentHandler("a.obj"), &second);
    std::vector<QString> extensions;
    application.getModelFileExtensions(extensions);
    // stl was registered before obj, so the list comes in name order, and the format both handlers
    // offer appears once.
    EXPECT_EQ(extensions, (std::vector<QString>{"obj", "stl"}));
    EXPECT_TRUE(application.unregisterContentHandler(&second));
    EXPECT_FALSE(application.unregisterContentHandler(&second));
    EXPECT_EQ(application.getContentHandler("a.obj"), nullptr);
}

TEST(ApplicationContentHandlers, SaveNeedsAHandlerServingTheSaveFormat)
{
    HandlerFixture fixture;
    TestApplication& application = fixture.application;
    EXPECT_FALSE(application.canSave());
    EXPECT_FALSE(application.saveScene("/m/p.qor3d"));

    // From here on the save format has a handler, so the refusals below have other reasons: an
    // empty name, an extension that is served but is not the save format, and one that is not
    // served.
    application.setSaveFormat("qor3d");
    EXPECT_TRUE(application.canSave());
    EXPECT_FALSE(application.saveScene(""));
    EXPECT_FALSE(application.saveScene("/m/a.obj"));
    EXPECT_FALSE(application.saveScene("/m/a.xyz"));
    EXPECT_TRUE(application.saveScene("/m/p.qor3d"));
    // A single entry shows that the refused names did not reach the handler.
    EXPECT_EQ(fixture.project.saved, QStringList{"/m/p.qor3d"});
    EXPECT_FALSE(application.installFrameUpdater(&fixture.project));

    // The save format is matched with its case, unlike the extensions of files to load.
    application.setSaveFormat("QOR3D");
    EXPECT_FALSE(application.canSave());
}

TEST(ApplicationContentHandlers, ClearCurrentRemovesOnlyTheFirstHandler)
{
    HandlerFixture fixture;
    struct Plain : kydFrameUpdater {
        void onFrameUpdate() override { ++frames; }
        void cancelTreatment() override {}
        int frames = 0;
    } plain;
    TestApplication& application = fixture.application;
    application.installFrameUpdater(&plain);
    application.installFrameUpdater(&fixture.mesh);
    application.installFrameUpdater(&fixture.project);
    // plain was installed first but is no content handler, so it is passed over and mesh is
    // removed. Installing again answers true for the updater that was gone and false for those
    // still there.
    application.clearCurrentContentHandler();
    EXPECT_TRUE(application.installFrameUpdater(&fixture.mesh));
    EXPECT_FALSE(application.installFrameUpdater(&fixture.project));
    EXPECT_FALSE(application.installFrameUpdater(&plain));
}

class TestEngine : public kydSearchEngine {
public:
    TestEngine(const QString& name, bool ready) : kydSearchEngine(name), mReady(ready) {}
    const kydSearchResult* findResult(const QString&) override { return nullptr; }
    const kydSearchResult* getCurrentResult() const override { return nullptr; }
    bool initSearchEngineDB() override
    {
        ++inits;
        return mReady;
    }
    void clearSearchEngine() override { ++clears; }
    kydSearchCompleter* getSearchCompleter() const override { return nullptr; }
    int inits = 0;
    int clears = 0;

private:
    bool mReady;
};

struct SearchRecorder : kydSearchEngineListener {
    void onSearchEngineChanged() override { ++changed; }
    void onSearchEnginesDBInitialized() override { ++initialised; }
    int changed = 0;
    int initialised = 0;
};

TEST(ApplicationSearchEngines, RegistryAndCurrentEngine)
{
    TestApplication application;
    SearchRecorder listener;
    application.registerSearchEngineListener(&listener);
    TestEngine model("model", true), other("other", false), sameName("model", true);

    // With no engine registered nothing can fail, so the answer is true and the listener is still
    // told.
    EXPECT_TRUE(application.initSearchEnginesDB());
    EXPECT_EQ(listener.initialised, 1);

    EXPECT_FALSE(application.registerSearchEngine(nullptr));
    EXPECT_TRUE(application.registerSearchEngine(&model));
    EXPECT_FALSE(application.registerSearchEngine(&model));
    EXPECT_FALSE(application.registerSearchEngine(&sameName));
    EXPECT_TRUE(application.registerSearchEngine(&other));
    EXPECT_EQ(application.getCurrentSearchEngine(), nullptr);

    // The name is registered, but this object is not the engine behind it, so the change is
    // refused.
    EXPECT_FALSE(application.changeSearchEngine(&sameName));
    EXPECT_TRUE(application.changeSearchEngine(QStringLiteral("other")));
    EXPECT_EQ(listener.changed, 1);
    // Choosing the engine that is already current succeeds without a second notice.
    EXPECT_TRUE(application.changeSearchEngine(&other));
    EXPECT_EQ(listener.changed, 1);
    EXPECT_FALSE(application.changeSearchEngine(QString()));
    EXPECT_FALSE(application.changeSearchEngine(QStringLiteral("none")));

    // other answers false, which makes the whole answer false although model succeeds. Both counts
    // are 1 because the earlier call came before either was registered.
    EXPECT_FALSE(application.initSearchEnginesDB());
    EXPECT_EQ(model.inits, 1);
    EXPECT_EQ(other.inits, 1);
    application.clearSearchEngines();
    EXPECT_EQ(model.clears + other.clears, 2);

    // Removing the current engine leaves none chosen, and that counts as a change: the listener's
    // count goes from 1 to 2.
    EXPECT_TRUE(application.unregisterSearchEngine(&other));
    EXPECT_EQ(application.getCurrentSearchEngine(), nullptr);
    EXPECT_EQ(listener.changed, 2);
    EXPECT_FALSE(application.unregisterSearchEngine(&other));
}

} // namespace
} // namespace kyd::test
