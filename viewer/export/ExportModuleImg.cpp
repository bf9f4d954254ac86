/*
 * Exports the view as a picture through the application's screenshot action and imitates that
 * picture in the viewer during the preview. exportTo sets up the action, triggers it and remembers
 * the file name in mPendingFile; the answer comes through a signal to onScreenshotFinished, which
 * reports to the manager. The preview keeps no flag of its own: the application status with the
 * text "IMG" marks it, and applySettings tests that mark. startPreview changes status, aspect
 * ratio and background, and deactivate puts all three back.
 */
#include "viewer/export/ExportModuleImg.h"

#include "viewer/actions/ScreenshotAction.h"
#include "viewer/export/ExportTarget.h"

#include "controlcenter/settings/KydSettingsRegistry.h"
#include "glview/widgets/oxRatioLayout.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/kydValueUtils.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "platform/wm4/Wm4ColorRGBA.h"
#include "scenegraph/io/oxIoManager.h"
#include "system/oxLog.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSettings>

namespace kyd {

namespace {

// Read in three places, for the picture, the preview and the end of the preview, each time with
// the registry's default as the fallback.
const QString kBackgroundKey = QStringLiteral("engine/backgroundColor");

void logInfo(const char* text)
{
    ox::oxLogObject(ox::oxLogType::INFO, nullptr, ox::oxLog::msInstance, nullptr) << text;
}

Wm4::ColorRGBA toRgba(const QColor& colour)
{
    return Wm4::ColorRGBA(float(colour.redF()), float(colour.greenF()), float(colour.blueF()), float(colour.alphaF()));
}

} // namespace

ExportModuleImg::ExportModuleImg(oxDMIApplication* application, ExportAndPreviewManager* manager)
    : ExportAndPreviewManager::ExportModule(application, manager)
{}

ExportModuleImg::~ExportModuleImg()
{
    QObject::disconnect(mPending);
}

QStringList ExportModuleImg::getFileFilters() const
{
    return {QStringLiteral("All Images (*.jpg *.png *.tiff)"), QStringLiteral("JPG(*.jpg)"),
            QStringLiteral("PNG(*.png)"), QStringLiteral("TIFF(*.tiff)")};
}

QColor ExportModuleImg::viewerBackground() const
{
    if (!mApplication)
        return QColor();
    const QString text = mApplication->getSettings()
                             .value(kBackgroundKey, KydSettingsRegistry::GetDefaultSettingsValue(kBackgroundKey))
                             .toString();
    const Wm4::ColorRGBA colour = ColorFromString(text.toStdString());
    // Each channel scaled to a byte and truncated, as the screenshot takes it.
    return QColor(int(colour.R() * 255.0f), int(colour.G() * 255.0f), int(colour.B() * 255.0f),
                  int(colour.A() * 255.0f));
}

QColor ExportModuleImg::pictureBackground() const
{
    if (!mApplication)
        return QColor();
    const IllustrateExportSettings::ImageExportSettings& image =
        mApplication->getIllustrateExportSettings().getImageExportSettings();
    return image.overrideBackground ? image.backgroundColor : viewerBackground();
}

// Looks the layout up among the children of the GUI on each call; with no GUI or no such layout,
// nothing happens.
void ExportModuleImg::setAspectRatio(float ratio)
{
    kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr;
    if (auto* layout = gui ? gui->findChild<ox::oxAspectRatioLayout*>() : nullptr)
        layout->setCentralWidgetAspectRatio(ratio);
}

void ExportModuleImg::deactivate()
{
    if (!mApplication)
        return;
    // Replacing the "IMG" status also ends the refresh: from here on applySettings no longer
    // restarts the preview.
    mApplication->setApplicationStatus(AppStatus());
    setAspectRatio(-1.0f);
    if (oxDMRenderer* renderer = mApplication->getDMRenderer()) {
        // The colour is read from the settings and not from a copy saved at the start, so a change
        // made during the preview holds.
        const QString text = mApplication->getSettings()
                                 .value(kBackgroundKey, KydSettingsRegistry::GetDefaultSettingsValue(kBackgroundKey))
                                 .toString();
        renderer->setBackgroundColor(ColorFromString(text.toStdString()));
    }
}

// Runs again for each settings change during a preview, so it sets everything from the current
// settings and relies on nothing from the previous run.
void ExportModuleImg::startPreview()
{
    if (!mApplication)
        return;
    mApplication->setApplicationStatus(AppStatus(AppStatusExportState, "IMG"));
    const IllustrateExportSettings::ImageExportSettings& image =
        mApplication->getIllustrateExportSettings().getImageExportSettings();
    Wm4::ColorRGBA background;
    if (image.overrideBackground) {
        background = toRgba(image.backgroundColor);
    } else {
        const QString text = mApplication->getSettings()
                                 .value(kBackgroundKey, KydSettingsRegistry::GetDefaultSettingsValue(kBackgroundKey))
                                 .toString();
        background = ColorFromString(text.toStdString());
    }
    // The test avoids a division by zero; with a height of 0 the previous ratio stays. A size of
    // 1920 by 1080 gives about 1.78.
    if (image.height > 0)
        setAspectRatio(float(image.width) / float(image.height));
    if (oxDMRenderer* renderer = mApplication->getDMRenderer())
        renderer->setBackgroundColor(background);
}

void ExportModuleImg::applySettings()
{
    if (mApplication && mApplication->getApplicationStatus() == AppStatus(AppStatusExportState, "IMG"))
        startPreview();
}

void ExportModuleImg::exportTo(const QString& fileName, const QString&)
{
    logInfo("Begin image export");
    kydActionManager* actions = mApplication ? mApplication->getActionManager() : nullptr;
    auto* action = actions
                       ? qobject_cast<ScreenshotAction*>(actions->getActionByName(QStringLiteral("ScreenshotAction")))
                       : nullptr;
    // The cast gives null for an action of another type as well as for a missing one.
    if (!action) {
        // Nothing can be written: the user is told so instead of nothing.
        if (mManager)
            mManager->exportFinished(false, fileName);
        logInfo("Image export finished");
        return;
    }
    const IllustrateExportSettings::ImageExportSettings& image =
        mApplication->getIllustrateExportSettings().getImageExportSettings();
    // Sampling mode, pending name, connection and parameters all have to be in place before the
    // trigger below, because the action may answer while trigger is still running.
    if (oxDMRenderer* renderer = mApplication->getDMRenderer())
        (void)renderer->setScreenshotSuperSamplingMode(image.superSampling);
    // Drops the connection of an earlier export. With two connections, one signal would call the
    // slot twice.
    QObject::disconnect(mPending);
    mPendingFile = fileName;
    mPending = connect(action, &ScreenshotAction::screenshotFinished, this, &ExportModuleImg::onScreenshotFinished);
    action->setScreenshotParameters(fileName, QSize(image.width, image.height), pictureBackground());

    ActivityReport& report = mApplication->editActivityReport();
    const std::string extension = QFileInfo(fileName).suffix().toLower().toUtf8().toStdString();
    report.incrementCountExtension("export/_2d", extension, true);
    // Records the size as text, for example "1920x1080", under the file's extension.
    report.appendfieldExtension("export/_2d", "resolution", extension,
                                std::to_string(image.width) + "x" + std::to_string(image.height), true);
    // If the answer arrives during this call, onScreenshotFinished has already cleared
    // mPendingFile. The name comparison that follows then keeps the export from being reported a
    // second time as failed.
    action->trigger();
    // A disabled action ignores the trigger and would never answer.
    if (!action->isEnabled() && mPendingFile == fileName)
        onScreenshotFinished(fileName, false);
    logInfo("Image export finished");
}

void ExportModuleImg::onScreenshotFinished(const QString& fileName, bool success)
{
    // The action can also finish pictures that were not asked for here; their names differ from
    // the pending one and are ignored.
    if (fileName != mPendingFile)
        return;
    QObject::disconnect(mPending);
    // Cleared before the manager is told, so this request counts as answered by the time
    // exportFinished runs.
    mPendingFile.clear();
    if (!mManager)
        return;
    QString reason;
    if (!success) {
        // The signal carries no cause, so one is worked out afterwards, in this order: no model or
        // an empty one, then a format that has a writer but was refused, then a format without a
        // writer. On success the reason stays empty.
        const oxDMManager* model = mApplication ? mApplication->getDMManager() : nullptr;
        const bool writer = ox::oxIoManager::msInstance &&
                            ox::oxIoManager::get().getImageIOManager().getFirstSaveDriver(
                                QFileInfo(fileName).suffix().toStdString(), ox::oxVariantMapImpl()) != nullptr;
        reason = !model || model->isEmpty() ? ExportTarget::NoModelReason()
                 : writer                   ? ExportTarget::RefusedReason(fileName, true)
                                            : ExportTarget::NoWriterReason(fileName);
    }
    mManager->exportFinished(success, fileName, reason);
}

} // namespace kyd
