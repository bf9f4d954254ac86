#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/database/oxDMComponentId.h"
#include "kernel/database/oxDMInstanceId.h"

#include "scenegraph/metadata/oxMetadataInterface.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "system/oxVariant.h"

namespace kyd {

// What a 3D export remembers on the nodes of its copy of the model while it
// builds it: the database ids, the instance's own attributes and whether the
// node goes to a file of its own. It lives only as long as the copy is being
// built and is never meant for a stream: streaming it fails the stream.
class KYD_VIEWER_API ExportTmpMetadata : public ox::oxMetadataInterface {
public:
    static constexpr int MetadataTypeId = 14;

    ExportTmpMetadata();
    ~ExportTmpMetadata() override;

    const ox::oxRtti& GetType() const override;
    // Makes a record (ids 0), fails the stream and reads only the base part.
    static ox::oxRttiInterface* Factory(ox::oxBaseStream& stream);
    // A stream that names the type reaches the factory above, which fails
    // it, instead of stopping at an unknown type.
    static bool RegisterFactory();
    static bool UnRegisterFactory();

    OX_NO_CONTROLLERS_NO_NAME()

    void Load(ox::oxBaseStream& stream, ox::oxLink* link) override;
    void Link(ox::oxBaseStream& stream, ox::oxLink* link) override;
    bool PostLink() override;
    void Save(ox::oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const ox::oxBaseStream& stream) const override;
    // Only the base part is copied: ids, attributes and the leaf flag belong
    // to the node the record was made for.
    bool Clone(ox::oxRttiInterface*& target) const override;

    oxDMComponentId componentId;
    oxDMInstanceId instanceId;
    ox::oxVariantMapImpl instanceAttributes;
    bool leaf = false;
};

// Takes the export records off every node of a subtree.
class KYD_VIEWER_API ClearExportMdFunctor : public ox::oxSceneGraphVisitor::Functor {
public:
    void onObject(ox::oxSpatial* spatial) override;
    bool acceptObject(ox::oxSpatial*) override { return true; }

    // Removes the metadata of one type id from a node, keeping the others.
    static void RemoveMetadata(ox::oxSpatial* spatial, int typeId);
};

} // namespace kyd
