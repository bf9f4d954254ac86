#include "glview/oxGlView.h"

#include "glview/camera/oxCameraFrame.h"
#include "glview/widgets/LoaderWidget.h"

#include "opencl/oxCLConfiguration.h"
#include "opencl/oxOpenCL.h"
#include "rendering/device/oxGLConfiguration.h"
#include "rendering/device/oxVulkanConfiguration.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "system/LibInitCounter.h"
#include "system/oxSystemUtils.h"

#include <QtCore/QtGlobal>

// The resource set's own functions live in the global namespace.
static void cleanupViewResources()
{
    Q_CLEANUP_RESOURCE(oxGlView);
}

namespace ox {

namespace {

LibInitCounter sInitCounter("glview");

// The entry under key as a map: created empty when missing, kept when it is a
// map, replaced by an empty one otherwise.
oxVariant::oxVariantMapImpl& mapEntry(oxVariant::oxVariantMapImpl& report, const std::string& key)
{
    oxVariant& entry = report[key];
    if (entry.getType() != oxVariant::MAP)
        entry.setMap(oxVariant::oxVariantMapImpl());
    return entry.editMap();
}

} // namespace

LibInitCounter& glViewInitCounter()
{
    return sInitCounter;
}

void initializeOxGlView()
{
    if (!sInitCounter.incrementInitCounter())
        return;
    initializeOxSceneGraph();
    oxCameraFrame::Register();
    opencl::initializeOpenCLLibrary();
}

void terminateOxGlView()
{
    if (!sInitCounter.decrementInitCounter())
        return;
    cleanupViewResources();
    LoaderWidget::TerminateLoaderWidgets();
    opencl::finalizeOpenCLLibrary();
    terminateOxSceneGraph();
}

void GenerateHardwareReport(oxVariant::oxVariantMapImpl& report, bool extended)
{
    GenerateContextHardwareReport(report, extended);
    AddComputeDevicesToHardwareReport(report);
}

void GenerateContextHardwareReport(oxVariant::oxVariantMapImpl& report, bool extended)
{
    oxSystemUtils::GenerateHardwareReport(report, extended);
    oxGLConfiguration gl;
    // Without a current context the record describes an empty one.
    (void)gl.initializeGLConfiguration();
    gl.toVariantMap(mapEntry(report, "OpenGL"));
}

void AddComputeDevicesToHardwareReport(oxVariant::oxVariantMapImpl& report)
{
    oxVulkanConfiguration::GetVulkanConfiguration(mapEntry(report, "Vulkan"));
    const opencl::oxCLConfiguration cl;
    cl.toVariant(report["OpenCL"]);
}

namespace oxGlView {
OX_DEFINE_VERSION_RECORD(3, 0, 0, 9799, 2020, 3)
} // namespace oxGlView

} // namespace ox
