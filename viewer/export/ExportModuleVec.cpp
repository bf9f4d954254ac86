/*
 * Runs one drawing computation for two uses, a live preview and a file export, and brings the
 * viewer back to its normal state afterwards. startPreview and exportTo both pass through
 * beginVecUpdate, which styles and starts the generator. Control comes back in onVecUpdateDone,
 * through the featuresReady signal or by a direct call when no computation was started. A
 * non-empty mTargetFileName marks an export waiting for that call; mPreviewActive marks a viewer
 * whose navigation, background and models deactivate must restore. Both can be set at once, so an
 * export during a preview keeps the preview if the computation succeeds.
 */
#include "viewer/export/ExportModuleVec.h"

#include "viewer/export/ProgressNotifierFrameUpdater.h"
#include "viewer/export/VectorGraphicsGenerator.h"

#include "drivers/meshdrivers/oxVectorialMetadata.h"
#include "glview/widgets/oxRatioLayout.h"
#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/overlays/KydGraphicsOrientation.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/nodes/oxScene.h"
#include "system/oxIoDeviceStdStreamProxy.h"
#include "system/oxLog.h"
#include "system/oxProgressNotifier.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace kyd {

namespace {

// The step status stands while the generator works, the state status once a preview drawing is
// ready; deactivate puts back the default AppStatus.
const AppStatus kComputingStatus(AppStatusExportStep, "VEC");
const AppStatus kPreviewStatus(AppStatusExportState, "VEC");

void logInfo(const char* text)
{
    ox::oxLogObject(ox::oxLogType::INFO, nullptr, ox::oxLog::msInstance, nullptr) << text;
}

// Maps the 8-bit channels from 0..255 to 0..1, so 51 becomes 0.2; the alpha of the colour is
// dropped.
Wm4::ColorRGB toRgb(const QColor& colour)
{
    return Wm4::ColorRGB(float(colour.red()) / 255.0f, float(colour.green()) / 255.0f, float(colour.blue()) / 255.0f);
}

ox::oxAspectRatioLayout* aspectLayout(oxDMIApplication* application)
{
    kydGUIInterface* gui = application ? application->getGUI() : nullptr;
    return gui ? gui->findChild<ox::oxAspectRatioLayout*>() : nullptr;
}

ox::oxEngineInterface* engineOf(oxDMIApplication* application)
{
    oxDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
    return renderer ? renderer->getEngine() : nullptr;
}

// Processing events at the end lets the new geometry take effect before the caller measures the
// view. It also runs whatever else is queued, so other slots can be entered from here.
void relayout(ox::oxAspectRatioLayout* layout, float ratio)
{
    if (layout) {
        layout->setCentralWidgetAspectRatio(ratio);
        layout->update();
    }
    QCoreApplication::processEvents();
}

} // namespace

ExportModuleVec::ExportModuleVec(oxDMIApplication* application, ExportAndPreviewManager* manager)
    : ExportAndPreviewManager::ExportModule(application, manager),
      mNotifier(std::make_unique<ox::oxProgressNotifier>(nullptr, nullptr))
{}

ExportModuleVec::~ExportModuleVec()
{
    // The QPointer is null once the generator has been destroyed, and then there is no connection
    // left to remove.
    if (mGenerator)
        disconnect(mGenerator.data(), &VectorGraphicsGenerator::featuresReady, this, &ExportModuleVec::onVecUpdateDone);
}

void ExportModuleVec::setGenerator(VectorGraphicsGenerator* generator)
{
    mGenerator = generator;
}

VectorGraphicsGenerator* ExportModuleVec::getGenerator() const
{
    return mGenerator.data();
}

// The list follows the same exportAsImage flag that onVecUpdateDone uses to choose the writer; the
// two tests must stay in step, or a file would be offered in a format its writer does not produce.
QStringList ExportModuleVec::getFileFilters() const
{
    if (mApplication && mApplication->getIllustrateExportSettings().getSVGExportSettings().exportAsImage)
        return {QStringLiteral("All Images (*.jpg *.png *.tiff)"), QStringLiteral("JPG(*.jpg)"),
                QStringLiteral("PNG(*.png)"), QStringLiteral("TIFF(*.tiff)")};
    return {QStringLiteral("Scalable Vector Graphics (*.svg)"), QStringLiteral("Drawing eXchange Format (*.dxf)")};
}

