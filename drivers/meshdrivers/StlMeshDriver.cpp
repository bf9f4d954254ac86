/*
 * Saves a single scene root as a binary STL, while loading always returns false. The scene is
 * traversed three times with one functor: to count, to find the bounds and to write the records.
 * The order matters because the triangle count stands in the file ahead of the records. Saving by
 * name runs the same code on the device supplied by the file writer helper.
 */
#include "drivers/meshdrivers/StlMeshDriver.h"

#include "drivers/meshdrivers/detail/StlFunctor.h"
#include "drivers/meshdrivers/detail/oxSafeFileWriter.h"
#include "drivers/meshdrivers/detail/oxSingleRoot.h"

#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "system/oxDataStream.h"
#include "system/oxIoDevice.h"
#include "system/oxProgressNotifier.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ox {

const char* const StlMeshDriver::kHeaderText = "Stl binary file, Korvane exporter";

StlMeshDriver::StlMeshDriver()
{
    mSaveExtensions = {"stl"};
}

StlMeshDriver::~StlMeshDriver() = default;

bool StlMeshDriver::loadMeshes(std::vector<oxPointer<oxObject>>&, oxIoDevice&, oxProgressNotifierInterface*,
                               const oxVariantMapImpl&, oxCatalog<oxImage>&)
{
    return false;
}

bool StlMeshDriver::loadMeshes(std::vector<oxPointer<oxObject>>&, const std::string&, oxProgressNotifierInterface*,
                               const oxVariantMapImpl&, oxCatalog<oxImage>&)
{
    return false;
}

bool StlMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                               oxProgressNotifierInterface* notifier, const oxVariantMapImpl&, bool)
{
    oxSpatial* root = meshdrivers::singleSpatialRoot(objects);
    if (!root)
        return false;
    root->UpdateGS_Flags();

    meshdrivers::StlFunctor functor(notifier);
    oxSceneGraphVisitor visitor(functor);
    // This first traversal runs in the functor's starting pass; the totals it gathers size the
    // progress steps and give the count written to the file.
    visitor.apply(root);

    oxProgressNotifierGroupCloser closer;
    if (notifier)
        notifier->beginStepGroup(2, double(functor.triangleTotal()), &closer);
    functor.setPass(meshdrivers::StlFunctor::Bounds);
    if (notifier)
        notifier->changeCurrentStep(double(functor.vertexTotal()), 0);
    visitor.apply(root);
    // A cancel during the bounds pass leaves before anything is written to the device.
    if (functor.cancelled())
        return false;

    oxDataStream stream(&device, oxDataStream::LittleEndian);
    char header[80];
    // The header is exactly 80 bytes with no terminating zero: the text is padded with spaces, and
    // a longer one would be cut.
    std::memset(header, ' ', sizeof(header));
    std::memcpy(header, kHeaderText, std::min(std::strlen(kHeaderText), sizeof(header)));
    if (!stream.writeRawData(header, sizeof(header)))
        return false;
    // Follows the header directly, in the little-endian order set on the stream.
    stream << functor.triangleTotal();

    functor.setPass(meshdrivers::StlFunctor::Write);
    functor.setStream(&stream);
    if (notifier)
        notifier->changeCurrentStep(double(functor.triangleTotal()), 1);
    visitor.apply(root);
    // Has to come before the checks below, which compare the records written with the count
    // announced.
    functor.flush();
    // Fewer records than the count announces make a file readers refuse.
    return stream.isOk() && device.good() && !functor.cancelled() && !functor.failed() &&
           functor.recordsWritten() == functor.triangleTotal();
}

bool StlMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                               oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options, bool append)
{
    // Checked here as well, so that a scene without a single root fails before the file writer is
    // called.
    if (!meshdrivers::singleSpatialRoot(objects))
        return false;
    return meshdrivers::saveFileSafely(
        fileName, [&](oxIoDevice& device) { return saveMeshes(objects, device, notifier, options, append); });
}

} // namespace ox
