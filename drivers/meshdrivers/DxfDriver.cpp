/*
 * Saves scene objects as a DXF line drawing; both ways of loading simply return false and leave
 * their output alone. Saving to a file name goes through the file writer helper, which is handed
 * the save to a device, so the drawing is produced in one place only.
 */
#include "drivers/meshdrivers/DxfDriver.h"

#include "drivers/meshdrivers/detail/DxfFunctor.h"
#include "drivers/meshdrivers/detail/oxLineDrawing.h"
#include "drivers/meshdrivers/detail/oxSafeFileWriter.h"

namespace ox {

DxfDriver::DxfDriver()
{
    mSaveExtensions = {"dxf"};
}

DxfDriver::~DxfDriver() = default;

bool DxfDriver::loadMeshes(std::vector<oxPointer<oxObject>>&, oxIoDevice&, oxProgressNotifierInterface*,
                           const oxVariantMapImpl&, oxCatalog<oxImage>&)
{
    return false;
}

bool DxfDriver::loadMeshes(std::vector<oxPointer<oxObject>>&, const std::string&, oxProgressNotifierInterface*,
                           const oxVariantMapImpl&, oxCatalog<oxImage>&)
{
    return false;
}

bool DxfDriver::saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                           oxProgressNotifierInterface* notifier, const oxVariantMapImpl&, bool)
{
    meshdrivers::DxfFunctor functor(notifier);
    // The opening text ignores the metadata and starts the ENTITIES section; the closing text ends
    // that section and then the file, so the two have to be changed together.
    return meshdrivers::saveLineDrawing(
        objects, device, notifier, functor, [](const oxVectorialMetadata&) { return "0\nSECTION\n2\nENTITIES\n"; },
        "0\nENDSEC\n0\nEOF\n");
}

bool DxfDriver::saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                           oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options, bool append)
{
    // Objects without drawing metadata are turned down before the file writer is called.
    if (!meshdrivers::drawingMetadata(objects))
        return false;
    return meshdrivers::saveFileSafely(
        fileName, [&](oxIoDevice& device) { return saveMeshes(objects, device, notifier, options, append); });
}

} // namespace ox
