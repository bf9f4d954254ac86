/*
 * Walks a scene tree node by node, deciding what is drawn, how deep the visible part reaches and
 * how many instances and triangles it holds. Each worker resets itself in prepareSolve, then visit
 * handles one node at a time and pushes the children with the flags they inherit. Depths and
 * change marks go into results that combineResult merges, while visible leaves, counters and
 * deferred node changes stay in the worker's own lists. With a copy set, the same visit hands
 * groups and leaves to a FlatScene before any culling by the camera.
 */
#include "kernel/analysis/detail/kydSceneJobWorker.h"

#include "kernel/analysis/detail/kydFlatScene.h"

#include "kernel/renderer/RendererMetaData.h"

#include "platform/wm4/Wm4IntrSphere3Sphere3.h"
#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/bounds/oxCuller.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxLODPolicy.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxRenderableSpatial.h"

#include <algorithm>
#include <cmath>

namespace kyd::detail {

namespace {

// Whether the node, or a node below it, shows a simplified level.
bool hasSimplifiedLevel(const ox::oxSpatial* spatial)
{
    const auto* node = ox::oxStaticCast<const ox::oxNode>(spatial);
    if (!node)
        return false;
    // A level-of-detail node ends the search: its second child is the simplified level, and
    // nothing under its levels is looked at.
    if (node->IsExactly(ox::oxLODNode::TYPE))
        return node->getNbChildren() > 1 && node->getChild(1) != nullptr;
    for (int i = 0; i < node->getNbChildren(); ++i)
        if (hasSimplifiedLevel(node->getChild(i)))
            return true;
    return false;
}

} // namespace

void fitDepthRange(float nearest, float farthest, float cameraFar, float& nearOut, float& farOut)
{
    // Written as a negation so that NaN depths also land here, as do the untouched start values
    // FLT_MAX and 0.
    if (!(farthest >= nearest && farthest > 0.0f)) {
        nearOut = 0.01f;
        farOut = 1.0f;
        return;
    }
    // With nearest 0 and farthest 1000, far stays 1000 and near becomes 2. Far must be settled
    // first, since near may be derived from it.
    farOut = std::isinf(farthest) ? cameraFar : farthest;
    // Depths that overflowed leave no usable near either.
    nearOut = nearest <= 0.001f || std::isinf(nearest) ? farOut / 500.0f : nearest;
}

JobWorker::JobWorker(std::shared_ptr<JobContext> context)
    : mJobContext(std::move(context)), mWorkers(std::make_shared<std::vector<JobWorker*>>()),
      mCuller(std::make_unique<ox::oxCuller>())
{}

// The slot is taken before this copy joins the list, so the first copy gets 1 and slot 0 stays the
// root's. The culler is not shared, because prepareSolve sets the camera on it.
JobWorker::JobWorker(const JobWorker& root)
    : WalkSolverInterface(root), mJobContext(root.mJobContext), mWorkers(root.mWorkers),
      mCuller(std::make_unique<ox::oxCuller>()), mParent(&root), mSlot(uint32_t(root.mWorkers->size() + 1))
{
    mWorkers->push_back(this);
}

JobWorker::~JobWorker() = default;

void SidePlanes::prepare(ox::oxCuller& culler, const ox::oxCamera* camera)
{
    culler.SetCamera(camera);
    // Any clip plane after the frustum's is kept.
    const Wm4::Plane3<float>* planes = culler.GetPlanes();
    mCount = 0;
    // Starting at PLANE_BOTTOM puts the side planes at index 0 onwards, which is the index
    // SidePlanes::flags shifts SideInside by.
    for (int i = ox::oxCuller::PLANE_BOTTOM; i < culler.GetPlaneQuantity(); ++i) {
        Plane& side = mPlanes[mCount++];
        for (int k = 0; k < 3; ++k) {
            side.normal[k] = planes[i].Normal[k];
            side.absNormal[k] = std::fabs(planes[i].Normal[k]);
        }
        side.constant = planes[i].Constant;
    }
}

// Depths are measured along the view direction from the eye's plane, not as straight distances. A
// sphere centred 10 deep with radius 3 gives 7 and 13; whatever lies behind the eye is clamped to
// 0.
void markAndMeasure(const JobContext& context, bool xRay, RendererMetaData* metadata,
                    const Wm4::Vector3<float>& center, float radius, float distance, IntermediateResult& result)
{
    if (xRay && metadata) {
        const bool touched = Wm4::IntrSphere3Sphere3f(Wm4::Sphere3<float>(center, radius), context.xRaySphere).Test();
        // Compared before setXRay overwrites the old mark, otherwise no change would ever be seen.
        if (touched != metadata->isXRay())
            result.changed = true;
        metadata->setXRay(touched);
    }
    if (radius > 0.0f) {
        const float front =
            std::max(0.0f, context.direction.Dot(center - radius * context.direction) - context.planeConstant);
        const float back =
            std::max(0.0f, context.direction.Dot(center + radius * context.direction) - context.planeConstant);
        // An eye inside the sphere forces the nearest depth to 0, and later minimums keep it
        // there. fitDepthRange then derives near from far.
        result.nearest = radius <= distance ? std::min({front, back, result.nearest}) : 0.0f;
        result.farthest = std::max({front, back, result.farthest});
    }
}

void JobWorker::prepareSolve()
{
    WalkSolverInterface::prepareSolve();
    // Recording the walk number is what lets tookPartInLastWalk tell this worker's fresh lists
    // from ones left by an earlier walk.
    mWalk = mJobContext->walk;
    mCopy = mJobContext->copy;
    if (mCopy)
        mCopy->preparePiece(mSlot);
    mSidePlanes.prepare(*mCuller, mJobContext->camera);
    mVisible.clear();
    mCullingChanges.clear();
    mLevelChanges.clear();
    mCounters = SceneCounters();
    mSimplifiedTriangleSum = 0;
}

// Minimum, maximum and "or" give the same answer in whatever order the parts arrive, and a default
// IntermediateResult changes nothing.
void JobWorker::combineResult(IntermediateResult& combined, const IntermediateResult& part)
{
    combined.nearest = std::min(combined.nearest, part.nearest);
    combined.farthest = std::max(combined.farthest, part.farthest);
    combined.changed = combined.changed || part.changed;
    combined.dirty = combined.dirty || part.dirty;
}

// Remembers a single type, compared by address. The returned reference is to that one entry, so
// the next call with another type overwrites what it shows.
const JobWorker::LevelType& JobWorker::levelType(const ox::oxSpatial& level)
{
    const ox::oxRtti& type = level.GetType();
    if (mLevelType.type != &type)
        mLevelType = {&type, type.IsDerived(ox::oxLine::TYPE), type.IsDerived(ox::oxRenderableSpatial::TYPE),
                      type.IsDerived(ox::oxTriMesh::TYPE)};
    return mLevelType;
}

int JobWorker::levelTriangles(const ox::oxSpatial* level)
{
    if (!level || !levelType(*level).mesh)
        return 0;
    // A negative count would turn into a huge number once visit widens it to uint64_t.
    return std::max(0, static_cast<const ox::oxTriMesh*>(level)->GetTriangleQuantity());
}

// Each instance has four bits, sixteen instances to a word: id 35 is read from word 2, bits 12 to
// 15. Visit reads 1 as hidden, 2 as ghosted and 4 as selected; an id beyond the table answers 0,
// none of these.
uint32_t JobWorker::stateOf(uint32_t id) const
{
    const std::vector<uint64_t>* words = mJobContext->states;
    if (!words || id / 16 >= words->size())
        return 0;
    return uint32_t(((*words)[id / 16] >> ((id % 16) * 4)) & 0xF);
}

bool JobWorker::isLeafInstance(uint32_t id) const
{
    const DMUChunkVector<InstanceData>* instances = mJobContext->instances;
    if (!instances || id >= instances->size())
        return false;
    const InstanceData& record = (*instances)[id];
    return record.used && record.isLeaf(instances);
}

// The order matters: states are settled first, then the counts, which must not depend on the
// camera, and only then culling and the choice of level. Hidden nodes still have their children
// pushed, because the counts and the view of hidden parts need them.
void JobWorker::visit(const SpatialContent& content, std::vector<SpatialContent>& out, IntermediateResult& result)
{
    const JobContext& context = *mJobContext;
    ox::oxSpatial* spatial = content.spatial;
    if (!spatial)
        return;
    // One look-up of the type for the four questions: this runs per node.
    const ox::oxRtti& type = spatial->GetType();
    const bool isLOD = type.IsExactly(ox::oxLODNode::TYPE);
    const bool isNode = isLOD || type.IsDerived(ox::oxNode::TYPE);
    const bool isLine = !isNode && type.IsDerived(ox::oxLine::TYPE);
    const bool isMesh = !isNode && !isLine && type.IsDerived(ox::oxTriMesh::TYPE);
    auto* metadata = ox::oxStaticCast<RendererMetaData>(spatial->findMetadata(RendererMetaData::MetadataTypeId));
    const uint32_t id = metadata ? metadata->getInstanceId().id : 0;

    int cullingMode = spatial->getCullingMode();
    bool selected = false;
    if (id != 0 && context.applyStates && (content.flags & SpatialContent::ApplyStates)) {
        const uint32_t state = stateOf(id);
        selected = (content.flags & SpatialContent::Selected) || (state & 4);
        const bool stateHidden = (state & 1) != 0;
        // Only a difference is queued. The local mode is updated at once, so the rest of this
        // visit and the flags passed to the children already follow the new state although the
        // node itself still holds the old one.
        if (stateHidden != (cullingMode == 1)) {
            cullingMode = stateHidden ? 1 : 0;
            mCullingChanges.push_back({spatial, cullingMode});
            result.dirty = true;
        }
        metadata->setGhosted((state & 2) != 0);
        metadata->setSelected(selected);
    } else if (id != 0) {
        selected = metadata->isSelected();
    }

    const bool hidden = (content.flags & SpatialContent::Hidden) || cullingMode == 1;
    const bool ghosted = metadata && metadata->isGhosted();
    bool passing = false;
    bool displayed = false;
    // Lines pass in every visible space as long as they are not hidden, and they never count as
    // displayed.
    if (isLine) {
        passing = !hidden;
    } else {
        // Passing decides what may be drawn, displayed what is counted. In space 0 a ghosted node
        // or one without metadata still passes but is not displayed; space 1 takes the hidden
        // nodes and space 2 the ghosted ones.
        switch (context.visibleSpace) {
        case 0:
            passing = !hidden;
            displayed = !hidden && metadata && !ghosted;
            break;
        case 1:
            passing = hidden;
            displayed = hidden && metadata && !ghosted;
            break;
        case 2:
            passing = displayed = metadata && ghosted;
            break;
        default:
            break;
        }
    }

    if (id != 0 && isLeafInstance(id)) {
        ++mCounters.leafInstanceCount;
        // A selected leaf is counted even when the visible space leaves it out. In the simplified
        // view, only leaves having a simplified level count.
        if (displayed || selected) {
            if (context.simplifiedView) {
                if (hasSimplifiedLevel(spatial)) {
                    ++mCounters.simplifiedInstanceCount;
                    if (selected)
                        ++mCounters.selectedInstanceCount;
                }
            } else {
                ++mCounters.displayedInstanceCount;
                if (selected)
                    ++mCounters.selectedInstanceCount;
            }
        }
    }

    if (isNode && !isLOD) {
        auto* node = static_cast<ox::oxNode*>(spatial);
        uint32_t flags = (content.flags & (SpatialContent::XRay | SpatialContent::ApplyStates)) |
                         (selected ? SpatialContent::Selected : 0u) | (hidden ? SpatialContent::Hidden : 0u);
        uint32_t group = 0;
        // A copy must serve any camera, so it records the group's box instead of side-plane flags.
        // In a plain walk a group outside the frustum is still descended into; its flag merely
        // spares the children their own plane tests.
        if (mCopy)
            group = mCopy->addGroup(mSlot, node->getWorldBound(), content.group);
        else
            flags |= sideFlags(node->getWorldBound(), content.flags);
        // Pushed last to first, so that the walk visits them in order; their
        // first lines are asked for at once rather than missed one by one.
        for (int i = node->getNbChildren() - 1; i >= 0; --i)
            if (ox::oxSpatial* child = node->getChild(i)) {
                child->prefetchForCulling();
                out.push_back(SpatialContent{child, flags, group});
            }
        return;
    }

    uint32_t inheritedSides = content.flags;
    bool freshBound = false;
    // A negative radius marks a bound not made yet. The world bound is built from the model bound,
    // so the two updates keep this order.
    if (isLine && spatial->getWorldBound().getRadius() < 0.0f) {
        auto* line = static_cast<ox::oxLine*>(spatial);
        line->UpdateModelBound();
        line->UpdateWorldBound();
        // Its parent's bound was made without it.
        inheritedSides = 0;
        freshBound = true;
    }
    const ox::oxBoundingVolume& bound = spatial->getWorldBound();

    // Counted ahead of the passing test and of culling, so the totals include hidden nodes and
    // those out of view.
    if (isLOD && id != 0 && context.lodPolicy) {
        auto* node = static_cast<ox::oxNode*>(spatial);
        const uint64_t full = node->getNbChildren() > 0 ? uint64_t(levelTriangles(node->getChild(0))) : 0;
        const uint64_t simplified = node->getNbChildren() > 1 ? uint64_t(levelTriangles(node->getChild(1))) : 0;
        mCounters.triangleCount += full;
        mSimplifiedTriangleSum += simplified;
        if (displayed || selected) {
            mCounters.displayedTriangleCount += full;
            mCounters.displayedSimplifiedTriangleCount += simplified;
            if (selected)
                mCounters.selectedTriangleCount += context.simplifiedView ? simplified : full;
        }
    }

    if (!passing || !(isMesh || isLine || isLOD))
        return;
    if (mCopy) {
        mCopy->addLeaf(mSlot, spatial, bound, content.group, freshBound, isLOD,
                       (isMesh || isLOD) ? metadata : nullptr, context);
        return;
    }
    // The software engine keeps leaves outside the side planes in its list, but only those inside
    // are marked and measured below, so the others don't stretch the depth range.
    const bool inside = !(sideFlags(bound, inheritedSides) & SpatialContent::SideOutside);
    if (!inside && !context.softwareEngine)
        return;
    const Wm4::Vector3<float> center = bound.getCenter();
    const float radius = bound.getRadius();
    const float distance = (center - context.eye).Length();
    if (inside && (content.flags & SpatialContent::ApplyStates))
        markAndMeasure(context, (content.flags & SpatialContent::XRay) && (isMesh || isLOD), metadata, center, radius,
                       distance, result);

    ox::oxSpatial* drawn = spatial;
    if (isLOD) {
        auto* lod = static_cast<ox::oxLODNode*>(spatial);
        // The choice is only read here: recording it marks the chosen level
        // and every ancestor dirty, which is left to the GUI thread.
        drawn = context.lodPolicy ? context.lodPolicy->selectItem(lod, context.camera) : nullptr;
        // Noted before the null return, so a node that should now show nothing is reported too.
        // Without a policy the choice is null.
        if (drawn != lod->getCurrentChild())
            mLevelChanges.push_back(lod);
        if (!drawn)
            return;
    }

    const LevelType& drawnType = levelType(*drawn);
    // A level that is not itself drawable (a group) has nothing to draw.
    if (drawnType.renderable && keepsLevel(context, drawnType.line, distance, radius))
        mVisible.push_back(static_cast<ox::oxRenderableSpatial*>(drawn));
}

// Needs applyStates off in the context: culling changes and the dirty mark would otherwise be
// gathered here, and the local result is dropped.
void JobWorker::copyTree(ox::oxSpatial* scene, FlatScene& into)
{
    mCopy = &into;
    into.preparePiece(mSlot);
    // The root's piece is its own: no pool walk runs meanwhile.
    mCounters = SceneCounters();
    mSimplifiedTriangleSum = 0;
    IntermediateResult unused;
    std::vector<SpatialContent> stack{SpatialContent{scene, SpatialContent::ApplyStates}};
    while (!stack.empty()) {
        // Taken by value, because visit pushes onto the same stack and may move its storage. Last
        // in, first out, together with the reversed pushes in visit, yields the children in order.
        const SpatialContent content = stack.back();
        stack.pop_back();
        visit(content, stack, unused);
    }
    // Cleared so that a later visit by this worker culls again instead of writing into a finished
    // copy.
    mCopy = nullptr;
}

} // namespace kyd::detail
