/*
 * Implements a childless, undrawn node that carries a name and controllers. The controller list is
 * allocated on first need, and a missing list counts as empty throughout. Entries are counted
 * references and may be null after a resize, while each attached controller is also told which
 * object it drives, so attaching and detaching must keep both sides in step.
 */
#include "scenegraph/nodes/oxDummy.h"

#include "scenegraph/animation/oxController.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <algorithm>

namespace ox {

OX_IMPLEMENT_RTTI(oxDummy, "oxCore.oxDummy", oxSpatial)
OX_IMPLEMENT_FACTORY(oxDummy)

oxDummy::oxDummy() = default;

oxDummy::~oxDummy()
{
    // A controller may outlive this node through another reference, so its object is reset before
    // the node goes away.
    DetachAllControllers();
}

int oxDummy::GetControllerQuantity() const
{
    return mControllers ? int(mControllers->size()) : 0;
}

oxController* oxDummy::GetController(int index) const
{
    if (index < 0 || index >= GetControllerQuantity())
        return nullptr;
    return (*mControllers)[size_t(index)].get();
}

// Growing adds null slots for SetController to fill; a negative quantity is treated as 0.
void oxDummy::SetControllerQuantity(int quantity)
{
    if (!mControllers)
        mControllers = std::make_unique<std::vector<oxPointer<oxController>>>();
    mControllers->resize(size_t(std::max(quantity, 0)));
}

// Replaces a slot within the current quantity and does not extend the list. It leaves the
// controller's object and the dirty flags alone, unlike AttachController.
bool oxDummy::SetController(int index, oxController* controller)
{
    if (index < 0 || index >= GetControllerQuantity())
        return false;
    (*mControllers)[size_t(index)] = controller;
    return true;
}

bool oxDummy::AttachController(oxController* controller)
{
    if (!controller)
        return false;
    if (!mControllers)
        mControllers = std::make_unique<std::vector<oxPointer<oxController>>>();
    // Attaching a controller twice succeeds without a second entry, so one detach is enough to
    // remove it.
    for (const oxPointer<oxController>& entry : *mControllers)
        if (entry.get() == controller)
            return true;
    controller->SetObject(this);
    mControllers->emplace_back(controller);
    setDirty(SF_CONTROLLER, false, false);
    return true;
}

bool oxDummy::DetachController(oxController* controller)
{
    if (!mControllers)
        return false;
    for (auto it = mControllers->begin(); it != mControllers->end(); ++it) {
        if (it->get() == controller) {
            // The object is reset before the erase, which may release the last reference to the
            // controller. A null argument matches the first empty slot and removes it.
            if (controller)
                controller->SetObject(nullptr);
            mControllers->erase(it);
            return true;
        }
    }
    return false;
}

void oxDummy::DetachAllControllers()
{
    if (!mControllers)
        return;
    for (const oxPointer<oxController>& entry : *mControllers)
        if (entry)
            entry->SetObject(nullptr);
    mControllers->clear();
}

uint32_t oxDummy::setDirtyDown(bool)
{
    orFlags(SF_WORLD_DATA);
    return getDirtinessFlags();
}

void oxDummy::GetVisibleSet(oxCuller&, bool, bool) {}

void oxDummy::UpdateWorldBound() {}

bool oxDummy::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE))
        return false;
    return oxSpatial::Equals(other);
}

bool oxDummy::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxDummy;
    else if (!target->IsDerived(TYPE))
        return false;
    return oxSpatial::Clone(target);
}

} // namespace ox
