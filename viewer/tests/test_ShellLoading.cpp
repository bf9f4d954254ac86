/*
 * Drives model loads through a test viewer and checks what they leave in the project, the model,
 * the messages and the search engine. A request only queues files; the work advances in
 * onFrameUpdate, so a test asks for files, pumps frames until the handler stops running and then
 * asserts. The queue is served from its back, which is why expected orders run against the order
 * of the request. The earlier tests read files they write themselves, while most of the later ones
 * replace the load thread with a scripted handler keyed by path, so that codes, timing and order
 * are fixed without a disk.
 */
#include "kydViewerTestApp.h"

#include "viewer/search/kydDMSearchEngine.h"
#include "viewer/shell/KydRegularContentHandler.h"
#include "viewer/shell/KydTrelkContentHandler.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/document/kydDocument.h"
#include "kernel/document/kydProject.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/ThumbnailManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/SelectionReducer.h"
#include "kernel/tools/GizmoManager.h"
#include "kernel/testsupport/kydTestDatabase.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtCore/QtEndian>

#include <algorithm>
#include <functional>
#include <set>

namespace kyd::test {
namespace {

// A cube of eight corners per group name.
QByteArray cubeObj(const QStringList& objects)
{
    QByteArray text;
    // OBJ corner indices count through the whole file, not per group, so each cube is shifted by
    // the eight corners of every cube before it: {"left", "right"} gives offsets 0 and 8.
    int offset = 0;
    for (const QString& name : objects) {
        text += "g " + name.toUtf8() + "\n" + unitCubeObj(offset);
        offset += 8;
    }
    return text;
}

// Keeps one regular content handler registered with the viewer for the length of a test. Tests
// that need a handler with other settings unregister this one and register their own local one.
class ShellLoading : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        handler = std::make_unique<KydRegularContentHandler>(&viewer);
        ASSERT_TRUE(viewer.registerContentHandler(handler.get()));
    }
    void TearDown() override
    {
        // The viewer was given a bare pointer, so the handler is taken out of it before it is
        // destroyed, and both steps come before the base class tears the viewer down.
        viewer.unregisterContentHandler(handler.get());
        handler.reset();
        ViewerTest::TearDown();
    }

    // The extension in the name matters: it decides which reader, if any, takes the file.
    QString file(const QString& name, const QByteArray& text)
    {
        const QString path = mFolders.path("models/" + name);
        writeFile(path, text);
        return path;
    }
    // Frames until the run has ended, at most 30 s.
    void runFrames(KydRegularContentHandler& loader)
    {
        // Frames run on the test's own thread, and the short sleep leaves the load thread time to
        // work. The time limit turns a load that hangs into a failure. A failed ASSERT leaves only
        // this helper, not the test that called it.
        QElapsedTimer waited;
        waited.start();
        while (loader.isRunning() && waited.elapsed() < 30000) {
            viewer.onFrameUpdate();
            QThread::msleep(2);
        }
        ASSERT_FALSE(loader.isRunning()) << "the run did not end";
    }
    // Hands the files straight to the given loader, past viewer.loadScenes, so nothing sorts them
    // by format first and the loader need not be registered. An unsupported file thus reaches the
    // loader itself and gets the loader's message instead of the one from loadScenes.
    void request(KydRegularContentHandler& loader, const QStringList& files)
    {
        viewer.installFrameUpdater(&loader);
        loader.requestloadScenes(files, oxDMComponentId::null);
    }

    std::unique_ptr<KydRegularContentHandler> handler;
};

TEST_F(ShellLoading, ThreeFilesLoadLastFirstWithProgressInThirds)
{
    const QStringList files{file("a.obj", cubeObj({"a"})), file("b.obj", cubeObj({"b"})),
                            file("c.obj", cubeObj({"c"}))};
    ASSERT_TRUE(viewer.loadScenes(files, true, oxDMComponentId::null));
    runFrames(*handler);
    EXPECT_EQ(viewer.editProject()->getLoadedFiles(), (std::vector<QString>{files[2], files[1], files[0]}));
    const std::vector<float>& progress = viewer.gui().progress;
    // The search compares floats exactly, so the loader has to report these very quotients: one
    // file of three done, then two of three.
    EXPECT_NE(std::find(progress.begin(), progress.end(), 1.0f / 3.0f), progress.end());
    EXPECT_NE(std::find(progress.begin(), progress.end(), 2.0f / 3.0f), progress.end());
    for (const auto& entry : viewer.gui().entries)
        ADD_FAILURE() << "no message expected: " << entry.title.toStdString() << " | " << entry.text.toStdString();
    EXPECT_EQ(viewer.gui().shown, 1) << "messages shown once at the end";
    // A default AppStatus stands for an idle viewer; a flag left set by the load would show up
    // here.
    EXPECT_EQ(viewer.getApplicationStatus(), AppStatus());
}

