/*
 * Implements a metadata record that lives on scene nodes but refuses to be streamed, and the
 * visitor that takes it off again. The stream methods that can change the stream log a critical
 * message and mark it as failed, then still run the base class part. Removal rebuilds a node's
 * metadata list without the unwanted type.
 */
#include "viewer/export/ExportTmpMetadata.h"

#include "viewer/shell/KydViewerTypes.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/core/oxLink.h"
#include "system/oxLog.h"

#include <vector>

namespace kyd {

namespace {

void logNotStreamable()
{
    ox::oxLogObject(ox::oxLogType::CRITICAL, nullptr, ox::oxLog::msInstance, nullptr)
        << "ExportTmpMetadata is not designed to be streamed";
}

} // namespace

ExportTmpMetadata::ExportTmpMetadata() : ox::oxMetadataInterface(MetadataTypeId)
{}

ExportTmpMetadata::~ExportTmpMetadata() = default;

const ox::oxRtti& ExportTmpMetadata::GetType() const
{
    return kExportTmpMetadataType;
}

ox::oxRttiInterface* ExportTmpMetadata::Factory(ox::oxBaseStream& stream)
{
    auto* record = new ExportTmpMetadata;
    logNotStreamable();
    stream.setStreamError();
    // The qualified call skips the override of Load below, which would log the message a second
    // time.
    record->ox::oxMetadataInterface::Load(stream, ox::oxLink::Create(stream, record));
    return record;
}

bool ExportTmpMetadata::RegisterFactory()
{
    return RegisterFactoryFunction(kExportTmpMetadataType.GetName(), &Factory);
}

bool ExportTmpMetadata::UnRegisterFactory()
{
    return UnregisterFactoryFunction(kExportTmpMetadataType.GetName());
}

void ExportTmpMetadata::Load(ox::oxBaseStream& stream, ox::oxLink* link)
{
    logNotStreamable();
    stream.setStreamError();
    ox::oxMetadataInterface::Load(stream, link);
}

void ExportTmpMetadata::Link(ox::oxBaseStream& stream, ox::oxLink* link)
{
    logNotStreamable();
    stream.setStreamError();
    ox::oxMetadataInterface::Link(stream, link);
}

bool ExportTmpMetadata::PostLink()
{
    return true;
}

void ExportTmpMetadata::Save(ox::oxBaseStream& stream) const
{
    logNotStreamable();
    stream.setStreamError();
    ox::oxMetadataInterface::Save(stream);
}

// The stream is const here, so the call is logged but the stream is not marked as failed.
int64_t ExportTmpMetadata::GetDiskUsed(const ox::oxBaseStream& stream) const
{
    logNotStreamable();
    return ox::oxMetadataInterface::GetDiskUsed(stream);
}

bool ExportTmpMetadata::Clone(ox::oxRttiInterface*& target) const
{
    // A null target gets a new record. An existing one must be of this type or derived from it,
    // otherwise nothing is copied and the answer is false.
    if (!target)
        target = new ExportTmpMetadata;
    else if (!target->IsDerived(kExportTmpMetadataType))
        return false;
    return ox::oxMetadataInterface::Clone(target);
}

void ClearExportMdFunctor::onObject(ox::oxSpatial* spatial)
{
    RemoveMetadata(spatial, ExportTmpMetadata::MetadataTypeId);
}

void ClearExportMdFunctor::RemoveMetadata(ox::oxSpatial* spatial, int typeId)
{
    // Nodes without the type leave here, so their list is not rebuilt for nothing.
    if (!spatial || !spatial->findMetadata(typeId))
        return;
    // The node keeps one object per type and offers no removal by type: the
    // others are set again on an emptied list.
    std::vector<ox::oxPointer<ox::oxMetadataInterface>> kept;
    // The smart pointers in kept hold the other entries while the node's list is emptied. With
    // types 3, 14 and 7 on the node and typeId 14, 3 and 7 are set again in that order.
    for (uint32_t i = 0; i < spatial->getMetadataQuantity(); ++i)
        if (ox::oxMetadataInterface* metadata = spatial->getMetadata(i))
            if (metadata->GetMetadataType() != typeId)
                kept.emplace_back(metadata);
    spatial->clearAllMetadatas();
    for (const ox::oxPointer<ox::oxMetadataInterface>& metadata : kept)
        spatial->setMetadata(metadata.get());
}

} // namespace kyd
