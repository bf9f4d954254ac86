#pragma once

#include "kernel/kydKernelApi.h"

#include "scenegraph/nodes/oxSceneGraphVisitor.h"

namespace kyd {

// Strips the metadata off every geometry of a tree, group nodes keeping
// theirs: the geometries handed to the simplifier must hold no metadata
// object the scene shares, whose plain reference count the GUI thread moves
// while the simplifier's threads copy it.
class KYD_KERNEL_API KydClearMetadataVisitor : public ox::oxSceneGraphVisitor::Functor {
public:
    void onObject(ox::oxSpatial* spatial) override;
    bool acceptObject(ox::oxSpatial*) override { return true; }
};

} // namespace kyd
