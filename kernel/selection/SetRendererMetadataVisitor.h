#pragma once

#include "kernel/kydKernelApi.h"

#include "scenegraph/nodes/oxSceneGraphVisitor.h"

namespace kyd {

// Sets or clears one render-state flag of every node that carries renderer
// metadata; the walk stops at a node without it, since the kernel adds the
// metadata to whole model subtrees at once.
class KYD_KERNEL_API SetRendererMetadataVisitor : public ox::oxSceneGraphVisitor::Functor {
public:
    enum BitMask { Ghosted = 0, Selected = 1, XRay = 2 };

    SetRendererMetadataVisitor(BitMask mask, bool value) : mMask(mask), mValue(value) {}

    void onObject(ox::oxSpatial* spatial) override;
    bool acceptObject(ox::oxSpatial* spatial) override;

private:
    BitMask mMask;
    bool mValue;
};

} // namespace kyd