TEST_F(ShellLoading, AnUnknownExtensionIsReportedOnceAndTheNextFileLoads)
{
    const QString good = file("good.obj", cubeObj({"g"}));
    const QString bad = file("notes.xyz", "nothing");
    // The last suffix, "2", names no format, so the reader has to be found from the "OBJ" before
    // it, whatever its case.
    const QString copy = file("cube.OBJ.2", cubeObj({"c"}));
    // The bad file stands last and is therefore tried first, which shows that its failure does not
    // stop the two behind it. They follow as copy, then good.
    request(*handler, {good, copy, bad});
    runFrames(*handler);
    ASSERT_EQ(viewer.gui().entries.size(), 1u);
    EXPECT_EQ(viewer.gui().entries[0].title, "Unsupported file format or bad file type");
    EXPECT_EQ(viewer.gui().entries[0].level, 1);
    EXPECT_EQ(viewer.gui().entries[0].text, bad);
    EXPECT_EQ(viewer.editProject()->getLoadedFiles(), (std::vector<QString>{copy, good}))
        << "a second extension is read by the inner one";
    EXPECT_EQ(viewer.getDMManager()->getRootInstanceIds().size(), 2u) << "no model for the failed file";
}

// Given with files that load, a file that nothing reads is named with the
// load's messages, not only in the log.
TEST_F(ShellLoading, FilesThatNothingReadsAreNamedWithTheMessagesOfTheLoad)
{
    const QString good = file("good.obj", cubeObj({"g"}));
    const QString bad = file("notes.xyz", "nothing");
    // One readable file is enough for loadScenes to return true; the other is reported at the end
    // of the run and not through the return value.
    ASSERT_TRUE(viewer.loadScenes({bad, good}, true, oxDMComponentId::null));
    runFrames(*handler);
    ASSERT_EQ(viewer.gui().entries.size(), 1u);
    EXPECT_EQ(viewer.gui().entries[0].title, "Files not loaded (format not supported)");
    EXPECT_EQ(viewer.gui().entries[0].text, bad);
    EXPECT_EQ(viewer.gui().shown, 1) << "with the load's own messages, at its end";
    EXPECT_EQ(viewer.editProject()->getLoadedFiles(), std::vector<QString>{good});
}

TEST_F(ShellLoading, EveryGeometrySitsUnderALevelOfDetailNodeAndTheFirstViewIsActive)
{
    // Puts something on the undo stack beforehand, so that the count of 0 at the end shows that
    // the load emptied it and not merely that it added nothing.
    viewer.pushCommand(new QUndoCommand("before the load"));
    ASSERT_TRUE(viewer.loadScenes({file("pair.obj", cubeObj({"left", "right"}))}, true, oxDMComponentId::null));
    runFrames(*handler);

    int geometries = 0;
    // A std::function is used because the lambda calls itself by name. The walk relies on
    // oxStaticCast giving null for an object of another type, and the ASSERT inside leaves only
    // the current call.
    std::function<void(ox::oxSpatial*)> walk = [&](ox::oxSpatial* spatial) {
        if (auto* geometry = ox::oxStaticCast<ox::oxGeometry>(spatial)) {
            ++geometries;
            auto* lod = ox::oxStaticCast<ox::oxLODNode>(geometry->editParent());
            ASSERT_NE(lod, nullptr) << "a geometry outside a level-of-detail node";
            // The level-of-detail node has two slots, the geometry in the first and nothing in the
            // second. That empty slot is one reason why the walk tests a child for null before
            // going down.
            EXPECT_EQ(lod->getChild(0), geometry);
            EXPECT_EQ(lod->getNbChildren(), 2);
            EXPECT_EQ(lod->getChild(1), nullptr);
        }
        if (auto* node = ox::oxStaticCast<ox::oxNode>(spatial))
            for (int i = 0; i < node->getNbChildren(); ++i)
                if (node->getChild(i))
                    walk(node->getChild(i));
    };
    walk(viewer.getDMRenderer()->getModelRoot());
    EXPECT_EQ(geometries, 2);
    EXPECT_EQ(viewer.stack.count(), 0) << "a load cannot be undone";
    ASSERT_EQ(viewer.getIllustrateDatas().size(), 1u);
    EXPECT_EQ(viewer.getActiveIllustrateId(), viewer.getIllustrateDatas().front()->getIllustrateId());
    EXPECT_EQ(viewer.getApplicationStatus(), AppStatus());
}

