#pragma once

#include "kernel/kydKernelApi.h"

#include "scenegraph/nodes/oxSceneGraphVisitor.h"

namespace ox {
class oxMaterialState;
class oxTextureState;
} // namespace ox

namespace kyd {

// Puts one material and texture state on every geometry of a sub-tree. The
// states are not referenced by the functor: the geometries hold them.
class KYD_KERNEL_API KydMaterialVisitor : public ox::oxSceneGraphVisitor::Functor {
public:
    KydMaterialVisitor(ox::oxMaterialState* material, ox::oxTextureState* texture);

    void onObject(ox::oxSpatial* spatial) override;

private:
    ox::oxMaterialState* mMaterial;
    ox::oxTextureState* mTexture;
};

} // namespace kyd
