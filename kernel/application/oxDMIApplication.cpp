/*
 * Keeps the application's shared state and tells registered listeners when it changes. A status
 * change is stored first and then sent out through sendAppEvent, as one general event and, for
 * some transitions, a second one. Changing the current search engine, or unregistering it, informs
 * the search engine listeners in the same way. Listeners, frame updaters and engines are held as
 * plain pointers and not deleted here, while the action manager, gizmo manager and worker pool are
 * owned.
 */
#include "kernel/application/oxDMIApplication.h"

#include "kernel/application/detail/kydRegistry.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/application/kydAppEventListener.h"
#include "kernel/application/kydDMIInstancesListener.h"
#include "kernel/application/kydKernelVersion.h"
#include "kernel/tools/GizmoManager.h"
#include "kernel/search/kydSearchEngine.h"
#include "kernel/search/kydSearchEngineListener.h"

#include "system/ConcurrentPool.h"
#include "system/oxLog.h"
#include "system/oxSystemUtils.h"

#include <QtCore/QSettings>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

namespace kyd {

oxDMIApplication::oxDMIApplication() : QObject(nullptr)
{
    // The derived part of the object does not exist yet, so the action manager's constructor must
    // not call the pure operations through this pointer.
    mActionManager = std::make_unique<kydActionManager>(this);
}

oxDMIApplication::~oxDMIApplication()
{
    // Deleting the pool joins its threads before anything they may use goes.
    mWorkerPool.reset();
    mGizmoManager.reset();
    mActionManager.reset();
    mInstalledIds.clear();
}

void oxDMIApplication::createThreadPool()
{
    // A second call keeps the existing pool and its threads.
    if (!mWorkerPool)
        mWorkerPool = std::make_unique<ox::ConcurrentPool>(unsigned(ox::oxSystemUtils::GetIdealThreadCount()));
}

void oxDMIApplication::setGizmoManager(GizmoManager* manager)
{
    // Resetting a unique_ptr to the pointer it already holds would delete the manager and leave it
    // dangling. Passing null deletes the held manager.
    if (mGizmoManager.get() != manager)
        mGizmoManager.reset(manager);
}

ox::ConcurrentPool* oxDMIApplication::getThreadPool()
{
    // This is not mWorkerPool, so createThreadPool has no effect on what is returned here.
    return ox::concurrent::GetConcurrentPoolPointer();
}

void oxDMIApplication::sendAppEvent(kydAppEvent event)
{
    // Callbacks may register and unregister: the copy decides who is called,
    // and an entry unregistered meanwhile is skipped, for it may be gone.
    const std::vector<kydAppEventListener*> listeners = mAppEventListeners;
    for (kydAppEventListener* listener : listeners)
        if (detail::isRegistered(mAppEventListeners, listener))
            listener->onAppEvent(event);
}

void oxDMIApplication::setApplicationStatus(const AppStatus& status)
{
    // Guards the previous status too: setting an equal one again would overwrite it with the
    // current status.
    if (status == mStatus)
        return;
    mPreviousStatus = mStatus;
    mStatus = status;
    // Both statuses are in place before this goes out, so a listener can compare the new one with
    // the one before.
    sendAppEvent(kydAppEventStatusChanged);

    const AppStatusType previous = mPreviousStatus.type;
    const AppStatusType current = mStatus.type;
    // The message tested is that of the new status, also when Busy is being left.
    const bool withMessage = !mStatus.message.empty();
    // At most one of these follows the general event. Busy to Loading sends only
    // kydAppEventLoading, with no left-busy event, and Loading to Busy sends none of them.
    if (previous != AppStatusLoading && current == AppStatusLoading)
        sendAppEvent(kydAppEventLoading);
    else if (previous == AppStatusBusy && current != AppStatusBusy && current != AppStatusLoading)
        sendAppEvent(withMessage ? kydAppEventLeftBusyWithMessage : kydAppEventLeftBusy);
    else if (previous != AppStatusLoading && previous != AppStatusBusy && current == AppStatusBusy)
        sendAppEvent(withMessage ? kydAppEventBusyWithMessage : kydAppEventBusy);
}

bool oxDMIApplication::registerAppEventListener(kydAppEventListener* listener)
{
    return detail::registerOnce(mAppEventListeners, listener);
}

bool oxDMIApplication::unregisterAppEventListener(kydAppEventListener* listener)
{
    return detail::unregisterFirst(mAppEventListeners, listener);
}

bool oxDMIApplication::registerInstanceChangeListener(kydDMIInstancesListener* listener)
{
    return detail::registerOnce(mInstanceListeners, listener);
}

bool oxDMIApplication::unregisterInstanceChangeListener(kydDMIInstancesListener* listener)
{
    return detail::unregisterFirst(mInstanceListeners, listener);
}

bool oxDMIApplication::registerSearchEngineListener(kydSearchEngineListener* listener)
{
    return detail::registerOnce(mSearchEngineListeners, listener);
}

bool oxDMIApplication::unregisterSearchEngineListener(kydSearchEngineListener* listener)
{
    return detail::unregisterFirst(mSearchEngineListeners, listener);
}

bool oxDMIApplication::installFrameUpdater(kydFrameUpdater* updater)
{
    return detail::registerOnce(mFrameUpdaters, updater);
}

bool oxDMIApplication::removeFrameUpdater(kydFrameUpdater* updater)
{
    return detail::unregisterFirst(mFrameUpdaters, updater);
}

void oxDMIApplication::notifyInstancesRemoved(const std::vector<oxDMComponentId>& components,
                                              const std::vector<oxDMInstanceId>& instances)
{
    // The listener takes the instances first and the components second, the reverse of this
    // method's own parameters.
    for (kydDMIInstancesListener* listener : mInstanceListeners)
        listener->onInstancesRemoved(instances, components);
}

void oxDMIApplication::notifyInstancesRestored(const std::vector<oxDMComponentId>& components,
                                               const std::vector<oxDMInstanceId>& instances)
{
    for (kydDMIInstancesListener* listener : mInstanceListeners)
        listener->onInstancesRestored(instances, components);
}

bool oxDMIApplication::registerSearchEngine(kydSearchEngine* engine)
{
    if (!engine || detail::isRegistered(mSearchEngines, engine))
        return false;
    const QString name = engine->getSearchEngineName();
    // Names must be unique because changeSearchEngine can select an engine by name and takes the
    // first match.
    for (const kydSearchEngine* registered : mSearchEngines)
        if (registered->getSearchEngineName() == name)
            return false;
    mSearchEngines.push_back(engine);
    return true;
}

bool oxDMIApplication::unregisterSearchEngine(kydSearchEngine* engine)
{
    if (!engine || !detail::unregisterFirst(mSearchEngines, engine))
        return false;
    if (engine == mCurrentSearchEngine) {
        // Cleared before the notification, so that listeners asking for the current engine get
        // null and not the one just removed, which its owner may delete next.
        mCurrentSearchEngine = nullptr;
        notifyChangeEngineSearchEngineListeners();
    }
    return true;
}

bool oxDMIApplication::changeSearchEngine(kydSearchEngine* engine)
{
    if (!engine)
        return false;
    // Choosing the current engine again counts as success, but no listener is told, since nothing
    // changed.
    if (engine == mCurrentSearchEngine)
        return true;
    // An unknown engine is refused, because only unregistering resets mCurrentSearchEngine when an
    // engine goes away.
    if (!detail::isRegistered(mSearchEngines, engine))
        return false;
    mCurrentSearchEngine = engine;
    notifyChangeEngineSearchEngineListeners();
    return true;
}

bool oxDMIApplication::changeSearchEngine(const QString& name)
{
    // An empty name is refused outright, even if an engine should report one; it does not deselect
    // the current engine.
    if (name.isEmpty())
        return false;
    if (mCurrentSearchEngine && mCurrentSearchEngine->getSearchEngineName() == name)
        return true;
    for (kydSearchEngine* engine : mSearchEngines) {
        if (engine->getSearchEngineName() == name) {
            mCurrentSearchEngine = engine;
            notifyChangeEngineSearchEngineListeners();
            return true;
        }
    }
    return false;
}

void oxDMIApplication::clearSearchEngines()
{
    // Asks the engines to clear themselves; they stay registered and the current one stays
    // selected.
    for (kydSearchEngine* engine : mSearchEngines)
        engine->clearSearchEngine();
}

// The call stands left of the && in the loop, since on the right it would be skipped once allReady
// is false. With no engines the result is true.
bool oxDMIApplication::initSearchEnginesDB()
{
    bool allReady = true;
    // Every engine gets its chance, also after one has failed.
    for (kydSearchEngine* engine : mSearchEngines)
        allReady = engine->initSearchEngineDB() && allReady;
    // Sent once after the whole loop, also when an engine failed; only the return value tells the
    // caller of the failure.
    notifyInitDBSearchEngineListeners();
    return allReady;
}

void oxDMIApplication::notifyChangeEngineSearchEngineListeners() const
{
    for (kydSearchEngineListener* listener : mSearchEngineListeners)
        listener->onSearchEngineChanged();
}

void oxDMIApplication::notifyInitDBSearchEngineListeners() const
{
    for (kydSearchEngineListener* listener : mSearchEngineListeners)
        listener->onSearchEnginesDBInitialized();
}

QString oxDMIApplication::getSupportUrl()
{
    QSettings settings(mGlobalSettingsPath, QSettings::IniFormat);
    // Must come before the first read: Qt 5 does not otherwise decode INI files as UTF-8, and
    // non-ASCII characters would come out wrong.
    settings.setIniCodec("UTF-8");
    return settings.value(QStringLiteral("supportUrl")).toString();
}

void oxDMIApplication::registerApplicationId(const QString& id)
{
    // Folding to upper case before the search makes "abc" and "ABC" one entry.
    const QString upper = id.toUpper();
    if (std::find(mInstalledIds.begin(), mInstalledIds.end(), upper) == mInstalledIds.end())
        mInstalledIds.push_back(upper);
}

bool oxDMIApplication::OpenUrl(const QUrl& url)
{
    // The support address comes from a settings file: a file: or custom
    // scheme there would run whatever the desktop associates with it.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        ox::oxLogObject(ox::oxLogType::WARNING, nullptr, ox::oxLog::msInstance, nullptr)
            << "Refused to open the URL '" << url.toString().toStdString() << "': only http and https are opened";
        return false;
    }
    // True means that the desktop accepted the request, not that the page was loaded.
    return QDesktopServices::openUrl(url);
}

QString oxDMIApplication::GetKernelVersion()
{
    return QStringLiteral("%1.%2.%3")
        .arg(KydKernel::Version::GetMajor())
        .arg(KydKernel::Version::GetMinor())
        .arg(KydKernel::Version::GetRelease());
}

bool oxDMIApplication::getNeedRestartApplication() const
{
    return mNeedRestart;
}

void oxDMIApplication::setNeedRestartApplication(bool needRestart)
{
    mNeedRestart = needRestart;
}

// The command hooks from here on do nothing unless a derived class overrides them.
void oxDMIApplication::beginCommandMacro(const QString&)
{}

void oxDMIApplication::endCommandMacro()
{}

// The command is neither run, kept nor deleted here.
void oxDMIApplication::pushCommand(QUndoCommand*)
{}

void oxDMIApplication::setDocumentIOHandler(oxDMIDocumentIOHandler*)
{}

} // namespace kyd