// Selection, ghosting and their reductions read each node's render state:
// every node of a loaded model carries it, and the reduction of all its ids
// keeps the files' roots alone.
TEST_F(ShellLoading, EveryLoadedNodeCarriesItsRenderStateForTheSelection)
{
    ASSERT_TRUE(viewer.loadScenes({file("pair.obj", cubeObj({"left", "right"})), file("one.obj", cubeObj({"single"}))},
                                  true, oxDMComponentId::null));
    runFrames(*handler);

    std::vector<oxDMInstanceId> ids;
    int without = 0;
    std::function<void(ox::oxSpatial*)> walk = [&](ox::oxSpatial* spatial) {
        // Three cases are told apart: no metadata counts as a fault, metadata with the null
        // instance id is accepted but adds nothing to the selection, and a real id is collected.
        const auto* metadata =
            ox::oxStaticCast<const RendererMetaData>(spatial->findMetadata(RendererMetaData::MetadataTypeId));
        if (!metadata)
            ++without;
        else if (metadata->getInstanceId() != oxDMInstanceId::null)
            ids.push_back(metadata->getInstanceId());
        if (auto* node = ox::oxStaticCast<ox::oxNode>(spatial))
            for (int i = 0; i < node->getNbChildren(); ++i)
                if (node->getChild(i))
                    walk(node->getChild(i));
    };
    ox::oxNode* root = viewer.getDMRenderer()->getModelRoot();
    // The walk starts at the children because the model root belongs to the renderer and not to a
    // loaded file.
    for (int i = 0; i < root->getNbChildren(); ++i)
        if (root->getChild(i))
            walk(root->getChild(i));
    EXPECT_EQ(without, 0) << "nodes without render state";

    // std::unique drops only neighbouring duplicates, so the ids are sorted first; several nodes
    // may carry the same instance id.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<oxDMInstanceId> roots = viewer.getDMManager()->getRootInstanceIds();
    std::sort(roots.begin(), roots.end());
    ASSERT_EQ(roots.size(), 2u);
    // There must be more ids than roots, or the reduction would have nothing to remove and the
    // check after it would prove little.
    EXPECT_GT(ids.size(), roots.size());
    std::vector<oxDMInstanceId> reduced;
    SelectionReducer(&viewer).reduceSelection(root, ids, reduced);
    // The roots were sorted above and the vectors are compared element by element, so the
    // reduction has to return them in ascending order as well.
    EXPECT_EQ(reduced, roots);
}

// The model's search engine finds loaded parts by the names the tree shows
// (an OBJ group carries no attribute), in name order, and refuses what it
// cannot evaluate with a toast and an empty result.
TEST_F(ShellLoading, TheSearchEngineFindsLoadedPartsByName)
{
    ASSERT_TRUE(viewer.loadScenes({file("parts.obj", cubeObj({"bracket_right", "plate", "bracket_left"}))}, true,
                                  oxDMComponentId::null));
    runFrames(*handler);
    kydDMSearchEngine& engine = *viewer.getSearchEngine();

    // The rows cover a plain substring, letter case (capitals find nothing), "or", "not" and a
    // word that no part has. For example "bracket not left" matches both brackets and then drops
    // bracket_left.
    const struct {
        const char* request;
        std::vector<QString> names;
    } rows[] = {
        {"bracket", {"bracket_left", "bracket_right"}},
        {"BRACKET", {}},
        {"plat", {"plate"}},
        {"bracket_r or plate", {"plate", "bracket_right"}},
        {"bracket not left", {"bracket_right"}},
        {"bolt", {}},
    };
    for (const auto& row : rows) {
        viewer.gui().toastLog.clear();
        const auto* result = static_cast<const kydDMSearchResult*>(engine.findResult(row.request));
        // The returned result has to be the very object the engine keeps as its current one, not a
        // copy.
        ASSERT_EQ(result, engine.getCurrentResult());
        std::vector<QString> names;
        for (int i = 0; i < int(result->getSearchMatchResults().size()); ++i)
            names.push_back(result->entry(i).name);
        // Only the expected names are sorted. The engine's own order is left alone, so {"plate",
        // "bracket_right"} becomes bracket_right, plate and a result in any other order fails.
        std::vector<QString> expected = row.names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << row.request;
        EXPECT_EQ(result->getTotalMatchNumber(), expected.size()) << row.request;
        ASSERT_EQ(viewer.gui().toastLog.size(), 1u) << row.request;
        EXPECT_TRUE(viewer.gui().toastLog[0].text.isEmpty()) << row.request << ": a toast still up is taken down";
    }

    // Each request fails for a different reason: an unclosed parenthesis, a field that does not
    // exist, and a character class left open in the regular expression. Each has its own message.
    const struct {
        const char* request;
        const char* toast;
    } refused[] = {
        {"(bracket", "Error parsing search request, please refer to the documentation"},
        {":nosuchfield = x", "Error parsing search request, field nosuchfield is unknown"},
        {"brac[ket", "Error parsing search request, request must be a valid regular expression"},
    };
    // A search that succeeds comes first, so an empty result afterwards shows that the refused
    // request replaced the old matches.
    for (const auto& row : refused) {
        (void)engine.findResult("bracket");
        // The successful search has put up a toast too, the empty one, so the log is emptied here
        // to leave the refusal's toast alone.
        viewer.gui().toastLog.clear();
        EXPECT_TRUE(engine.findResult(row.request)->hasNoResult()) << row.request;
        ASSERT_EQ(viewer.gui().toastLog.size(), 1u) << row.request;
        EXPECT_EQ(viewer.gui().toastLog[0].text, row.toast) << row.request;
    }
}

