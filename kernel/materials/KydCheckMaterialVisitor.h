#pragma once

#include "kernel/kydKernelApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"

namespace ox {
class oxMaterialState;
}

namespace kyd {

// Run over freshly loaded geometry: material-less geometry gets (one shared
// clone of) the reference material, transparency is removed, and the
// specular values follow the reference or are cleared.
class KYD_KERNEL_API KydCheckMaterialVisitor : public ox::oxSceneGraphVisitor::Functor {
public:
    explicit KydCheckMaterialVisitor(const ox::oxMaterialState& reference);
    ~KydCheckMaterialVisitor() override;

    void onObject(ox::oxSpatial* spatial) override;

    bool hasRemovedTransparency() const { return mTransparencyRemoved; }

private:
    ox::oxPointer<ox::oxMaterialState> mMaterial;
    bool mTransparencyRemoved = false;
};

} // namespace kyd
