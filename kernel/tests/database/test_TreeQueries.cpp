/*
 * Checks the tree queries and visitors of oxDMDatabase, first on a small forest with hidden
 * branches and then on a chain of 100000 instances. The fixture builds the forest before each
 * test, and the expected results are lists of its ids, so both content and order are compared.
 * Queries write into a vector the caller passes, while visitors are called back for each instance
 * and can refuse to descend. The long chain puts the same queries, and removal as well, through a
 * depth that recursion could not bear.
 */
#include "kernel/database/LeafBuilderVisitor.h"
#include "kernel/database/kydDMComponentVisitor.h"
#include "kernel/database/kydDMVisitor.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/testsupport/kydTestDatabase.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace kyd {
namespace {

using test::addInstance;
using test::instanceIds;
using Ids = std::vector<oxDMInstanceId>;

// r (1)                    g (6)                 u (10, unreachable)
// |- c1 (2)                 `- h1 (7, unreachable)  `- v (11)
// |   |- d1 (4)                 `- h2 (8, unreachable)
// |   `- d2 (5)                     `- h3 (9, unreachable)
// `- c2 (3)
class TreeQueries : public ::testing::Test {
protected:
    // Ids are handed out from 1 in the order of creation, so this order gives the numbers drawn
    // above, and a parent must exist before its children. v stays reachable although its parent u
    // is not: the flag belongs to the single instance and is not inherited.
    void SetUp() override
    {
        const oxDMInstanceId none;
        r = addInstance(db, none);
        c1 = addInstance(db, r);
        c2 = addInstance(db, r);
        d1 = addInstance(db, c1);
        d2 = addInstance(db, c1);
        g = addInstance(db, none);
        h1 = addInstance(db, g);
        h2 = addInstance(db, h1);
        h3 = addInstance(db, h2);
        u = addInstance(db, none);
        v = addInstance(db, u);
        for (oxDMInstanceId hidden : {h1, h2, h3, u})
            db.setReachableInstance(hidden, false);
    }

