#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/database/oxDMInstanceId.h"

#include "scenegraph/nodes/oxSceneGraphVisitor.h"

#include <string_view>

namespace kyd {

// Gives every node of a freshly loaded model its render state. The levels
// of a level-of-detail node share their parent's object, so ghosting or
// selecting an instance reaches whichever level is drawn.
class KYD_KERNEL_API AddRendererMetadataVisitor : public ox::oxSceneGraphVisitor::Functor {
public:
    void onObject(ox::oxSpatial* spatial) override;

    // The instance id of a node named "#kyd::i#" followed by a 32-bit
    // decimal and nothing else; 0 for any other name.
    static oxDMInstanceId InstanceIdFromName(std::string_view name);
};

} // namespace kyd