// Width over height of the canvas, -1 when there is no application or no positive height;
// setPreviewAspectRatio takes that as "no framing". The casts come before the division because 297
// / 210 in integers would be 1 instead of 1.414.
float ExportModuleVec::pageRatio() const
{
    if (!mApplication)
        return -1.0f;
    const IllustrateExportSettings::SVGExportSettings& svg =
        mApplication->getIllustrateExportSettings().getSVGExportSettings();
    return svg.canvasHeight > 0 ? float(svg.canvasWidth) / float(svg.canvasHeight) : -1.0f;
}

void ExportModuleVec::activate()
{
    mPreviewActive = false;
    setPreviewAspectRatio(pageRatio());
}

// Also called by onVecUpdateDone after an export without a preview, so it must work when nothing
// was frozen. Navigation and rendering are restored only under mPreviewActive, since
// mSavedNavigationMode holds the viewer's own mode only after startPreview has stored it.
void ExportModuleVec::deactivate()
{
    if (mApplication)
        mApplication->setApplicationStatus(AppStatus());
    setPreviewAspectRatio(-1.0f);
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    if (mGenerator && mApplication) {
        (void)mApplication->removeFrameUpdater(mGenerator->getProgressUpdater());
        if (renderer && renderer->getVectorialRoot())
            oxDMIApplication::IgnoreSpatial(renderer->getVectorialRoot(), true);
    }
    if (mPreviewActive && mApplication) {
        if (KydNavigationManager* navigation = mApplication->getNavigationManager()) {
            navigation->setNavigationMode(KydNavigationManager::NavigationMode(mSavedNavigationMode), true);
            navigation->setNavigationEnabled(true);
            if (KydGraphicsOrientation* orientation = navigation->getGraphicsOrientationWidget())
                orientation->setVisible(true);
        }
        if (renderer) {
            renderer->setBackgroundEnabled(true);
            renderer->setModelsNodeEnabled(true);
        }
    }
    mPreviewActive = false;
    // With the target forgotten, a featuresReady signal that arrives later writes no file.
    mTargetFileName.clear();
}

void ExportModuleVec::copyViewCamera()
{
    ox::oxEngineInterface* engine = engineOf(mApplication);
    const ox::oxCamera* camera = engine ? engine->getCamera() : nullptr;
    if (camera && mGenerator)
        camera->copyCameraInfoTo(mGenerator->getCamera());
}

void ExportModuleVec::startPreview()
{
    // The viewer is frozen on the first call only. applySettings calls this again during a
    // preview, and a second pass would save NoNavigation as the mode to restore and could replace
    // the camera the preview was started with.
    if (!mPreviewActive && mApplication) {
        copyViewCamera();
        if (KydNavigationManager* navigation = mApplication->getNavigationManager()) {
            mSavedNavigationMode = int(navigation->getNavigationMode());
            navigation->setNavigationMode(KydNavigationManager::NoNavigation, true);
            navigation->setNavigationEnabled(false);
            if (KydGraphicsOrientation* orientation = navigation->getGraphicsOrientationWidget())
                orientation->setVisible(false);
        }
        if (oxDMRenderer* renderer = mApplication->getDMRenderer()) {
            renderer->setBackgroundEnabled(false);
            renderer->setModelsNodeEnabled(false);
        }
    }
    // Set before the update starts, because beginVecUpdate may call onVecUpdateDone at once, and
    // that method reads the flag to decide between keeping the preview and restoring the viewer.
    mPreviewActive = true;
    beginVecUpdate();
}

void ExportModuleVec::applySettings()
{
    if (mPreviewActive)
        startPreview();
    setPreviewAspectRatio(pageRatio());
}

// Returns before the file exists in the usual case: the name is stored as the pending target and
// the writing happens in onVecUpdateDone. The selected filter is ignored; image or vector output
// is decided by the settings.
void ExportModuleVec::exportTo(const QString& fileName, const QString&)
{
    logInfo("Begin vectorial export");
    if (mApplication)
        mApplication->editActivityReport().incrementCountExtension(
            "export/vec", QFileInfo(fileName).suffix().toLower().toUtf8().toStdString(), true);
    mTargetFileName = fileName;
    beginVecUpdate();
}

