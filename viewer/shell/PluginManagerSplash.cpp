#include "viewer/shell/PluginManager.h"

#include "viewer/shell/KydSplashScreen.h"

#include "system/oxThread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtWidgets/QLabel>

namespace kyd {

void PluginManager::SplashDeleter::operator()(KydSplashScreen* splash) const
{
    delete splash;
}

void PluginManager::setSplashClock(std::function<qint64()> now, std::function<void(int)> sleep)
{
    mSplashNow = std::move(now);
    mSplashSleep = std::move(sleep);
}

void PluginManager::showSplashcreen()
{
    if (!mSplashNow)
        mSplashNow = [] { return QDateTime::currentMSecsSinceEpoch(); };
    if (!mSplashSleep)
        mSplashSleep = [](int ms) { ox::oxThread::msleep(ms); };
    mSplash.reset(new KydSplashScreen(nullptr, Qt::SplashScreen));
    mSplash->getSoftwareNameLabel()->setText(QCoreApplication::translate("KydSplashScreen", "3D TRELK QOR"));
    mSplashShownAt = mSplashNow();
    mSplash->showCentered();
}

int PluginManager::getSplashTimeLeftMs() const
{
    if (!mSplashNow)
        return 0;
    const qint64 left = kSplashMinimumMs - (mSplashNow() - mSplashShownAt);
    return left > 0 ? int(left) : 0;
}

// Also after the splash went: the rest of the minimum time still passes, so
// that a fatal box never flashes over a splash that was barely seen.
void PluginManager::finishSplashcreen()
{
    if (mSplashNow)
        while (mSplashNow() - mSplashShownAt < kSplashMinimumMs) {
            mSplashSleep(kSplashPollMs);
            QCoreApplication::processEvents();
        }
    if (mSplash) {
        mSplash->close();
        mSplash.reset();
    }
}

} // namespace kyd
