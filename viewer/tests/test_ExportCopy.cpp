// The copy of the model that a 3D export writes, built when the export is
// posted and written by the export thread through the mesh-driver registry
// (here a driver that records what it is given).

#include "kydExportFixture.h"

#include "viewer/export/ExportTmpMetadata.h"
#include "viewer/export/kydExportThread.h"

#include "kernel/illustrate/IllustrateData.h"

#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "scenegraph/nodes/oxXRefNode.h"
#include "scenegraph/textures/oxDataLoader.h"

#include <QtCore/QDir>

#include <chrono>
#include <set>
#include <thread>

namespace kyd::test {
namespace {

// An assembly of two placements of one part; each part is a node holding
// one body (an unreachable instance) over the shape's buffers.
struct CopyAssembly {
    // Filled by addAssemblyTo. Index 0 of the arrays is the placement at x = 0, index 1 the one at
    // x = 3.
    oxDMInstanceId assembly;
    oxDMInstanceId parts[2];
    // Plain pointers that hold no reference; a test that detaches one of these objects must hold
    // it by an oxPointer meanwhile.
    ox::oxNode* partNodes[2] = {};
    ox::oxGeometry* bodies[2] = {};
};

// Each test builds the assembly in a scene, exports it on the thread and inspects what the driver
// of the base fixture was given. Saves and results are read after the thread is idle, so the test
// and the thread do not use them at once.
class ExportCopy : public ExportLibraryTest {
protected:
    CopyAssembly addAssembly(bool secondMaterialDiffers = false) { return addAssemblyTo(scene, secondMaterialDiffers); }
    // Takes the scene as a parameter so that a test can fill several; the shape and the two
    // materials come from the fixture and are the same for all of them.
    CopyAssembly addAssemblyTo(ExportScene& into, bool secondMaterialDiffers)
    {
        CopyAssembly made;
        const oxDMComponentId assembly = into.addComponent({{"kind", ox::oxVariant("assembly")}});
        const oxDMComponentId part = into.addComponent({{"kind", ox::oxVariant("part")}});
        // One body component serves both placements, so the parts differ by their placement and,
        // on request, by the second body's material.
        const oxDMComponentId body = into.addComponent({}, true);
        made.assembly = into.addInstance(assembly, oxDMInstanceId(), "Assembly");
        ox::oxNode* assemblyNode = into.addNode(nullptr, made.assembly);
        for (int i = 0; i < 2; ++i) {
            made.parts[i] = into.addInstance(part, made.assembly, "Part " + std::to_string(i));
            made.partNodes[i] = into.addNode(assemblyNode, made.parts[i]);
            // The offset of 3 along x tells the placements apart in the copy: 0 for the first, 3
            // for the second.
            made.partNodes[i]->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(float(i) * 3.0f, 0, 0));
            const oxDMInstanceId bodyId = into.addInstance(body, made.parts[i]);
            ox::oxMaterialState* material = (i == 1 && secondMaterialDiffers) ? green.get() : red.get();
            made.bodies[i] = into.addGeometry(made.partNodes[i], bodyId, *shape, material);
        }
        // The transforms were set after the nodes joined the tree, so the whole tree is updated
        // before an export reads it.
        into.modelRoot()->UpdateGS(true);
        return made;
    }

    // Posts and waits for the thread; the result.
    int runExport(const std::string& file, bool simplified = false, const QString& leaves = QString())
    {
        // The notifier is passed by address and must outlive the run; waiting for idle here
        // guarantees that and also makes the driver's saves complete.
        thread.postExport(scene.modelRoot(), simplified, QString::fromStdString(file), leaves, &notifier);
        thread.waitUntilIdle();
        // Taking the result clears it, so each run has to be followed by exactly one take, or the
        // outcome of an earlier run could be mistaken for this one's.
        return thread.takeResult();
    }