void ExportModuleVec::setPreviewAspectRatio(float ratio)
{
    ox::oxAspectRatioLayout* layout = aspectLayout(mApplication);
    // An unchanged ratio leaves early, which spares the view the release and new framing below
    // each time beginVecUpdate runs.
    if (layout && ratio == layout->getCentralWidgetAspectRatio())
        return;
    ox::oxEngineInterface* engine = engineOf(mApplication);
    // The layout is freed first so that the size read below is that of the unconstrained view;
    // measured while still framed, the view would give the old page's ratio.
    relayout(layout, -1.0f);
    if (engine)
        engine->setConstantFovOrientation(ox::oxCamera::KEEP_VERTICAL_FOV);
    if (ratio <= 0.0f)
        return;
    kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr;
    QWidget* view = gui ? gui->get3DView() : nullptr;
    // For a page of 297 by 210 (1.414), a view of 1600 by 900 (1.78) is wider and keeps the
    // vertical field of view, while one of 800 by 800 (1.0) keeps the horizontal one. Without a
    // measurable view the page's own ratio is used, which ends in the horizontal case.
    const float viewRatio = view && view->height() > 0 ? float(view->width()) / float(view->height()) : ratio;
    // A view wider than the page keeps its height in view, a narrower one its width.
    if (engine)
        engine->setConstantFovOrientation(viewRatio > ratio ? ox::oxCamera::KEEP_VERTICAL_FOV
                                                            : ox::oxCamera::KEEP_HORIZONTAL_FOV);
    relayout(layout, ratio);
}

void ExportModuleVec::beginVecUpdate()
{
    setPreviewAspectRatio(pageRatio());
    if (!mGenerator || !mApplication) {
        // No drawing can be made: an export waiting for one fails instead of
        // waiting for ever.
        onVecUpdateDone(false);
        return;
    }
    // During a preview the generator keeps the camera copied by startPreview, so the exported
    // drawing matches the one on screen.
    if (!mPreviewActive)
        copyViewCamera();
    mApplication->setApplicationStatus(kComputingStatus);
    if (kydGUIInterface* gui = mApplication->getGUI())
        gui->setProgress(-1.0f);
    (void)mApplication->installFrameUpdater(mGenerator->getProgressUpdater());
    // The connection lasts for one computation, as onVecUpdateDone removes it. Being unique, it
    // still delivers a single call if an export is requested while a preview is being computed.
    connect(mGenerator.data(), &VectorGraphicsGenerator::featuresReady, this, &ExportModuleVec::onVecUpdateDone,
            Qt::UniqueConnection);
    const IllustrateExportSettings::SVGExportSettings& svg =
        mApplication->getIllustrateExportSettings().getSVGExportSettings();
    mGenerator->setLineColor("crease", toRgb(svg.salientEdgeColor));
    mGenerator->setLineWidth("crease", svg.salientEdgeWidth);
    mGenerator->setLineColor("silhouette", toRgb(svg.silhouetteEdgeColor));
    mGenerator->setLineWidth("silhouette", svg.silhouetteEdgeWidth);
    // Negative sizes are raised to 0 before the cast; -1 would otherwise turn into 4294967295.
    mGenerator->setPageSize(uint32_t(std::max(svg.canvasWidth, 0)), uint32_t(std::max(svg.canvasHeight, 0)));
    // When no computation was started, no signal is waited for: the completion step runs right
    // here with the features the generator already has.
    if (mGenerator->updateFeatures() != VectorGraphicsGenerator::ComputationStarted)
        onVecUpdateDone(true);
}

// The generator must be set, which both writers check first. The title comes from mTargetFileName,
// so the target may be cleared only after writing; completeBaseName cuts the last suffix alone,
// giving "plan.v2" for "plan.v2.svg".
ox::oxScene* ExportModuleVec::buildDrawingScene(bool withMetadata)
{
    ox::oxScene* scene = mGenerator->styleAndCreateFeatureScene();
    scene->UpdateGS_Flags();
    if (withMetadata) {
        auto* metadata = new ox::oxVectorialMetadata;
        metadata->title = QFileInfo(mTargetFileName).completeBaseName().toUtf8().toStdString();
        metadata->description = "Export with 3D Trelk Qor";
        mGenerator->fillVectorialMetadata(*metadata);
        scene->setMetadata(metadata);
    }
    return scene;
}

