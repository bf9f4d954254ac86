#include "kernel/analysis/detail/kydSceneJobWorker.h"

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
    if (!(farthest >= nearest && farthest > 0.0f)) {
        nearOut = 0.01f;
        farOut = 1.0f;
        return;
    }
    farOut = std::isinf(farthest) ? cameraFar : farthest;
    // Depths that overflowed leave no usable near either.
    nearOut = nearest <= 0.001f || std::isinf(nearest) ? farOut / 500.0f : nearest;
}

JobWorker::JobWorker(std::shared_ptr<JobContext> context)
    : mJobContext(std::move(context)), mWorkers(std::make_shared<std::vector<JobWorker*>>()),
      mCuller(std::make_unique<ox::oxCuller>())
{}

JobWorker::JobWorker(const JobWorker& root)
    : WalkSolverInterface(root), mJobContext(root.mJobContext), mWorkers(root.mWorkers),
      mCuller(std::make_unique<ox::oxCuller>()), mParent(&root)
{
    mWorkers->push_back(this);
}

JobWorker::~JobWorker() = default;

void JobWorker::prepareSolve()
{
    WalkSolverInterface::prepareSolve();
    mWalk = mJobContext->walk;
    mCuller->SetCamera(mJobContext->camera);
    // The near and far planes are left out: this walk is what sets them, and
    // a view that once saw nothing (far 1) would otherwise never see a model
    // again. Any clip plane after the frustum's is kept.
    const Wm4::Plane3<float>* planes = mCuller->GetPlanes();
    mSidePlaneCount = 0;
    for (int i = ox::oxCuller::PLANE_BOTTOM; i < mCuller->GetPlaneQuantity(); ++i) {
        SidePlane& side = mSidePlanes[mSidePlaneCount++];
        for (int k = 0; k < 3; ++k) {
            side.normal[k] = planes[i].Normal[k];
            side.absNormal[k] = std::fabs(planes[i].Normal[k]);
        }
        side.constant = planes[i].Constant;
    }
    mVisible.clear();
    mCullingChanges.clear();
    mLevelChanges.clear();
    mCounters = SceneCounters();
    mSimplifiedTriangleSum = 0;
}

void JobWorker::combineResult(IntermediateResult& combined, const IntermediateResult& part)
{
    combined.nearest = std::min(combined.nearest, part.nearest);
    combined.farthest = std::max(combined.farthest, part.farthest);
    combined.changed = combined.changed || part.changed;
    combined.dirty = combined.dirty || part.dirty;
}

uint32_t JobWorker::sideFlags(const ox::oxBoundingVolume& bound, uint32_t inherited) const
{
    // An invalid bound straddles every plane, whatever its ancestors showed.
    const float radius = bound.getRadius();
    const Wm4::Vector3<float> extent = bound.getExtent();
    if (!(radius >= 0.0f && extent[0] >= 0.0f && extent[1] >= 0.0f && extent[2] >= 0.0f))
        return 0;
    // A group's box holds its children's: what it showed holds for them too.
    if (inherited & SpatialContent::SideOutside)
        return inherited & (SpatialContent::SideOutside | SpatialContent::SideInsideMask);
    const Wm4::Vector3<float> center = bound.getCenter();
    uint32_t flags = inherited & SpatialContent::SideInsideMask;
    for (int i = 0; i < mSidePlaneCount; ++i) {
        const uint32_t bit = i < kInheritedSidePlanes ? uint32_t(SpatialContent::SideInside) << i : 0u;
        if (flags & bit)
            continue;
        // The same sums in the same order as the bound's own box test.
        const SidePlane& plane = mSidePlanes[i];
        const float distance =
            plane.normal[0] * center[0] + plane.normal[1] * center[1] + plane.normal[2] * center[2] - plane.constant;
        const float reach =
            plane.absNormal[0] * extent[0] + plane.absNormal[1] * extent[1] + plane.absNormal[2] * extent[2];
        if (distance >= reach)
            flags |= bit;
        else if (distance <= -reach)
            return flags | SpatialContent::SideOutside;
    }
    return flags;
}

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
    return std::max(0, static_cast<const ox::oxTriMesh*>(level)->GetTriangleQuantity());
}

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
    if (isLine) {
        passing = !hidden;
    } else {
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
        const uint32_t flags = (content.flags & (SpatialContent::XRay | SpatialContent::ApplyStates)) |
                               (selected ? SpatialContent::Selected : 0u) | (hidden ? SpatialContent::Hidden : 0u) |
                               sideFlags(node->getWorldBound(), content.flags);
        // Pushed last to first, so that the walk visits them in order; their
        // first lines are asked for at once rather than missed one by one.
        for (int i = node->getNbChildren() - 1; i >= 0; --i)
            if (ox::oxSpatial* child = node->getChild(i)) {
                child->prefetchForCulling();
                out.push_back(SpatialContent{child, flags});
            }
        return;
    }

    uint32_t inheritedSides = content.flags;
    if (isLine && spatial->getWorldBound().getRadius() < 0.0f) {
        auto* line = static_cast<ox::oxLine*>(spatial);
        line->UpdateModelBound();
        line->UpdateWorldBound();
        // Its parent's bound was made without it.
        inheritedSides = 0;
    }
    const ox::oxBoundingVolume& bound = spatial->getWorldBound();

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
    const bool inside = !(sideFlags(bound, inheritedSides) & SpatialContent::SideOutside);
    if (!inside && !context.softwareEngine)
        return;
    const Wm4::Vector3<float> center = bound.getCenter();
    const float radius = bound.getRadius();
    const float distance = (center - context.eye).Length();
    if (inside) {
        if (content.flags & SpatialContent::ApplyStates) {
            if ((content.flags & SpatialContent::XRay) && (isMesh || isLOD) && metadata) {
                const bool touched =
                    Wm4::IntrSphere3Sphere3f(Wm4::Sphere3<float>(center, radius), context.xRaySphere).Test();
                if (touched != metadata->isXRay())
                    result.changed = true;
                metadata->setXRay(touched);
            }
            if (radius > 0.0f) {
                const float front =
                    std::max(0.0f, context.direction.Dot(center - radius * context.direction) - context.planeConstant);
                const float back =
                    std::max(0.0f, context.direction.Dot(center + radius * context.direction) - context.planeConstant);
                result.nearest = radius <= distance ? std::min({front, back, result.nearest}) : 0.0f;
                result.farthest = std::max({front, back, result.farthest});
            }
        }
    }

    ox::oxSpatial* drawn = spatial;
    if (isLOD) {
        auto* lod = static_cast<ox::oxLODNode*>(spatial);
        // The choice is only read here: recording it marks the chosen level
        // and every ancestor dirty, which is left to the GUI thread.
        drawn = context.lodPolicy ? context.lodPolicy->selectItem(lod, context.camera) : nullptr;
        if (drawn != lod->getCurrentChild())
            mLevelChanges.push_back(lod);
        if (!drawn)
            return;
    }

    const LevelType& drawnType = levelType(*drawn);
    const bool drawnIsLine = drawnType.line;
    bool keep = false;
    if (context.softwareEngine)
        keep = !drawnIsLine;
    else if (drawnIsLine || !context.camera || !context.camera->isPerspective())
        keep = true;
    else
        keep = distance * distance <= context.sizeThreshold * 4.0f * radius * radius;
    // A level that is not itself drawable (a group) has nothing to draw.
    if (keep && drawnType.renderable)
        mVisible.push_back(static_cast<ox::oxRenderableSpatial*>(drawn));
}

} // namespace kyd::detail
