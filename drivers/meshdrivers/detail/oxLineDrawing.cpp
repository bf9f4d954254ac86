/*
 * Drives one functor over the scene twice, first to count segments for the progress range and then
 * to write them between header and footer. The visitor returns no result, so the functor's own
 * flags and the stream's state decide the outcome at the end.
 */
#include "drivers/meshdrivers/detail/oxLineDrawing.h"

#include "drivers/meshdrivers/detail/oxLineFunctor.h"
#include "drivers/meshdrivers/detail/oxSingleRoot.h"
#include "drivers/meshdrivers/oxVectorialMetadata.h"

#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "system/oxDataStream.h"
#include "system/oxIoDevice.h"
#include "system/oxProgressNotifier.h"

namespace ox::meshdrivers {

const oxVectorialMetadata* drawingMetadata(const std::vector<oxPointer<oxObject>>& objects)
{
    oxSpatial* root = singleSpatialRoot(objects);
    if (!root)
        return nullptr;
    return oxStaticCast<oxVectorialMetadata>(root->findMetadata(oxVectorialMetadata::MetadataTypeId));
}

bool saveLineDrawing(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                     oxProgressNotifierInterface* notifier, oxLineFunctor& functor,
                     const std::function<std::string(const oxVectorialMetadata&)>& header, const std::string& footer)
{
    const oxVectorialMetadata* metadata = drawingMetadata(objects);
    if (!metadata)
        return false;
    // Not null here, because drawingMetadata() found its metadata on this same root.
    oxSpatial* root = singleSpatialRoot(objects);
    root->UpdateGS_Flags();

    oxSceneGraphVisitor visitor(functor);
    functor.setPass(0);
    visitor.apply(root);

    oxProgressNotifierGroupCloser closer;
    if (notifier)
        notifier->beginStepGroup(2, double(functor.segmentTotal()), &closer);
    oxDataStream stream(&device, oxDataStream::LittleEndian);
    // The page has to be set before the writing walk, since project() works with the matrices
    // copied here.
    functor.setPage(*metadata);
    const std::string head = header(*metadata);
    if (!stream.writeRawData(head.data(), head.size()))
        return false;

    functor.setPass(1);
    functor.setStream(&stream);
    // A drawing without segments skips the step change but still gets its header and footer.
    if (notifier && functor.segmentTotal() != 0)
        notifier->changeCurrentStep(double(functor.segmentTotal()), 1);
    visitor.apply(root);
    if (!stream.writeRawData(footer.data(), footer.size()))
        return false;
    // A cancelled or failed walk still comes this far and writes the footer; only these flags turn
    // it into a failed save.
    return stream.isOk() && device.good() && !functor.cancelled() && !functor.failed();
}

} // namespace ox::meshdrivers