    // Gives the address of the definition id, or null without a spatial or without instance
    // metadata. Comparing two results therefore asks whether the definition object is shared, not
    // whether two ids have equal values.
    static const ox::oxInstanceDefId* definitionOf(const ox::oxSpatial* spatial)
    {
        const auto* metadata = static_cast<const ox::oxInstanceMetaData*>(
            spatial ? spatial->findMetadata(ox::oxInstanceMetaData::MetadataTypeId) : nullptr);
        return metadata ? metadata->getInstanceDefId() : nullptr;
    }
    // Null for an empty pointer as well as for an object that is no node, so one ASSERT_NE against
    // null covers both.
    static ox::oxNode* asNode(const ox::oxPointer<ox::oxObject>& object)
    {
        return object && object->IsDerived(ox::oxNode::TYPE) ? static_cast<ox::oxNode*>(object.get()) : nullptr;
    }
    // Every object a subtree refers to: nodes, states, buffers and metadata.
    static void collect(const ox::oxSpatial* spatial, std::set<const void*>& out)
    {
        // Ends the recursion on an empty child slot, which is why the loop over the children
        // passes them on unchecked.
        if (!spatial)
            return;
        out.insert(spatial);
        for (uint32_t i = 0; i < spatial->getMetadataQuantity(); ++i)
            out.insert(spatial->getMetadata(i));
        if (spatial->IsDerived(ox::oxGeometry::TYPE)) {
            const auto* geometry = static_cast<const ox::oxGeometry*>(spatial);
            out.insert(geometry->getVertexBuffer());
            out.insert(geometry->getIndexBuffer());
            // A missing material is skipped: a null in both sets would look like an object shared
            // between the copy and the scene.
            if (geometry->getMaterialState())
                out.insert(geometry->getMaterialState());
        }
        if (spatial->IsDerived(ox::oxNode::TYPE)) {
            const auto* node = static_cast<const ox::oxNode*>(spatial);
            for (int i = 0; i < node->getNbChildren(); ++i)
                collect(node->getChild(i), out);
        }
    }

    ExportScene scene;
    // One cube for all bodies, so their buffers are shared in the displayed scene and the copy can
    // be checked for keeping that sharing.
    ox::oxPointer<ox::oxGeometry> shape{ox::test::makeCube(Wm4::Vector3<float>(0, 0, 0), 0.5f)};
    ox::oxPointer<ox::oxMaterialState> red = ExportScene::material(0.9f);
    ox::oxPointer<ox::oxMaterialState> green = ExportScene::material(0.1f);
    ox::oxProgressNotifier notifier;
    // Declared last and so destroyed first, while the notifier and the scene it works with still
    // exist.
    kydExportThread thread{&scene.application()};

    void SetUp() override
    {
        // The base comes first because exports go through the driver it provides; the thread
        // starts once that is ready.
        ExportLibraryTest::SetUp();
        thread.start();
    }
};

TEST_F(ExportCopy, SingleChildIsExportedNamedAfterTheFileUnlessTheFormatPlacesATransformedTop)
{
    addAssembly();
    scene.application().manager().setSceneUnits(0.001);
    // The root has a single child without a transform of its own, so that child becomes the top of
    // the file and takes the name "plant" from plant.glb in place of "Assembly".
    ASSERT_EQ(runExport(path("plant.glb")), kydExportThread::Done);
    std::vector<RecordingMeshDriver::Save> saves = driver.takeSaves();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].path, path("plant.glb"));
    ox::oxNode* top = asNode(saves[0].object);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetName(), "plant");
    EXPECT_EQ(top->getNbChildren(), 2) << "both placements of the part";
    EXPECT_EQ(top->getChild(0)->GetName(), "Part 0");
    EXPECT_EQ(top->findMetadata(ExportTmpMetadata::MetadataTypeId), nullptr) << "no record is left for the writer";
    const auto* units =
        static_cast<const ox::oxWorldUnitsMetaData*>(top->findMetadata(ox::oxWorldUnitsMetaData::MetadataTypeId));
    ASSERT_NE(units, nullptr);
    // The unit passes through a float on its way, so it is compared with 0.001 rounded to float;
    // the double 0.001 itself would differ.
    EXPECT_DOUBLE_EQ(units->getValue(), double(float(0.001)));

    // A transformed single child stays below a root of its own in FBX.
    static_cast<ox::oxNode*>(scene.modelRoot()->getChild(0))
        ->editLocalTransform(true)
        .SetTranslate(Wm4::Vector3<float>(0, 5, 0));
    scene.modelRoot()->UpdateGS(true);
    // The same scene now gives one level more: the top is "Root", and its one child keeps both the
    // name "Assembly" and the shift of 5 along y, which would be lost if the child were merged
    // into the top.
    ASSERT_EQ(runExport(path("plant.fbx")), kydExportThread::Done);
    saves = driver.takeSaves();
    ASSERT_EQ(saves.size(), 1u);
    top = asNode(saves[0].object);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetName(), "Root");
    ASSERT_EQ(top->getNbChildren(), 1);
    EXPECT_EQ(top->getChild(0)->GetName(), "Assembly");
    EXPECT_FLOAT_EQ(top->getChild(0)->getLocalTransform().GetTranslate().Y(), 5.0f);
}

