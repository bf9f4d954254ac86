#pragma once

#include "kernel/kydKernelApi.h"

#include "scenegraph/core/oxObject.h"

#include <vector>

namespace kyd {

class IllustrateData;

// The streamable holder of a project's illustrate views in a project
// document: the document swaps its views in before saving and takes the
// loaded ones back with swapContent.
//
// Views handed in are the caller's. Views the holder loaded are its own
// until swapContent hands them out: a load that fails later in the stream
// releases the holder and must not leak them.
//
// A view keeps its id, parent id, camera, cut planes and measurements (both
// without scene nodes: they are built when the view becomes active). The
// other parts of a stored view (name, thumbnail, frames, instance lists,
// transformations, material differences, tags) are read past and not kept.
class KYD_KERNEL_API IllustrateStreamedDatabase : public ox::oxObject {
    OX_DECLARE_RTTI
public:
    IllustrateStreamedDatabase();
    ~IllustrateStreamedDatabase() override;

    OX_NO_CONTROLLERS_NO_NAME()

    void swapContent(std::vector<IllustrateData*>& views);
    const std::vector<IllustrateData*>& getViews() const { return mViews; }

    void Load(ox::oxBaseStream& stream, ox::oxLink* link) override;
    bool PostLink() override { return true; }
    void Save(ox::oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const ox::oxBaseStream& stream) const override;
    bool Equals(const ox::oxRttiInterface* other) const override;
    // A clone starts without views.
    bool Clone(ox::oxRttiInterface*& target) const override;

private:
    void releaseOwnViews();

    std::vector<IllustrateData*> mViews;
    bool mOwnsViews = false;
};

} // namespace kyd