    oxDMDatabase db;
    oxDMInstanceId r, c1, c2, d1, d2, g, h1, h2, h3, u, v;
};

// Records every visited id; refuses to descend below the ids it is given.
struct Recorder : kydDMInstanceVisitor {
    // The id is recorded before the pruning test, so a pruned instance still appears in seen and
    // only what lies below it is missing.
    bool onInstance(oxDMInstanceId id, const InstanceData&) override
    {
        seen.push_back(id);
        return std::find(prune.begin(), prune.end(), id) == prune.end();
    }
    Ids seen;
    Ids prune;
};

TEST_F(TreeQueries, EachQueryGivesItsIdsInOrder)
{
    struct Row {
        const char* name;
        std::function<Ids()> query;
        Ids expected;
    };
    // The expected order is the reverse of the child order: from r comes c2 first, then d2 and d1.
    // Compare the leaf builder, which gives d1, d2, c2 for the same root.
    auto leaves = [&](oxDMInstanceId from) {
        Ids out;
        db.getLeavesInstanceIds(from, out);
        return out;
    };
    // Each id of the input is answered on its own, by itself if reachable or else by its nearest
    // reachable ancestor. So h3 and h2 both give g, which therefore appears twice, while u has no
    // parent to climb to and gives nothing.
    auto visible = [&](const Ids& in) {
        Ids out;
        db.getVisibleInstances(in, out);
        return out;
    };
    // An id is dropped when an ancestor of it is in the input too, so {d1, c1} becomes {c1}. The
    // result follows the tree and not the input or the numbers: {c2, d2, d1} comes back as 4, 5,
    // 3.
    auto minimum = [&](const Ids& in) {
        Ids out;
        db.getMinimumInstanceIds(in, out);
        return out;
    };
    // The visitor fills two lists at once, and the flag picks the one to compare. From h1 it puts
    // the parent g among the leaves and h1 among the unreachables, then goes no deeper, so h2 and
    // h3 appear in neither.
    auto leafBuilder = [&](oxDMInstanceId from, bool unreachablesToo) {
        Ids leavesOut, unreachables;
        LeafBuilderVisitor visitor(leavesOut, unreachables);
        db.visitInstances(from, &visitor);
        return unreachablesToo ? unreachables : leavesOut;
    };
    auto visit = [&](const Ids& prune) {
        Recorder recorder;
        recorder.prune = prune;
        db.visitInstances(&recorder);
        return recorder.seen;
    };
    const Row rows[] = {
        {"leaves, last child first", [&] { return leaves(r); }, {c2, d2, d1}},
        {"a childless instance is its own leaf", [&] { return leaves(d1); }, {d1}},
        {"no leaves below 0", [&] { return leaves(oxDMInstanceId::null); }, {}},
        {"all leaves: an unreachable root gives 0 first",
         [&] {
             // Reachable leaves give themselves and each unreachable instance gives its parent: h1
             // gives g, h2 gives h1, h3 gives h2 and u gives 0. The expected list is in ascending
             // id order, 0, 3, 4, 5, 6, 7, 8, 11, so h3 itself is absent.
             Ids out;
             db.getAllLeafsInstanceIds(out);
             return out;
         },
         {oxDMInstanceId::null, c2, d1, d2, g, h1, h2, v}},
        {"genealogy, nearest first",
         [&] {
             // The instance asked about is not part of its own genealogy, and the list ends with
             // the root, not with 0.
             Ids out;
             db.getInstanceGenealogy(d2, out);
             return out;
         },
         {c1, r}},
        {"children without the unreachable ones",
         [&] {
             Ids out;
             db.getChildInstanceIds(g, out, false);
             return out;
         },
         {}},
        {"the children of 0 are the roots", [&] { return db.getChildInstanceIds(oxDMInstanceId::null); }, {r, g, u}},
        {"visible: a hidden leaf climbs to its visible great-grandparent", [&] { return visible({h3}); }, {g}},
        {"visible keeps duplicates and drops what has no visible ancestor",
         [&] { return visible({d1, h3, h2, v, u}); },
         {d1, g, g, v}},
        {"minimum: the parent only", [&] { return minimum({d1, c1}); }, {c1}},
        {"minimum: pre-order", [&] { return minimum({c2, d2, d1}); }, {d1, d2, c2}},
        {"minimum: nothing below an unreachable parent", [&] { return minimum({u, v}); }, {}},
        {"minimum: an id past the table is no instance", [&] { return minimum({oxDMInstanceId(UINT32_MAX), c2}); }, {c2}},
        {"leaf builder from a hidden instance: its parent", [&] { return leafBuilder(h1, false); }, {g}},
        {"leaf builder from a hidden instance: itself", [&] { return leafBuilder(h1, true); }, {h1}},
        {"leaf builder from a hidden root: 0", [&] { return leafBuilder(u, false); }, {oxDMInstanceId::null}},
        {"leaf builder from a visible root", [&] { return leafBuilder(r, false); }, {d1, d2, c2}},
        {"a pruning visitor still sees the next root", [&] { return visit({r}); }, {r, g, h1, h2, h3, u, v}},
        {"a visit from 0 calls nothing",
         [&] {
             Recorder recorder;
             db.visitInstances(oxDMInstanceId::null, &recorder);
             return recorder.seen;
         },
         {}},
    };
    // The queries run only here, all against the same database, so a row must not change the tree.
    for (const Row& row : rows)
        EXPECT_EQ(row.query(), row.expected) << "case " << row.name;
}

TEST_F(TreeQueries, AllInstanceIdsAppendAndHonourLeavesAndReachability)
{
    Ids out;
    // With false and true the result holds the reachable instances that have no reachable child.
    // That makes g a leaf, since its only child h1 is hidden. With true and false, further down,
    // all 11 instances come back.
    db.getAllInstanceIds(out, false, true);
    EXPECT_EQ(out, (Ids{c2, d1, d2, g, v}));
    db.getAllInstanceIds(out, false, true);
    EXPECT_EQ(out.size(), 10u) << "appends without clearing";
    out.clear();
    db.getAllInstanceIds(out, true, false);
    EXPECT_EQ(out.size(), 11u);
}

// The key mass occurs as an integer on the component and as a real on the instance, so the
// gathered entry must hold both types under one name. The instances of the fixture add no keys of
// their own.
TEST_F(TreeQueries, TheMetadataVisitorGathersEveryKeyWithItsTypes)
{
    ox::oxVariantMapImpl metadata;
    metadata["mass"] = ox::oxVariant(2.5);
    metadata["code"] = ox::oxVariant("X");
    auto* semantic = new ox::oxSemanticMetaData;
    semantic->edit()["mass"] = ox::oxVariant(int64_t(3));
    const oxDMComponentId component = db.createComponent(semantic, false);
    const oxDMInstanceId extra = db.createInstance(component, "", metadata);
    ASSERT_TRUE(db.addChildInstanceToParent(extra, d1));

    std::map<QString, kydDMTypes> types;
    kydDMVisitor visitor(types);
    visitor.initVisit();
    db.visitComponents(&visitor);
    db.visitInstances(&visitor);
    // The size is checked before the lookups below, because operator[] on a map inserts a missing
    // key and would hide its absence.
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types["mass"].types, (std::vector<int32_t>{ox::oxVariant::INTEGER, ox::oxVariant::REAL}));
    EXPECT_EQ(types["code"].name, "code");

