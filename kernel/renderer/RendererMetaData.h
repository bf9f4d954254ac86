#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/database/oxDMInstanceId.h"

#include "scenegraph/metadata/oxMetadataInterface.h"

#include <cstdint>

namespace ox {
class oxIndexBuffer;
class oxVertexBuffer;
} // namespace ox

namespace kyd {

// The render state of one node of the loaded model: ghosted, selected, in
// x-ray, and the model instance it draws. Never written to a stream: the
// kernel adds it again after a load.
class KYD_KERNEL_API RendererMetaData : public ox::oxMetadataInterface {
    OX_DECLARE_RTTI
public:
    static constexpr int MetadataTypeId = -3;

    RendererMetaData();
    ~RendererMetaData() override;

    OX_NO_CONTROLLERS_NO_NAME()

    bool isGhosted() const { return (mFlags & kGhosted) != 0; }
    bool isSelected() const { return (mFlags & kSelected) != 0; }
    bool isXRay() const { return (mFlags & kXRay) != 0; }
    void setGhosted(bool on) { setFlag(kGhosted, on); }
    void setSelected(bool on) { setFlag(kSelected, on); }
    void setXRay(bool on) { setFlag(kXRay, on); }
    uint8_t getFlags() const { return mFlags; }
    // Moves whenever any object's ghosted or selected state or instance id
    // changes (not the x-ray mark, which the analysis itself keeps); never
    // moves back.
    static uint64_t getStateRevision();

    oxDMInstanceId getInstanceId() const { return mInstanceId; }
    void setInstanceId(oxDMInstanceId id)
    {
        if (!(id == mInstanceId))
            noteStateChange();
        mInstanceId = id;
    }

    // The buffers and counts of the node's mesh a note below was taken for.
    struct MeshIdentity {
        uint64_t indexId = 0;
        uint64_t vertexId = 0;
        int32_t indexCount = -1;
        int32_t vertexCount = -1;

        static MeshIdentity Of(const ox::oxVertexBuffer& vertices, const ox::oxIndexBuffer& indices);
        // Whether a note taken for this identity still stands for the buffers.
        bool identifies(const ox::oxVertexBuffer& vertices, const ox::oxIndexBuffer& indices) const;
    };
    // What the G-buffer fill found of the node's mesh (see
    // kydClosedSurfaces) and where it copied it (see kydPackedMeshes); not
    // copied, compared or saved.
    struct ClosedSurfaceNote {
        MeshIdentity mesh;
        uint8_t side = 0;
    };
    struct PackedMeshNote {
        MeshIdentity mesh;
        uint32_t generation = 0;
        uint32_t pool = 0;
        int32_t baseVertex = 0;
        uint32_t firstIndex = 0;
        uint32_t vertexBytes = 0;
        uint32_t indexBytes = 0;
    };
    ClosedSurfaceNote& editClosedSurfaceNote() const { return mClosedSurfaceNote; }
    PackedMeshNote& editPackedMeshNote() const { return mPackedMeshNote; }

    void Load(ox::oxBaseStream& stream, ox::oxLink* link) override;
    void Link(ox::oxBaseStream& stream, ox::oxLink* link) override;
    bool PostLink() override;
    bool Register(ox::oxBaseStream& stream) const override;
    void Save(ox::oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const ox::oxBaseStream& stream) const override;
    // Equal flags make equal metadata; the instance id does not count.
    bool Equals(const ox::oxRttiInterface* other) const override;
    // Copies the flags, not the instance id.
    bool Clone(ox::oxRttiInterface*& target) const override;

private:
    static constexpr uint8_t kGhosted = 1;
    static constexpr uint8_t kSelected = 2;
    static constexpr uint8_t kXRay = 4;

    void setFlag(uint8_t bit, bool on)
    {
        const uint8_t flags = on ? uint8_t(mFlags | bit) : uint8_t(mFlags & ~bit);
        if (flags != mFlags && bit != kXRay)
            noteStateChange();
        mFlags = flags;
    }
    static void noteStateChange();

    uint8_t mFlags = 0;
    oxDMInstanceId mInstanceId;
    mutable ClosedSurfaceNote mClosedSurfaceNote;
    mutable PackedMeshNote mPackedMeshNote;
};

} // namespace kyd