TEST_F(ExportCopy, EqualPartsShareOneDefinitionAndAnotherMaterialMakesTwo)
{
    // The last column is the expected answer to whether both placements point to one definition.
    const struct {
        const char* name;
        bool secondMaterialDiffers;
        bool shared;
    } rows[] = {{"same material", false, true}, {"other material", true, false}};
    for (const auto& row : rows) {
        // Each row gets its own scene and thread, so nothing of the first case is in the second.
        // The driver is shared, and takeSaves empties it between the rows.
        ExportScene own;
        addAssemblyTo(own, row.secondMaterialDiffers);
        // Declared after the scene, so the thread is gone before the scene it was built on.
        kydExportThread local(&own.application());
        local.start();
        local.postExport(own.modelRoot(), false, qpath("parts.glb"), QString(), &notifier);
        local.waitUntilIdle();
        ASSERT_EQ(local.takeResult(), kydExportThread::Done) << "case " << row.name;
        std::vector<RecordingMeshDriver::Save> saves = driver.takeSaves();
        ASSERT_EQ(saves.size(), 1u) << "case " << row.name;
        ox::oxNode* top = asNode(saves[0].object);
        ASSERT_NE(top, nullptr);
        ASSERT_EQ(top->getNbChildren(), 2) << "case " << row.name;
        const auto* first = static_cast<ox::oxNode*>(top->getChild(0));
        const auto* second = static_cast<ox::oxNode*>(top->getChild(1));
        ASSERT_NE(definitionOf(first), nullptr);
        // With red on both bodies the two placements share a definition; with green on the second
        // they must not, or one placement would show the other's material.
        EXPECT_EQ(definitionOf(first) == definitionOf(second), row.shared) << "case " << row.name;
        const auto* bodyA = static_cast<const ox::oxGeometry*>(first->getChild(0));
        const auto* bodyB = static_cast<const ox::oxGeometry*>(second->getChild(0));
        // Holds in both rows: another material splits the definition but not the geometry, so two
        // bodies over one displayed buffer become two bodies over one copied buffer.
        EXPECT_EQ(bodyA->getVertexBuffer(), bodyB->getVertexBuffer()) << "buffers are copied pairwise";
        EXPECT_EQ(bodyA->getIndexBuffer(), bodyB->getIndexBuffer());
        EXPECT_NE(bodyA->getVertexBuffer(), shape->getVertexBuffer()) << "never the displayed ones";
        EXPECT_EQ(bodyA->getVertexBuffer()->GetVertexQuantity(), shape->getVertexBuffer()->GetVertexQuantity());
        EXPECT_EQ(std::memcmp(bodyA->getVertexBuffer()->getDataByte(), shape->getVertexBuffer()->getDataByte(),
                              size_t(shape->getVertexBuffer()->GetChannelQuantityByte())),
                  0)
            << "a buffer made in memory has its bytes copied";
    }
}

TEST_F(ExportCopy, IgnoredNodesAndMissingLevelsOfDetailAreLeftOut)
{
    const CopyAssembly made = addAssembly();
    // The first placement is marked on its node, so its body is expected to vanish from the export
    // with it.
    oxDMIApplication::IgnoreSpatial(made.partNodes[0], true);
    // The second part shows through a level-of-detail node with only its
    // full geometry: the simplified export has no level 1 to take.
    ox::oxPointer<ox::oxSpatial> body(made.bodies[1]);
    (void)made.partNodes[1]->removeChild(made.bodies[1]);
    ox::oxPointer<ox::oxLODNode> lod(new ox::oxLODNode);
    // Level 0 is the sole level attached. The pointer named body keeps the geometry alive between
    // its removal from the part and this call.
    lod->attachLODChild(0, body.get());
    made.partNodes[1]->attachChild(lod.get());
    scene.modelRoot()->UpdateGS(true);

    ASSERT_EQ(runExport(path("full.glb")), kydExportThread::Done);
    std::vector<RecordingMeshDriver::Save> saves = driver.takeSaves();
    ASSERT_EQ(saves.size(), 1u);
    ox::oxNode* top = asNode(saves[0].object);
    ASSERT_EQ(top->getNbChildren(), 1) << "the ignored part is missing";
    const auto* kept = static_cast<ox::oxNode*>(top->getChild(0));
    EXPECT_EQ(kept->GetName(), "Part 1");
    ASSERT_EQ(kept->getNbChildren(), 1);
    EXPECT_TRUE(kept->getChild(0)->IsDerived(ox::oxGeometry::TYPE)) << "level 0 stands in for its node";

    // Same scene, now simplified. The part itself stays in the copy, but without children, since
    // level 0 is not taken in place of the absent level 1.
    ASSERT_EQ(runExport(path("simple.glb"), true), kydExportThread::Done);
    saves = driver.takeSaves();
    ASSERT_EQ(saves.size(), 1u);
    top = asNode(saves[0].object);
    ASSERT_EQ(top->getNbChildren(), 1);
    EXPECT_EQ(static_cast<ox::oxNode*>(top->getChild(0))->getNbChildren(), 0) << "no level 1: dropped";
}

