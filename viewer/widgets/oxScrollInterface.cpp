/*
 * Each scroll event restarts one single-shot timer, whose timeout runs the subclass's updateNow:
 * events at 0, 6 and 12 ms give one call near 22 ms.
 */
#include "viewer/widgets/oxScrollInterface.h"

namespace ox {

oxScrollInterface::oxScrollInterface(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    mRefreshTimer.setSingleShot(true);
    mRefreshTimer.setInterval(kRefreshDelayMs);
    connect(&mRefreshTimer, &QTimer::timeout, this, &oxScrollInterface::updateNow);
}

oxScrollInterface::~oxScrollInterface()
{
    mRefreshTimer.stop();
}

void oxScrollInterface::onScroll(int)
{
    mRefreshTimer.stop();
    mRefreshTimer.start();
}

} // namespace ox
