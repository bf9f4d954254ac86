/*
 * Wraps finished scene objects in items tagged with a kind, so that code holding a tNodeItem can
 * tell what it has and reach the object. The kind alone decides the cast in object(), so it must
 * match the derived type: the shape and appearance items set theirs themselves, while tNodeItemOx
 * takes it from the caller.
 */
#pragma once

#include "scenegraph/core/oxObject.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"

#include <cstdint>

namespace ox::vrml {

// A finished VRML node as scene objects; the item holds references.
struct tNodeItem {
    static constexpr uint32_t kShape = 0x10000000;
    static constexpr uint32_t kAppearance = 0x20000000;
    // Has the same value as kObjectBit, so a test with & is true of a group or a texture as well;
    // compare with == to find a material.
    static constexpr uint32_t kMaterial = 0x40000000;
    static constexpr uint32_t kGroup = 0x40000001;
    static constexpr uint32_t kGeometry = 0x40000002;
    static constexpr uint32_t kTexture = 0x40000004;
    static constexpr uint32_t kTexCoords = 0x40000008;
    static constexpr uint32_t kColors = 0x40000010;
    static constexpr uint32_t kPoints = 0x40000020;
    static constexpr uint32_t kNormals = 0x40000040;
    // Items that carry one scene object have this bit.
    static constexpr uint32_t kObjectBit = 0x40000000;

    explicit tNodeItem(uint32_t itemKind) : kind(itemKind) {}
    virtual ~tNodeItem() = default;
    tNodeItem(const tNodeItem&) = delete;
    tNodeItem& operator=(const tNodeItem&) = delete;

    // The scene object of a shape or an object item, else null.
    oxObject* object() const;

    uint32_t kind;
};

struct tNodeItemOx : tNodeItem {
    tNodeItemOx(uint32_t itemKind, oxObject* held) : tNodeItem(itemKind), object(held) {}
    oxPointer<oxObject> object;
};

struct tNodeItemShape : tNodeItem {
    explicit tNodeItemShape(oxSpatial* shape) : tNodeItem(kShape), spatial(shape) {}
    oxPointer<oxSpatial> spatial;
};

struct tNodeItemAppearance : tNodeItem {
    tNodeItemAppearance(oxMaterialState* m, oxTextureState* t) : tNodeItem(kAppearance), material(m), texture(t) {}
    oxPointer<oxMaterialState> material;
    oxPointer<oxTextureState> texture;
};

inline oxObject* tNodeItem::object() const
{
    // kShape lacks kObjectBit and needs its own test; an appearance, 0x20000000, passes neither
    // and gives null.
    if (kind == kShape)
        return static_cast<const tNodeItemShape*>(this)->spatial.get();
    if (kind & kObjectBit)
        return static_cast<const tNodeItemOx*>(this)->object.get();
    return nullptr;
}

} // namespace ox::vrml
