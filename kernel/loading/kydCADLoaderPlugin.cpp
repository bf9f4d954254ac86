/*
 * Owns the CAD mesh driver and connects it to the mesh manager and the model manager, which both
 * get a plain pointer while mDriver keeps ownership. initializePlugin makes those connections and
 * finalizePlugin undoes them before the driver goes. Between the two, onAppEvent watches the
 * application status and restarts the CAD adapter when a load has ended.
 */
#include "kernel/loading/kydCADLoaderPlugin.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/loading/kydMeshLoader.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"

#include "drivers/coretechno/oxCoreTechno.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/states/oxMaterialState.h"

namespace kyd {

kydCADLoaderPlugin::kydCADLoaderPlugin(oxDMIApplication* application) : mApplication(application) {}

kydCADLoaderPlugin::~kydCADLoaderPlugin() = default;

bool kydCADLoaderPlugin::initializePlugin()
{
    mDriver = std::make_unique<kydMeshLoader>();
    ox::oxIoManager::edit().editMeshManager().registerDriver(mDriver.get(), true);

    if (const kydMaterialManager* materials = mApplication->getMaterialManager()) {
        // Without a material manager or a default material the driver keeps the material it was
        // built with.
        if (const ox::oxMaterialState* lighting = materials->getDefaultMaterial()) {
            ox::oxRttiInterface* target = mDriver->getDefaultMaterial();
            (void)lighting->Clone(target);
        }
    }
    if (oxDMManager* manager = mApplication->getDMManager())
        manager->registerMeshDriver(mDriver.get());
    return true;
}

void kydCADLoaderPlugin::finalizePlugin()
{
    // Makes a second call, or one without initializePlugin, do nothing.
    if (!mDriver)
        return;
    if (oxDMManager* manager = mApplication->getDMManager())
        manager->registerMeshDriver(nullptr);
    ox::oxIoManager::edit().editMeshManager().unregisterDriver(mDriver.get());
    // Last, because until here the model manager and the mesh manager could still reach the driver
    // through their plain pointers.
    mDriver.reset();
}

void kydCADLoaderPlugin::onAppEvent(kydAppEvent event)
{
    if (event != kydAppEventStatusChanged)
        return;
    const AppStatus idle(AppStatusIdle, std::string());
    const AppStatus& previous = mApplication->getPreviousApplicationStatus();
    if (mApplication->getApplicationStatus() != idle)
        return;
    // Becoming idle counts only straight after loading or cancelling; idle reached from another
    // status leaves the adapter running.
    if (previous != AppStatus(AppStatusLoading, std::string()) &&
        previous != AppStatus(AppStatusCancelling, std::string()))
        return;
    oxDMManager* manager = mApplication->getDMManager();
    if (manager && manager->hasUsedPluginToLoad())
        reloadCadInterface(ox::getDefaultCoreTechnoImplementationPath());
}

void kydCADLoaderPlugin::reloadCadInterface(const std::string& absolutePath)
{
    (void)ox::reloadCoreTechnoInterface(absolutePath);
}

} // namespace kyd
