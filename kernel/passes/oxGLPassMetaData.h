#pragma once

#include "kernel/kydKernelApi.h"

#include "scenegraph/metadata/oxMetadataInterface.h"

#include <cstdint>

namespace kyd {

// The set of passes (ids 0 to 31) a node takes part in. The kernel never
// attaches it itself; copies of geometry drop it. Not streamed.
class KYD_KERNEL_API oxGLPassMetaData : public ox::oxMetadataInterface {
    OX_DECLARE_RTTI
public:
    static constexpr int MetadataTypeId = -2;

    oxGLPassMetaData();
    ~oxGLPassMetaData() override;

    OX_NO_CONTROLLERS_NO_NAME()

    // Ids are taken modulo 32.
    void addPassId(int id) { mMask |= bit(id); }
    void removePassId(int id) { mMask &= ~bit(id); }
    void clearPassIds() { mMask = 0; }
    bool hasPassIdInMask(uint32_t mask) const { return (mMask & mask) != 0; }
    bool hasPassId(int id) const { return (mMask & bit(id)) != 0; }
    uint32_t getMask() const { return mMask; }

    void Load(ox::oxBaseStream& stream, ox::oxLink* link) override;
    void Link(ox::oxBaseStream& stream, ox::oxLink* link) override;
    bool PostLink() override;
    bool Register(ox::oxBaseStream& stream) const override;
    void Save(ox::oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const ox::oxBaseStream& stream) const override;
    bool Equals(const ox::oxRttiInterface* other) const override;
    bool Clone(ox::oxRttiInterface*& target) const override;

private:
    static uint32_t bit(int id) { return uint32_t(1) << (uint32_t(id) & 31u); }

    uint32_t mMask = 0;
};

} // namespace kyd
