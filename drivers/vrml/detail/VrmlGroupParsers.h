#pragma once

#include "drivers/vrml/detail/UnifiedParser.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"

namespace ox::vrml {

class VrmlLoader;

// Group and Anchor: a node with the usable children attached in order.
class GroupParser : public UnifiedParser {
public:
    GroupParser();
    void reset() override;
    std::unique_ptr<tNodeItem> build(const VrmlTokenLocation& location) override;

protected:
    static void onChildren(GroupParser& parser, tNodeBodyElement& value);
    oxPointer<oxNode> mNode;
};

// Transform: a group whose local transform is
// T(translation) T(center) R SR S SR' T(-center).
class TransformParser : public GroupParser {
public:
    TransformParser();
    void reset() override;
    std::unique_ptr<tNodeItem> build(const VrmlTokenLocation& location) override;

private:
    void composeTransform();

    float mCenter[3] = {};
    float mRotation[4] = {};
    float mScale[3] = {};
    float mScaleOrientation[4] = {};
    float mTranslation[3] = {};
};

class LODParser : public UnifiedParser {
public:
    LODParser();
    void reset() override;
    std::unique_ptr<tNodeItem> build(const VrmlTokenLocation& location) override;

private:
    oxPointer<oxLODNode> mNode;
};

// A Switch gives nothing: what it holds stays reachable by its DEF names,
// which is how files keep libraries of nodes and materials.
class SwitchParser : public UnifiedParser {
public:
    void reset() override {}
    std::unique_ptr<tNodeItem> build(const VrmlTokenLocation&) override { return nullptr; }
};

class InlineParser : public UnifiedParser {
public:
    explicit InlineParser(VrmlLoader& loader);
    void reset() override;
    std::unique_ptr<tNodeItem> build(const VrmlTokenLocation& location) override;

private:
    VrmlLoader& mLoader;
    oxPointer<oxSpatial> mNode;
};

} // namespace ox::vrml
