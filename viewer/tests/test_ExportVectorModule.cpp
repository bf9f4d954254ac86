// The vector tab of the export panel over a generated assembly: its filters
// and page framing, when it writes, the preview across a settings change,
// and the SVG, DXF and picture files it writes, read back by outside tools.

#include "kydVectorFixture.h"

#include "viewer/export/ExportModuleVec.h"

#include "contouring/features/GeometricFeatures.h"
#include "drivers/meshdrivers/oxVectorialMetadata.h"
#include "glview/widgets/oxRatioLayout.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QGraphicsView>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kyd::test {
namespace {

using VecModVec3 = Wm4::Vector3<float>;

// Runs the real vector module inside its manager, with a generator, a layout and a view for it to
// act on. Tests change the settings or the view, ask for an export or a preview, and wait for the
// computation through the Qt event loop.
class ExportVectorModule : public VectorLibraryTest {
protected:
    void SetUp() override
    {
        VectorLibraryTest::SetUp();
        // Child of the GUI widget, so Qt deletes it with its parent and the fixture keeps only
        // borrowed pointers.
        holder = new QWidget(&scene.scene.gui());
        // The ratio -1 means that no page shape is imposed. The module changes this layout when a
        // preview ratio is set, and the framing test reads it back.
        layout = new ox::oxAspectRatioLayout(-1.0f, 0, holder);
        view = &scene.scene.gui().graphicsView(200, 160);
        cube = scene.addCube(VecModVec3::ZERO);
        manager = std::make_unique<ExportAndPreviewManager>(&scene.scene.application());
        // The generator is handed over before the module becomes active, so the module never runs
        // without one.
        manager->setVectorGraphicsGenerator(scene.generator.get());
        manager->setActiveModule(ExportAndPreviewManager::VectorModule);
    }
    // The manager must go before the scene, because it points to the scene's application and
    // generator.
    void TearDown() override { manager.reset(); }

