/*
 * Runs a capture in stages around one renderer call. onTriggered checks the state, sets the view
 * up, asks for the picture with itself as listener, then puts background and pulse back.
 * onScreenShotDone returns navigation and the window to the user, and a queued signal leaves the
 * renderer's configuration to onScreenshotProcess. The navigation mode is carried between these
 * stages in a member.
 */
#include "viewer/actions/ScreenshotAction.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/oxDMRenderer.h"

#include <QtCore/QCoreApplication>

namespace kyd {

ScreenshotAction::ScreenshotAction(oxDMIApplication* app)
    : kydAction(QStringLiteral("ScreenshotAction"), QCoreApplication::translate("ScreenshotAction", "Take a screenshot")),
      mApplication(app)
{
    setStatusTip(QCoreApplication::translate("ScreenshotAction", "Take a screenshot"));
    connect(this, &QAction::triggered, this, &ScreenshotAction::onTriggered);
    // Queued, so the renderer's call into onScreenShotDone can return before its configuration is
    // reset.
    connect(this, &ScreenshotAction::screenshotProcess, this, &ScreenshotAction::onScreenshotProcess,
            Qt::QueuedConnection);
}

// Values are only stored and stay for later triggers; a default QSize gives -1 by -1, the same as
// the initial state.
void ScreenshotAction::setScreenshotParameters(const QString& file, const QSize& size, const QColor& background)
{
    mOutputFile = file;
    mWidth = size.width();
    mHeight = size.height();
    mBackground = background;
}

void ScreenshotAction::onTriggered()
{
    // Without a target file no signal is sent either, so a caller waiting for screenshotFinished
    // must set one first.
    if (mOutputFile.isEmpty())
        return;
    // A copy, so the closing signal names this trigger's file even if the parameters are set anew
    // meanwhile.
    const QString file = mOutputFile;
    oxDMManager* model = mApplication ? mApplication->getDMManager() : nullptr;
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    const AppStatusType status = mApplication ? mApplication->getApplicationStatus().type : AppStatusIdle;
    // The export state is accepted beside idle because the image export triggers this action
    // itself. The null tests come first, as they guard isEmpty.
    if (!model || !renderer || model->isEmpty() || (status != AppStatusIdle && status != AppStatusExportState)) {
        emit screenshotFinished(file, false);
        return;
    }

    kydGUIInterface* gui = mApplication->getGUI();
    if (gui)
        gui->setInterfaceLocked(true);
    if (KydNavigationManager* navigation = mApplication->getNavigationManager()) {
        // Must be read before the next line overwrites the mode; onScreenShotDone restores it from
        // here.
        mNavigationMode = navigation->getNavigationMode();
        navigation->setNavigationMode(KydNavigationManager::NoNavigation, true);
        navigation->setControllerEnabled(false);
    }
    model->setUpdateSimplificationEnabled(false);

    // Background and pulse are read before they are changed, so a pulse that was off stays off
    // afterwards.
    const Wm4::ColorRGBA background = renderer->getBackgroundColor();
    kydMaterialManager* materials = mApplication->getMaterialManager();
    const bool pulse = materials ? materials->getPulseEnabled() : false;
    // An invalid colour (never set) keeps the view's own background.
    if (mBackground.isValid())
        renderer->setBackgroundColor(Wm4::ColorRGBA(float(mBackground.redF()), float(mBackground.greenF()),
                                                    float(mBackground.blueF()), float(mBackground.alphaF())));
    if (materials)
        materials->setPulseEnabled(false);

    const bool written = renderer->setScreenshotConfiguration(mOutputFile, mWidth, mHeight, this, false);

    if (materials)
        materials->setPulseEnabled(pulse);
    renderer->setBackgroundColor(background);
    model->setUpdateSimplificationEnabled(true);
    emit screenshotFinished(file, written);
}

void ScreenshotAction::onScreenShotDone(const char* path)
{
    // The signal carries a QString copy, so the renderer's char buffer need not last until the
    // queued slot runs.
    emit screenshotProcess(QString::fromLocal8Bit(path));
    if (!mApplication)
        return;
    if (KydNavigationManager* navigation = mApplication->getNavigationManager()) {
        navigation->setControllerEnabled(true);
        // The initial -1 means no mode was ever saved, and then none is set.
        if (mNavigationMode >= 0)
            navigation->setNavigationMode(KydNavigationManager::NavigationMode(mNavigationMode), false);
    }
    if (kydGUIInterface* gui = mApplication->getGUI())
        gui->setInterfaceLocked(false);
}

void ScreenshotAction::onScreenshotProcess(const QString&)
{
    if (!mApplication)
        return;
    if (oxDMRenderer* renderer = mApplication->getDMRenderer())
        renderer->restoreDefaultConfiguration();
    if (oxDMManager* model = mApplication->getDMManager())
        model->setUpdateSimplificationEnabled(true);
}

} // namespace kyd
