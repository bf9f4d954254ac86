/*
 * Swaps CPU skin controllers for GPU ones across a scene graph. A visitor walks the graph and
 * hands spatials to a functor, which converts those that show no GPU-accelerated skin. The
 * conversion works on one skin controller per spatial, the first that the lookup finds.
 */
#include "rendering/device/oxSkinControllerUtils.h"

#include "rendering/device/oxSkinController.h"

#include "scenegraph/nodes/oxSceneGraphUpdateVisitor.h"
#include "scenegraph/nodes/oxSpatial.h"

namespace ox {

bool oxSkinControllerUtils::HideBones = true;

namespace {

class ConvertSkinsFunctor : public oxSceneGraphUpdateVisitor::Functor {
public:
    void onObject(oxSpatial*& spatial) override
    {
        if (spatial && !oxSkinControllerUtils::HasSkinController(spatial))
            oxSkinControllerUtils::ConvertSkinController(spatial);
    }
};

} // namespace

oxSkinControllerBase* oxSkinControllerUtils::GetSkinController(oxSpatial* spatial)
{
    if (!spatial)
        return nullptr;
    for (int i = 0; i < spatial->GetControllerQuantity(); ++i)
        if (oxSkinControllerBase* skin = oxStaticCast<oxSkinControllerBase>(spatial->GetController(i)))
            return skin;
    return nullptr;
}

bool oxSkinControllerUtils::HasSkinController(oxSpatial* spatial)
{
    if (!spatial)
        return false;
    // Unlike GetSkinController, the search goes on past a CPU skin: with a CPU skin at index 0 and
    // a GPU one at index 1 the answer is true, and the functor leaves that spatial alone.
    for (int i = 0; i < spatial->GetControllerQuantity(); ++i) {
        const oxSkinControllerBase* skin = oxStaticCast<oxSkinControllerBase>(spatial->GetController(i));
        if (skin && skin->isGPUAccelerationEnabled())
            return true;
    }
    return false;
}

void oxSkinControllerUtils::ConvertSkinController(oxSpatial* spatial)
{
    // Held while it is swapped out: the spatial may own its last reference.
    oxPointer<oxSkinControllerBase> old = GetSkinController(spatial);
    if (!old)
        return;
    oxPointer<oxSkinController> converted = new oxSkinController(old.get());
    // Attached before the old one goes, so the spatial is not left without a skin controller in
    // between. Further skin controllers on the same spatial stay attached.
    spatial->AttachController(converted.get());
    spatial->DetachController(old.get());
    if (!HideBones)
        converted->hideSkinning();
}

void oxSkinControllerUtils::ConvertSkinControllers(oxSpatial* root)
{
    if (!root)
        return;
    ConvertSkinsFunctor functor;
    oxSceneGraphUpdateVisitor visitor(functor);
    oxSpatial* walked = root;
    visitor.postApply(walked);
}

} // namespace ox
