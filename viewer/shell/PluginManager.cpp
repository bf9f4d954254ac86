/*
 * Constructs the application object and hands the settings and managers it owns to the kernel. The
 * constructor leaves the settings and the kernel managers unset for later start steps to fill, so
 * a manager getter can return null, while a settings getter must not be called before its file is
 * open. The remaining methods record the installed ids for the updater and the attribute counts
 * for the activity report.
 */
#include "viewer/shell/PluginManager.h"

#include "controlcenter/settings/KydSettingsRegistry.h"
#include "kernel/document/kydProject.h"
#include "kernel/loading/kydCADLoaderPlugin.h"
#include "kernel/loading/kydFBXLoader.h"
#include "kernel/loading/kydNewVrmlLoader.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/ThumbnailManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/search/AttributesDictionary.h"
#include "kernel/tools/FeatureManager.h"
#include "measure/cache/oxMeasureCache.h"
#include "viewer/search/kydDMSearchEngine.h"
#include "viewer/shell/KydViewerFolders.h"
#include "viewer/widgets/KeyPressWatcher.h"

#include "system/oxAssert.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QSettings>

namespace kyd {

const char* const PluginManager::kApplicationId = "{4B5D7A2B-D452-4F3F-8C59-E15EF85750E9}";

// mProject is the first member declared, so kydProject receives this while the members after it
// are not yet constructed; its constructor must not reach them through that pointer.
PluginManager::PluginManager()
    : mProject(std::make_unique<kydProject>(this)), mDataFolder(KydViewerFolders::GetDataFolder())
{
    registerApplicationId(QString::fromLatin1(kApplicationId));
    // The timer is only configured here, not started. At 32 ms a tick, an animation in ten steps
    // of a tenth lasts about a third of a second.
    mReferenceAxeTimer.setInterval(32);
    mReferenceAxeTimer.setSingleShot(false);
    connect(&mReferenceAxeTimer, &QTimer::timeout, this, &PluginManager::onUpdateReferenceAxeTimeOut);
    mRunTimer.start();
    mCADLoaderPlugin = std::make_unique<kydCADLoaderPlugin>(this);
}

// The kernel objects went in applicationFinished already; the loaders are
// unregistered there, so what is left here is only freed.
PluginManager::~PluginManager()
{
    // Being declared first, mProject would otherwise be destroyed last, after the managers, timers
    // and settings. Resetting it here lets it go while those members still exist.
    mProject.reset();
}

QSettings& PluginManager::getSettings()
{
    OX_ASSERT(mSettings);
    return *mSettings;
}

QSettings& PluginManager::getGlobalSettings()
{
    OX_ASSERT(mGlobalSettings);
    return *mGlobalSettings;
}

kydMaterialManager* PluginManager::getMaterialManager() const
{
    return mMaterialManager.get();
}

oxDMManager* PluginManager::getDMManager() const
{
    return mDMManager.get();
}

ox::oxMeasureCache* PluginManager::getMeasureCache() const
{
    return mMeasureCache.get();
}

oxDMRenderer* PluginManager::getDMRenderer() const
{
    return mDMRenderer.get();
}

FeatureManager* PluginManager::getFeatureManager() const
{
    return mFeatureManager.get();
}

ThumbnailManager* PluginManager::getThumbnailManager() const
{
    return mThumbnailManager.get();
}

QString PluginManager::getDefaultSettingsValue(const QString& key)
{
    return KydSettingsRegistry::GetDefaultSettingsValue(key);
}

void PluginManager::setApplicationName(const QString& name)
{
    QCoreApplication::setApplicationName(name);
}

void PluginManager::setScreenshotImageFolder(const QString& folder)
{
    // Setting the same folder again emits nothing, so a listener that writes the value back cannot
    // start a loop.
    if (folder == mScreenshotFolder)
        return;
    mScreenshotFolder = folder;
    emit screenshotFolderChanged(folder);
}

void PluginManager::initializePluginManager()
{
    (void)mCADLoaderPlugin->initializePlugin();
}

void PluginManager::applicationStarted()
{
    // The updater reads this key to choose which packages apply.
    QStringList ids;
    // The ids end up in one string with a slash between them: "A" and "B" are stored as "A/B", so
    // an id must not contain a slash itself.
    for (const QString& id : getInstalledApplicationIds())
        ids << id;
    getSettings().setValue(QStringLiteral("Plugins/InstalledPlugins"), ids.join(QLatin1Char('/')));
    // QSettings delays its writes; sync puts the key on disk now, where another process can read
    // it.
    getSettings().sync();
}

void PluginManager::onAttributeDictionaryChanged()
{
    // The dictionary belongs to the model manager, so without one there is nothing to count.
    if (!mDMManager)
        return;
    QStringList componentNames;
    QStringList instanceNames;
    mDMManager->getAttributesDictionary().getComponentAttributeNames(componentNames);
    mDMManager->getAttributesDictionary().getInstanceAttributeNames(instanceNames);
    editActivityReport().updateMap("metadata/componentfield", ox::oxVariant(componentNames.size()), true);
    editActivityReport().updateMap("metadata/instancefield", ox::oxVariant(instanceNames.size()), true);
}

} // namespace kyd