// A new document must not keep what pointed into the old model.
TEST_F(ShellLoading, AClearDropsTheOldModelsThumbnailRequestsAndGizmoObjects)
{
    ASSERT_TRUE(viewer.loadScenes({file("pair.obj", cubeObj({"left", "right"}))}, true, oxDMComponentId::null));
    runFrames(*handler);
    ViewerApp controller(&viewer);
    viewer.setGizmoManager(new GizmoManager(&viewer));
    GizmoManager& gizmos = *viewer.getGizmoManager();
    ox::oxNode* root = viewer.getDMRenderer()->getModelRoot();
    ASSERT_GT(root->getNbChildren(), 0);
    // The gizmo refers to a scene node and the thumbnail request below to an instance id. Both
    // belong to the model that is about to go.
    gizmos.showGizmo({root->getChild(0)});
    gizmos.setGizmoMode(ox::oxGizmoNode::TRANSLATE);
    ThumbnailManager& thumbnails = *viewer.getThumbnailManager();
    const uint32_t request = thumbnails.requestThumbnail(
        ThumbnailManager::Priority0, viewer.getDMManager()->getRootInstanceIds().front(), 32, 32, 0);
    // No frame runs between the request and the clear, so the request is still waiting; this check
    // makes sure that the clear has something to drop.
    ASSERT_TRUE(thumbnails.hasThumbnailRequest(request));
    controller.getUndoStack()->push(new QUndoCommand("before the clear"));

    viewer.clearViewerApp();
    EXPECT_FALSE(thumbnails.hasAnyRequest());
    EXPECT_TRUE(gizmos.isReferencedObjectEmpty());
    EXPECT_EQ(gizmos.getGizmoMode(), ox::oxGizmoNode::NONE);
    EXPECT_EQ(controller.getUndoStack()->count(), 0);
}

TEST_F(ShellLoading, PartsHiddenInAStreamAreHiddenInTheAutomaticFirstView)
{
    QSettings& settings = viewer.getSettings();
    settings.setValue("Formats/UseOxCoreFormats", true);
    settings.setValue("Import/LoadHiddenObjects", true);
    // Built once both settings are in place, this handler takes over from the fixture's, which was
    // created before them.
    KydRegularContentHandler streams(&viewer);
    viewer.unregisterContentHandler(handler.get());
    ASSERT_TRUE(viewer.registerContentHandler(&streams));

    ox::oxPointer<ox::oxNode> scene(new ox::oxNode);
    scene->SetName("assembly");
    for (const char* name : {"shown", "hiddenA", "hiddenB"}) {
        ox::oxPointer<ox::oxGeometry> part = ox::test::makeBoxGeometry({1, 1, 1});
        part->SetName(name);
        // Only the names that begin with h get the culling mode, so two of the three parts have to
        // turn up among the hidden instances of the first view.
        if (name[0] == 'h')
            part->setCullingMode(1);
        scene->attachChild(part.get());
    }
    const QString path = mFolders.path("models/assembly.veb");
    // The scene is saved by the mesh manager and not through file(), so the folder is made here
    // first.
    QDir().mkpath(mFolders.path("models"));
    ASSERT_TRUE(ox::oxIoManager::edit().editMeshManager().saveMesh(ox::oxPointer<ox::oxObject>(scene.get()),
                                                                   path.toStdString(), nullptr,
                                                                   ox::oxVariantMapImpl(), false));
    ASSERT_TRUE(viewer.loadScenes({path}, true, oxDMComponentId::null));
    runFrames(streams);
    // The handler is a local object and the viewer holds a bare pointer to it, so it is
    // unregistered before the scope ends.
    viewer.unregisterContentHandler(&streams);

    ASSERT_EQ(viewer.getIllustrateDatas().size(), 1u);
    const IllustrateData* view = viewer.getIllustrateData(viewer.getActiveIllustrateId());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getHiddenInstances().size(), 2u);
    EXPECT_EQ(viewer.stack.count(), 0);
}

