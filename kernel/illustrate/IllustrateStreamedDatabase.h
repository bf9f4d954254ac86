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
// The stream is outside input: every count and length is checked against
// the bytes left before anything is allocated, and a thumbnail must hold
// exactly its 32-bit pixels. A damaged view fails the whole load with a log
// record. Only the current layout (6.30) is written; older layouts are read.
class KYD_KERNEL_API IllustrateStreamedDatabase : public ox::oxObject {
    OX_DECLARE_RTTI
public:
    // Larger thumbnails are refused on reading: a view's picture is 96 x 96.
    static constexpr int MaxThumbnailSide = 4096;

    IllustrateStreamedDatabase();
    ~IllustrateStreamedDatabase() override;

    OX_NO_CONTROLLERS_NO_NAME()

    void swapContent(std::vector<IllustrateData*>& views);
    const std::vector<IllustrateData*>& getViews() const { return mViews; }

    void Load(ox::oxBaseStream& stream, ox::oxLink* link) override;
    void Link(ox::oxBaseStream& stream, ox::oxLink* link) override;
    bool Register(ox::oxBaseStream& stream) const override;
    bool PostLink() override { return true; }
    // Refused (the stream fails) below 6.30.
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