    struct Done : kydDMComponentVisitor {
        void onComponent(oxDMComponentId, const ComponentData&) override {}
        void onVisitDone() override { ++calls; }
        int calls = 0;
    } done;
    // The end of the visit is reported once even when there is no component to visit.
    oxDMDatabase empty;
    empty.visitComponents(&done);
    EXPECT_EQ(done.calls, 1);
}

TEST(DeepChain, AHundredThousandNestedInstancesAreWalkedWithoutExhaustingTheStack)
{
    constexpr uint32_t kDepth = 100000;
    oxDMDatabase db;
    // One component for all, as a bolt used everywhere: the removal below
    // must not move its lists once per instance.
    const oxDMComponentId component = db.createComponent(nullptr, false);
    // The first parent is the null id, which makes instance 1 a root. After that each new instance
    // hangs below the one before, so ids run from 1 at the top to 100000 at the bottom.
    oxDMInstanceId parent;
    for (uint32_t i = 0; i < kDepth; ++i) {
        ox::oxVariantMapImpl none;
        const oxDMInstanceId id = db.createInstance(component, "", none);
        ASSERT_TRUE(db.addChildInstanceToParent(id, parent));
        parent = id;
    }
    const oxDMInstanceId top(1), bottom(kDepth);
    Recorder recorder;
    db.visitInstances(&recorder);
    EXPECT_EQ(recorder.seen.size(), kDepth);
    Ids out, unreachables;
    db.getLeavesInstanceIds(top, out);
    EXPECT_EQ(out, Ids{bottom});
    LeafBuilderVisitor leaves(out, unreachables);
    // The visitor writes into out itself, so the result of the previous query is emptied before
    // the visit.
    out.clear();
    db.visitInstances(top, &leaves);
    EXPECT_EQ(out, Ids{bottom});
    db.getMinimumInstanceIds({bottom}, out);
    EXPECT_EQ(out, Ids{bottom});
    db.getInstanceGenealogy(bottom, out);
    EXPECT_EQ(out.size(), kDepth - 1);
    // Hiding only the bottom makes the climb stop after one step, at instance 99999.
    db.setReachableInstance(bottom, false);
    db.getVisibleInstances({bottom}, out);
    EXPECT_EQ(out, Ids{oxDMInstanceId(kDepth - 1)});
    // The chain's top cannot go below its bottom.
    EXPECT_FALSE(db.addChildInstanceToParent(top, bottom));

    // Removing the top takes the whole chain with it, and the shared component goes once no
    // instance uses it.
    Ids removed;
    ASSERT_TRUE(db.removeInstance(top, removed));
    EXPECT_EQ(removed.size(), kDepth);
    EXPECT_TRUE(db.getRootInstanceIds().empty());
    EXPECT_EQ(db.getNbComponents(), 0u);
}

} // namespace
} // namespace kyd