// A scene of 40,000 nested nodes, as a hostile writer copies node records,
// is refused with the reason above the failed file instead of bringing the
// viewer down, as a stream or as a project's scene; the next file of a run
// of streams loads, and a refused project leaves the model as it was.
TEST_F(ShellLoading, AStreamNestedTooDeepIsRefusedWithItsReason)
{
    viewer.getSettings().setValue("Formats/UseOxCoreFormats", true);
    KydRegularContentHandler streams(&viewer);
    KydTrelkContentHandler projects(&viewer);
    viewer.unregisterContentHandler(handler.get());
    ASSERT_TRUE(viewer.registerContentHandler(&streams));
    ASSERT_TRUE(viewer.registerContentHandler(&projects));

    const std::vector<char> stream = ox::test::deepNodeChainBytes(40000);
    const std::vector<char> scene = ox::test::deepNodeChainBytes(40000, kydDocument::kAssemblyRoots);
    // A header, an index of the scene section alone, the section.
    QByteArray project = QByteArray("OX 3dTRELK V4.1").leftJustified(32, '\0');
    // The index is 24 bytes: a count of 4, then one entry of 20 made of the section id (4), its
    // offset (8) and its length (8). They are written at 0, 4, 8 and 16, little-endian whatever
    // the host.
    QByteArray entry(4 + 20, '\0');
    qToLittleEndian<quint32>(1, entry.data());
    qToLittleEndian<quint32>(kydDocument::SECTION_3D, entry.data() + 4);
    // The offset counts from the start of the file: 32 bytes of header and 24 of index put the
    // section at 56.
    qToLittleEndian<quint64>(quint64(project.size() + entry.size()), entry.data() + 8);
    qToLittleEndian<quint64>(quint64(scene.size()), entry.data() + 16);
    project += entry + QByteArray(scene.data(), int(scene.size()));

    const QString good = file("good.obj", cubeObj({"g"}));
    // The order of the rows matters. The first loads good.obj after its refused stream; the second
    // asks for the project alone and expects good.obj still to be there from the first.
    const struct {
        QString deep;
        QStringList run;
        const char* reason;
        const char* title;
    } rows[] = {
        {file("deep.veb", QByteArray(stream.data(), int(stream.size()))), {good}, "The scene stream could not be read",
         "Failed Load Files"},
        {file("deep.qor3d", project), {}, "The project could not be read", "Files not loaded (read failed)"},
    };
    for (const auto& row : rows) {
        viewer.gui().entries.clear();
        ASSERT_TRUE(viewer.loadScenes(row.run + QStringList{row.deep}, true, oxDMComponentId::null)) << row.title;
        QElapsedTimer waited;
        waited.start();
        // Either handler may be the one at work, so the loop waits for both. The project handler
        // has two states to watch: a project still pending and one being worked on.
        while ((streams.isRunning() || !projects.isIdle() || projects.isPending()) && waited.elapsed() < 30000) {
            viewer.onFrameUpdate();
            QThread::msleep(2);
        }
        ASSERT_FALSE(streams.isRunning() || projects.isPending()) << "the run did not end";

        std::vector<std::pair<std::string, std::string>> entries;
        for (const auto& shown : viewer.gui().entries)
            entries.emplace_back(shown.title.toStdString(), shown.text.toStdString());
        // The reason comes before the title that lists the file. The "(deep)" at its end is the
        // file's name without folder or extension, the same for deep.veb and deep.qor3d.
        const std::vector<std::pair<std::string, std::string>> expected{
            {"Loading Logs", std::string(row.reason) + ": nodes nest 40000 levels deep, more than 4000 (deep)"},
            {row.title, row.deep.toStdString()},
        };
        EXPECT_EQ(entries, expected);
        EXPECT_EQ(viewer.editProject()->getLoadedFiles(), std::vector<QString>{good}) << row.title;
    }
    viewer.unregisterContentHandler(&projects);
    viewer.unregisterContentHandler(&streams);
}

TEST_F(ShellLoading, StateWordsHoldEveryInstanceWithOneToSpare)
{
    // The counts lie on and just past a multiple of 32, and both must give three words. One word
    // per started 32 plus one more would give only 2 for 32 instances, so the lower count is the
    // one that pins the size.
    for (const uint32_t count : {32u, 33u}) {
        viewer.clearViewerApp();
        oxDMDatabase& database = viewer.getDMManager()->editDatabase();
        // An emptied model may keep instances of its own (the model root).
        const uint32_t kept = uint32_t(viewer.getDMManager()->getNbInstances());
        ASSERT_LE(kept, count);
        // Tops the model up to exactly count. The check above matters because a model that already
        // held more would make this loop add nothing.
        for (uint32_t i = kept; i < count; ++i)
            (void)addInstance(database, oxDMInstanceId::null);
        ASSERT_EQ(viewer.getDMManager()->getNbInstances(), count);
        // The instances went straight into the database without a load, so the step that follows a
        // complete load is called by hand before the state is read.
        viewer.updateAfterCompleteLoading(false);
        EXPECT_EQ(viewer.getInstanceState().size(), 3u) << count << " instances";
    }
}

