#pragma once

#include "kernel/database/ComponentDataImpl.h"
#include "kernel/database/DMUChunkVector.h"
#include "kernel/kydKernelApi.h"

#include <memory>

namespace kyd {

// One component slot of the model database. details is non-null exactly
// while used is set; unreachable is the flag each new instance starts with.
struct KYD_KERNEL_API ComponentData {
    ComponentData() = default;
    // Copies the name and both lists as they are (instances still points into
    // the source's instance table) and shares the metadata; an unused source
    // frees the target's details.
    ComponentData(const ComponentData& other);
    ComponentData& operator=(const ComponentData& other);
    ~ComponentData();

    // Marks the slot used with fresh, empty details (old ones are freed).
    void instanciateData();

    std::unique_ptr<ComponentDataImpl> details;
    bool unreachable = false;
    // Marked not visible: left out of the bills of materials.
    bool hidden = false;
    bool used = false;
};

template <>
struct ChunkZeroDefault<ComponentData> : std::true_type {};

} // namespace kyd
