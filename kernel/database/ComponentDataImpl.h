#pragma once

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/kydKernelApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"

#include <string>
#include <vector>

namespace kyd {

struct InstanceData;

// The details of a live component. instances is parallel to instanceIds:
// entry k is the address of the record of instance k in the instance table.
// Copies share the semantic metadata (reference counted).
struct KYD_KERNEL_API ComponentDataImpl {
    ox::oxPointer<ox::oxSemanticMetaData> metadata;
    std::string name;
    std::vector<oxDMInstanceId> instanceIds;
    std::vector<InstanceData*> instances;
};

} // namespace kyd