bool ExportModuleVec::writeVectorFile(bool ok)
{
    if (!mGenerator || !ox::oxIoManager::msInstance)
        return false;
    ox::oxPointer<ox::oxObject> scene(buildDrawingScene(ok));
    mNotifier->resetNotifier();
    if (!ok)
        return false;
    return ox::oxIoManager::edit().editMeshManager().saveMesh(scene, mTargetFileName.toUtf8().toStdString(),
                                                              mNotifier.get(), ox::oxVariantMapImpl(), false);
}

bool ExportModuleVec::writeImage(bool ok)
{
    if (!ok || !mGenerator || !mApplication || !ox::oxIoManager::msInstance)
        return false;
    // Drawn from memory: a drawing file in the shared temporary folder could
    // be overwritten by a second export, or replaced by another user's link.
    ox::oxPointer<ox::oxObject> scene(buildDrawingScene(true));
    std::ostringstream text;
    ox::oxIoDeviceStdStreamProxy device(nullptr, &text);
    // One notifier serves all writes of this module, so it is reset before each of them.
    mNotifier->resetNotifier();
    if (!ox::oxIoManager::edit().editMeshManager().saveMesh(scene, device, "svg", mNotifier.get(),
                                                            ox::oxVariantMapImpl(), false))
        return false;
    const std::string drawing = text.str();
    QSvgRenderer renderer(QByteArray(drawing.data(), int(drawing.size())));
    if (!renderer.isValid())
        return false;
    const IllustrateExportSettings::SVGExportSettings& svg =
        mApplication->getIllustrateExportSettings().getSVGExportSettings();
    // An inch is 25.4 mm, so a canvas of 210 by 297 becomes 2480 by 3507 pixels at 300 dots per
    // inch (2480.3 and 3507.9, rounded down).
    const int width = int(std::floor(float(svg.canvasWidth) * kImageDotsPerInch / 25.4f));
    const int height = int(std::floor(float(svg.canvasHeight) * kImageDotsPerInch / 25.4f));
    if (width <= 0 || height <= 0)
        return false;
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return false;
    // A new QImage has undefined pixels, and the drawing covers only part of them; the fill gives
    // the lines a white page.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, width, height));
    }
    // QImage takes the format from the suffix of the file name, so a missing or unknown suffix
    // makes the save fail.
    return image.save(mTargetFileName);
}

// Single end point of previews and exports. The signal and the frame updater are released first,
// then a pending export is written and reported, and last the viewer either stays in the preview
// or is restored. A failed computation still reports its export, with a false result.
void ExportModuleVec::onVecUpdateDone(bool ok)
{
    if (mGenerator) {
        disconnect(mGenerator.data(), &VectorGraphicsGenerator::featuresReady, this, &ExportModuleVec::onVecUpdateDone);
        if (mApplication)
            (void)mApplication->removeFrameUpdater(mGenerator->getProgressUpdater());
    }
    if (!mTargetFileName.isEmpty()) {
        const bool asImage =
            mApplication && mApplication->getIllustrateExportSettings().getSVGExportSettings().exportAsImage;
        const bool result = asImage ? writeImage(ok) : writeVectorFile(ok);
        // The name is copied and the member cleared before the manager is told, so that a new
        // export requested from within exportFinished is not wiped out and this one is not written
        // twice.
        const QString target = mTargetFileName;
        mTargetFileName.clear();
        if (mManager)
            mManager->exportFinished(result, target);
    }
    if (mPreviewActive && ok) {
        if (mApplication && mApplication->getApplicationStatus() != kPreviewStatus)
            mApplication->setApplicationStatus(kPreviewStatus);
    } else {
        // Reached after an export without a preview and after a failed computation. deactivate
        // removes the page framing, so a tab that is still the current one is activated again to
        // get it back.
        deactivate();
        if (mManager && mManager->isActiveModule(this))
            activate();
    }
    logInfo("Vectorial export finished");
}

} // namespace kyd
