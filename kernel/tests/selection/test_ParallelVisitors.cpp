/*
 * Runs the selection walks of detail on thread pools of several sizes and compares what they
 * return with a plain recursive model of the same rules. Seeded random trees, hand-built edge
 * cases and large regular shapes supply the scenes, each paired with an instance table that the
 * walk context points to. Most id checks go through one helper, which walks twice with the same
 * master, once into its own result and once into an output vector. Hits have no fixed order across
 * workers, so lists that may hold several ids are sorted before they are compared. The remaining
 * tests cover the combined bound, sharing one pool between callers, handing work to idle workers
 * and reusing a master on a smaller pool.
 */
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/selection/detail/kydSelectionWalk.h"

#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/ConcurrentPool.h"
#include "system/oxVariant.h"
#include "system/testsupport/oxTestFullStart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kyd {
namespace {

using detail::WalkContext;
using detail::WalkWorker;
using Ids = std::vector<uint32_t>;
using ParallelVisitors = ox::test::oxTestFullStart;

// A geometry end node (not a group).
class TestLeaf : public ox::oxTriMesh {
public:
    TestLeaf() = default;
};

// A random model: groups, levels of detail and geometries; most nodes carry
// renderer metadata with an instance id, some ghosted, selected or hidden;
// a few carry ids out of the table or of freed slots. The instance table
// mirrors the tree, so leaf instances are the instances without instance
// descendants.
struct RandomScene {
    DMUChunkVector<InstanceData> instances;
    DMUChunkVector<ComponentData> components;
    ox::oxPointer<ox::oxNode> root;
    // Filled in creation order from a rising counter, so the ids are ascending and without
    // duplicates.
    std::vector<uint32_t> allIds;
    std::mt19937 random;
    // Starts at 1 because id 0 means no instance, both in the metadata and as a parent.
    uint32_t nextId = 1;

    // The same seed gives the same sequence of engine values, so a failing label is enough to find
    // the tree again.
    explicit RandomScene(unsigned seed) : random(seed)
    {
        // Ids up to 3999 go to real instances. The slots from 4000 on are addressable but stay
        // unused, which gives the ids of freed slots something to point at.
        EXPECT_TRUE(instances.makeAddressable(4096));
        EXPECT_TRUE(components.makeAddressable(4));
        // Component 0 is left without details although instances may refer to it, so the attribute
        // walk also meets a component with no metadata. Component 1 is steel, 2 and 3 are brass.
        for (uint32_t c = 1; c <= 3; ++c) {
            components[c].instanciateData();
            auto* semantic = new ox::oxSemanticMetaData;
            semantic->edit()["Material"] = ox::oxVariant(std::string(c == 1 ? "steel" : "brass"));
            components[c].details->metadata = semantic;
        }
        root = new ox::oxNode;
        fill(root.get(), 0, 0);
    }

    // Gives 0 to n - 1. The modulo is taken on unsigned values, as a large engine value turned
    // into int first could give a negative result. n must not be 0.
    int roll(int n) { return int(random() % unsigned(n)); }

    // Adds random children below group and recurses into those that are nodes themselves.
    // parentInstance is the nearest instance above, or 0, and need not belong to group: a group
    // without an instance of its own passes on the one it was given.
    void fill(ox::oxNode* group, int depth, uint32_t parentInstance)
    {
        const bool levels = group->IsExactly(ox::oxLODNode::TYPE);
        // Depth 5 gets no children, which ends the recursion. Above it a level of detail node gets
        // one or two children and a plain group two to four.
        const int count = depth >= 5 ? 0 : levels ? 1 + roll(2) : 2 + roll(3);
        for (int i = 0; i < count; ++i) {
            // The top levels are groups, so that every tree is a real model.
            const int kind = depth < 2 ? 5 + roll(5) : roll(10);
            ox::oxSpatial* node = kind < 2   ? static_cast<ox::oxSpatial*>(new ox::oxLODNode)
                                  : kind < 5 ? static_cast<ox::oxSpatial*>(new TestLeaf)
                                             : static_cast<ox::oxSpatial*>(new ox::oxNode);
            if (levels)
                static_cast<ox::oxLODNode*>(group)->attachLODChild(i, node);
            else
                group->attachChild(node);
            // Stays at the parent's instance unless a new one is made below, so instances under a
            // plain group still hang on the right parent record.
            uint32_t instance = parentInstance;
            const int tag = roll(20);
            // One node in twenty gets no metadata. Tag 1 gives an id far past the table, tag 2 an
            // unused slot, and tag 3 leaves the metadata with the id it was constructed with.
            if (tag != 0) {
                auto* metadata = new RendererMetaData;
                metadata->setGhosted(roll(6) == 0);
                metadata->setSelected(roll(6) == 0);
                if (tag == 1)
                    metadata->setInstanceId(oxDMInstanceId(0xFFFFFF00u + uint32_t(roll(200))));
                else if (tag == 2)
                    metadata->setInstanceId(oxDMInstanceId(4000 + uint32_t(roll(50)))); // a free slot
                else if (tag > 3 && nextId < 4000) {
                    instance = nextId++;
                    InstanceData& record = instances[instance];
                    record.instanciateData();
                    record.parentId = oxDMInstanceId(parentInstance);
                    record.componentId = oxDMComponentId(uint32_t(roll(4)));
                    record.details->metadata["Mass"] = ox::oxVariant(int32_t(roll(3)));
                    // Parent and child records are linked both ways here. The leaf test reads only
                    // the children list, so an instance missing from it would make its parent look
                    // like a leaf.
                    if (parentInstance != 0)
                        instances[parentInstance].details->children.push_back(oxDMInstanceId(instance));
                    metadata->setInstanceId(oxDMInstanceId(instance));
                    allIds.push_back(instance);
                }
                node->setMetadata(metadata);
            }
            if (roll(10) == 0)
                node->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
            ox::oxBoundingVolume bound;
            bound.setCenter(Wm4::Vector3<float>(float(roll(20)), float(roll(20)), float(roll(20))));
            (void)bound.setBoxExtent(Wm4::Vector3<float>(0.5f + float(roll(4)), 0.5f, 1.0f));
            node->setWorldBound(bound);
            // A level of detail node also derives from oxNode, so it is filled too; geometries end
            // the branch.
            if (node->IsDerived(ox::oxNode::TYPE))
                fill(static_cast<ox::oxNode*>(node), depth + 1, instance);
        }
    }

