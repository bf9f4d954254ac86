#include "kydShellFixture.h"

#include "viewer/export/ExportTmpMetadata.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestLogCapture.h"

#include "drivers/txtdrivers/oxMaterialDriver.h"
#include "glview/oxGlView.h"
#include "kernel/kydKernel.h"
#include "rendering/oxRendering.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMaterialManager.h"
#include "simplification/core/oxSimplificationLibrary.h"
#include "system/LibInitCounter.h"
#include "system/oxLog.h"
#include "system/oxSystem.h"
#include "webclient/http/oxHttp.h"

#include <string>
#include <utility>
#include <vector>

namespace kyd::test {
namespace {

using ShellLibraries = ShellTest;

const std::vector<std::string> kStartOrder = {
    "system",    "crypto",       "scenegraph",  "openctm",      "simplification", "mesh",       "manipulation",
    "rendering", "gltf",         "meshdrivers", "vrml",         "imgdrivers",     "txtdrivers", "fbx",
    "glview",    "crypto again", "http",        "autorotation", "kernel",         "coretechno"};

std::vector<std::string> names(const std::vector<std::pair<std::string, int>>& rows)
{
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.first);
    return out;
}

int materialDriverCount()
{
    int count = 0;
    for (ox::oxCoreMaterialDriver* driver : ox::oxIoManager::get().getMaterialManager().getDrivers())
        count += dynamic_cast<ox::oxMaterialDriver*>(driver) ? 1 : 0;
    return count;
}

// The web client waits for its first use (a report to send): it opens
// libcurl, which no start needs.
TEST_F(ShellLibraries, EveryLibraryStartsOnceInTheFixedOrder)
{
    application().initLibraries();

    auto rows = application().getLibraryStartCounts();
    EXPECT_EQ(names(rows), kStartOrder);
    for (const auto& [name, count] : rows)
        EXPECT_EQ(count, name == "http" ? 0 : 1) << "library " << name;
    EXPECT_FALSE(ox::IsOxHttpInitialized());
    application().startHttpLibrary();
    application().startHttpLibrary();
    rows = application().getLibraryStartCounts();
    for (const auto& [name, count] : rows)
        EXPECT_EQ(count, 1) << "library " << name;
    EXPECT_NE(ox::oxLog::msInstance, nullptr);
    EXPECT_NE(application().getWorkerThreadPool(), nullptr);
    EXPECT_TRUE(ox::IsOxHttpInitialized());
    EXPECT_FALSE(application().areLibrariesTerminated());
    // Material descriptions are read through the XML driver, textures
    // through the image file driver.
    EXPECT_EQ(materialDriverCount(), 1);
    EXPECT_NE(ox::oxIoManager::get().getImageIOManager().getFirstLoadDriver({nullptr, "png"}, {}), nullptr);
    EXPECT_NE(ox::oxIoManager::get().getMeshManager().getFirstLoadDriver({nullptr, "glb"}, {}), nullptr);
    // Compressed scene streams, STL, SVG and DXF are written through the mesh drivers.
    for (const char* extension : {"vez", "stl", "svg", "dxf"})
        EXPECT_NE(ox::oxIoManager::get().getMeshManager().getFirstSaveDriver(extension, {}), nullptr) << extension;
    // STEP files go to the CAD bridge, not to the STEP writer.
    EXPECT_EQ(ox::oxIoManager::get().getMeshManager().getFirstSaveDriver("stp", {}), nullptr);

    application().terminateLibraries();
    EXPECT_TRUE(application().areLibrariesTerminated());
    EXPECT_EQ(ox::oxLog::msInstance, nullptr);
    EXPECT_FALSE(ox::IsOxHttpInitialized());
    // A report sent at the very end finds no library to start it on.
    application().startHttpLibrary();
    EXPECT_FALSE(ox::IsOxHttpInitialized());
}

// The export's temporary record as a stream from elsewhere would hold it:
// its type name and the base part, which the record itself refuses to write.
struct ShellLibrariesStreamedExportRecord : ExportTmpMetadata {
    void Save(ox::oxBaseStream& stream) const override { ox::oxMetadataInterface::Save(stream); }
};

// A stream naming the export's temporary record reaches its factory, which
// fails the stream and reads the record's base part; unknown to the stream,
// the name would only stop the load without the record's own message.
TEST_F(ShellLibraries, AStreamedExportRecordFailsTheLoadThroughItsOwnFactory)
{
    ox::oxPointer<ExportTmpMetadata> record = new ShellLibrariesStreamedExportRecord;
    record->componentId = oxDMComponentId(7);
    application().initLibraries();
    EXPECT_EQ(ox::oxRttiInterface::GetFactory("oxCore.ExportTmpMetadata"), &ExportTmpMetadata::Factory);
    bool saved = false;
    const std::vector<char> bytes = ox::test::saveStreamBytes({record.get()}, 0x6001E, &saved);
    ASSERT_TRUE(saved);
    {
        ox::test::oxTestLogCapture log;
        bool loaded = true;
        EXPECT_TRUE(ox::test::loadStreamBytes(bytes, &loaded).empty());
        EXPECT_FALSE(loaded);
        EXPECT_EQ(log.count("ExportTmpMetadata is not designed to be streamed"), 1) << "the factory read the record";
    }
    application().terminateLibraries();
    EXPECT_EQ(ox::oxRttiInterface::GetFactory("oxCore.ExportTmpMetadata"), nullptr);
}

// The libraries count their starts: a second terminate that stopped them
// again would take away the start of another user of the same library.
TEST_F(ShellLibraries, TerminatingTwiceStopsEachLibraryOnce)
{
    ox::initializeOxSystem(ox::InitType::SystemFull);
    ox::initializeOxSceneGraph();
    ox::initializeOxRendering();
    ox::initializeOxSimplificationLibrary();
    ox::initializeOxGlView();
    kydInitializeKernelLibrary();

    const ox::LibInitCounter* counters[] = {&ox::sceneGraphInitCounter(), &ox::renderingInitCounter(),
                                            &ox::simplificationInitCounter(), &ox::glViewInitCounter(),
                                            &kernelInitCounter()};
    std::vector<int> before;
    for (const ox::LibInitCounter* counter : counters)
        before.push_back(counter->getInitCounter());

    application().initLibraries();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_GT(counters[i]->getInitCounter(), before[i]) << counters[i]->getName();
    application().terminateLibraries();
    application().terminateLibraries();

    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(counters[i]->getInitCounter(), before[i]) << counters[i]->getName();
    for (const auto& [name, count] : application().getLibraryStartCounts())
        EXPECT_EQ(count, 0) << "library " << name;
    EXPECT_NE(ox::oxLog::msInstance, nullptr);

    kydTerminateKernelLibrary();
    ox::terminateOxGlView();
    ox::terminateOxSimplificationLibrary();
    ox::terminateOxRendering();
    ox::terminateOxSceneGraph();
    ox::terminateOxSystem();
    EXPECT_EQ(ox::sceneGraphInitCounter().getInitCounter(), 0);
}

TEST_F(ShellLibraries, TerminatingWithoutStartChangesNothing)
{
    application().terminateLibraries();
    EXPECT_TRUE(application().areLibrariesTerminated());
    for (const auto& [name, count] : application().getLibraryStartCounts())
        EXPECT_EQ(count, 0) << "library " << name;
}

// Every HTTPS transfer of the viewer checks its peer's certificate and host
// name: the web client's default is the only setting and the shell turns it on.
TEST_F(ShellLibraries, HttpStartsWithPeerAndHostNameChecks)
{
    application().initLibraries();
    application().startHttpLibrary();
    EXPECT_TRUE(ox::IsVerifySSLCertByDefault());
    EXPECT_EQ(ox::GetDefaultHostNameResolutionPolicy(), ox::http::ResolveAny);
    EXPECT_EQ(ox::GetDefaultProxyPolicy(), ox::http::SystemProxy);
}

} // namespace
} // namespace kyd::test
