#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/nodes/oxBaseLODPolicy.h"
#include "scenegraph/nodes/oxNode.h"

namespace ox {

class oxCamera;

// A group whose slots hold one object at decreasing detail (slot 0 the
// finest). Only the child a level-of-detail policy picks is culled and drawn.
// Children go in by level (attachLODChild); plain appending is refused.
class OX_SCENEGRAPH_API oxLODNode : public oxNode {
    OX_DECLARE_RTTI
public:
    oxLODNode();
    ~oxLODNode() override;

    static const oxLODPolicy* GetBasePolicy() { return &mBasePolicy; }

    // Always refused (-1): a child appended without a level has no meaning here.
    int attachChild(oxSpatial* child) override;
    // Grows the slots to level + 1 when needed; refused for a negative level
    // or a child that already has a parent.
    void attachLODChild(int level, oxSpatial* child);
    // The slot keeps its place, emptied; answers the child it held.
    oxPointer<oxSpatial> removeLODChild(int level);
    void computeVisibleLOD(const oxCamera* camera, const oxLODPolicy* policy, oxSpatial*& out);
    // The child the last selection chose; only compared, never dereferenced.
    const oxSpatial* getCurrentChild() const { return mCurrentChild; }
    // Moves whenever any node's chosen child changes; never moves back.
    static uint64_t getChoiceRevision();

    void GetVisibleSet(oxCuller& culler, bool noCull, bool flag) override;

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

private:
    void applyChoice(oxSpatial* chosen);

    static oxBaseLODPolicy mBasePolicy;
    const oxSpatial* mCurrentChild = nullptr;
};

} // namespace ox