TEST_F(ShellLoading, AClearRightAfterStartLogsEveryStepAndEndsIdle)
{
    ox::test::oxTestLogCapture log;
    viewer.clearViewerApp();
    const char* steps[] = {"Plugin manager clear called",
                           "Plugin manager clear : clear viewer application",
                           "Plugin manager clear : clear qor data",
                           "Plugin manager clear : clear DM manager",
                           "Plugin manager clear : clear DM renderer",
                           "Plugin manager clear : cancel thumbnail request",
                           "Plugin manager clear : scene dirty",
                           "Plugin manager clear : clear material manager",
                           "Plugin manager clear : reset actions state",
                           "Plugin manager clear : clear undo/undo widget",
                           "End plugin manager clear"};
    size_t at = 0;
    // Matches the steps as an ordered subsequence: other records may lie between them, but a
    // missing or misplaced step stops the advance. The index then stays on the first step not
    // found, which the failure message names.
    for (const auto& record : log.records())
        if (at < std::size(steps) && record.text == steps[at])
            ++at;
    EXPECT_EQ(at, std::size(steps)) << "missing or out of order from: " << steps[std::min(at, std::size(steps) - 1)];
    EXPECT_EQ(viewer.getApplicationStatus(), AppStatus());
    EXPECT_TRUE(viewer.getIllustrateDatas().empty());
    // An id of 0 means that no view is active. The next id being 1 shows that the numbering starts
    // over after a clear.
    EXPECT_EQ(viewer.getActiveIllustrateId(), 0u);
    EXPECT_EQ(viewer.acquireNextIllustrateId(), 1u);
}

TEST_F(ShellLoading, NativeStreamsAreServedOnlyWhenAskedForAndSomeFormatsNever)
{
    for (const bool core : {false, true}) {
        viewer.getSettings().setValue("Formats/UseOxCoreFormats", core);
        // A new handler is built for each value after the setting is written, so its list of
        // formats belongs to that value.
        const KydRegularContentHandler loader(&viewer);
        const std::vector<QString>& formats = loader.getSupportedFormats();
        auto served = [&formats](const char* format) {
            return std::find(formats.begin(), formats.end(), QString(format)) != formats.end();
        };
        EXPECT_TRUE(served("obj"));
        EXPECT_EQ(served("veb"), core);
        for (const char* never : {"vab", "oxs", "fx"})
            EXPECT_FALSE(served(never)) << never;
    }
}

// The load thread as a script: each file answers its chosen start and end
// codes and messages, and finishes only when the test lets it.
class ScriptedHandler : public KydRegularContentHandler {
public:
    // The defaults mean success at both ends with no messages. A code other than 0 in start
    // refuses the file before it runs; one in end is given when its result is collected.
    struct Answer {
        int start = 0;
        int end = 0;
        std::vector<QString> messages;
    };

    explicit ScriptedHandler(oxDMIApplication* application) : KydRegularContentHandler(application) {}

    std::map<QString, Answer> answers;
    std::vector<QString> started;
    std::vector<QString> ended;
    // Paths the model is said to hold already, as answered by isInModel.
    std::set<QString> held;
    // One switch for all files. While it is false the started file stays in progress and nothing
    // behind it can start.
    bool finished = true;

protected:
    int startLoad(const std::list<QString>& files, const kydTesselationInfos&) override
    {
        // The file to load is the last of the list. Looking it up with [] adds a default answer
        // for an unknown path, so files the test does not mention load without error.
        const int code = answers[files.back()].start;
        // A refused start leaves no trace in started or mRunning. If the loader asked for its end
        // all the same, the previous file's path would appear in ended a second time.
        if (code == 0) {
            started.push_back(files.back());
            mRunning = files.back();
        }
        return code;
    }
    bool isLoadFinished() const override { return finished; }
    bool isInModel(const QString& file) const override { return held.count(file) != 0; }
    int endLoad(const oxDMComponentId&, std::vector<QString>& messages) override
    {
        ended.push_back(mRunning);
        messages = answers[mRunning].messages;
        return answers[mRunning].end;
    }
    // No file refers to another one, so the queue holds just what the test asked for.
    void takeReferencedTasks(std::vector<LoadTask>& out) override { out.clear(); }

private:
    // Set by the last start that succeeded; endLoad takes its answer and its record from it.
    QString mRunning;
};

