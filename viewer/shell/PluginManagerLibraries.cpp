#include "viewer/shell/PluginManager.h"

#include "viewer/export/ExportTmpMetadata.h"

#include "crypto/oxOpenSSL.h"
#include "drivers/coretechno/oxCoreTechno.h"
#include "drivers/fbx/oxFBX.h"
#include "drivers/gltf/oxGltf.h"
#include "drivers/imgdrivers/oxImgDrivers.h"
#include "drivers/meshdrivers/oxMeshDrivers.h"
#include "drivers/meshdrivers/step/StepMeshDriver.h"
#include "drivers/openctm/oxOpenCTM.h"
#include "drivers/txtdrivers/oxTxtDrivers.h"
#include "drivers/vrml/oxVrmlDriver.h"
#include "glview/oxGlView.h"
#include "kernel/kydKernel.h"
#include "manipulation/ox3DManipulation.h"
#include "meshlib/core/oxMeshLib.h"
#include "rendering/oxRendering.h"
#include "scenegraph/animation/oxAutoRotationSystem.h"
#include "scenegraph/core/oxObject.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/io/oxIoManager.h"
#include "simplification/core/oxSimplificationLibrary.h"
#include "system/oxLog.h"
#include "system/oxSystem.h"
#include "webclient/http/oxHttp.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>

#include <algorithm>
#include <exception>