TEST_F(ExportCopy, LeafFilesAreWrittenOncePerPartBeforeTheMainFile)
{
    addAssembly();
    // The last argument is the suffix of the leaf files. Two placements of one part need one leaf,
    // so the run makes two saves: the leaf, then the main file.
    ASSERT_EQ(runExport(path("plant.step"), false, QStringLiteral("jt")), kydExportThread::Done);
    const std::vector<RecordingMeshDriver::Save> saves = driver.takeSaves();
    ASSERT_EQ(saves.size(), 2u);
    // The leaf folder lies beside the main file and bears its name without the suffix: plant.step
    // gives plant/leaf_0.jt.
    const std::string leaf = QDir(folder.path()).absoluteFilePath("plant/leaf_0.jt").toStdString();
    EXPECT_EQ(saves[0].path, leaf);
    EXPECT_EQ(saves[1].path, QDir(folder.path()).absoluteFilePath("plant.step").toStdString()) << "main file last";
    EXPECT_TRUE(QDir(folder.filePath("plant")).exists()) << "the leaf folder is made";
    ox::oxNode* top = asNode(saves[1].object);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->getNbChildren(), 2);
    for (int i = 0; i < 2; ++i) {
        // In the main file a reference stands for each placement. Both name the same leaf, and the
        // placement, x = 0 or 3, stays on the reference.
        ox::oxSpatial* reference = top->getChild(i);
        ASSERT_TRUE(reference->IsDerived(ox::oxXRefNode::TYPE)) << "placement " << i;
        EXPECT_EQ(static_cast<ox::oxXRefNode*>(reference)->getUtf8FilePath(), leaf) << "placement " << i;
        EXPECT_FLOAT_EQ(reference->getLocalTransform().GetTranslate().X(), float(i) * 3.0f) << "placement " << i;
    }
    // The leaf must carry no transform: the reference already holds the placement, which would
    // otherwise be applied twice.
    EXPECT_TRUE(saves[0].object.get() &&
                static_cast<ox::oxSpatial*>(saves[0].object.get())->getLocalTransform().IsIdentity())
        << "the leaf is written in its own frame";
}

TEST_F(ExportCopy, AFailingLeafStopsTheRunAndACancelIsReportedAsSuch)
{
    addAssembly();
    // Makes the first save fail, and since leaves are written before the main file, that is the
    // leaf.
    driver.failAt = 0;
    EXPECT_EQ(runExport(path("plant.step"), false, QStringLiteral("jt")), kydExportThread::Failed);
    EXPECT_TRUE(driver.takeSaves().empty()) << "no main file after a failed leaf";

    // No save fails from here on, so the next result is due to the cancel alone. It is requested
    // from inside the save, when the run is already under way.
    driver.failAt = -1;
    driver.whileSaving = [this](const ox::oxObject*, ox::oxProgressNotifierInterface*) { notifier.cancelJob(); };
    EXPECT_EQ(runExport(path("plant.glb")), kydExportThread::Cancelled);
    // The cancelled result was taken within runExport, so a second take finds Done. Done alone is
    // therefore no proof that a run has just succeeded.
    EXPECT_EQ(thread.takeResult(), kydExportThread::Done) << "a result is taken once";
}