TEST_F(ShellLoading, EachCodeHasItsTitleLevelAndText)
{
    // Two different folders appear in the texts: the one from the settings in the titles of codes
    // 9 to 11, and the model manager's own in the text of code 6.
    const QString cache = viewer.getSettings().value("DBCache/cacheDirectory").toString();
    const QString dm = viewer.getDMManager()->getCacheDirName();
    // A null title marks codes 9 to 11, whose title is put together in the loop. Code 40 has no
    // meaning of its own and must read like 13. The abandons column is the return value that tells
    // the run to drop its remaining files.
    const struct {
        int code;
        const char* title;
        int level;
        QString text;
        bool abandons;
    } rows[] = {
        {1, "Unsupported file format or bad file type", 1, "/m/part.obj", false},
        {2, "Failed Load Files", 2, "/m/part.obj", false},
        {4, "Empty Files", 0, "/m/part.obj", false},
        {6, "3D Trelk Cache File Errors", 2,
         QString("Cache Folder in \"%1\" could not be created (for \"/m/part.obj\")").arg(dm), true},
        {7, "Already Loaded Files ", 0, "/m/part.obj", false},
        {8, "3D Trelk Cache File overflow (loading has been cancelled)", 1, "/m/part.obj", false},
        {9, nullptr, 0, "/m/part.obj", false},
        {10, nullptr, 0, "/m/part.obj", false},
        {11, nullptr, 0, "/m/part.obj", false},
        {12, "File is unreachable", 2, "/m/part.obj", false},
        {13, "Unknown load error", 2, "/m/part.obj", false},
        {40, "Unknown load error", 2, "/m/part.obj", false},
    };
    const char* folders[] = {"obj", "fbx", "fbxmedia"};
    for (const auto& row : rows) {
        viewer.gui().entries.clear();
        EXPECT_EQ(handler->handleLoadError(row.code, {}, "/m/part.obj"), row.abandons) << "code " << row.code;
        ASSERT_EQ(viewer.gui().entries.size(), 1u) << "code " << row.code;
        const RecordingGUI::Entry& entry = viewer.gui().entries[0];
        // The folder is looked up only when the row has no title, which keeps the index within 0
        // to 2: code 10 gives folders[1], "fbx".
        const QString title = row.title ? QString(row.title)
                                        : QString("Cache write Errors (%1/3DTrelkFormatCache/%2)")
                                              .arg(cache, folders[row.code - 9]);
        EXPECT_EQ(entry.title, title) << "code " << row.code;
        EXPECT_EQ(entry.level, row.level) << "code " << row.code;
        EXPECT_EQ(entry.text, row.text) << "code " << row.code;
    }
    viewer.gui().entries.clear();
    // Code 5 stands outside the table because its text goes on with the free disk space, which
    // changes from run to run; only the beginning can be compared.
    EXPECT_TRUE(handler->handleLoadError(5, {}, "/m/part.obj"));
    ASSERT_EQ(viewer.gui().entries.size(), 1u);
    EXPECT_TRUE(viewer.gui().entries[0].text.startsWith("Not enough free space on disk for file \"/m/part.obj\", disk has "));
    viewer.gui().entries.clear();
    EXPECT_FALSE(handler->handleLoadError(0, {}, "/m/part.obj"));
    EXPECT_FALSE(handler->handleLoadError(3, {}, "/m/part.obj"));
    EXPECT_TRUE(viewer.gui().entries.empty()) << "codes 0 and 3 have no entry";
}

TEST_F(ShellLoading, DriverMessagesAreCappedUnlessTheCodeIsThree)
{
    std::vector<QString> messages;
    for (int i = 0; i < 2100; ++i)
        messages.push_back(QString("warning %1").arg(i));
    // With 2100 messages, code 0 keeps 2000 and code 3 keeps them all. Both codes add no entry of
    // their own, so what is counted comes from the messages alone.
    for (const int code : {0, 3}) {
        viewer.gui().entries.clear();
        (void)handler->handleLoadError(code, messages, "/m/part.obj");
        EXPECT_EQ(viewer.gui().count("Loading Logs"), code == 3 ? 2100 : 2000) << "code " << code;
        // Entry 1 is message 1, so the messages keep their order from the first, and each ends
        // with the base name of its file.
        EXPECT_EQ(viewer.gui().entries[1].text, "warning 1 (part)");
        EXPECT_EQ(viewer.gui().entries[1].level, 1);
    }
}

TEST_F(ShellLoading, AFailedStartIsReportedOnceAndNeverCollected)
{
    ScriptedHandler loader(&viewer);
    loader.answers["/m/a.obj"] = {};
    // The file b is last and so tried first. Code 3 has no entry in handleLoadError, yet a refused
    // start still has to be reported once, and a has to load after it.
    loader.answers["/m/b.obj"] = {3, 0, {}};
    request(loader, {"/m/a.obj", "/m/b.obj"});
    runFrames(loader);
    EXPECT_EQ(loader.started, std::vector<QString>{"/m/a.obj"});
    EXPECT_EQ(loader.ended, std::vector<QString>{"/m/a.obj"}) << "no end asked for a load that never ran";
    ASSERT_EQ(viewer.gui().entries.size(), 1u);
    EXPECT_EQ(viewer.gui().entries[0].text, "/m/b.obj");

    // Every start refused: the run still ends, on the next frame.
    viewer.gui().entries.clear();
    loader.answers["/m/c.obj"] = {3, 0, {}};
    request(loader, {"/m/c.obj"});
    // The run counts as running from the request on, even though its only file will be refused;
    // the frames are what end it.
    EXPECT_TRUE(loader.isRunning());
    runFrames(loader);
    EXPECT_EQ(viewer.gui().entries.size(), 1u);
    // Only the entries were cleared in between, not this counter, so 2 means one showing for each
    // of the two runs.
    EXPECT_EQ(viewer.gui().shown, 2);
}

