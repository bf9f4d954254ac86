/*
 * Collects vertex and index buffers from a single pair, a mesh or a node's subtree for the
 * measuring worker, each pair with its transformation and rotation system. The constructors for
 * these sources lead to addGeometry, which either shares the source buffers or clones them. The
 * two are not mixed: the first buffer that is not CPU resident turns copying on and has the
 * earlier contents cloned as well. A failure empties the holder, so no partial contents are left
 * behind.
 */
#include "measure/measurement/oxGeometryHolder.h"

#include "scenegraph/animation/oxAutoRotationSystem.h"
#include "scenegraph/animation/oxAutoRotationSystemMD.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"

#include <vector>

namespace ox {

namespace {

bool readable(const oxDynamicLoadingResource* buffer)
{
    return buffer->isCPUResident() || !buffer->getResourceFilePath().empty();
}

// A clone the worker can fill itself from the source's stream record; null
// when the source can be neither read nor reloaded.
template <class Buffer>
Buffer* cloneForWorker(const Buffer* source)
{
    if (!source->isCPUResident() && source->getResourceFilePath().empty())
        return nullptr;
    oxRttiInterface* target = nullptr;
    if (!source->Clone(target))
        return nullptr;
    auto* clone = static_cast<Buffer*>(target);
    source->copyStreamInfo(*clone);
    return clone;
}

// Puts source into slot, shared or cloned. When cloning fails the slot becomes null, and false
// tells the caller to clear the holder.
template <class Buffer>
bool store(oxPointer<Buffer>& slot, const Buffer* source, bool copy)
{
    if (!copy) {
        slot = const_cast<Buffer*>(source);
        return true;
    }
    Buffer* clone = cloneForWorker(source);
    slot = clone;
    return clone != nullptr;
}

} // namespace

oxMeasureGeometryContent::oxMeasureGeometryContent(const oxAutoRotationSystem* system)
{
    // Copied into a new object instead of keeping the caller's pointer; without a system the
    // member keeps its default.
    if (system)
        rotationSystem = std::make_shared<oxAutoRotationSystem>(*system);
}

oxGeometryHolder::oxGeometryHolder(const oxGeometryHolder&) = default;
oxGeometryHolder& oxGeometryHolder::operator=(const oxGeometryHolder&) = default;
oxGeometryHolder::~oxGeometryHolder() = default;

oxGeometryHolder::oxGeometryHolder(const oxVertexBuffer* vertices, const oxIndexBuffer* indices,
                                   const oxGenericTransformation<float>& T, bool copy,
                                   const oxAutoRotationSystem* system)
    : mTransformation(T)
{
    // With either buffer missing the holder keeps T but has no contents.
    if (vertices && indices)
        addGeometry(vertices, indices, T, system, copy);
}

oxGeometryHolder::oxGeometryHolder(const oxVertexBuffer* vertices, const oxIndexBuffer* indices,
                                   const Wm4::Matrix4<float>& M, bool rowVectorLayout, bool copy,
                                   const oxAutoRotationSystem* system)
{
    mTransformation.FromHomogeneousMatrix(M, rowVectorLayout);
    if (vertices && indices)
        addGeometry(vertices, indices, mTransformation, system, copy);
}

oxGeometryHolder::oxGeometryHolder(const oxTriMesh* mesh, bool copy, const oxAutoRotationSystem* system)
{
    if (!mesh)
        return;
    mTransformation = mesh->getWorldTransform();
    if (mesh->getVertexBuffer() && mesh->getIndexBuffer())
        addGeometry(mesh->getVertexBuffer(), mesh->getIndexBuffer(), mTransformation, system, copy);
}

oxGeometryHolder::oxGeometryHolder(const oxNode* node, bool copy)
{
    if (!node)
        return;
    mTransformation = node->getWorldTransform();
    // Meshes directly below a node are added before its inner nodes, and the inner node pushed
    // last is visited first: children B, mesh, C give the order mesh, C, B.
    std::vector<const oxNode*> stack{node};
    while (!stack.empty()) {
        const oxNode* current = stack.back();
        stack.pop_back();
        // A level-of-detail node shows its first child: the full geometry.
        const int slots =
            oxStaticCast<oxLODNode>(current) ? std::min(1, current->getNbChildren()) : current->getNbChildren();
        for (int i = 0; i < slots; ++i) {
            const oxSpatial* child = current->getChild(i);
            if (const oxNode* inner = oxStaticCast<oxNode>(child)) {
                stack.push_back(inner);
            } else if (const oxTriMesh* mesh = oxStaticCast<oxTriMesh>(child)) {
                if (!mesh->getVertexBuffer() || !mesh->getIndexBuffer())
                    continue;
                const auto* md =
                    oxStaticCast<oxAutoRotationSystemMD>(mesh->findMetadata(oxAutoRotationSystemMD::MetadataTypeId));
                // addGeometry takes copy by reference, so once it turns true the remaining meshes
                // are cloned too. After a failure the walk must stop, or later meshes would fill
                // the holder that was just emptied.
                if (!addGeometry(mesh->getVertexBuffer(), mesh->getIndexBuffer(), mesh->getWorldTransform(),
                                 md ? &md->getAutoRotationSystem() : nullptr, copy))
                    return;
            }
        }
    }
}

bool oxGeometryHolder::addGeometry(const oxVertexBuffer* vertices, const oxIndexBuffer* indices,
                                   const oxGenericTransformation<float>& T, const oxAutoRotationSystem* system,
                                   bool& copy)
{
    bool switched = false;
    for (const oxDynamicLoadingResource* buffer : {static_cast<const oxDynamicLoadingResource*>(vertices),
                                                   static_cast<const oxDynamicLoadingResource*>(indices)}) {
        if (buffer->isCPUResident())
            continue;
        if (!readable(buffer)) {
            clear();
            return false;
        }
        // The old value of switched is kept because copy may already be true for the second
        // buffer. With copy false at first and neither buffer resident, the first pass sets
        // switched and the second must not reset it.
        switched = switched || !copy;
        copy = true;
    }
    // Contents added while copy was false still share their sources; they are cloned before the
    // new one is appended.
    if (switched && !recomputeGeometries())
        return false;
    oxMeasureGeometryContent content(system);
    content.transformation = T;
    if (!store(content.vertexBuffer, vertices, copy) || !store(content.indexBuffer, indices, copy)) {
        clear();
        return false;
    }
    mContents.push_back(std::move(content));
    mIndexCount += std::uint32_t(indices->GetIndexQuantity());
    mVertexCount += std::uint32_t(vertices->GetVertexQuantity());
    return true;
}

bool oxGeometryHolder::recomputeGeometries()
{
    for (oxMeasureGeometryContent& content : mContents) {
        // The slot is both source and target: these pointers hold the shared buffers while store
        // overwrites it.
        oxPointer<oxVertexBuffer> vertices = content.vertexBuffer;
        oxPointer<oxIndexBuffer> indices = content.indexBuffer;
        if (!store(content.vertexBuffer, vertices.get(), true) || !store(content.indexBuffer, indices.get(), true)) {
            // clear empties the vector this loop runs over, so the return must follow at once.
            clear();
            return false;
        }
    }
    return true;
}

// mTransformation is kept; the contents and their totals go together.
void oxGeometryHolder::clear()
{
    mContents.clear();
    mIndexCount = mVertexCount = 0;
}

} // namespace ox
