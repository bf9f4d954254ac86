/*
 * Builds the viewer's model side: caches, model and material managers, renderer object, search
 * engine and file loaders. createModel must succeed before initializeRenderer, which needs the
 * renderer object made there, and before setupSearchEngine has an engine to register. The objects
 * are kept in owning members, and the mesh registry and search list get plain pointers to some of
 * them. The default material goes from the material manager to the model manager and into the
 * drivers that read files.
 */
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/detail/kydShellLog.h"

#include "controlcenter/settings/KydSettingsRegistry.h"
#include "kernel/loading/kydFBXLoader.h"
#include "kernel/loading/kydNewVrmlLoader.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/ThumbnailManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/search/AttributesDictionary.h"
#include "kernel/tools/FeatureManager.h"
#include "kernel/tools/GizmoManager.h"
#include "measure/cache/oxMeasureCache.h"
#include "viewer/search/kydDMSearchEngine.h"
#include "viewer/widgets/KeyPressWatcher.h"

#include "drivers/fbx/oxFBXMeshDriver.h"
#include "drivers/vrml/oxVrmlMeshDriver.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/io/oxObjMeshDriver.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/oxDirUtils.h"
#include "system/oxLog.h"
#include "system/oxStringUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QSettings>

#include <algorithm>

namespace kyd {

namespace {

// The dynamic_cast also matches classes derived from Driver, so the order of the registry decides
// which one is found. Returns null when none matches.
template <class Driver>
Driver* firstDriverOf(const ox::oxMeshManager& registry)
{
    for (ox::oxCoreMeshDriver* driver : registry.getDrivers())
        if (auto* match = dynamic_cast<Driver*>(driver))
            return match;
    return nullptr;
}

void copyMaterial(const ox::oxMaterialState* source, ox::oxMaterialState* target)
{
    // Either side may be null, for instance a driver without a default material; then nothing is
    // copied.
    if (!source || !target)
        return;
    ox::oxRttiInterface* rtti = target;
    (void)source->Clone(rtti);
}

} // namespace

bool PluginManager::createModel(const std::string& programFolder)
{
    detail::logShellStep(QT_TRANSLATE_NOOP("Logs", "Start createModel"));
    setApplicationName(QString::fromStdString(ox::oxStringUtils::ExtractFileBaseName(programFolder)));

    ox::oxFileInfoUtf8 programInfo;
    ox::oxDirUtils::GetFileInfoUtf8(programFolder, programInfo);
    // The later of the two times counts, and the 0 keeps a negative time from turning into a huge
    // unsigned one: -1 and 500 give 500, -1 and -1 give 0.
    const uint64_t programTime = uint64_t(std::max<int64_t>({programInfo.creationTime, programInfo.modificationTime, 0}));

    QSettings& settings = getSettings();
    const QString cacheKey = QStringLiteral("DBCache/cacheDirectory");
    QString cacheFolder = settings.value(cacheKey).toString();
    // A missing or unreadable size becomes 0 here and is passed on as such.
    const uint32_t cacheSize = settings.value(QStringLiteral("DBCache/cacheSize")).toUInt();
    // A stored folder that is gone gives way to the registry's default, which is also written back
    // to the settings. If the two are equal, nothing is written and the path is used as it stands.
    if (!QDir(cacheFolder).exists()) {
        const QString fallback = KydSettingsRegistry::GetDefaultSettingsValue(cacheKey);
        if (fallback != cacheFolder) {
            settings.setValue(cacheKey, fallback);
            cacheFolder = fallback;
        }
    }

    mDMManager = std::make_unique<oxDMManager>(programTime, true);
    // A false return, here or below, leaves the members built so far in place; applicationFinished
    // copes with those that are still null.
    if (!mDMManager->initializeDMManager(this, cacheFolder + QStringLiteral("/DMCache"), cacheSize,
                                         cacheFolder + QStringLiteral("/SimplifyFolder"), 33554432, {1.0f}))
        return false;

    mMeasureCache = std::make_unique<ox::oxMeasureCache>(536870912u, 4u);
    mDMRenderer = std::make_unique<oxDMRenderer>(this);
    // The flag is true for any engine other than the deferred one.
    mMaterialManager = std::make_unique<kydMaterialManager>(
        this, oxDMRenderer::EngineForSetting(settings.value(QStringLiteral("engine")).toString()) !=
                  oxDMRenderer::DeferredEngine);
    mFeatureManager = std::make_unique<FeatureManager>(this);
    mSearchEngine = std::make_unique<kydDMSearchEngine>(QStringLiteral("DM Search Engine"), this);

    const QString thumbnailFolder = cacheFolder + QStringLiteral("/ThumbnailCache");
    // mkpath also creates missing parents, so this can bring the cache folder itself into being.
    if (!QDir(thumbnailFolder).exists() && !QDir().mkpath(thumbnailFolder))
        return false;
    mThumbnailManager = std::make_unique<ThumbnailManager>(this, thumbnailFolder);

    editSelection().setApplication(this);
    // Has to succeed before the default material is fetched and spread to the loaders below.
    if (!mMaterialManager->initializeMaterialManager())
        return false;
    const ox::oxMaterialState* defaultMaterial = mMaterialManager->getDefaultMaterial();
    // The load thread keeps a copy of its own.
    mDMManager->initializeDefaultMaterial(const_cast<ox::oxMaterialState*>(defaultMaterial));

    // The kernel's loaders replace the libraries' VRML and FBX drivers; those
    // stay with their libraries, which delete them when they stop.
    ox::oxMeshManager& registry = ox::oxIoManager::edit().editMeshManager();
    // Looked up before the kernel's own loader is registered, so the search cannot return that
    // one.
    if (ox::oxVrmlMeshDriver* libraryVrml = firstDriverOf<ox::oxVrmlMeshDriver>(registry))
        registry.unregisterDriver(libraryVrml);
    mVrmlLoader = std::make_unique<kydNewVrmlLoader>();
    copyMaterial(defaultMaterial, mVrmlLoader->getDefaultMaterial());
    mVrmlLoader->setRemoveMeshTransformIfPossible(true);
    // mVrmlLoader stays the owner and the registry holds a plain pointer, so the loader must be
    // unregistered before it is destroyed, as removeLoader does at shutdown. The same goes for
    // mFBXLoader.
    registry.registerDriver(mVrmlLoader.get(), true);
    if (ox::oxObjMeshDriver* obj = firstDriverOf<ox::oxObjMeshDriver>(registry)) {
        copyMaterial(defaultMaterial, obj->getDefaultMaterial());
        obj->maximizeCompatibility(true);
    }
    mFBXLoader = std::make_unique<kydFBXLoader>();
    mFBXLoader->setUseOutOfCore(true);
    copyMaterial(defaultMaterial, mFBXLoader->getDefaultMaterial());
    registry.registerDriver(mFBXLoader.get(), true);
    for (ox::oxCoreMeshDriver* driver : registry.getDrivers()) {
        auto* fbx = dynamic_cast<ox::oxFBXMeshDriver*>(driver);
        // The kernel's loader is already registered at this point and may match the cast too, so
        // it is skipped by address. The break ends the walk over a list that has just been
        // changed.
        if (fbx && fbx != mFBXLoader.get()) {
            registry.unregisterDriver(fbx);
            break;
        }
    }

    // From here on Tab and Escape act on the model and the search, whatever
    // widget has the focus.
    mKeyPressWatcher = std::make_unique<KeyPressWatcher>(this);

    // Connected as one of the last steps, so no failed start gets this far; applicationFinished
    // undoes it before it takes the model apart.
    connect(&mDMManager->getAttributesDictionary(), &AttributesDictionary::attributeDictionaryChanged, this,
            &PluginManager::onAttributeDictionaryChanged);
    detail::logShellStep(QT_TRANSLATE_NOOP("Logs", "End createModel"));
    return true;
}

bool PluginManager::initializeRenderer()
{
    detail::logShellStep(QT_TRANSLATE_NOOP("Logs", "Start initializeRenderer"));
    // Also false when createModel has not built the renderer object. The gizmo manager is set up
    // just for a renderer that started.
    if (!mDMRenderer || !mDMRenderer->initializeRenderer(getSettings(), this))
        return false;
    setGizmoManager(new GizmoManager(this));
    detail::logShellStep(QT_TRANSLATE_NOOP("Logs", "End initializeRenderer"));
    return true;
}

void PluginManager::setupSearchEngine()
{
    // Without createModel's engine there is nothing to do. Otherwise the engine is registered
    // first and then made the current one.
    if (!mSearchEngine)
        return;
    (void)registerSearchEngine(mSearchEngine.get());
    (void)changeSearchEngine(mSearchEngine.get());
}

} // namespace kyd
