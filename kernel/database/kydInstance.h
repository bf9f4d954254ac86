#pragma once

#include "kernel/kydKernelApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/nodes/oxSpatial.h"

#include <cstddef>
#include <string>

namespace kyd {

// A childless placeholder for one placement of a sub-scene that a loaded file
// shares between several places: it holds a reference to the shared spatial
// and the placement's transformation, name and metadata. It takes no
// controllers, is never drawn and has no bound. Its stream record is the
// spatial part, then the link of the shared spatial (null allowed).
class KYD_KERNEL_API kydInstance : public ox::oxSpatial {
    OX_DECLARE_RTTI
public:
    kydInstance();
    ~kydInstance() override;

    // A load makes one per placement and drops them all once it is instanced:
    // they come from pages that go back to the system with the last of them.
    static void* operator new(std::size_t size);
    static void operator delete(void* object, std::size_t size) noexcept;

    // Takes a reference on the new spatial and drops the one on the old.
    void setInstance(ox::oxSpatial* instance);
    ox::oxSpatial* getInstance() const { return mInstance.get(); }

    OX_NO_CONTROLLERS()
    void SetName(const std::string& name) override { mName = name; }
    const std::string& GetName() const override { return mName; }

    void GetVisibleSet(ox::oxCuller& culler, bool noCull, bool flag) override;
    uint32_t setDirtyDown(bool all) override;
    void UpdateWorldBound() override;

    void Load(ox::oxBaseStream& stream, ox::oxLink* link) override;
    // A link that resolves to anything but a spatial leaves the placeholder empty.
    void Link(ox::oxBaseStream& stream, ox::oxLink* link) override;
    bool PostLink() override { return true; }
    bool Register(ox::oxBaseStream& stream) const override;
    void Save(ox::oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const ox::oxBaseStream& stream) const override;
    // Equal spatial parts and the very same shared spatial.
    bool Equals(const ox::oxRttiInterface* other) const override;
    // The target shares the shared spatial.
    bool Clone(ox::oxRttiInterface*& target) const override;

private:
    ox::oxPointer<ox::oxSpatial> mInstance;
    std::string mName;
};

} // namespace kyd
