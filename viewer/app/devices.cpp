// Lists the machine's Vulkan and OpenCL devices for the viewer's hardware
// report and writes them to the standard output as one JSON object, the
// report's "Vulkan" and "OpenCL" sections. The viewer runs it once its window
// is up: the drivers a listing starts (an OpenCL compiler among them, which
// can never be unloaded) would otherwise stay in the viewer's memory for the
// whole run, while here they end with the listing.
#include "glview/oxGlView.h"
#include "json/Json2Variant.h"
#include "opencl/oxOpenCL.h"
#include "system/oxSystem.h"

#include <cstdio>
#include <string>

int main()
{
    ox::initializeOxSystem(ox::InitType::SystemLight);
    ox::opencl::initializeOpenCLLibrary();
    ox::oxVariant::oxVariantMapImpl devices;
    ox::AddComputeDevicesToHardwareReport(devices);
    std::string text;
    const bool written = ox::json::Json2Variant::Convert(devices, text, false) &&
                         std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    ox::opencl::finalizeOpenCLLibrary();
    ox::terminateOxSystem();
    return written ? 0 : 1;
}