    // The result points into this scene, which must outlive each walk that uses it. Ids, box,
    // threshold and attribute are for the caller to set.
    WalkContext context(int space) const
    {
        WalkContext result;
        result.instances = &instances;
        result.components = &components;
        result.visibleSpace = space;
        return result;
    }
};

// The sequential model of the walks, written from the rules, one recursive
// function for all: each rule answers what a node gives and where to go on.
const RendererMetaData* metadataOf(const ox::oxSpatial* node)
{
    // Null when the node carries no renderer metadata. The rules differ in what they make of that,
    // so the callers test it themselves.
    return ox::oxStaticCast<const RendererMetaData>(node->findMetadata(RendererMetaData::MetadataTypeId));
}

// The range test comes before the table is read, because nodes may carry ids such as 0xFFFFFF10
// that would index far outside it.
bool usedInstance(const WalkContext& c, uint32_t id)
{
    return id != 0 && id < c.instances->size() && (*c.instances)[id].used;
}

// Children whose records are no longer used do not count, so an assembly whose children are all
// freed is itself a leaf. Child ids are read without a range test and must lie inside the table.
bool leafInstance(const WalkContext& c, uint32_t id)
{
    if (!usedInstance(c, id))
        return false;
    for (oxDMInstanceId child : (*c.instances)[id].details->children)
        if ((*c.instances)[child.id].used)
            return false;
    return true;
}

// Space 0 takes visible nodes, 1 hidden ones and 2 ghosted ones whether visible or not. Any other
// value takes nothing, which is why the tests also run space 3.
bool inSpace(int space, bool visible, bool ghosted)
{
    return space == 0 ? visible : space == 1 ? !visible : space == 2 ? ghosted : false;
}

// In the visible and hidden spaces a ghosted node closes its whole subtree unless it is selected.
// In space 2 it must stay open, since ghosted nodes are what that space collects.
bool cutAsGhost(const WalkContext& c, const RendererMetaData& m)
{
    return (c.visibleSpace == 0 || c.visibleSpace == 1) && m.isGhosted() && !m.isSelected();
}

// Replaces the contents of out. With levelsToo false, a node that is exactly a level of detail
// node gives no children, so the walk stops there. Empty child slots are skipped, as getChild may
// return null.
void children(const ox::oxSpatial* node, bool levelsToo, std::vector<const ox::oxSpatial*>& out)
{
    out.clear();
    if (!node->IsDerived(ox::oxNode::TYPE) || (!levelsToo && node->IsExactly(ox::oxLODNode::TYPE)))
        return;
    const auto* group = static_cast<const ox::oxNode*>(node);
    for (int i = 0; i < group->getNbChildren(); ++i)
        if (group->getChild(i))
            out.push_back(group->getChild(i));
}

// Names the rule that the model follows; each value is paired by the tests with the matching Rule
// type of detail.
enum class Walk { SelectAll, Invert, Boxing, MinVolume, Attribute, Reducer };

bool listedId(const WalkContext& c, uint32_t id)
{
    // Binary search needs ids in ascending order. A null list contains nothing.
    return c.ids && std::binary_search(c.ids->begin(), c.ids->end(), oxDMInstanceId(id));
}

// Tests a node's world bound against the selection box: touching it is enough when overlapped is
// set, otherwise all eight corners must lie inside.
bool boxTest(const WalkContext& c, const ox::oxSpatial* node)
{
    const auto center = node->getWorldBound().getCenter();
    const auto extent = node->getWorldBound().getExtent();
    if (c.overlapped) {
        ox::oxBoundingVolume box;
        box.setCenter(center);
        (void)box.setBoxExtent(extent);
        return c.boxing.testIntersection(box);
    }
    for (int k = 0; k < 8; ++k) {
        Wm4::Vector3<float> corner;
        for (int axis = 0; axis < 3; ++axis) {
            // Corners 0 to 3 go round the lower z face as low-low, high-low, high-high and
            // low-high in x and y; 4 to 7 repeat this on the upper face.
            const bool high = axis == 0   ? (k == 1 || k == 2 || k == 5 || k == 6)
                              : axis == 1 ? (k == 2 || k == 3 || k == 6 || k == 7)
                                          : k >= 4;
            // Each corner is moved inwards by 0.01, so a bound that only just reaches the box's
            // side still counts as inside. With center 5 and extent 1 the tested values are 4.01
            // and 5.99.
            corner[axis] = high ? center[axis] + extent[axis] - 0.01f : center[axis] - extent[axis] + 0.01f;
        }
        if (!c.boxing.contains(corner))
            return false;
    }
    return true;
}

// The id must already be known as a used instance, since its record and details are read without a
// check. Either the instance's own attributes or those of its component are searched.
bool attributeMatch(const WalkContext& c, uint32_t id)
{
    const InstanceData& record = (*c.instances)[id];
    const ox::oxVariantMapImpl* map = &record.details->metadata;
    if (c.componentFields) {
        const uint32_t component = record.componentId.id;
        const ComponentData& data = (*c.components)[component];
        if (!data.details || !data.details->metadata)
            return false;
        map = &data.details->metadata->get();
    }
    // The name must be equal and the value's text must be one of the wanted strings. An attribute
    // that is absent, or a map that is empty, gives no match.
    for (const auto& [key, value] : *map)
        if (key == *c.attributeName && c.values->count(value.toString()))
            return true;
    return false;
}

// Visits node and its descendants depth first and appends the ids that the rule gives. v tells
// whether all ancestors are visible; a culling mode of 1 makes v2 false, and passing v2 on hides
// everything below as well.
void reference(Walk walk, const WalkContext& c, const ox::oxSpatial* node, bool v, Ids& out)
{
    const RendererMetaData* m = metadataOf(node);
    const bool v2 = v && node->getCullingMode() != 1;
    // A node without metadata is treated like one with id 0, so the leaf and used tests can be
    // asked in either case.
    const uint32_t id = m ? m->getInstanceId().id : 0;
    std::vector<const ox::oxSpatial*> next;
    switch (walk) {
    case Walk::SelectAll:
        // Missing metadata ends this walk, and so does a ghosted group with no instance.
        if (!m || cutAsGhost(c, *m))
            return;
        if (leafInstance(c, id)) {
            if (inSpace(c.visibleSpace, v2, m->isGhosted()))
                out.push_back(id);
            // A leaf instance ends the branch even when it is in the wrong space, so nothing below
            // it is looked at.
            return;
        }
        children(node, false, next);
        break;
    case Walk::Invert:
        // Unlike select all, a node without metadata is passed through here. A listed id removes
        // its whole subtree, so the leaves of a listed assembly are not returned.
        if (m && (cutAsGhost(c, *m) || listedId(c, id)))
            return;
        if (m && leafInstance(c, id)) {
            if (inSpace(c.visibleSpace, v2, m->isGhosted()))
                out.push_back(id);
            return;
        }
        children(node, true, next);
        break;
    case Walk::Boxing:
    case Walk::MinVolume:
        // A ghosted node with id 0 does not cut the walk here, while in select all it does. The
        // walk goes on to its children, each of which is judged by its own metadata.
        if (!m || (id != 0 && cutAsGhost(c, *m)))
            return;
        if (leafInstance(c, id)) {
            const bool passes =
                walk == Walk::Boxing ? boxTest(c, node) : node->getWorldBound().getRadius() <= c.threshold;
            if (inSpace(c.visibleSpace, v2, m->isGhosted()) && passes)
                out.push_back(id);
            return;
        }
        children(node, true, next);
        break;
    case Walk::Attribute:
        if (!m)
            return;
        // Nodes whose id is no used instance are passed through without the ghost test.
        if (usedInstance(c, id)) {
            if (cutAsGhost(c, *m))
                return;
            const bool space = inSpace(c.visibleSpace, v2, m->isGhosted());
            if (leafInstance(c, id)) {
                if (space && attributeMatch(c, id))
                    out.push_back(id);
                return;
            }
            // A matching assembly is reported by its own id and its children are skipped, so an
            // assembly and its parts never both appear. One that does not match, or is in the
            // wrong space, is searched further.
            if (space && attributeMatch(c, id)) {
                out.push_back(id);
                return;
            }
        }
        children(node, true, next);
        break;
    case Walk::Reducer:
        // The topmost listed id on a branch is kept and those below it are dropped. Visibility,
        // ghosting and the instance table play no part in this rule.
        if (m && listedId(c, id)) {
            out.push_back(id);
            return;
        }
        children(node, false, next);
        break;
    }
    for (const ox::oxSpatial* child : next)
        reference(walk, c, child, v2, out);
}

// Declared ahead because the template below calls it with arguments that do not depend on Rule, so
// the name must be known at that point.
Ids sorted(Ids ids);

// Walks from root with one master, twice, expects both ways of output to hold the same ids and
// returns the second. The ids are in no promised order, so callers expecting more than one must
// sort.
template <class Rule>
Ids parallel(ox::ConcurrentPool& pool, const WalkContext& context, const ox::oxSpatial* root)
{
    WalkWorker<Rule> master;
    master.editContext() = context;
    master.run(pool, {root});
    // A copy is taken because the same master runs again below and its result may then change.
    const Ids gathered = master.getResult();
    // The workers' own copies into the output: left over ids in it must go,
    // and every worker's part must land at its own place.
    std::vector<oxDMInstanceId> out(5, oxDMInstanceId(99999));
    master.run(pool, {root}, out, false);
    Ids copied;
    for (const oxDMInstanceId id : out)
        copied.push_back(id.id);
    EXPECT_EQ(sorted(copied), sorted(gathered));
    return copied;
}

Ids sorted(Ids ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The model starts with the root's ancestors taken as visible. Sorting keeps duplicates, so an id
// returned twice by the parallel walk fails the comparison just as a missing one does.
template <class Rule>
void expectSameAsReference(Walk walk, ox::ConcurrentPool& pool, const WalkContext& context, const ox::oxSpatial* root,
                           const std::string& label)
{
    Ids expected;
    reference(walk, context, root, true, expected);
    EXPECT_EQ(sorted(parallel<Rule>(pool, context, root)), sorted(expected)) << label;
}

TEST_F(ParallelVisitors, IdWalksMatchTheSequentialModelOnRandomTrees)
{
    for (const unsigned workers : {1u, 2u, 8u}) {
        ox::ConcurrentPool pool(workers);
        for (unsigned seed = 1; seed <= 3; ++seed) {
            // Seed and worker count both enter, so each combination has its own tree: seed 1 with
            // two workers gives 7921.
            RandomScene scene(seed * 7919u + workers);
            // Guards against a tree so small that the comparisons would prove little.
            ASSERT_GT(scene.allIds.size(), 20u);
            std::vector<oxDMInstanceId> listed;
            for (size_t i = 0; i < scene.allIds.size(); i += 3)
                listed.emplace_back(scene.allIds[i]);
            listed.emplace_back(0xFFFFFF10u); // not in the tree
            std::sort(listed.begin(), listed.end());
            const std::string name = std::to_string(workers) + " workers, seed " + std::to_string(seed);
            for (int space = 0; space <= 3; ++space) {
                const std::string label = name + ", space " + std::to_string(space);
                // Made anew for each space: componentFields is set at the end of the body and
                // would otherwise turn the next instance attribute walk into a component one.
                WalkContext context = scene.context(space);
                const ox::oxSpatial* root = scene.root.get();
                expectSameAsReference<detail::SelectAllRule>(Walk::SelectAll, pool, context, root, "all, " + label);
                context.ids = &listed;
                expectSameAsReference<detail::InvertRule>(Walk::Invert, pool, context, root, "invert, " + label);
                expectSameAsReference<detail::ReducerRule>(Walk::Reducer, pool, context, root, "reduce, " + label);
                context.ids = nullptr;
                // The box spans 1 to 15 in x, -1 to 17 in y and -4 to 20 in z, while node centers
                // lie between 0 and 19. Some leaves therefore fall inside, some outside and some
                // across a side, where the two overlap modes differ.
                context.boxing.setCenter(Wm4::Vector3<float>(8, 8, 8));
                (void)context.boxing.setBoxExtent(Wm4::Vector3<float>(7, 9, 12));
                for (const bool overlapped : {false, true}) {
                    context.overlapped = overlapped;
                    expectSameAsReference<detail::BoxingRule>(Walk::Boxing, pool, context, root,
                                                              "box " + std::to_string(overlapped) + ", " + label);
                }
                context.threshold = 2.0f;
                expectSameAsReference<detail::MinVolumeRule>(Walk::MinVolume, pool, context, root, "size, " + label);
                const std::string massName = "Mass";
                const std::string materialName = "Material";
                // Mass is drawn from 0 to 2 and compared as text, so instances both with and
                // without a match are to be expected.
                const std::set<std::string> masses{"1"};
                const std::set<std::string> materials{"steel"};
                context.attributeName = &massName;
                context.values = &masses;
                expectSameAsReference<detail::AttributeRule>(Walk::Attribute, pool, context, root,
                                                             "instance attribute, " + label);
                context.attributeName = &materialName;
                context.values = &materials;
                context.componentFields = true;
                expectSameAsReference<detail::AttributeRule>(Walk::Attribute, pool, context, root,
                                                             "component attribute, " + label);
            }
        }
    }
}

// The visible bound, modelled by hand: the end nodes' bounds in the space.
void visibleReference(const WalkContext& c, const ox::oxSpatial* node, bool v, ox::oxBoundingVolume& out)
{
    const bool v2 = v && node->getCullingMode() != 1;
    // A level of detail node counts as an end: its own bound is used and its levels are not
    // entered.
    const bool end = !node->IsDerived(ox::oxNode::TYPE) || node->IsExactly(ox::oxLODNode::TYPE);
    if (end) {
        const RendererMetaData* m = metadataOf(node);
        // Without metadata only visibility decides, whatever the space. Such a visible end node
        // therefore adds its bound in spaces 1 to 3 too.
        if (m ? inSpace(c.visibleSpace, v2, m->isGhosted()) : v2)
            detail::combineWalkResult(out, node->getWorldBound());
        return;
    }
    std::vector<const ox::oxSpatial*> next;
    children(node, true, next);
    for (const ox::oxSpatial* child : next)
        visibleReference(c, child, v2, out);
}

TEST_F(ParallelVisitors, VisibleBoundMatchesTheSequentialModel)
{
    for (const unsigned workers : {1u, 2u, 8u}) {
        ox::ConcurrentPool pool(workers);
        RandomScene scene(workers * 31u);
        for (int space = 0; space <= 3; ++space) {
            const WalkContext context = scene.context(space);
            ox::oxBoundingVolume expected;
            // Starts as the empty volume, so that a space with no matching end node compares as
            // not valid on both sides.
            expected.makeEmptyBox();
            visibleReference(context, scene.root.get(), true, expected);
            WalkWorker<detail::VisibleRule> master;
            master.editContext() = context;
            master.run(pool, {scene.root.get()});
            const ox::oxBoundingVolume& got = master.getResult();
            const std::string label = std::to_string(workers) + " workers, space " + std::to_string(space);
            EXPECT_EQ(got.isValid(), expected.isValid()) << label;
            for (int axis = 0; axis < 3; ++axis) {
                // Compared with a small float tolerance, since workers may combine the bounds in
                // another order than the model does.
                EXPECT_FLOAT_EQ(got.getCenter()[axis], expected.getCenter()[axis]) << label;
                EXPECT_FLOAT_EQ(got.getExtent()[axis], expected.getExtent()[axis]) << label;
            }
        }
    }
}

TEST_F(ParallelVisitors, EdgeCasesOfTheRules)
{
    ox::ConcurrentPool pool(2);
    DMUChunkVector<InstanceData> instances;
    ASSERT_TRUE(instances.makeAddressable(10));
    for (uint32_t id : {1u, 2u, 3u})
        instances[id].instanciateData();
    // The table must name the children as well as the scene tree; without this line instance 1
    // would count as a leaf and be returned in place of 2 and 3.
    instances[1].details->children = {oxDMInstanceId(2), oxDMInstanceId(3)};
    // assembly 1 with leaves 2 and 3; a bare group above without metadata
    ox::oxPointer<ox::oxNode> top(new ox::oxNode);
    auto* bare = new ox::oxNode;
    top->attachChild(bare);
    auto* assembly = new ox::oxNode;
    bare->attachChild(assembly);
    auto tag = [](ox::oxSpatial* node, uint32_t id) {
        auto* metadata = new RendererMetaData;
        metadata->setInstanceId(oxDMInstanceId(id));
        node->setMetadata(metadata);
    };
    tag(assembly, 1);
    for (uint32_t id : {2u, 3u}) {
        auto* leaf = new TestLeaf;
        tag(leaf, id);
        ox::oxBoundingVolume bound;
        bound.setCenter(Wm4::Vector3<float>(0, 0, 0));
        (void)bound.setBoxExtent(Wm4::Vector3<float>(1, 1, 1));
        leaf->setWorldBound(bound);
        assembly->attachChild(leaf);
    }
    WalkContext context;
    context.instances = &instances;
    context.visibleSpace = 0;

    EXPECT_TRUE(parallel<detail::SelectAllRule>(pool, context, top.get()).empty())
        << "a root without metadata hides its subtree from select all";
    // Starting at the assembly, which has metadata, avoids the bare groups that stopped the walk
    // above.
    EXPECT_EQ(sorted(parallel<detail::SelectAllRule>(pool, context, assembly)), (Ids{2, 3}));

    const std::vector<oxDMInstanceId> both{oxDMInstanceId(1), oxDMInstanceId(2), oxDMInstanceId(9)};
    context.ids = &both;
    EXPECT_EQ(parallel<detail::ReducerRule>(pool, context, top.get()), (Ids{1}))
        << "the assembly stands for its listed leaf; the id not in the tree is dropped";
    EXPECT_TRUE(parallel<detail::InvertRule>(pool, context, top.get()).empty())
        << "a selected assembly takes its subtree out";
    const std::vector<oxDMInstanceId> stranger{oxDMInstanceId(7)};
    context.ids = &stranger;
    // Id 7 is on no node, so nothing is cut and both leaves come back. The groups without metadata
    // do not stop this walk.
    EXPECT_EQ(sorted(parallel<detail::InvertRule>(pool, context, top.get())), (Ids{2, 3}));
    const std::vector<oxDMInstanceId> none;
    context.ids = &none;
    EXPECT_TRUE(parallel<detail::ReducerRule>(pool, context, top.get()).empty());
    context.ids = nullptr;

    // The box is pulled in by 0.01: leaves with extent 1 fit a box of 0.995.
    context.boxing.setCenter(Wm4::Vector3<float>(0, 0, 0));
    (void)context.boxing.setBoxExtent(Wm4::Vector3<float>(0.995f, 0.995f, 0.995f));
    EXPECT_EQ(sorted(parallel<detail::BoxingRule>(pool, context, assembly)), (Ids{2, 3}));
    (void)context.boxing.setBoxExtent(Wm4::Vector3<float>(0.98f, 0.98f, 0.98f));
    EXPECT_TRUE(parallel<detail::BoxingRule>(pool, context, assembly).empty());

    // Both leaves have the same bound, so the radius of the first one serves for both.
    const float radius = assembly->getChild(0)->getWorldBound().getRadius();
    context.threshold = radius;
    EXPECT_EQ(sorted(parallel<detail::MinVolumeRule>(pool, context, assembly)), (Ids{2, 3}))
        << "a radius equal to the threshold is small enough";
    // The next smaller float is the nearest threshold that must reject the leaves, which pins the
    // comparison to "less than or equal".
    context.threshold = std::nextafter(radius, 0.0f);
    EXPECT_TRUE(parallel<detail::MinVolumeRule>(pool, context, assembly).empty());

    instances[2].details->metadata["Mass"] = ox::oxVariant(2.5);
    const std::string name = "Mass";
    const std::set<std::string> asText{ox::oxVariant(2.5).toString()};
    const std::set<std::string> other{"2.50"};
    context.attributeName = &name;
    context.values = &asText;
    EXPECT_TRUE(parallel<detail::AttributeRule>(pool, context, top.get()).empty())
        << "a node without metadata ends the attribute walk";
    // The assembly has no Mass attribute, so the walk goes past it and finds leaf 2; leaf 3 has
    // none either.
    EXPECT_EQ(parallel<detail::AttributeRule>(pool, context, assembly), (Ids{2}));
    context.values = &other;
    EXPECT_TRUE(parallel<detail::AttributeRule>(pool, context, assembly).empty())
        << "values match as the attribute's text, not as numbers";

    context.visibleSpace = 1;
    WalkWorker<detail::VisibleRule> visible;
    visible.editContext() = context;
    visible.run(pool, {top.get()});
    EXPECT_FALSE(visible.getResult().isValid()) << "nothing hidden: the empty volume";
}

TEST_F(ParallelVisitors, IdsOutsideTheInstanceTableAreNoInstance)
{
    ox::ConcurrentPool pool(2);
    DMUChunkVector<InstanceData> instances;
    ASSERT_TRUE(instances.makeAddressable(4));
    instances[1].instanciateData();
    ox::oxPointer<ox::oxNode> top(new ox::oxNode);
    // The root needs metadata, even without an instance, or select all would stop before reaching
    // the leaves.
    auto* topMetadata = new RendererMetaData;
    top->setMetadata(topMetadata);
    // In turn a used record, an addressable but unused one, the first id past the table and the
    // largest possible id.
    for (uint32_t id : {1u, 2u, uint32_t(instances.size()), 0xFFFFFFFFu}) {
        auto* leaf = new TestLeaf;
        auto* metadata = new RendererMetaData;
        metadata->setInstanceId(oxDMInstanceId(id));
        leaf->setMetadata(metadata);
        top->attachChild(leaf);
    }
    WalkContext context;
    context.instances = &instances;
    context.visibleSpace = 0;
    EXPECT_EQ(parallel<detail::SelectAllRule>(pool, context, top.get()), (Ids{1}));
    // Large enough that size excludes no leaf, so only the table test can drop the other three.
    context.threshold = 1e9f;
    EXPECT_EQ(parallel<detail::MinVolumeRule>(pool, context, top.get()), (Ids{1}));
}

TEST_F(ParallelVisitors, TwoCallersOnOnePoolTakeTurns)
{
    ox::ConcurrentPool pool(2);
    RandomScene scene(99);
    const WalkContext context = scene.context(0);
    Ids expected;
    reference(Walk::SelectAll, context, scene.root.get(), true, expected);
    std::vector<Ids> results(2);
    std::vector<std::thread> callers;
    for (int i = 0; i < 2; ++i)
        callers.emplace_back([&, i] {
            // Each call creates its own master, so the callers share just the pool and the scene
            // and context, which they only read. Each writes its own element of results, so no
            // lock is needed. The helper's own comparison runs in all twenty rounds, while results
            // keeps the last one.
            for (int round = 0; round < 20; ++round)
                results[i] = sorted(parallel<detail::SelectAllRule>(pool, context, scene.root.get()));
        });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(results[0], sorted(expected));
    EXPECT_EQ(results[1], sorted(expected));
}

// Counts end nodes and notes the threads that visit them. Until a second
// thread has visited one, each visit lingers a millisecond (for at most ten
// seconds in all), so one worker cannot finish the walk before the others
// have started unless they never get a part of it.
struct SpreadRule {
    using Result = Ids;
    struct Seen {
        std::mutex mutex;
        std::set<std::thread::id> threads;
        std::chrono::steady_clock::time_point deadline;
    };
    // The rule is a type with static functions and has no object to hold state, so the record of
    // threads is a function static. It outlives a run and must be reset before the next.
    static Seen& seen()
    {
        static Seen instance;
        return instance;
    }

    // A group puts all its children on the stack as one index range rather than one entry each. An
    // empty group puts nothing there.
    static void visit(const WalkContext&, const detail::WalkContent& content, const RendererMetaData*,
                      detail::WalkStack& out, Result& result)
    {
        if (content.node->IsDerived(ox::oxNode::TYPE)) {
            const auto* group = static_cast<const ox::oxNode*>(content.node);
            if (group->getNbChildren() > 0)
                out.push_back(ox::WalkRange<detail::WalkContent>{
                    detail::WalkContent{group, true}, 0, static_cast<uint32_t>(group->getNbChildren()), false});
            return;
        }
        // Only the number of entries matters; the value 1 is no id.
        result.push_back(1);
        Seen& s = seen();
        bool alone = false;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.threads.insert(std::this_thread::get_id());
            // Decided under the lock and after the insertion, so the first thread sees a count of
            // 1 and lingers, while the thread that raises it to 2 does not.
            alone = s.threads.size() < 2 && std::chrono::steady_clock::now() < s.deadline;
        }
        // Sleeps after the lock is released; holding it would keep a second thread from recording
        // itself.
        if (alone)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TEST_F(ParallelVisitors, IdleWorkersTakeOverPartOfOneBusySubtree)
{
    // One root above one group: the whole walk starts on a single worker.
    ox::oxPointer<ox::oxNode> root(new ox::oxNode);
    auto* group = new ox::oxNode;
    root->attachChild(group);
    constexpr int kLeaves = 10000;
    for (int i = 0; i < kLeaves; ++i)
        group->attachChild(new TestLeaf);
    // One worker is left out, as the test needs at least two threads to take part.
    for (const unsigned workers : {2u, 4u}) {
        ox::ConcurrentPool pool(workers);
        SpreadRule::Seen& seen = SpreadRule::seen();
        // No walk is running at this point, so the shared record can be reset without its mutex.
        seen.threads.clear();
        seen.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        WalkWorker<SpreadRule> master;
        master.run(pool, {root.get()});
        EXPECT_EQ(master.getResult().size(), size_t(kLeaves)) << workers;
        EXPECT_GE(seen.threads.size(), 2u) << workers;
    }
}

// Large shapes whose walks hand nodes over many times: every leaf instance
// must come back exactly once whatever the split.
struct Shape {
    DMUChunkVector<InstanceData> instances;
    ox::oxPointer<ox::oxNode> root;
    Ids leaves;
    uint32_t nextId = 1;

    explicit Shape(uint32_t capacity)
    {
        // One slot more than the number of instances, because ids start at 1 and slot 0 stays
        // unused.
        EXPECT_TRUE(instances.makeAddressable(capacity + 1));
        root = new ox::oxNode;
        // Gives the root metadata with id 0: it is no instance, but select all can pass through
        // it.
        tag(root.get(), 0);
    }
    static void tag(ox::oxSpatial* node, uint32_t id)
    {
        auto* metadata = new RendererMetaData;
        metadata->setInstanceId(oxDMInstanceId(id));
        node->setMetadata(metadata);
    }
    // An instance node under parent; a leaf unless children follow.
    ox::oxNode* add(ox::oxNode* parent, uint32_t parentId, bool leaf)
    {
        // The new id is not returned; callers that need it read nextId - 1 before adding anything
        // else.
        const uint32_t id = nextId++;
        instances[id].instanciateData();
        instances[id].parentId = oxDMInstanceId(parentId);
        if (parentId != 0)
            instances[parentId].details->children.push_back(oxDMInstanceId(id));
        ox::oxNode* node = leaf ? static_cast<ox::oxNode*>(nullptr) : new ox::oxNode;
        ox::oxSpatial* spatial = leaf ? static_cast<ox::oxSpatial*>(new TestLeaf) : node;
        tag(spatial, id);
        parent->attachChild(spatial);
        if (leaf)
            leaves.push_back(id);
        // Null for a leaf, so only the result for an assembly can be used as a parent.
        return node;
    }
    WalkContext context() const
    {
        WalkContext result;
        result.instances = &instances;
        result.visibleSpace = 0;
        return result;
    }
};

TEST_F(ParallelVisitors, DeepChainsAndWideFansGiveEveryLeafOnce)
{
    // A comb: a chain of assemblies each holding one leaf and the next link.
    Shape comb(4002);
    ox::oxNode* link = comb.root.get();
    uint32_t linkId = 0;
    for (int depth = 0; depth < 2000; ++depth) {
        ox::oxNode* next = comb.add(link, linkId, false);
        // Taken before the leaf is added, which raises nextId again. The leaf and the next link
        // both name this id as their parent.
        linkId = comb.nextId - 1;
        (void)comb.add(next, linkId, true);
        link = next;
    }
    // A fan: one assembly of 20,000 leaves.
    Shape fan(20001);
    ox::oxNode* assembly = fan.add(fan.root.get(), 0, false);
    // The parent id 1 is the assembly just added, the first instance of this shape. With its
    // 20,000 leaves it uses the capacity of 20,001 exactly.
    for (int i = 0; i < 20000; ++i)
        (void)fan.add(assembly, 1, true);
    // A bushy tree: 100 assemblies of 200 leaves.
    Shape bush(20100);
    for (int a = 0; a < 100; ++a) {
        ox::oxNode* group = bush.add(bush.root.get(), 0, false);
        const uint32_t groupId = bush.nextId - 1;
        for (int i = 0; i < 200; ++i)
            (void)bush.add(group, groupId, true);
    }
    // The rows hold references, so the large shapes are not copied.
    const struct {
        const char* name;
        const Shape& shape;
    } rows[] = {{"comb", comb}, {"fan", fan}, {"bush", bush}};
    for (const unsigned workers : {1u, 2u, 8u}) {
        ox::ConcurrentPool pool(workers);
        for (const auto& row : rows) {
            const Ids found = sorted(parallel<detail::SelectAllRule>(pool, row.shape.context(), row.shape.root.get()));
            EXPECT_EQ(found, sorted(row.shape.leaves)) << row.name << ", " << workers << " workers";
        }
    }
}

TEST_F(ParallelVisitors, GapsInsideALongRangeAreNoLeaves)
{
    // One assembly whose child slots hold, here and there, nothing, a node
    // without metadata, an id past the table or a freed record between the
    // leaves: what the walk reads of the children ahead of their visit must
    // never stand in for what they are.
    constexpr int kSlots = 300;
    Shape shape(kSlots + 1);
    ox::oxNode* assembly = shape.add(shape.root.get(), 0, false);
    // Makes 300 child slots up front so that some can stay empty; appending nodes would leave no
    // gaps.
    assembly->setNbChildren(kSlots);
    Ids expected;
    for (int i = 0; i < kSlots; ++i) {
        // The tests run in this order and the first that applies decides. Slot 38, for instance,
        // gives 3 modulo 7 and stays empty, so its remainder of 5 modulo 11 no longer matters.
        if (i % 7 == 3)
            continue;
        auto* node = new TestLeaf;
        (void)assembly->setChild(i, node);
        // Slot 0 takes id 2, as id 1 is the assembly, and slot 299 takes 301, the last id the
        // table has room for.
        const uint32_t id = uint32_t(i + 2);
        if (i % 11 == 5)
            continue;
        if (i % 13 == 6) {
            Shape::tag(node, 0xFFFFF000u + uint32_t(i));
            continue;
        }
        shape.instances[id].instanciateData();
        shape.instances[1].details->children.push_back(oxDMInstanceId(id));
        Shape::tag(node, id);
        // The record is reset only after the assembly and the node both refer to it, so a stale id
        // stays in each. Slot 8 is such a case, with id 10.
        if (i % 17 == 8)
            shape.instances[id] = InstanceData();
        else
            expected.push_back(id);
    }
    for (const unsigned workers : {1u, 2u, 8u}) {
        ox::ConcurrentPool pool(workers);
        // Ids rise with the slot number, so expected is already in order.
        EXPECT_EQ(sorted(parallel<detail::SelectAllRule>(pool, shape.context(), shape.root.get())), expected)
            << workers << " workers";
    }
}

TEST_F(ParallelVisitors, AWalkOnASmallerPoolGivesOnlyItsOwnIds)
{
    // The master keeps one copy per worker of the largest pool it ran on:
    // the copies a smaller pool leaves idle still hold an earlier walk's ids.
    Shape big(2101);
    for (int a = 0; a < 20; ++a) {
        ox::oxNode* group = big.add(big.root.get(), 0, false);
        const uint32_t groupId = big.nextId - 1;
        for (int i = 0; i < 100; ++i)
            (void)big.add(group, groupId, true);
    }
    Shape small(4);
    ox::oxNode* group = small.add(small.root.get(), 0, false);
    for (int i = 0; i < 3; ++i)
        (void)small.add(group, 1, true);

    WalkWorker<detail::SelectAllRule> master;
    ox::ConcurrentPool wide(8);
    // The context points to the instance table of one shape, so it has to be replaced before the
    // walk on the other shape below.
    master.editContext() = big.context();
    master.run(wide, {big.root.get()});
    std::vector<oxDMInstanceId> ids;
    master.gatherIds(ids, true);
    ASSERT_EQ(ids.size(), big.leaves.size());

    ox::ConcurrentPool narrow(2);
    master.editContext() = small.context();
    master.run(narrow, {small.root.get()});
    // ids still holds the big shape's leaves here, so this also checks that gathering replaces the
    // old contents. The exact comparison needs the ids in ascending order.
    master.gatherIds(ids, true);
    const std::vector<oxDMInstanceId> expected{oxDMInstanceId(2), oxDMInstanceId(3), oxDMInstanceId(4)};
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(sorted(master.getResult()), sorted(small.leaves));
    // The same walk written straight to the output must also ignore the six copies that the wide
    // pool used and this one does not.
    master.run(narrow, {small.root.get()}, ids, true);
    EXPECT_EQ(ids, expected);
}

} // namespace
} // namespace kyd