namespace kyd {

namespace {

// One library start of the fixed order. Later libraries register drivers and
// factories with the ones before them, so the start order is the array's.
// The stop order is its own: the web client outlives the scene graph and the
// crypto library, started twice here and once more by the web client, is
// finalised once after the FBX library and once after the web client.
// A row started at first use keeps its place in both orders: nothing started
// after it needs it, and it stops where it stopped.
struct LibraryRow {
    const char* name;
    void (*start)(PluginManager&);
    void (*stop)();
    int stopRank;
    bool atFirstUse = false;
};

void startHttp(PluginManager&)
{
    // Peers and host names are always checked: no setting switches it off,
    // so an HTTPS transfer never accepts a certificate it cannot verify.
    ox::initializeOxHttp(true, ox::http::ResolveAny, ox::http::SystemProxy);
}

void startMeshDrivers(PluginManager& manager)
{
    ox::initializeOxMeshDrivers((manager.getDataFolder() + QStringLiteral("resources/")).toStdString());
    // STEP files go to the CAD bridge: the STEP writer leaves the registry
    // (its library still owns and deletes it).
    if (!ox::oxIoManager::msInstance)
        return;
    for (ox::oxCoreMeshDriver* driver : ox::oxIoManager::get().getMeshManager().getDrivers())
        if (dynamic_cast<ox::step::StepMeshDriver*>(driver)) {
            ox::oxIoManager::edit().editMeshManager().unregisterDriver(driver);
            break;
        }
}

const LibraryRow kLibraries[] = {
    {"system", [](PluginManager&) { ox::initializeOxSystem(ox::InitType::SystemFull, true); }, ox::terminateOxSystem,
     20},
    {"crypto", [](PluginManager&) { ox::oxOpenSSL::initializeLibrary(true); }, ox::oxOpenSSL::finalizeLibrary, 5},
    {"scenegraph", [](PluginManager&) { ox::initializeOxSceneGraph(); }, ox::terminateOxSceneGraph, 17},
    {"openctm", [](PluginManager&) { ox::initializeOxOpenCTM(); }, ox::terminateOxOpenCTM, 16},
    {"simplification", [](PluginManager&) { ox::initializeOxSimplificationLibrary(); },
     ox::terminateOxSimplificationLibrary, 14},
    // Scene streams create simplification geometries by their type name.
    {"mesh", [](PluginManager&) { ox::initializeOxMeshLibrary(); }, ox::terminateOxMeshLibrary, 15},
    {"manipulation", [](PluginManager&) { ox::initialize3DManipulationLibrary(); }, ox::terminate3DManipulationLibrary,
     13},
    {"rendering", [](PluginManager&) { ox::initializeOxRendering(); }, ox::terminateOxRendering, 12},
    {"gltf", [](PluginManager&) { ox::initializeGltfLibrary(); }, ox::terminateGltfLibrary, 10},
    // The mesh drivers look for their resources (the STEP schema) in the
    // viewer's own data folder, wherever it was started from.
    {"meshdrivers", startMeshDrivers, ox::terminateOxMeshDrivers, 11},
    {"vrml", [](PluginManager&) { ox::initializeVrmlMeshDrivers(); }, ox::terminateVrmlMeshDrivers, 9},
    {"imgdrivers", [](PluginManager&) { ox::initializeOxImgDrivers(); }, ox::terminateOxImgDrivers, 8},
    {"txtdrivers", [](PluginManager&) { ox::initializeOxTxtDrivers(); }, ox::terminateOxTxtDrivers, 7},
    {"fbx", [](PluginManager&) { (void)ox::initializeFBXLibrary(); }, ox::terminateFBXLibrary, 4},
    {"glview", [](PluginManager&) { ox::initializeOxGlView(); }, ox::terminateOxGlView, 6},
    {"crypto again", [](PluginManager&) { ox::oxOpenSSL::initializeLibrary(true); }, ox::oxOpenSSL::finalizeLibrary,
     19},
    // The web client opens libcurl, with its thirty libraries, when it
    // starts: at the first report sent, or with the hardware report, which
    // lists libcurl's version, once the viewer is idle.
    {"http", startHttp, ox::terminateOxHttp, 18, true},
    {"autorotation", [](PluginManager&) { ox::oxAutoRotationSystem::Initialize(); },
     ox::oxAutoRotationSystem::Terminate, 3},
    {"kernel", [](PluginManager&) { kydInitializeKernelLibrary(); }, kydTerminateKernelLibrary, 1},
    // The CAD kernel maps the CAD libraries: the first CAD file loads them,
    // not every start.
    {"coretechno", [](PluginManager&) { (void)ox::initializeCoreTechno(false, ox::CoreTechnoStart::OnFirstUse); },
     ox::terminateCoreTechno, 2},
};
constexpr size_t kLibraryCount = sizeof(kLibraries) / sizeof(kLibraries[0]);

void logCritical(const std::string& text)
{
    ox::oxLogObject(ox::oxLogType::CRITICAL, "", ox::oxLog::msInstance, nullptr) << text;
}

// A library that refuses to start leaves its services missing; the steps
// that need them report it. It is not stopped later.
void startRow(size_t row, PluginManager& manager, std::vector<int>& counts)
{
    try {
        kLibraries[row].start(manager);
        ++counts[row];
    } catch (const std::exception& error) {
        logCritical(std::string("Library ") + kLibraries[row].name + " could not start: " + error.what());
    }
}

} // namespace

void PluginManager::initLibraries()
{
    QCoreApplication::processEvents();
    mLibraryStartCounts.resize(kLibraryCount, 0);
    mFirstUseLibrariesTried.assign(kLibraryCount, false);
    for (size_t i = 0; i < kLibraryCount; ++i) {
        if (!kLibraries[i].atFirstUse)
            startRow(i, *this, mLibraryStartCounts);
        // The kernel's pools need the system library's thread-safe log.
        if (i == 0)
            createThreadPool();
    }
    ExportTmpMetadata::RegisterFactory();
    // From now on the global object-id counter is guarded by the scene
    // graph's mutex: the load threads create objects too.
    ox::oxObject::setMutexLockFunctions();
    mLibrariesTerminated = false;
}

void PluginManager::startHttpLibrary()
{
    // Once per start of the libraries, as in the fixed order: a start that
    // failed is not tried again.
    if (mLibrariesTerminated || mFirstUseLibrariesTried.size() != kLibraryCount)
        return;
    for (size_t i = 0; i < kLibraryCount; ++i)
        if (kLibraries[i].start == startHttp && !mFirstUseLibrariesTried[i]) {
            mFirstUseLibrariesTried[i] = true;
            startRow(i, *this, mLibraryStartCounts);
        }
}

void PluginManager::terminateLibraries()
{
    if (mLibrariesTerminated)
        return;
    mGlobalSettings.reset();
    ExportTmpMetadata::UnRegisterFactory();
    std::vector<size_t> order(kLibraryCount);
    for (size_t i = 0; i < kLibraryCount; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [](size_t a, size_t b) { return kLibraries[a].stopRank < kLibraries[b].stopRank; });
    mLibraryStartCounts.resize(kLibraryCount, 0);
    for (size_t i : order) {
        for (; mLibraryStartCounts[i] > 0; --mLibraryStartCounts[i])
            kLibraries[i].stop();
    }
    mLibrariesTerminated = true;
}

std::vector<std::pair<std::string, int>> PluginManager::getLibraryStartCounts() const
{
    std::vector<std::pair<std::string, int>> counts;
    for (size_t i = 0; i < kLibraryCount; ++i)
        counts.emplace_back(kLibraries[i].name, i < mLibraryStartCounts.size() ? mLibraryStartCounts[i] : 0);
    return counts;
}

} // namespace kyd