    // The cast is unchecked and relies on slot 1 holding the vector module.
    ExportModuleVec& module() { return *static_cast<ExportModuleVec*>(manager->getModule(1)); }
    IllustrateExportSettings::SVGExportSettings& svg()
    {
        // Gives write access to the application's own settings. A change made this way notifies
        // nobody, so a running preview follows it only after applySettings.
        return const_cast<IllustrateExportSettings::SVGExportSettings&>(
            scene.scene.application().getIllustrateExportSettings().getSVGExportSettings());
    }
    std::vector<ToastGUI::Entry>& toasts() { return scene.scene.gui().entries; }
    // Exports and waits for the toast.
    void exportAndWait(const QString& path)
    {
        // Comparing with the earlier count lets a test export several times, and it also covers an
        // export that shows its toast before exportTo returns.
        const size_t before = toasts().size();
        module().exportTo(path, QString());
        QElapsedTimer clock;
        clock.start();
        // qWait keeps the event loop running, which the ready signal from the worker needs to get
        // through. The limit is 20 seconds.
        while (toasts().size() == before && clock.elapsed() < 20000)
            QTest::qWait(2);
        // A fatal failure here ends just this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_GT(toasts().size(), before) << "no toast for " << path.toStdString();
    }
    static int run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
    {
        QProcess process;
        process.start(program, arguments);
        // A tool that is not installed also ends up here, because waiting on a process that did
        // not start returns false. The answer -1 then differs from the 0 the tests expect.
        if (!process.waitForFinished(30000))
            return -1;
        if (output)
            *output = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // The cube's corners on the page, y up from the bottom edge.
    std::vector<Wm4::Vector2<float>> projectedCorners(const ox::oxVectorialMetadata& metadata) const
    {
        std::vector<Wm4::Vector2<float>> corners;
        Wm4::Matrix4<float> vp;
        // Copies the raw floats in their stored order, so the metadata must use the same layout as
        // the matrix class.
        std::memcpy(static_cast<float*>(vp), metadata.viewProjection, sizeof(metadata.viewProjection));
        // Six numbers form the page transform: indices 0 to 3 are the linear part, 4 and 5 the
        // offsets in x and y.
        const float* t = metadata.ndcToPageTransform;
        for (int i = 0; i < 8; ++i) {
            // The three bits of i choose the sign of each axis: i = 5 gives the corner (1, -1, 1).
            // The cube is centred on the origin and reaches 1 along each axis.
            const Wm4::Vector4<float> p(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f, 1.0f);
            // The point is a row vector multiplied from the left; dividing by W afterwards gives
            // the normalised coordinates that the page transform expects.
            const Wm4::Vector4<float> clip = p * vp;
            const float a = clip.X() / clip.W();
            const float b = clip.Y() / clip.W();
            corners.emplace_back(t[0] * a + t[1] * b + t[4], t[2] * a + t[3] * b + t[5]);
        }
        return corners;
    }

    VectorScene scene;
    QWidget* holder = nullptr;
    ox::oxAspectRatioLayout* layout = nullptr;
    QGraphicsView* view = nullptr;
    ox::oxGeometry* cube = nullptr;
    std::unique_ptr<ExportAndPreviewManager> manager;
};

TEST_F(ExportVectorModule, FiltersFollowTheImageFlagAndTheDefaultPageIsA300DpiPicture)
{
    EXPECT_EQ(module().getFileFilters(),
              QStringList({"Scalable Vector Graphics (*.svg)", "Drawing eXchange Format (*.dxf)"}));
    // Changed directly in the settings, so the filters must be worked out from the flag on each
    // call.
    svg().exportAsImage = true;
    EXPECT_EQ(module().getFileFilters(),
              QStringList({"All Images (*.jpg *.png *.tiff)", "JPG(*.jpg)", "PNG(*.png)", "TIFF(*.tiff)"}));
    const QString picture = qpath("drawing.png");
    ASSERT_NO_FATAL_FAILURE(exportAndWait(picture));
    EXPECT_EQ(toasts().back().text, "Export successful");
    const QImage image(picture);
    // The default page is 297 x 210 mm. At 300 dots per inch, 297 / 25.4 * 300 is 3507.9 and 210 /
    // 25.4 * 300 is 2480.3, both cut down to whole pixels.
    EXPECT_EQ(image.size(), QSize(3507, 2480));
    // Lines on white: the picture is not blank.
    int dark = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            dark += qGray(image.pixel(x, y)) < 128;
    // Looking at every third pixel in both directions is enough to find lines and spares reading
    // all of the nearly nine million pixels.
    EXPECT_GT(dark, 10);
    EXPECT_EQ(scene.scene.application().getApplicationStatus(), AppStatus());
}

TEST_F(ExportVectorModule, FieldOfViewPolicyFollowsWhetherTheViewIsWiderThanThePage)
{
    struct Row {
        const char* name;
        QSize view;
        ox::oxCamera::ConstantFovPolicy policy;
    };
    // The page ratio is 297 / 210, about 1.41. A view of 400 x 160 has 2.5 and is wider, so the
    // vertical angle is kept; 200 x 200 has 1 and is narrower, so the horizontal one is kept.
    for (const Row& row : {Row{"wider", QSize(400, 160), ox::oxCamera::KEEP_VERTICAL_FOV},
                           Row{"narrower", QSize(200, 200), ox::oxCamera::KEEP_HORIZONTAL_FOV}}) {
        // Drops the ratio of the previous row before the view is resized, so each case starts from
        // the free layout.
        module().setPreviewAspectRatio(-1.0f);
        view->resize(row.view);
        module().setPreviewAspectRatio(297.0f / 210.0f);
        EXPECT_EQ(scene.engine.getConstantFovOrientation(), row.policy) << "case " << row.name;
        EXPECT_FLOAT_EQ(layout->getCentralWidgetAspectRatio(), 297.0f / 210.0f) << "case " << row.name;
    }
    // The last row left the horizontal policy in place, so the return to the vertical one proves
    // that releasing the ratio really resets the camera.
    module().setPreviewAspectRatio(-1.0f);
    EXPECT_FLOAT_EQ(layout->getCentralWidgetAspectRatio(), -1.0f);
    EXPECT_EQ(scene.engine.getConstantFovOrientation(), ox::oxCamera::KEEP_VERTICAL_FOV);
}

TEST_F(ExportVectorModule, LeavingWhileWaitingWritesNothingAndABusyOrUpToDateGeneratorWritesAtOnce)
{
    const QString dropped = qpath("dropped.svg");
    QSignalSpy ready(scene.generator.get(), &VectorGraphicsGenerator::featuresReady);
    module().exportTo(dropped, QString());
    // The step status shows that the export is waiting for lines and has not been written yet.
    EXPECT_EQ(scene.scene.application().getApplicationStatus(), AppStatus(AppStatusExportStep, "VEC"));
    // Leaving drops the pending export but not the computation, whose ready signal is still
    // awaited on the next line.
    module().deactivate();
    ASSERT_TRUE(ready.wait(20000));
    // Handles events that are still queued, so a write triggered late by the signal would have
    // happened before the file is looked for.
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(dropped));
    EXPECT_TRUE(toasts().empty());

