#include "kernel/selection/detail/kydSelectionWalk.h"

#include "kernel/renderer/RendererMetaData.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "system/oxVariant.h"

#include <algorithm>

namespace kyd::detail {

namespace {

bool isHidden(const ox::oxSpatial* node)
{
    return node->getCullingMode() == ox::oxSpatial::CULLING_HIDDEN;
}

bool inVisibleSpace(int space, bool visible, bool ghosted)
{
    switch (space) {
    case 0: return visible;
    case 1: return !visible;
    case 2: return ghosted;
    default: return false;
    }
}

// Ghosted and not selected: not part of the shown or the hidden space.
bool ghostCut(const WalkContext& context, const RendererMetaData& metadata)
{
    return (context.visibleSpace == 0 || context.visibleSpace == 1) && metadata.isGhosted() && !metadata.isSelected();
}

bool listed(const WalkContext& context, uint32_t id)
{
    return context.ids && std::binary_search(context.ids->begin(), context.ids->end(), oxDMInstanceId(id));
}

enum class Into { Nothing, NodesButLevels, AllNodes };

void walkInto(const ox::oxSpatial* node, bool visible, Into into, WalkStack& out)
{
    if (into == Into::Nothing || !node->IsDerived(ox::oxNode::TYPE))
        return;
    if (into == Into::NodesButLevels && node->IsExactly(ox::oxLODNode::TYPE))
        return;
    const auto* group = static_cast<const ox::oxNode*>(node);
    // The walk visits them in order, the order in which a loaded scene lies
    // in memory. Asking for every child's lines here, a thousand at a time
    // under a large assembly, made each node dearer: the requests filled the
    // core's miss buffers and evicted one another before their visit, where
    // the hardware's stream prefetch already follows the walk.
    const int count = group->getNbChildren();
    if (count > 0)
        out.push_back(ox::WalkRange<WalkContent>{WalkContent{node, visible}, 0, static_cast<uint32_t>(count), false});
}

const ox::oxVariantMapImpl* attributesOf(const WalkContext& context, const InstanceData& instance)
{
    if (!context.componentFields)
        return &instance.details->metadata;
    const uint32_t component = instance.componentId.id;
    if (!context.components || component >= context.components->size())
        return nullptr;
    const ComponentData& record = (*context.components)[component];
    if (!record.details || !record.details->metadata)
        return nullptr;
    return &record.details->metadata->get();
}

bool attributeMatches(const WalkContext& context, const InstanceData& instance)
{
    const ox::oxVariantMapImpl* attributes = attributesOf(context, instance);
    if (!attributes)
        return false;
    const auto entry = attributes->find(*context.attributeName);
    return entry != attributes->end() && context.values->count(entry->second.toString()) != 0;
}

// The shared shape of the boxing and the size walks: every node with
// metadata is walked, ghosted instances are cut in the shown and hidden
// spaces, leaf instances in the space are tested.
template <class Test>
void visitLeafTest(const WalkContext& context, const WalkContent& content, const RendererMetaData* metadata,
                   WalkStack& out, IdList& result, Test test)
{
    if (!metadata)
        return;
    const uint32_t id = metadata->getInstanceId().id;
    if (id != 0 && ghostCut(context, *metadata))
        return;
    const bool visible = content.visible && !isHidden(content.node);
    if (isLeafInstance(context, id)) {
        if (inVisibleSpace(context.visibleSpace, visible, metadata->isGhosted()) && test(content.node))
            result.push_back(id);
        return;
    }
    walkInto(content.node, visible, Into::AllNodes, out);
}

} // namespace

const RendererMetaData* findRendererMetaData(const ox::oxSpatial* node)
{
    // Metadata type ids are fixed across the libraries, one class to an id:
    // the id found already says the class, without asking the object's
    // type record through its vtable at every node of a walk.
    return static_cast<const RendererMetaData*>(node->findMetadata(RendererMetaData::MetadataTypeId));
}

const InstanceData* findInstance(const WalkContext& context, uint32_t id)
{
    if (id == 0 || !context.instances || id >= context.instances->size())
        return nullptr;
    const InstanceData& record = (*context.instances)[id];
    return record.used && record.details ? &record : nullptr;
}

bool isLeafInstance(const WalkContext& context, uint32_t id)
{
    const InstanceData* record = findInstance(context, id);
    if (!record || record->unreachable)
        return false;
    // Most records of a model are leaves whose details list no child: the
    // call and its look at each child's record are for the others.
    return record->details->children.empty() || record->isLeaf(context.instances);
}

void computeNodeBox(const ox::oxSpatial* node, Wm4::Vector3<float>& minimum, Wm4::Vector3<float>& maximum)
{
    const ox::oxBoundingVolume& bound = node->getWorldBound();
    const Wm4::Vector3<float> center = bound.getCenter();
    const Wm4::Vector3<float> extent = bound.getExtent();
    minimum = center - extent;
    maximum = center + extent;
}

void combineWalkResult(ox::oxBoundingVolume& combined, const ox::oxBoundingVolume& part)
{
    if (!part.isValid())
        return;
    if (!combined.isValid())
        combined.copyFrom(part);
    else
        combined.growToContain(part);
}

void SelectAllRule::visit(const WalkContext& context, const WalkContent& content, const RendererMetaData* metadata,
                          WalkStack& out, Result& result)
{
    if (!metadata || ghostCut(context, *metadata))
        return;
    const bool visible = content.visible && !isHidden(content.node);
    const uint32_t id = metadata->getInstanceId().id;
    if (isLeafInstance(context, id)) {
        if (inVisibleSpace(context.visibleSpace, visible, metadata->isGhosted()))
            result.push_back(id);
        return;
    }
    walkInto(content.node, visible, Into::NodesButLevels, out);
}

void InvertRule::visit(const WalkContext& context, const WalkContent& content, const RendererMetaData* metadata,
                       WalkStack& out, Result& result)
{
    const bool visible = content.visible && !isHidden(content.node);
    if (metadata) {
        const uint32_t id = metadata->getInstanceId().id;
        if (ghostCut(context, *metadata) || listed(context, id))
            return;
        if (isLeafInstance(context, id)) {
            if (inVisibleSpace(context.visibleSpace, visible, metadata->isGhosted()))
                result.push_back(id);
            return;
        }
    }
    walkInto(content.node, visible, Into::AllNodes, out);
}

void BoxingRule::visit(const WalkContext& context, const WalkContent& content, const RendererMetaData* metadata,
                       WalkStack& out, Result& result)
{
    visitLeafTest(context, content, metadata, out, result, [&context](const ox::oxSpatial* node) {
        Wm4::Vector3<float> minimum;
        Wm4::Vector3<float> maximum;
        computeNodeBox(node, minimum, maximum);
        if (context.overlapped) {
            ox::oxBoundingVolume box;
            box.setCenter((minimum + maximum) * 0.5f);
            (void)box.setBoxExtent((maximum - minimum) * 0.5f);
            return context.boxing.testIntersection(box);
        }
        // Pulled in by 0.01 so that a part touching the box from inside, as
        // the rectangle drawn around it usually does, still counts as inside.
        constexpr float kInside = 0.01f;
        for (int k = 0; k < 8; ++k) {
            const bool minX = k == 0 || k == 3 || k == 4 || k == 7;
            const bool minY = k == 0 || k == 1 || k == 4 || k == 5;
            const bool minZ = k < 4;
            const Wm4::Vector3<float> corner(minX ? minimum.X() + kInside : maximum.X() - kInside,
                                             minY ? minimum.Y() + kInside : maximum.Y() - kInside,
                                             minZ ? minimum.Z() + kInside : maximum.Z() - kInside);
            if (!context.boxing.contains(corner))
                return false;
        }
        return true;
    });
}

void MinVolumeRule::visit(const WalkContext& context, const WalkContent& content, const RendererMetaData* metadata,
                          WalkStack& out, Result& result)
{
    visitLeafTest(context, content, metadata, out, result, [&context](const ox::oxSpatial* node) {
        return node->getWorldBound().getRadius() <= context.threshold;
    });
}

void AttributeRule::visit(const WalkContext& context, const WalkContent& content, const RendererMetaData* metadata,
                          WalkStack& out, Result& result)
{
    if (!metadata)
        return;
    const bool visible = content.visible && !isHidden(content.node);
    const uint32_t id = metadata->getInstanceId().id;
    // Out of range or free: no instance, walked through like a plain group.
    const InstanceData* instance = findInstance(context, id);
    if (!instance) {
        walkInto(content.node, visible, Into::AllNodes, out);
        return;
    }
    if (ghostCut(context, *metadata))
        return;
    const bool inSpace = inVisibleSpace(context.visibleSpace, visible, metadata->isGhosted());
    if (instance->isLeaf(context.instances)) {
        if (inSpace && attributeMatches(context, *instance))
            result.push_back(id);
        return;
    }
    if (inSpace && attributeMatches(context, *instance)) {
        result.push_back(id);
        return;
    }
    walkInto(content.node, visible, Into::AllNodes, out);
}

void ReducerRule::visit(const WalkContext& context, const WalkContent& content, const RendererMetaData* metadata,
                        WalkStack& out, Result& result)
{
    if (metadata && listed(context, metadata->getInstanceId().id)) {
        result.push_back(metadata->getInstanceId().id);
        return;
    }
    walkInto(content.node, true, Into::NodesButLevels, out);
}

void VisibleRule::visit(const WalkContext& context, const WalkContent& content, const RendererMetaData* metadata,
                        WalkStack& out, Result& result)
{
    const ox::oxSpatial* node = content.node;
    const bool visible = content.visible && !isHidden(node);
    const bool endNode = !node->IsDerived(ox::oxNode::TYPE) || node->IsExactly(ox::oxLODNode::TYPE);
    if (!endNode) {
        walkInto(node, visible, Into::AllNodes, out);
        return;
    }
    const bool taken = metadata ? inVisibleSpace(context.visibleSpace, visible, metadata->isGhosted()) : visible;
    if (taken)
        combineWalkResult(result, node->getWorldBound());
}

} // namespace kyd::detail
