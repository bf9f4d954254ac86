// The vector graphics generator on a generated assembly: when an update
// recomputes, what the cut planes give, page and line styles, the preview's
// visibility, and the drawing against the contouring library's own.

#include "kydVectorFixture.h"

#include "contouring/export/ExportParameters.h"
#include "contouring/export/SVGExporter.h"
#include "contouring/features/GeometricFeatures.h"
#include "contouring/features/GeometricFeaturesGenerator.h"
#include "contouring/lines/LineSegmentSet.h"
#include "contouring/projection/DiscreteProjectionSpace.h"
#include "drivers/meshdrivers/oxVectorialMetadata.h"

#include "scenegraph/buffers/oxVertexBuffer.h"

#include <QtCore/QFile>

#include <functional>

namespace kyd::test {
namespace {

using VecGenVec3 = Wm4::Vector3<float>;

// Gives each test its own scene with camera and generator. Tests change the model or the view,
// call copyCamera and an update, then read the collected meshes, the computed lines or the page
// metadata.
class ExportVectorGenerator : public VectorLibraryTest {
protected:
    VectorGraphicsGenerator& generator() { return *scene.generator; }
    const ctr::GeometricFeatures& features()
    {
        // One cluster is expected, so the first entry is the whole result. A fatal assertion
        // cannot be used here, because it needs a function that returns void.
        EXPECT_EQ(generator().getFeatures().size(), 1u);
        return generator().getFeatures().front();
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened reads as empty, so a caller that compares two files must
        // also check that there is content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    VectorScene scene;
};

TEST_F(ExportVectorGenerator, UpdatesRecomputeExactlyWhenTheViewOrTheCollectedModelChanged)
{
    // The change is applied after a first complete computation, and expected is what the next
    // update must answer.
    struct Row {
        const char* name;
        std::function<void(VectorScene&, std::vector<ox::oxGeometry*>&)> change;
        int expected;
    };
    const std::vector<Row> rows = {
        {"nothing", [](VectorScene&, std::vector<ox::oxGeometry*>&) {}, VectorGraphicsGenerator::FeaturesUpToDate},
        {"camera moved",
         [](VectorScene& s, std::vector<ox::oxGeometry*>&) {
             s.placeCamera(VectorScene::kEye + VecGenVec3(0.5f, 0.0f, 0.0f));
             s.copyCamera();
         },
         VectorGraphicsGenerator::ComputationStarted},
        {"geometry moved",
         [](VectorScene& s, std::vector<ox::oxGeometry*>& cubes) {
             // Moves the middle cube up by 3 while keeping the node tree as it is. The flag update
             // then carries the new transform through the scene.
             cubes[1]->editLocalTransform(true).SetTranslate(VecGenVec3(0.0f, 3.0f, 0.0f));
             s.scene.modelRoot()->UpdateGS_Flags();
         },
         VectorGraphicsGenerator::ComputationStarted},
        {"geometry added", [](VectorScene& s, std::vector<ox::oxGeometry*>&) { s.addCube(VecGenVec3(0, -3, 0)); },
         VectorGraphicsGenerator::ComputationStarted},
        {"first geometry removed",
         [](VectorScene& s, std::vector<ox::oxGeometry*>&) { s.scene.modelRoot()->removeChildAt(0); },
         VectorGraphicsGenerator::ComputationStarted},
        {"only the last geometry removed",
         [](VectorScene& s, std::vector<ox::oxGeometry*>&) {
             // Dropping the last child leaves the others in their old places at the front of the
             // list, and the update answers that nothing changed. Dropping the first shifts the
             // rest and does start a computation.
             s.scene.modelRoot()->removeChildAt(s.scene.modelRoot()->getNbChildren() - 1);
         },
         VectorGraphicsGenerator::FeaturesUpToDate},
    };
    for (const Row& row : rows) {
        // A new scene for each row keeps one change from influencing the next, since the result
        // depends on what the previous update saw.
        VectorScene fresh;
        std::vector<ox::oxGeometry*> cubes = {fresh.addCube(VecGenVec3(-3, 0, 0)), fresh.addCube(VecGenVec3(0, 0, 0)),
                                              fresh.addCube(VecGenVec3(3, 0, 0))};
        fresh.copyCamera();
        bool ok = false;
        // The first update has no earlier result to compare with, so it must compute, and it must
        // succeed for the second answer to mean anything.
        ASSERT_EQ(fresh.updateAndWait(&ok), VectorGraphicsGenerator::ComputationStarted) << row.name;
        EXPECT_TRUE(ok) << row.name;
        row.change(fresh, cubes);
        EXPECT_EQ(fresh.updateAndWait(), row.expected) << "case " << row.name;
    }
}

TEST_F(ExportVectorGenerator, AnUpdateWhileTheWorkerComputesIsRefused)
{
    // Enough parts that the computation outlasts the second call.
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 20; ++y)
            scene.addCube(VecGenVec3(float(x) - 10.0f, float(y) - 10.0f, 0.0f), 0.3f);
    scene.copyCamera();
    // The spy exists before the update starts, so the ready signal cannot slip past it.
    QSignalSpy ready(scene.generator.get(), &VectorGraphicsGenerator::featuresReady);
    ASSERT_EQ(generator().updateFeatures(), VectorGraphicsGenerator::ComputationStarted);
    // The camera moves so that the second call has a real reason to compute. Without this, a
    // refusal could not be told from an answer that the lines are up to date.
    scene.placeCamera(VectorScene::kEye + VecGenVec3(1.0f, 0.0f, 0.0f));
    scene.copyCamera();
    EXPECT_EQ(generator().updateFeatures(), VectorGraphicsGenerator::WorkerBusy);
    ASSERT_TRUE(ready.wait(30000));
    // The signal's first argument tells whether the first computation succeeded, which shows that
    // the refused call did not disturb it.
    EXPECT_TRUE(ready.front().front().toBool());
    // The refused view must not have been remembered as computed. The camera has not moved since
    // the refusal, and the update still has to start a computation.
    EXPECT_EQ(scene.updateAndWait(), VectorGraphicsGenerator::ComputationStarted);
}

TEST_F(ExportVectorGenerator, ACutPartGivesItsClippedMeshAndItsSectionFacesInOneCluster)
{
    // The part's node moves it by 0.5 along x; the plane passes through the
    // world origin, so the cut lies at local x = -0.5.
    scene.addCube(VecGenVec3(0.5f, 0.0f, 0.0f));
    // The plane is given in world space while the cube's vertices are local, so a generator that
    // forgot the node's transform would cut at world x = 0.5 instead of 0.
    scene.addCutPlane(VecGenVec3::ZERO);
    scene.copyCamera();
    ASSERT_EQ(scene.updateAndWait(), VectorGraphicsGenerator::ComputationStarted);
    const std::vector<const ox::oxTriMesh*> meshes = generator().getCollectedMeshes();
    ASSERT_EQ(meshes.size(), 2u) << "clipped mesh, then its section faces";
    // Starting from reversed extremes lets the first vertex set both limits; index 0 is the
    // clipped mesh and index 1 its section faces.
    float minX[2] = {1e9f, 1e9f};
    float maxX[2] = {-1e9f, -1e9f};
    for (int m = 0; m < 2; ++m) {
        // The cast is unchecked and relies on the collected meshes being geometries, which is what
        // gives access to their world transform.
        const auto* geometry = static_cast<const ox::oxGeometry*>(meshes[size_t(m)]);
        const ox::oxVertexBuffer* vertices = geometry->getVertexBuffer();
        ASSERT_NE(vertices, nullptr);
        for (int i = 0; i < vertices->GetVertexQuantity(); ++i) {
            // Applies the node's shift before measuring: a vertex at local x = -0.5 lands at 0, on
            // the plane.
            const VecGenVec3 world = geometry->getWorldTransform().ApplyForward(vertices->Position3(i), true);
            minX[m] = std::min(minX[m], world.X());
            maxX[m] = std::max(maxX[m], world.X());
        }
    }
    // One side of the world plane is kept: [-0.5, 0] or [0, 1.5].
    const bool keptBelow = std::abs(maxX[0]) < 1e-4f && std::abs(minX[0] + 0.5f) < 1e-4f;
    const bool keptAbove = std::abs(minX[0]) < 1e-4f && std::abs(maxX[0] - 1.5f) < 1e-4f;
    // The uncut cube spans -0.5 to 1.5 in x. Either half is accepted because the test does not fix
    // which side of the plane is kept, only that the cut is at 0.
    EXPECT_TRUE(keptBelow || keptAbove) << "clipped to [" << minX[0] << ", " << maxX[0] << "]";
    EXPECT_NEAR(minX[1], 0.0f, 1e-4f) << "section faces on the plane";
    EXPECT_NEAR(maxX[1], 0.0f, 1e-4f) << "section faces on the plane";
    EXPECT_TRUE(features().silhouetteEdges);
}

TEST_F(ExportVectorGenerator, SixteenBitIndicesAreWidenedEntryByEntry)
{
    ox::oxGeometry* cube = scene.addCube(VecGenVec3::ZERO);
    ASSERT_EQ(cube->getIndexBuffer()->GetIndexType(), ox::oxIndexBuffer::IBT_32);
    const int count = cube->getIndexBuffer()->GetIndexQuantity();
    // Copied before the conversion, which changes the buffer in place and leaves no 32-bit data to
    // compare with.
    std::vector<int> expected(cube->getIndexBuffer()->getData(), cube->getIndexBuffer()->getData() + count);
    ASSERT_TRUE(cube->getIndexBuffer()->ConvertToShort());
    ASSERT_EQ(cube->getIndexBuffer()->GetIndexType(), ox::oxIndexBuffer::IBT_16);
    scene.copyCamera();
    ASSERT_EQ(scene.updateAndWait(), VectorGraphicsGenerator::ComputationStarted);
    const std::vector<const ox::oxTriMesh*> meshes = generator().getCollectedMeshes();
    ASSERT_EQ(meshes.size(), 1u);
    const ox::oxIndexBuffer* copy = meshes[0]->getIndexBuffer();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetIndexType(), ox::oxIndexBuffer::IBT_32);
    // Comparing each value catches a raw copy of the bytes. Read as one 32-bit number on a
    // little-endian machine, the 16-bit pair 1, 2 would become 131073.
    EXPECT_EQ(std::vector<int>(copy->getData(), copy->getData() + copy->GetIndexQuantity()), expected);
    ASSERT_TRUE(features().silhouetteEdges);
    EXPECT_GT(features().silhouetteEdges->getSegmentQuantity(), 0u);
}

TEST_F(ExportVectorGenerator, PageSizeIsStoredBeforeAndRefitsAndRestylesAfterTheFirstUpdate)
{
    scene.addCube(VecGenVec3::ZERO);
    // Both page sizes in this test have the shape 2 to 1, so going from one to the other scales
    // the fit evenly.
    generator().setPageSize(100, 50);
    EXPECT_EQ(generator().getPageWidth(), 100u);
    ox::oxVectorialMetadata before;
    generator().fillVectorialMetadata(before);
    EXPECT_EQ(before.pageWidthInMM, 100);
    EXPECT_EQ(before.pageHeightInMM, 50);
    EXPECT_EQ(before.ndcToPageTransform[0], 0.0f) << "no fit before the first update";
    // With nothing computed the call must report failure and also leave no empty file behind.
    EXPECT_FALSE(generator().writeSVG(qpath("early.svg"))) << "nothing to write before an update";
    EXPECT_FALSE(QFile::exists(qpath("early.svg")));

    scene.copyCamera();
    ASSERT_EQ(scene.updateAndWait(), VectorGraphicsGenerator::ComputationStarted);
    ox::oxVectorialMetadata fitted;
    generator().fillVectorialMetadata(fitted);
    // Taken as a value before the page changes, because the new page size restyles these same
    // lines.
    const float width = features().silhouetteEdges->getWidth();
    generator().setPageSize(400, 200);
    ox::oxVectorialMetadata refitted;
    generator().fillVectorialMetadata(refitted);
    // From 100 x 50 to 400 x 200 both sides grow by 4, so the scale at index 0 and the offset at
    // index 4 must grow by 4 as well.
    EXPECT_FLOAT_EQ(refitted.ndcToPageTransform[0], 4.0f * fitted.ndcToPageTransform[0]);
    EXPECT_FLOAT_EQ(refitted.ndcToPageTransform[4], 4.0f * fitted.ndcToPageTransform[4]);
    EXPECT_NEAR(features().silhouetteEdges->getWidth(), width / 4.0f, width * 1e-4f)
        << "a page four times larger draws the same lines four times thinner on screen";
}

TEST_F(ExportVectorGenerator, LineScaleFollowsViewportAndNearPlaneAndAMissingCreaseStyleLeavesCreasesAlone)
{
    scene.addCube(VecGenVec3::ZERO);
    scene.copyCamera();
    ASSERT_EQ(scene.updateAndWait(), VectorGraphicsGenerator::ComputationStarted);
    // The expected scale is worked out here with the contouring library directly, from the same
    // camera, so the generator is not checked against itself.
    ctr::DiscreteProjectionSpace space;
    space.setViewProjection(scene.camera->getViewProjection(),
                            scene.camera->getProjectionInverse() * scene.camera->getViewInverse());
    ctr::ExportParameters parameters(space);
    parameters.setPageSizeInMM(Wm4::Vector2<float>(210.0f, 297.0f));
    parameters.computeBestFitTransform();
    // 800 pixels over a near plane 0.8 wide.
    const float scale = parameters.getWorldUnitsPerMM() * 800.0f / 0.8f;
    // 800 / 0.8 makes 1000 pixels per world unit on the near plane, which turns world units per
    // millimetre into pixels per millimetre of page.
    EXPECT_NEAR(generator().getLineScale(), scale, scale * 1e-4f);

    const ctr::GeometricFeatures& lines = features();
    ASSERT_TRUE(lines.creaseEdges);
    ASSERT_TRUE(lines.silhouetteEdges);
    const float silhouetteWidth = generator().editSVGExporter().getLineStyle("silhouette").width;
    // A style's width is in page millimetres, and the lines on screen carry that width times the
    // line scale.
    EXPECT_NEAR(lines.silhouetteEdges->getWidth(), silhouetteWidth * scale, scale * 1e-4f);
    // An odd width that no style would give, so any restyling of the creases would be seen.
    lines.creaseEdges->setWidth(123.0f);
    // Once the style is gone, changing another style's width must skip the creases and not fall
    // back to some default width.
    generator().editSVGExporter().removeLineStyle("crease");
    generator().setLineWidth("silhouette", 0.5f);
    EXPECT_FLOAT_EQ(lines.creaseEdges->getWidth(), 123.0f);
    EXPECT_NEAR(lines.silhouetteEdges->getWidth(), 0.5f * scale, scale * 1e-4f);
    generator().setLineColor("silhouette", Wm4::ColorRGB(1.0f, 0.5f, 0.0f));
    // The new colour must reach the lines already held, without another update in between.
    EXPECT_FLOAT_EQ(lines.silhouetteEdges->getColor().G(), 0.5f);
}

TEST_F(ExportVectorGenerator, ThePreviewShowsOnlyDuringTheVectorPreviewStatus)
{
    TestApplication& app = scene.scene.application();
    const ox::oxNode* root = app.renderer().getVectorialRoot();
    struct Row {
        AppStatus status;
        bool shown;
    };
    // Each hidden case follows a shown one, so the check sees the preview being switched off and
    // not merely left off. Both parts of the status count: the same type with "IMG" hides it, and
    // so does "VEC" with the step type.
    for (const Row& row :
         {Row{AppStatus(AppStatusExportState, "VEC"), true}, Row{AppStatus(AppStatusExportState, "IMG"), false},
          Row{AppStatus(AppStatusExportState, "VEC"), true}, Row{AppStatus(AppStatusExportStep, "VEC"), false},
          Row{AppStatus(AppStatusExportState, "VEC"), true}, Row{AppStatus(), false}}) {
        app.setApplicationStatus(row.status);
        EXPECT_EQ(oxDMIApplication::IsSpatialIgnored(root), !row.shown)
            << "status " << row.status.type << " " << row.status.message;
    }
}

TEST_F(ExportVectorGenerator, TheDrawingIsTheContouringLibrarysOwnForTheSameMeshesAndCamera)
{
    // The order of the meshes matters, since the two drawings are compared byte for byte and the
    // contouring below receives this same list.
    std::vector<const ox::oxTriMesh*> sources = {scene.addCube(VecGenVec3(-1.0f, 0.0f, 0.0f)),
                                                 scene.addCube(VecGenVec3(0.5f, 0.5f, 0.5f), 0.8f)};
    scene.copyCamera();
    ASSERT_EQ(scene.updateAndWait(), VectorGraphicsGenerator::ComputationStarted);
    // The preview holds the lines while the drawing is written.
    EXPECT_GE(scene.scene.application().renderer().getVectorialRoot()->getNbChildren(), 2);
    // The name goes to the file system as UTF-8, letters intact.
    const QString drawingPath = qpath(QString::fromUtf8("Zeichnung äöü 図.svg"));
    ASSERT_TRUE(generator().writeSVG(drawingPath));

    ctr::DiscreteProjectionSpace space;
    // Uses the camera the generator was given, with the inverse built as projection inverse times
    // view inverse, so both computations project alike.
    space.setViewProjection(scene.camera->getViewProjection(),
                            scene.camera->getProjectionInverse() * scene.camera->getViewInverse());
    ctr::GeometricFeaturesGenerator contouring;
    contouring.setProjectionSpace(space);
    contouring.setSingleExportCluster(sources, nullptr);
    ctr::GeometricFeatures own;
    contouring.computeGeometricFeatures(own, 0, true);
    // Reduces each line set to its visible segments before export. A set may be null when no such
    // lines were found, so each one is tested first.
    for (ox::oxPointer<ctr::LineSegmentSet>* set : {&own.creaseEdges, &own.silhouetteEdges, &own.intersectionEdges})
        if (*set)
            *set = ctr::LineSegmentSet::BakeVisibleSegments(set->get());
    ctr::ExportParameters parameters(space);
    // Must equal the generator's own page, which this test leaves at its default; another size
    // would change every coordinate in the file.
    parameters.setPageSizeInMM(Wm4::Vector2<float>(210.0f, 297.0f));
    parameters.computeBestFitTransform();
    ctr::SVGExporter exporter;
    // The parameters go in before the file is opened, and the file is closed before it is read
    // back, so the comparison sees the complete text.
    exporter.setExportParameters(parameters);
    ASSERT_TRUE(exporter.openFile(qpath("contouring.svg").toStdString()));
    ASSERT_TRUE(exporter.streamGeometricFeatures(own));
    ASSERT_TRUE(exporter.closeFile());

    const QByteArray drawing = read(drawingPath);
    // Makes the comparison below meaningful, because two unreadable files would both read as empty
    // and compare as equal.
    EXPECT_GT(drawing.count("<path"), 4);
    EXPECT_EQ(drawing, read(qpath("contouring.svg")));
}

} // namespace
} // namespace kyd::test
