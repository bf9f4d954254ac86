/*
 * Reads a job's progress from its notifier at each frame update and hands it to the GUI; a cancel
 * goes the other way, to the notifier.
 */
#include "viewer/export/ProgressNotifierFrameUpdater.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"

#include "system/oxProgressNotifier.h"

namespace kyd {

void ProgressNotifierFrameUpdater::onFrameUpdate()
{
    if (!mApplication || !mNotifier)
        return;
    if (kydGUIInterface* gui = mApplication->getGUI())
        gui->setProgress(mNotifier->getGlobalProgress());
}

void ProgressNotifierFrameUpdater::cancelTreatment()
{
    if (mNotifier)
        mNotifier->cancelJob();
}

} // namespace kyd
