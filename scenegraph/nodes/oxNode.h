#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/nodes/oxSpatial.h"

#include <string>
#include <vector>

namespace ox {

class oxController;
namespace detail {
class oxCullingRecord;
}

// Group node: an ordered array of child slots (a slot may be empty). The node
// holds one reference on each child, and a child's parent pointer is this node
// exactly while it sits in one of its slots; a spatial sits in at most one
// group, so every adoption refuses a child that already has a parent, and
// no node is adopted below itself.
class OX_SCENEGRAPH_API oxNode : public oxSpatial {
    OX_DECLARE_RTTI
public:
    oxNode();
    ~oxNode() override;

    int getNbChildren() const { return mChildCount; }
    virtual oxSpatial* getChild(int index) const;
    // First slot holding child (null finds the first empty slot); -1 when none.
    int getChildIndex(const oxSpatial* child) const;

    // Appends; answers the new index, -1 when refused.
    virtual int attachChild(oxSpatial* child);
    // Answers the old child; empty when refused.
    oxPointer<oxSpatial> setChild(int index, oxSpatial* child);
    bool replaceChildAt(int index, oxSpatial* child);
    bool replaceChild(oxSpatial* oldChild, oxSpatial* child);
    bool removeChild(oxSpatial* child);
    oxPointer<oxSpatial> removeChildAt(int index);
    void removeAllChildren();
    // Answers the number of empty slots removed, recursive calls included.
    int removeNullChildren(bool recursive, bool shrink);
    // Children dropped by shrinking are detached (parent cleared).
    void setNbChildren(int count);

    int GetControllerQuantity() const override;
    oxController* GetController(int index) const override;
    void SetControllerQuantity(int quantity) override;
    bool SetController(int index, oxController* controller) override;
    bool AttachController(oxController* controller) override;
    bool DetachController(oxController* controller) override;
    void DetachAllControllers() override;
    void SetName(const std::string& name) override { mName = name; }
    const std::string& GetName() const override { return mName; }

    oxObject* GetObjectByName(const std::string& name) override;
    void GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects) override;
    oxObject* GetObjectByID(uint32_t id) override;

    void Clean_Flags() override;
    uint32_t setDirtyDown(bool all) override;
    void UpdateWorldData() override;
    void UpdateWorldData_Flags() override;
    // The union of the valid bounds of the children that are not ignored;
    // empty when there is none.
    void UpdateWorldBound() override;
    void GetVisibleSet(oxCuller& culler, bool noCull, bool flag) override;

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

protected:
    void UpdateMarkedBounds() override;

private:
    // Records the child slots as the walk reads them.
    friend class detail::oxCullingRecord;

    // A culling walk is bound by memory latency, not by arithmetic: two
    // levels below this node are asked for before it is entered, each level's
    // lines together, so that the misses overlap instead of following one
    // another.
    void prefetchChildrenForCulling() const;

    // True when child is this node or one of its ancestors: adopting it would
    // close a loop that every upward walk (dirty marks, bounds) never leaves,
    // which a damaged stream can ask for.
    bool wouldCycle(const oxSpatial* child) const;
    void adopt(oxSpatial* child, uint32_t extraBits);
    void release(oxSpatial* child, uint32_t extraBits);
    void eraseSlot(int index);

    std::vector<oxPointer<oxSpatial>> mChildren;
    std::vector<oxPointer<oxController>> mControllers;
    std::string mName;
    int32_t mChildCount = 0;
};

} // namespace ox
