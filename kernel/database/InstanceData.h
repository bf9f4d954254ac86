#pragma once

#include "kernel/database/DMUChunkVector.h"
#include "kernel/database/InstanceDataImpl.h"
#include "kernel/database/oxDMComponentId.h"
#include "kernel/database/oxDMInstanceId.h"
#include "kernel/kydKernelApi.h"

#include <memory>

namespace kyd {

// One instance slot of the model database, read directly by the kernel and
// the GUI. details is non-null exactly while used is set. An unreachable
// instance cuts its sub-tree off the reachable-only queries.
struct KYD_KERNEL_API InstanceData {
    InstanceData() = default;
    // A used source gives the target details of its own, copied from the
    // source's; an unused one frees the target's.
    InstanceData(const InstanceData& other);
    InstanceData& operator=(const InstanceData& other);
    ~InstanceData();

    // Marks the slot used with fresh, empty details (old ones are freed).
    void instanciateData();
    // Reachable, and none of its children, looked up in table, is reachable.
    bool isLeaf(const DMUChunkVector<InstanceData>* table) const;

    oxDMComponentId componentId;
    oxDMInstanceId parentId;
    std::unique_ptr<InstanceDataImpl> details;
    bool unreachable = false;
    bool used = false;
};

template <>
struct ChunkZeroDefault<InstanceData> : std::true_type {};

} // namespace kyd