// The load thread answers a file the model holds already (every further
// reference of an assembly to one part) at once: such files end many to a
// frame, others one a frame.
TEST_F(ShellLoading, FilesTheModelHoldsEndManyToAFrame)
{
    const struct {
        const char* name;
        bool held;
    } rows[] = {{"held by the model", true}, {"read from the disk", false}};
    for (const auto& row : rows) {
        ScriptedHandler loader(&viewer);
        QStringList files;
        for (int i = 0; i < 10; ++i) {
            files << QString("/m/part%1.obj").arg(i);
            if (row.held)
                loader.held.insert(files.back());
        }
        request(loader, files);
        int frames = 0;
        // Frames are counted here instead of using runFrames. Scripted files are finished at once,
        // so no sleep is needed, and the limit of 100 stops a run that would not end.
        while (loader.isRunning() && frames < 100) {
            viewer.onFrameUpdate();
            ++frames;
        }
        EXPECT_FALSE(loader.isRunning()) << "case " << row.name;
        EXPECT_EQ(loader.ended.size(), 10u) << "case " << row.name;
        if (row.held)
            EXPECT_LT(frames, 5) << "case " << row.name;
        else
            EXPECT_EQ(frames, 10) << "case " << row.name;
    }
}

TEST_F(ShellLoading, CacheErrorsAbandonTheRestOfTheRun)
{
    // These are the two codes for which handleLoadError returns true. The file c is taken first
    // and fails at its end, so a and b must never start and the queue must be empty.
    for (const int code : {5, 6}) {
        ScriptedHandler loader(&viewer);
        loader.answers["/m/c.obj"] = {0, code, {}};
        request(loader, {"/m/a.obj", "/m/b.obj", "/m/c.obj"});
        runFrames(loader);
        EXPECT_EQ(loader.started, std::vector<QString>{"/m/c.obj"}) << "code " << code;
        EXPECT_EQ(loader.getQueueSize(), 0u);
    }
}

TEST_F(ShellLoading, FilesAskedForDuringARunJoinIt)
{
    ScriptedHandler loader(&viewer);
    // Holds the first file in progress, so that the second request arrives in the middle of a run.
    loader.finished = false;
    request(loader, {"/m/a.obj", "/m/b.obj"});
    viewer.onFrameUpdate();
    request(loader, {"/m/c.obj"});
    // Nothing has ended yet, so progress is still 0 after the new file has joined.
    EXPECT_EQ(loader.getProgress(), 0.0f);
    EXPECT_EQ(loader.started, std::vector<QString>{"/m/b.obj"}) << "one file at a time";
    loader.finished = true;
    runFrames(loader);
    std::vector<QString> started = loader.started;
    // Compared before sorting, so each file has to be collected in the order it was started.
    // Sorting comes afterwards because the place that c takes in the queue is left open.
    EXPECT_EQ(started, loader.ended) << "each result collected for its own file";
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started, (std::vector<QString>{"/m/a.obj", "/m/b.obj", "/m/c.obj"}));
}

TEST_F(ShellLoading, CancelFinishesTheCurrentFileDropsTheRestAndClearsAnEmptyModel)
{
    ScriptedHandler loader(&viewer);
    loader.finished = false;
    loader.answers["/m/c.obj"] = {0, 0, {"a driver note"}};
    request(loader, {"/m/a.obj", "/m/b.obj", "/m/c.obj"});
    // This frame starts c, the last of the list. The cancel therefore meets one file in progress
    // and two that wait.
    viewer.onFrameUpdate();
    loader.cancelTreatment();
    viewer.onFrameUpdate();
    EXPECT_TRUE(loader.isRunning()) << "the file in the load thread is not interrupted";
    loader.finished = true;
    // Capturing starts only now, so the count below covers the clear at the end of the cancelled
    // run and none from before.
    ox::test::oxTestLogCapture log;
    runFrames(loader);
    EXPECT_EQ(loader.started, std::vector<QString>{"/m/c.obj"});
    EXPECT_EQ(viewer.gui().shown, 1);
    // The scripted handler puts nothing into the model, so although c ended normally the project
    // stays unmodified and the model counts as empty.
    EXPECT_FALSE(viewer.editProject()->isModified()) << "nothing loaded";
    EXPECT_EQ(log.count("Plugin manager clear called"), 1) << "the empty model is cleared";
}

} // namespace
} // namespace kyd::test
