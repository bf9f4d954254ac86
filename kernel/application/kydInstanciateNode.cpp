#include "kernel/application/kydInstanciateNode.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"

namespace kyd {

namespace {
// Material or texture state changed (0x1000), and 0x200.
constexpr uint32_t kSharedGeometryDirty = 0x1200;
} // namespace

ox::oxSpatial* instanciateNode(ox::oxSpatial* node, bool recursive, bool passOn)
{
    if (!node)
        return nullptr;
    ox::oxRttiInterface* target = nullptr;
    if (!node->Clone(target) || !target) {
        delete target;
        return nullptr;
    }
    ox::oxSpatial* copy = ox::oxStaticCast<ox::oxSpatial>(target);
    if (!copy) {
        delete target;
        return nullptr;
    }

    if (auto* geometry = ox::oxStaticCast<ox::oxGeometry>(copy)) {
        const auto* source = static_cast<const ox::oxGeometry*>(node);
        geometry->setIndexBuffer(source->getIndexBuffer());
        geometry->setVertexBuffer(source->getVertexBuffer());
        // Shared on purpose: every placement draws with the source's states.
        geometry->setMaterialState(const_cast<ox::oxMaterialState*>(source->getMaterialState()), false);
        geometry->setTextureState(const_cast<ox::oxTextureState*>(source->getTextureState()), false);
        // Not copied by the clone, being no part of the record; without it
        // vertex colours would not show on any placement.
        geometry->setVertexColorBlend(source->getVertexColorBlend());
        geometry->setDirty(kSharedGeometryDirty, false, false);
    } else if (auto* lod = ox::oxStaticCast<ox::oxLODNode>(copy)) {
        const auto* source = static_cast<const ox::oxLODNode*>(node);
        // Levels move down over empty slots, so the copy has no empty level.
        lod->setNbChildren(0);
        int level = 0;
        for (int i = 0; i < source->getNbChildren(); ++i)
            if (ox::oxSpatial* child = source->getChild(i))
                if (ox::oxSpatial* childCopy = instanciateNode(child, true, passOn))
                    lod->attachLODChild(level++, childCopy);
    } else if (recursive) {
        if (auto* group = ox::oxStaticCast<ox::oxNode>(copy)) {
            const auto* source = static_cast<const ox::oxNode*>(node);
            for (int i = 0; i < source->getNbChildren(); ++i)
                if (ox::oxSpatial* child = source->getChild(i))
                    group->replaceChildAt(i, instanciateNode(child, true, passOn));
        }
    }
    return copy;
}

} // namespace kyd
