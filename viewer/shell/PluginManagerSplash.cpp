#include "viewer/shell/PluginManager.h"

#include "viewer/shell/KydSplashScreen.h"

#include "system/oxThread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>

namespace kyd {

namespace {

// A sleep that serves events as they come: the paints, the engine's timer and
// the window system's answers each waited for the end of a 100 ms sleep,
// which held the first frame of the start back by two or three of them.
void serveEventsFor(int ms)
{
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    (void)loop.exec();
    // An application asked to quit runs no loop any more: the wait is still
    // a wait, not a busy turn.
    if (const qint64 left = ms - waited.elapsed(); left > 0)
        ox::oxThread::msleep(static_cast<unsigned long>(left));
}

} // namespace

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
        mSplashSleep = serveEventsFor;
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