    // The lines of that computation are up to date for the same view.
    const QString upToDate = qpath("up-to-date.svg");
    module().exportTo(upToDate, QString());
    EXPECT_TRUE(QFile::exists(upToDate)) << "written before the call returns";
    ASSERT_EQ(toasts().size(), 1u);
    EXPECT_EQ(toasts().back().text, "Export successful");

    // A computation for another view under way: the lines held are written.
    scene.placeCamera(VectorScene::kEye + VecModVec3(2.0f, 0.0f, 0.0f));
    scene.copyCamera();
    // Started directly on the generator, so the export that follows meets a busy worker it did not
    // start itself.
    ASSERT_EQ(scene.generator->updateFeatures(), VectorGraphicsGenerator::ComputationStarted);
    const QString busy = qpath("busy.svg");
    module().exportTo(busy, QString());
    // The worker may already have finished by now, in which case the export takes another path.
    // The immediate write is checked only while it is certainly busy; the file must exist at the
    // end in both cases.
    if (!scene.generator->isIdle()) {
        EXPECT_TRUE(QFile::exists(busy)) << "written before the call returns";
        EXPECT_EQ(toasts().size(), 2u);
    }
    EXPECT_TRUE(scene.generator->waitIfBusy());
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFile::exists(busy));
}

TEST_F(ExportVectorModule, SettingsAppliedInPreviewRestyleAndKeepThePreview)
{
    TestApplication& app = scene.scene.application();
    QSignalSpy ready(scene.generator.get(), &VectorGraphicsGenerator::featuresReady);
    manager->previewToggled(true);
    EXPECT_TRUE(module().isPreviewActive());
    ASSERT_TRUE(ready.wait(20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(app.getApplicationStatus(), AppStatus(AppStatusExportState, "VEC"));
    EXPECT_FALSE(oxDMIApplication::IsSpatialIgnored(app.renderer().getVectorialRoot()));
    // The preview swaps the two: the model is hidden while the vector lines are shown, and leaving
    // the preview swaps them back.
    EXPECT_EQ(app.renderer().getModelRoot()->getCullingMode(), ox::oxSpatial::CULLING_HIDDEN);
    // Held by reference over the settings change, so the later width check reads the same features
    // after their restyling.
    const ctr::GeometricFeatures& lines = scene.generator->getFeatures().front();
    ASSERT_TRUE(lines.silhouetteEdges);
    const float before = lines.silhouetteEdges->getWidth();

    svg().silhouetteEdgeWidth = 0.4f;
    module().applySettings();
    QCoreApplication::processEvents();
    EXPECT_TRUE(module().isPreviewActive());
    EXPECT_EQ(app.getApplicationStatus(), AppStatus(AppStatusExportState, "VEC"));
    // The line scale is unchanged, so the width on screen follows the style alone. Twice the width
    // at 0.4 means the setting stood at 0.2 before.
    EXPECT_NEAR(lines.silhouetteEdges->getWidth(), 2.0f * before, before * 1e-3f);
    EXPECT_FALSE(oxDMIApplication::IsSpatialIgnored(app.renderer().getVectorialRoot()));

    manager->previewToggled(false);
    EXPECT_FALSE(module().isPreviewActive());
    EXPECT_EQ(app.renderer().getModelRoot()->getCullingMode(), ox::oxSpatial::CULLING_BY_BOUND);
    EXPECT_TRUE(oxDMIApplication::IsSpatialIgnored(app.renderer().getVectorialRoot()));
}

TEST_F(ExportVectorModule, TheSavedDrawingCarriesItsTitleDescriptionPageAndMatrices)
{
    RecordingMeshDriver recorder({"svg"});
    // Takes over the svg format for the first export, so the scene handed to the writer can be
    // inspected instead of a finished file.
    ox::oxIoManager::edit().editMeshManager().registerDriver(&recorder, false);
    svg().canvasWidth = 420;
    svg().canvasHeight = 297;
    const QString target = qpath("Zeichnung äöü 図.drawing.svg");
    ASSERT_NO_FATAL_FAILURE(exportAndWait(target));
    // Unregistered before the second export, which is meant for the real driver, and before this
    // local object goes out of scope.
    ox::oxIoManager::edit().editMeshManager().unregisterDriver(&recorder);
    const std::vector<RecordingMeshDriver::Save> saves = recorder.takeSaves();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].path, target.toUtf8().toStdString());
    const auto* root = ox::oxStaticCast<ox::oxSpatial>(saves[0].object.get());
    ASSERT_NE(root, nullptr);
    const auto* metadata = ox::oxStaticCast<ox::oxVectorialMetadata>(
        const_cast<ox::oxSpatial*>(root)->findMetadata(ox::oxVectorialMetadata::MetadataTypeId));
    ASSERT_NE(metadata, nullptr);
    // Only the last suffix is cut from the file name, so the inner ".drawing" stays in the title.
    EXPECT_EQ(metadata->title, "Zeichnung äöü 図.drawing");
    EXPECT_EQ(metadata->description, "Export with 3D Trelk Qor");
    EXPECT_EQ(metadata->pageWidthInMM, 420);
    EXPECT_EQ(metadata->pageHeightInMM, 297);
    // Compares the bytes, so the camera's matrix must arrive unchanged and not computed again with
    // small rounding differences.
    EXPECT_EQ(std::memcmp(metadata->viewProjection, static_cast<const float*>(scene.camera->getViewProjection()),
                          sizeof(metadata->viewProjection)),
              0);
    // Fitted: the drawing's extreme corners touch two opposite page edges.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const Wm4::Vector2<float>& corner : projectedCorners(*metadata)) {
        minX = std::min(minX, corner.X());
        maxX = std::max(maxX, corner.X());
        minY = std::min(minY, corner.Y());
        maxY = std::max(maxY, corner.Y());
    }
    // The slack of 0.01 mm allows for rounding where a corner lies exactly on a page edge.
    EXPECT_TRUE(minX > -0.01f && maxX < 420.01f && minY > -0.01f && maxY < 297.01f);
    EXPECT_FLOAT_EQ(metadata->lineWidthScale, scene.generator->getLineScale());

    // The real driver writes the same name with its letters intact.
    ASSERT_NO_FATAL_FAILURE(exportAndWait(target));
    EXPECT_TRUE(QFile::exists(target));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains(QString("<title>Zeichnung äöü 図.drawing</title>").toUtf8()));
}

