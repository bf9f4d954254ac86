/*
 * Holds the controllers of one owner as indexed slots of counted references, and supplies macros
 * that turn the owner's virtual controller operations into calls on its mControllers member. A
 * slot may be empty, so clean-up tests for null before it touches a controller. attach and detach
 * keep the controller's object in step with the list, while set and resize work on the slots
 * alone.
 */
#pragma once

#include "scenegraph/animation/oxController.h"
#include "scenegraph/core/oxPointer.h"

#include <algorithm>
#include <vector>

namespace ox::detail {

// The controller list of a scene object that keeps its own (states,
// geometry, lights): one reference per entry; attaching makes the owner the
// controller's object, detaching clears it.
class oxControllerList {
public:
    // A controller may outlive the list through references held elsewhere. Clearing its object
    // here keeps it from pointing at an owner that is being destroyed.
    ~oxControllerList() { detachAll(); }

    int quantity() const { return int(mEntries.size()); }
    // Null means either an index out of range or an empty slot; a caller that must tell them apart
    // compares the index with quantity().
    oxController* at(int index) const
    {
        return index >= 0 && index < int(mEntries.size()) ? mEntries[size_t(index)].get() : nullptr;
    }
    // A negative quantity counts as 0. Growing appends empty slots: resize(3) on a list of one
    // leaves slots 1 and 2 null until set fills them.
    void resize(int quantity) { mEntries.resize(size_t(std::max(quantity, 0))); }
    bool set(int index, oxController* controller)
    {
        if (index < 0 || index >= int(mEntries.size()))
            return false;
        mEntries[size_t(index)] = controller;
        return true;
    }
    // A null argument matches an empty slot, which is why attach turns null away before asking.
    bool contains(const oxController* controller) const
    {
        return std::any_of(mEntries.begin(), mEntries.end(),
                           [controller](const oxPointer<oxController>& entry) { return entry.get() == controller; });
    }
    // False for null; true without change when already attached.
    bool attach(oxController* controller, oxObject* owner)
    {
        if (!controller)
            return false;
        if (contains(controller))
            return true;
        // The new entry goes behind the last slot even when earlier ones are empty: after
        // resize(2) on an empty list, the first attached controller gets index 2.
        controller->SetObject(owner);
        mEntries.emplace_back(controller);
        return true;
    }
    // Removes the first match and closes the gap, so later indices drop by one: detaching index 1
    // of three moves index 2 to 1. Null removes the first empty slot.
    bool detach(oxController* controller)
    {
        for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
            if (it->get() == controller) {
                // Done before the erase, which may release the last reference to the controller.
                if (controller)
                    controller->SetObject(nullptr);
                mEntries.erase(it);
                return true;
            }
        }
        return false;
    }
    void detachAll()
    {
        for (const oxPointer<oxController>& entry : mEntries)
            if (entry)
                entry->SetObject(nullptr);
        mEntries.clear();
    }

private:
    std::vector<oxPointer<oxController>> mEntries;
};

} // namespace ox::detail

// The controller operations but AttachController, for owners that do more
// when a controller arrives. Place in a public section.
#define OX_CONTROLLER_LIST_OPERATIONS_EXCEPT_ATTACH()                    \
    int GetControllerQuantity() const override                           \
    {                                                                    \
        return mControllers.quantity();                                  \
    }                                                                    \
    ox::oxController* GetController(int index) const override            \
    {                                                                    \
        return mControllers.at(index);                                   \
    }                                                                    \
    void SetControllerQuantity(int quantity) override                    \
    {                                                                    \
        mControllers.resize(quantity);                                   \
    }                                                                    \
    bool SetController(int index, ox::oxController* controller) override \
    {                                                                    \
        return mControllers.set(index, controller);                      \
    }                                                                    \
    bool DetachController(ox::oxController* controller) override         \
    {                                                                    \
        return mControllers.detach(controller);                          \
    }                                                                    \
    void DetachAllControllers() override                                 \
    {                                                                    \
        mControllers.detachAll();                                        \
    }

// The seven controller operations of an object over its oxControllerList
// member mControllers. Place in a public section.
#define OX_CONTROLLER_LIST_OPERATIONS()                                  \
    OX_CONTROLLER_LIST_OPERATIONS_EXCEPT_ATTACH()                        \
    bool AttachController(ox::oxController* controller) override         \
    {                                                                    \
        return mControllers.attach(controller, this);                    \
    }