TEST_F(ExportCopy, TheViewCameraGoesToTheFirstFileOnly)
{
    addAssembly();
    // The camera belongs to a view of the application, not to the tree that is posted, and reaches
    // the driver as save options.
    IllustrateData& view = scene.application().addActiveView(1);
    ox::oxCameraFrame frame;
    frame.mPosition = Wm4::Vector3<float>(1.0f, 2.0f, 3.0f);
    CameraData camera;
    camera.setCameraFrame(frame);
    view.setCameraData(camera);
    ASSERT_EQ(runExport(path("plant.step"), false, QStringLiteral("jt")), kydExportThread::Done);
    const std::vector<RecordingMeshDriver::Save> saves = driver.takeSaves();
    // The first file is the leaf and the second the main file, so here the camera goes with the
    // leaf and plant.step is saved without options.
    ASSERT_EQ(saves.size(), 2u);
    // Stops the test before the next line would dereference the end of the map.
    ASSERT_TRUE(saves[0].options.contains("camera.position"));
    // The position (1, 2, 3) is handed over as one text, its coordinates joined by semicolons.
    EXPECT_EQ(saves[0].options.find("camera.position")->second.toString(), "1;2;3");
    EXPECT_TRUE(saves[0].options.contains("camera.right"));
    EXPECT_TRUE(saves[1].options.empty());
}

TEST_F(ExportCopy, TheCopySharesNoObjectWithTheDisplayedScene)
{
    addAssembly();
    std::set<const void*> displayed;
    // Taken before the export. The scene stays alive throughout, so no address in this set can be
    // reused by an object of the copy.
    collect(scene.modelRoot(), displayed);
    ASSERT_EQ(runExport(path("plant.glb")), kydExportThread::Done);
    const std::vector<RecordingMeshDriver::Save> saves = driver.takeSaves();
    ASSERT_EQ(saves.size(), 1u);
    std::set<const void*> copied;
    collect(static_cast<ox::oxSpatial*>(saves[0].object.get()), copied);
    for (const void* object : copied)
        EXPECT_EQ(displayed.count(object), 0u) << "shared object " << object;
}

// The writer reads the whole copy on the export thread while the GUI thread
// keeps drawing frames of the displayed model.
TEST_F(ExportCopy, WritingRacesWithNothingTheGuiThreadTouches)
{
    addAssembly();
    // Written on the export thread and read on this one, hence atomic.
    std::atomic<size_t> visited{0};
    driver.whileSaving = [&visited](const ox::oxObject* object, ox::oxProgressNotifierInterface*) {
        // What a writer does: walk the copy, read names, metadata and bytes.
        for (int pass = 0; pass < 20; ++pass) {
            std::set<const void*> objects;
            collect(static_cast<const ox::oxSpatial*>(object), objects);
            visited = objects.size();
            const auto* top = static_cast<const ox::oxNode*>(object);
            // Goes from the top to its first part and on to that part's body, the shape that
            // addAssembly gives; any other tree would make these unchecked casts wrong.
            const auto* body =
                static_cast<const ox::oxGeometry*>(static_cast<const ox::oxNode*>(top->getChild(0))->getChild(0));
            ox::oxDataLoader loaded(body->getVertexBuffer());
            // Storing into a volatile forces the byte to be really read, though its value is not
            // used.
            volatile char first = body->getVertexBuffer()->getDataByte()[0];
            (void)first;
            // Twenty passes of at least 1 ms stretch the save to 20 ms or more, time for the loop
            // below to draw frames during it.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    // Posted directly, since runExport would wait for the thread and leave nothing to run beside
    // it.
    thread.postExport(scene.modelRoot(), false, qpath("race.glb"), QString(), &notifier);
    // Frames: world data, bounds and references of the displayed scene.
    while (!thread.isIdle()) {
        // Each round updates the displayed tree, walks all of it and takes and drops a reference
        // to the shape's vertex buffer. An object shared with the copy would be used by both
        // threads here.
        scene.modelRoot()->UpdateGS(true);
        std::set<const void*> touched;
        collect(scene.modelRoot(), touched);
        ox::oxPointer<ox::oxVertexBuffer> held(shape->getVertexBuffer());
    }
    EXPECT_EQ(thread.takeResult(), kydExportThread::Done);
    // The top, two parts and two bodies alone make 5 objects, so a larger count than 4 is due if
    // the writer walked the whole copy.
    EXPECT_GT(visited.load(), 4u);
    std::vector<RecordingMeshDriver::Save> saves = driver.takeSaves();
    ASSERT_EQ(saves.size(), 1u);
    // The copy is read on this thread again only after the result was taken.
    std::set<const void*> copied;
    // The saves still hold the copy, so it can be walked after the export has ended.
    collect(static_cast<ox::oxSpatial*>(saves[0].object.get()), copied);
    EXPECT_GT(copied.size(), 4u);
}

} // namespace
} // namespace kyd::test