TEST_F(ExportVectorModule, OutsideToolsReadTheSvgAndDxfDrawings)
{
    const QString svgPath = qpath("cube.svg");
    ASSERT_NO_FATAL_FAILURE(exportAndWait(svgPath));
    EXPECT_EQ(toasts().back().text, "Export successful");
    // Checks that the file is well-formed XML; --noout keeps the tool from printing the document,
    // and the exit code carries the answer.
    EXPECT_EQ(run("xmllint", {"--noout", svgPath}), 0);
    ox::oxVectorialMetadata metadata;
    // Taken from the generator after the export, with the view unchanged, so the corners computed
    // from it can be compared with both files.
    scene.generator->fillVectorialMetadata(metadata);
    const std::vector<Wm4::Vector2<float>> corners = projectedCorners(metadata);

    // Ten pixels a millimetre; the outermost corners lie on the silhouette.
    const QString png = qpath("cube.png");
    ASSERT_EQ(run("rsvg-convert", {"-w", "2970", "-h", "2100", "-b", "white", "-o", png, svgPath}), 0);
    const QImage image(png);
    ASSERT_EQ(image.size(), QSize(2970, 2100));
    auto darkNear = [&](const Wm4::Vector2<float>& page) {
        const int cx = int(std::lround(page.X() * 10.0f));
        // Page y runs up from the bottom while image rows run down, so y is flipped: 10 mm from
        // the bottom is row (210 - 10) * 10 = 2000.
        const int cy = int(std::lround((210.0f - page.Y()) * 10.0f));
        // Searches 11 x 11 pixels, half a millimetre each way, to allow for rounding and line
        // width. Corners may touch the page edge, so pixels outside the image are skipped.
        for (int y = cy - 5; y <= cy + 5; ++y)
            for (int x = cx - 5; x <= cx + 5; ++x)
                if (image.valid(x, y) && qGray(image.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    const auto byX =
        std::minmax_element(corners.begin(), corners.end(), [](const auto& a, const auto& b) { return a.X() < b.X(); });
    EXPECT_TRUE(darkNear(*byX.first)) << "leftmost corner";
    EXPECT_TRUE(darkNear(*byX.second)) << "rightmost corner";
    // Shows that the dark test can also fail, which rules out a picture that is dark all over.
    EXPECT_FALSE(darkNear(Wm4::Vector2<float>(5.0f, 5.0f))) << "the page's corner stays blank";

    const QString dxfPath = qpath("cube.dxf");
    ASSERT_NO_FATAL_FAILURE(exportAndWait(dxfPath));
    EXPECT_EQ(toasts().back().text, "Export successful");
    QByteArray extent;
    // A DXF library reads the file on its own terms, and the script prints the number of lines and
    // their extent. With -c the path that follows the script arrives as argv[1].
    ASSERT_EQ(run("/usr/bin/python3",
                  {"-c",
                   "import sys,ezdxf\n"
                   "lines=list(ezdxf.readfile(sys.argv[1]).modelspace().query('LINE'))\n"
                   "xs=[p.x for e in lines for p in (e.dxf.start,e.dxf.end)]\n"
                   "ys=[p.y for e in lines for p in (e.dxf.start,e.dxf.end)]\n"
                   "print(len(lines),min(xs),max(xs),min(ys),max(ys))\n",
                   dxfPath},
                  &extent),
              0);
    // The line break that print adds is trimmed first, so the last number converts cleanly.
    const QList<QByteArray> fields = extent.trimmed().split(' ');
    ASSERT_EQ(fields.size(), 5);
    EXPECT_GE(fields[0].toInt(), 9) << "a cube seen from a corner shows nine edges";
    const auto byY =
        std::minmax_element(corners.begin(), corners.end(), [](const auto& a, const auto& b) { return a.Y() < b.Y(); });
    // No flip is needed here: the drawing's coordinates are page millimetres with y upward, the
    // same as the projected corners, so its extent must match theirs within 0.01.
    EXPECT_NEAR(fields[1].toFloat(), byX.first->X(), 0.01f);
    EXPECT_NEAR(fields[2].toFloat(), byX.second->X(), 0.01f);
    EXPECT_NEAR(fields[3].toFloat(), byY.first->Y(), 0.01f);
    EXPECT_NEAR(fields[4].toFloat(), byY.second->Y(), 0.01f);
}

} // namespace
} // namespace kyd::test
