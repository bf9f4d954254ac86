// The scene tree panel over generated models: its records (counts, kinds,
// chunks), the rows below the instance tree, the roll-up of hidden and
// ghosted states against a brute-force recomputation, and the virtual list
// (rows on screen, scroll bar, wheel, widget reuse, going to rows).

#include "kydSceneTreeFixture.h"

#include "kernel/illustrate/IllustrateData.h"

#include "scenegraph/nodes/oxXRefNode.h"

#include <QtGui/QCursor>
#include <QtGui/QWheelEvent>

#include <array>
#include <cstring>
#include <map>
#include <random>
#include <set>

namespace kyd::test {
namespace {

using GuiSceneTreeRecords = SceneTreeTest;
using GuiSceneTreeRollUp = SceneTreeTest;
using GuiSceneTreeScrolling = SceneTreeTest;

// The default viewport is 280 pixels high and holds exactly ten rows of 28. The scroll positions
// expected below follow from these two numbers.
constexpr int kRow = SceneGraphTreeWidget::kRowHeight;

TEST_F(GuiSceneTreeRecords, ARebuildShowsRootsAndExpansionCountsTheOpenSubtree)
{
    const oxDMInstanceId root = add();
    const std::vector<oxDMInstanceId> children = addChildren(root, 3);
    addChildren(children[1], 2);
    add();
    SceneGraphTreeWidget& tree = open();
    EXPECT_TRUE(tree.isEnabled());
    EXPECT_EQ(tree.getVisibleInstanceRows(), 2u);

    // Closing the root hides its subtree but leaves the inner group marked open. Reopening the
    // root therefore brings back five rows at once: three children and two grandchildren.
    ASSERT_TRUE(tree.setItemExpanded(InstanceNodeItem, int(root.id), true, true));
    ASSERT_TRUE(tree.setItemExpanded(InstanceNodeItem, int(children[1].id), true, true));
    ASSERT_TRUE(tree.setItemExpanded(InstanceNodeItem, int(root.id), false, true));
    EXPECT_EQ(tree.getVisibleInstanceRows(), 2u);
    ASSERT_TRUE(tree.setItemExpanded(InstanceNodeItem, int(root.id), true, true));
    EXPECT_EQ(tree.getVisibleInstanceRows(), 2u + 5u);
    // The result tells whether anything changed, so an item already in the wanted state and a leaf
    // both give false.
    EXPECT_FALSE(tree.setItemExpanded(InstanceNodeItem, int(root.id), true, true)) << "already open";
    EXPECT_FALSE(tree.setItemExpanded(LeafInstanceItem, int(children[0].id), true, true)) << "a leaf";
    ASSERT_TRUE(tree.setItemExpanded(InstanceNodeItem, int(root.id), false, true));
    EXPECT_EQ(tree.getVisibleInstanceRows(), 2u);

    // The expansion survives a rebuild, and the walk counts the open rows.
    ASSERT_TRUE(tree.setItemExpanded(InstanceNodeItem, int(root.id), true, false));
    tree.rebuildTree();
    EXPECT_EQ(tree.getVisibleInstanceRows(), 7u);
}

TEST_F(GuiSceneTreeRecords, KindsAndMarksFollowTheSceneNodes)
{
    const oxDMInstanceId leaf = add();
    const oxDMInstanceId empty = add();
    attach(empty, new ox::oxNode);
    const oxDMInstanceId xref = add();
    auto* reference = new ox::oxXRefNode;
    attach(xref, reference);
    const oxDMInstanceId loadedXref = add();
    auto* loaded = new ox::oxXRefNode;
    loaded->setLoaded(true);
    attach(loadedXref, loaded);
    const oxDMInstanceId hiding = add();
    // Children that cannot be reached get no rows, so an instance that has only such children must
    // appear as a leaf and not as a group.
    addUnreachable(hiding);
    addUnreachable(hiding);
    const oxDMInstanceId group = add();
    add(group);

    SceneGraphTreeWidget& tree = open();
    struct Case {
        const char* name;
        oxDMInstanceId id;
        TreeItemType kind;
        bool loaded;
        bool external;
    };
    const Case cases[] = {
        {"leaf without node", leaf, LeafInstanceItem, true, false},
        {"empty group node", empty, EmptyInstanceItem, true, false},
        {"unloaded reference", xref, LeafInstanceItem, false, true},
        {"loaded reference", loadedXref, LeafInstanceItem, true, true},
        {"unreachable children only", hiding, LeafInstanceItem, true, false},
        {"group", group, InstanceNodeItem, true, false},
    };
    for (const Case& row : cases) {
        const TreeItemRecord& record = tree.record(row.id);
        // A row position with other at -1 names an instance row. The rows below the instance tree
        // have a null id and count other from 0.
        EXPECT_EQ(tree.itemAtRowPosition({row.id, -1}).kind, row.kind) << row.name;
        EXPECT_EQ(record.has(TreeItemRecord::kLoaded), row.loaded) << row.name;
        EXPECT_EQ(record.has(TreeItemRecord::kExternalReference), row.external) << row.name;
        // Every instance in the table was added without a parent, so all of them are top level.
        EXPECT_TRUE(record.has(TreeItemRecord::kTopLevel)) << row.name;
        EXPECT_TRUE(record.isBuilt()) << row.name;
    }
    const std::vector<SceneGraphTreeItemWidget*> shown = rows();
    ASSERT_GE(shown.size(), 6u);
    const auto emptyRow = std::find_if(shown.begin(), shown.end(),
                                       [&](SceneGraphTreeItemWidget* r) { return r->getInstanceId() == empty; });
    ASSERT_NE(emptyRow, shown.end());
    EXPECT_EQ((*emptyRow)->getType(), EmptyInstanceItem);
    EXPECT_TRUE((*emptyRow)->getName().endsWith(QStringLiteral(" - empty")));
}

TEST_F(GuiSceneTreeRecords, AnInstanceShowsTheCommonMaterialOfItsChildren)
{
    const oxDMInstanceId same = add();
    const std::vector<oxDMInstanceId> sameLeaves = addChildren(same, 2);
    const oxDMInstanceId mixed = add();
    const std::vector<oxDMInstanceId> mixedLeaves = addChildren(mixed, 2);
    const oxDMInstanceId hiding = add();
    const oxDMInstanceId hidden[] = {addUnreachable(hiding), addUnreachable(hiding)};
    // Three levels: top holds inner and beside, and inner holds deep. The material of top thus
    // depends on a leaf two levels down.
    const oxDMInstanceId top = add();
    const oxDMInstanceId inner = add(top);
    const oxDMInstanceId deep = add(inner);
    const oxDMInstanceId beside = add(top);
    collectMaterials({{sameLeaves[0], 5},
                      {sameLeaves[1], 5},
                      {mixedLeaves[0], 5},
                      {mixedLeaves[1], 7},
                      {hidden[0], 7},
                      {hidden[1], 7},
                      {deep, 5},
                      {beside, 5}});
    // Instances given the same number share one material, so one leaf of each is enough to learn
    // the two ids.
    const MaterialId five = materialOf(sameLeaves[0]);
    const MaterialId seven = materialOf(mixedLeaves[1]);
    ASSERT_NE(five, MaterialId::null);
    ASSERT_NE(seven, MaterialId::null);
    ASSERT_NE(five, seven);
    SceneGraphTreeWidget& tree = open();
    // The record is read anew at each call, so the same expression shows the state after every
    // change below.
    auto shown = [&](oxDMInstanceId id) { return MaterialId(tree.record(id).material); };
    EXPECT_EQ(shown(same), five) << "5, 5";
    // Null stands for children that differ. It is not the default material, which is a common
    // material like any other.
    EXPECT_EQ(shown(mixed), MaterialId::null) << "5, 7";
    EXPECT_EQ(shown(hiding), seven) << "a leaf row of unreachable children";
    EXPECT_EQ(shown(top), five) << "through every level";
    // The row on screen has to agree with the record, not only the record with the model.
    for (SceneGraphTreeItemWidget* row : rows()) {
        if (row->getInstanceId() == same) {
            EXPECT_EQ(row->getMaterial(), five);
        }
    }

    // One instance changed: it and its ancestors follow, nothing else.
    ASSERT_TRUE(materials->_changeViewMaterialOfInstance(mixedLeaves[1], five));
    EXPECT_EQ(shown(mixedLeaves[1]), five);
    EXPECT_EQ(shown(mixed), five);
    // With deep at 7, inner follows its only child, while top now has 7 from inner and 5 from
    // beside and so shows none.
    ASSERT_TRUE(materials->_changeViewMaterialOfInstance(deep, seven));
    EXPECT_EQ(shown(inner), seven);
    EXPECT_EQ(shown(top), MaterialId::null);
    ASSERT_TRUE(materials->_changeViewMaterialOfInstance(hidden[0], five));
    EXPECT_EQ(shown(hiding), MaterialId::null) << "the unreachable children differ now";

    // A deleted material gives its instances the default one.
    ASSERT_TRUE(materials->_deleteViewMaterial(seven));
    EXPECT_EQ(shown(deep), MaterialId::defaultMaterial);
    EXPECT_EQ(shown(inner), MaterialId::defaultMaterial);
    EXPECT_EQ(shown(top), MaterialId::null) << "the default and 5";
    EXPECT_EQ(shown(hiding), MaterialId::null);
    EXPECT_EQ(shown(same), five) << "untouched";
    // With 5 gone as well, every leaf holds the default, so even the groups that were mixed agree
    // again.
    ASSERT_TRUE(materials->_deleteViewMaterial(five));
    for (const oxDMInstanceId id : {same, mixed, hiding, top})
        EXPECT_EQ(shown(id), MaterialId::defaultMaterial) << "id " << id.id;
}

TEST_F(GuiSceneTreeRecords, RowsBelowTheTreeFollowTheSectionsAndTheView)
{
    add();
    SceneGraphTreeWidget& tree = open();
    // While the Applications header is closed it is the only row below the instance tree, however
    // many planes and tags there are.
    EXPECT_EQ(tree.getOtherRows(), 1u);
    makePlane(CUTPLANE_SINGLE);
    makePlane(CUTPLANE_SINGLE);
    for (const char* name : {"a", "b", "c"})
        view().tagInstance(QString::fromLatin1(name), tree.getRoots().front());
    EXPECT_EQ(tree.getOtherRows(), 1u) << "Applications is closed";
    // Opening the header adds its three sections, which are still closed: 1 + 3 = 4 rows.
    ASSERT_TRUE(tree.setItemExpanded(ApplicationsHeaderItem, 0, true, true));
    EXPECT_EQ(tree.getOtherRows(), 4u);
    // For the sections the second argument is their position below Applications: 1 for the cut
    // planes, 3 for the tags. The two planes bring the count to 4 + 2 = 6.
    ASSERT_TRUE(tree.setItemExpanded(CutPlanesHeaderItem, 1, true, true));
    EXPECT_EQ(tree.getOtherRows(), 6u);
    const std::vector<SceneGraphTreeItemWidget*> shown = rows();
    // One instance row and six rows below it, all within the ten that fit, so every row has a
    // widget to compare.
    ASSERT_EQ(shown.size(), 7u);
    const TreeItemType kinds[] = {LeafInstanceItem, ApplicationsHeaderItem,      CutPlanesHeaderItem, CutPlaneItem,
                                  CutPlaneItem,     MeasurementsHeaderEmptyItem, TagsHeaderItem};
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i]->getType(), kinds[i]) << "row " << i;
    EXPECT_FALSE(shown[5]->isEnabled()) << "an empty section";

    ASSERT_TRUE(tree.setItemExpanded(TagsHeaderItem, 3, true, true));
    EXPECT_EQ(tree.getOtherRows(), 9u);
    // The sections inside stay open, but a closed Applications header takes all nine rows down to
    // one.
    ASSERT_TRUE(tree.setItemExpanded(ApplicationsHeaderItem, 0, false, true));
    EXPECT_EQ(tree.getOtherRows(), 1u);

    tree.clear();
    // Clearing removes the instance rows and leaves the Applications header. It is still the kind
    // with content, unlike the empty kind shown when there are no sections to list.
    EXPECT_EQ(tree.getOtherRows(), 1u);
    EXPECT_EQ(tree.getVisibleInstanceRows(), 0u);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows().front()->getType(), ApplicationsHeaderItem);
}

// A new record is zero bytes, so that the table's chunks stay on the zero
// page until written, and still reads as only not yet built.
TEST(GuiSceneTreeRecordLayout, ANewRecordIsZeroBytesAndOnlyNotYetBuilt)
{
    // Checked at compile time, so a member whose default is not zero stops the build before any
    // test runs.
    static_assert(ChunkZeroDefault<TreeItemRecord>::value);
    const TreeItemRecord fresh;
    const std::array<unsigned char, sizeof(TreeItemRecord)> zero{};
    // The comparison covers the whole object, any padding included, and not only the named
    // members.
    EXPECT_EQ(std::memcmp(&fresh, zero.data(), sizeof fresh), 0);
    // All bytes are zero and yet the flag reads as set, so this one flag is stored inverted. Code
    // that touches the stored bits directly, not through these methods, has to allow for that.
    EXPECT_EQ(fresh.flags(), TreeItemRecord::kNotBuilt);
    EXPECT_FALSE(fresh.isBuilt());

    TreeItemRecord r;
    r.set(TreeItemRecord::kNotBuilt, false);
    // Several flags can be given in one mask. The visibility shares the same flags value, which is
    // why kMixed appears in the sum below.
    r.set(TreeItemRecord::kLeaf | TreeItemRecord::kLoaded, true);
    r.setVisibility(TreeItemRecord::kMixed);
    EXPECT_TRUE(r.isBuilt());
    EXPECT_EQ(r.flags(), TreeItemRecord::kLeaf | TreeItemRecord::kLoaded | TreeItemRecord::kMixed);
    // setFlags replaces the whole value where set changes only the given bits. The earlier kMixed
    // is gone, and the visibility reads as shown again.
    r.setFlags(TreeItemRecord::kNotBuilt | TreeItemRecord::kExpanded);
    EXPECT_FALSE(r.isBuilt());
    EXPECT_TRUE(r.isExpanded());
    EXPECT_EQ(r.visibility(), TreeItemRecord::kShown);
}

TEST_F(GuiSceneTreeRecords, ThreeHundredThousandIdsSpanTwoChunks)
{
    for (int i = 0; i < 300000; ++i)
        add();
    SceneGraphTreeWidget& tree = open();
    // The table grows by whole chunks of 262144 records, so 300000 ids need two chunks and the
    // size is 524288, not the number of instances.
    EXPECT_EQ(tree.getRecordTableSize(), 2u * 262144u);
    EXPECT_EQ(tree.getVisibleInstanceRows(), 300000u);
    // This id is the first record of the second chunk, where a wrong split of the id into chunk
    // and offset would show.
    const TreeItemRecord& first = tree.record(oxDMInstanceId(262144));
    EXPECT_TRUE(first.isBuilt());
    EXPECT_TRUE(first.has(TreeItemRecord::kTopLevel));
    // Past the table: a shown, unghosted leaf, whatever the id.
    for (const uint32_t outside : {uint32_t(2 * 262144), UINT32_MAX}) {
        // The first of the two ids lies just past the last record and the second is the largest
        // possible one, so the bounds check must not overflow.
        EXPECT_EQ(tree.visibilityStateOf(oxDMInstanceId(outside)), 0u);
        EXPECT_EQ(tree.ghostStateOf(oxDMInstanceId(outside)), 0u);
        EXPECT_TRUE(tree.record(oxDMInstanceId(outside)).isLeaf());
    }
    // The last page ends with the Applications header.
    scrollTo(tree.maxScroll());
    // There are 300001 rows with the header. The greatest scroll value is their total height less
    // the 280 pixels in view.
    EXPECT_EQ(tree.getScrollValue(), (300000 + 1) * kRow - 280);
    EXPECT_EQ(rows().back()->getType(), ApplicationsHeaderEmptyItem);
}

TEST_F(GuiSceneTreeRecords, AChainOfAHundredThousandLevelsIsBuiltAndReached)
{
    oxDMInstanceId last = add();
    const oxDMInstanceId root = last;
    // Each instance is the only child of the one before. A walk that called itself once per level
    // would need a hundred thousand nested calls here, enough to threaten the stack.
    for (int i = 1; i < 100000; ++i)
        last = add(last);
    SceneGraphTreeWidget& tree = open();
    EXPECT_EQ(tree.getVisibleInstanceRows(), 1u);
    // Depth counts from 0 at the root, so the last of 100000 levels has 99999.
    EXPECT_EQ(tree.record(last).depth, 99999u);
    EXPECT_TRUE(tree.record(last).isLeaf());
    EXPECT_FALSE(tree.record(root).isLeaf());

    // Going to the last instance has to open every ancestor, which turns one visible row into
    // 100000.
    tree.gotoInstance(last);
    EXPECT_EQ(tree.getVisibleInstanceRows(), 100000u);
    // The list ends two rows below the parent: the end stays at the bottom.
    EXPECT_EQ(tree.getScrollValue(), tree.maxScroll());
    const std::vector<SceneGraphTreeItemWidget*> shown = rows();
    ASSERT_GE(shown.size(), 3u);
    // The last row is the Applications header, so the instance is the one before it. The header's
    // lower edge meets the bottom of the viewport.
    EXPECT_EQ(shown[shown.size() - 2]->getInstanceId(), last);
    EXPECT_EQ(shown.back()->y() + kRow, 280);
    tree.rebuildTree();
    EXPECT_EQ(tree.getVisibleInstanceRows(), 100000u);
}

// ---- roll-up ----

struct BruteForce {
    // The recomputation asks the model afresh every time and keeps no results, so it cannot share
    // a stale value with the tree. The two sets hold leaf ids only and are kept by the test in
    // step with the view. The model and the materials must outlive this object.
    const oxDMManager& model;
    std::set<oxDMInstanceId> hidden;
    std::set<oxDMInstanceId> ghosted;
    const kydMaterialManager* materials = nullptr;

    uint32_t material(oxDMInstanceId id) const
    {
        // Reachable children come first, and the unreachable ones count only if there are none.
        // This matches the tree, where a leaf row shows the common material of its unreachable
        // children.
        std::vector<oxDMInstanceId> children;
        model.getChildInstanceIds(id, children, false);
        if (children.empty())
            model.getChildInstanceIds(id, children, true);
        if (children.empty())
            return materials->getViewMaterialIdFromInstance(id).id;
        std::set<uint32_t> found;
        for (const oxDMInstanceId child : children)
            found.insert(material(child));
        // One distinct value is passed up and several give 0. Children of 5 and 5 give 5, while 5
        // and 7 give 0. A mixed child brings its own 0 along, so a mixture further down also
        // leaves every ancestor mixed.
        return found.size() == 1 ? *found.begin() : 0;
    }

    uint32_t state(oxDMInstanceId id, bool ghost) const
    {
        // Unlike the material, the state ignores unreachable children, so an instance that has
        // only those is looked up in the set as a leaf.
        std::vector<oxDMInstanceId> children;
        model.getChildInstanceIds(id, children, false);
        if (children.empty())
            return (ghost ? ghosted : hidden).count(id) ? 1 : 0;
        // The result is 0 when no leaf below is in the state, 1 when all are and 2 when only some
        // are. With one of two children hidden the parent gets 2, with both it gets 1.
        TreeStateRollUp rollUp;
        for (const oxDMInstanceId child : children)
            rollUp.add(state(child, ghost));
        return rollUp.result();
    }
};

TEST_F(GuiSceneTreeRollUp, EveryRecordMatchesARecomputationAfterEachStep)
{
    // A fixed seed makes a failing step number repeatable. The standard fixes the generator's
    // output but not how the distribution maps it, so the sequence may differ with another
    // standard library.
    std::mt19937 random(20261216);
    // Two roots to begin with, so that there is always an earlier instance to pick as a parent.
    std::vector<oxDMInstanceId> all{add(), add()};
    for (int i = 0; i < 160; ++i) {
        // About one instance in five becomes a root. The others hang below any earlier one, which
        // gives both deep chains and wide groups among the 162 instances.
        const oxDMInstanceId parent = random() % 5 == 0
                                          ? oxDMInstanceId()
                                          : all[std::uniform_int_distribution<size_t>(0, all.size() - 1)(random)];
        all.push_back(add(parent));
    }
    const oxDMManager& model = application->manager();
    std::vector<oxDMInstanceId> leaves;
    for (const oxDMInstanceId id : all)
        if (model.getChildInstanceIds(id).empty())
            leaves.push_back(id);
    std::vector<std::pair<oxDMInstanceId, int>> shades;
    // Four shades over many leaves make both common and mixed groups likely.
    for (const oxDMInstanceId id : leaves)
        shades.emplace_back(id, int(random() % 4));
    collectMaterials(shades);
    SceneGraphTreeWidget& tree = open();
    BruteForce expected{model, {}, {}, materials.get()};
    // The same leaf can be picked twice, so the lists given to the view may hold duplicates, which
    // the expected sets simply absorb.
    auto pick = [&](size_t count) {
        std::vector<oxDMInstanceId> ids;
        for (size_t i = 0; i < count; ++i)
            ids.push_back(leaves[std::uniform_int_distribution<size_t>(0, leaves.size() - 1)(random)]);
        return ids;
    };
    for (int step = 0; step < 120; ++step) {
        // Of the eight values, 0 and 1 add to a state, 2 removes from it, 3 opens or closes an
        // item, 4 rebuilds, 5 goes to an instance, 6 changes a material and 7 deletes one. Adding
        // is twice as likely as removing, so the states fill up over the steps.
        const int action = int(random() % 8);
        const std::vector<oxDMInstanceId> ids = pick(1 + random() % 6);
        const bool ghost = random() % 2 == 0;
        const IllustrateData::RendererState state = ghost ? IllustrateData::Ghosted : IllustrateData::Hidden;
        // The set is chosen by the same flag as the view's state, so both sides of the comparison
        // change together.
        std::set<oxDMInstanceId>& set = ghost ? expected.ghosted : expected.hidden;
        if (action <= 1) {
            view().addInstancesToState(state, ids);
            set.insert(ids.begin(), ids.end());
        } else if (action == 2) {
            view().removeInstancesFromState(state, ids);
            for (const oxDMInstanceId id : ids)
                set.erase(id);
        } else if (action == 3) {
            // The item may be a leaf or already in the wanted state, so the result is ignored.
            // Opening or closing rows must leave all the states as they were.
            const oxDMInstanceId id = all[std::uniform_int_distribution<size_t>(0, all.size() - 1)(random)];
            (void)tree.setItemExpanded(InstanceNodeItem, int(id.id), random() % 2 == 0, true);
        } else if (action == 4) {
            tree.rebuildTree();
        } else if (action == 5) {
            tree.gotoInstance(ids.front());
        } else {
            std::vector<MaterialId> existing;
            // The list is read at every step, because earlier steps may have deleted materials.
            materials->getViewMaterialIds(existing);
            const MaterialId picked = existing[random() % existing.size()];
            if (action == 6) {
                (void)materials->_changeViewMaterialOfInstance(ids.front(), picked);
            } else if (picked != MaterialId::defaultMaterial) {
                ASSERT_TRUE(materials->_deleteViewMaterial(picked));
            }
        }
        // Every instance is compared, not only the displayed ones, since closed groups must be
        // kept up to date as well.
        for (const oxDMInstanceId id : all) {
            ASSERT_EQ(tree.visibilityStateOf(id), expected.state(id, false)) << "step " << step << " id " << id.id;
            ASSERT_EQ(tree.ghostStateOf(id), expected.state(id, true)) << "step " << step << " id " << id.id;
            ASSERT_EQ(tree.record(id).material, expected.material(id)) << "step " << step << " id " << id.id;
        }
        // The displayed count is what a fresh walk from the roots finds.
        uint64_t displayed = 0;
        // The walk begins on the first root, which the loop counts before its first step. It ends
        // when a step reaches the Applications header, where other becomes 0, so that row is not
        // counted.
        SceneGraphTreeWidget::RowPosition position{tree.getRoots().front(), -1};
        do
            ++displayed;
        while (tree.stepRow(position, true) && position.other < 0);
        ASSERT_EQ(displayed, tree.getVisibleInstanceRows()) << "step " << step;
    }
}

TEST_F(GuiSceneTreeRollUp, ARepeatedListChangesNothingAndIdsPastTheTableAreSkipped)
{
    const oxDMInstanceId group = add();
    const std::vector<oxDMInstanceId> leaves = addChildren(group, 2);
    SceneGraphTreeWidget& tree = open();
    view().addInstancesToState(IllustrateData::Hidden, {leaves[0]});
    // One hidden leaf of two gives 2, the mixed state. Hiding the second one further down turns it
    // into 1.
    EXPECT_EQ(tree.visibilityStateOf(group), 2u);
    EXPECT_EQ(tree.ghostStateOf(group), 0u) << "the states are apart";
    const uint64_t refreshes = tree.getRefreshCount();
    view().addInstancesToState(IllustrateData::Hidden, {leaves[0]});
    // A list equal to the stored one must not cause a refresh, so the count taken before the call
    // stays the same.
    EXPECT_EQ(tree.getRefreshCount(), refreshes);
    view().addInstancesToState(IllustrateData::Hidden, {leaves[1]});
    EXPECT_EQ(tree.visibilityStateOf(group), 1u);

    // A list naming ids the table does not hold, as after removals.
    std::vector<oxDMInstanceId> stored = tree.editStoredHidden();
    std::vector<oxDMInstanceId> hidden = stored;
    // One id lies just past the table and the other is the largest possible. They must be skipped,
    // not used as an index.
    hidden.push_back(oxDMInstanceId(uint32_t(tree.getRecordTableSize())));
    hidden.push_back(oxDMInstanceId(UINT32_MAX));
    tree.applyHiddenInstances(hidden, tree.editStoredHidden());
    EXPECT_EQ(tree.visibilityStateOf(group), 1u);
    // The stored list keeps the ids that were skipped too, so the next call compares with the
    // complete list it was given before.
    EXPECT_EQ(tree.editStoredHidden(), hidden);
    // An empty list shows every instance again. The two unknown ids now count as removed and have
    // to be skipped on this path as well.
    tree.applyHiddenInstances({}, tree.editStoredHidden());
    EXPECT_EQ(tree.visibilityStateOf(group), 0u);
}

// ---- scrolling ----

TEST_F(GuiSceneTreeScrolling, ARowCutByAnEdgeIsShownAndTheBarFollowsTheLength)
{
    // A null parent makes these instances roots. With the Applications header there are five rows,
    // which fit, so the scroll bar stays hidden.
    addChildren(oxDMInstanceId(), 4);
    SceneGraphTreeWidget& tree = open();
    EXPECT_EQ(rows().size(), 5u);
    EXPECT_EQ(tree.maxScroll(), 0);
    EXPECT_TRUE(tree.getScrollBar()->isHidden());
    addChildren(oxDMInstanceId(), 6);
    tree.rebuildTree();
    // Ten roots and the header are eleven rows of 28, or 308 pixels, one row more than the 280 in
    // view.
    EXPECT_EQ(tree.maxScroll(), kRow);
    EXPECT_FALSE(tree.getScrollBar()->isHidden());
    addChildren(oxDMInstanceId(), 20);
    tree.rebuildTree();
    EXPECT_EQ(rows().size(), 10u);
    scrollTo(14);
    // Half a row down, the first row begins at -14 and the eleventh at -14 + 10 * 28 = 266. Both
    // edges now cut a row, so one more widget is needed than at 0.
    EXPECT_EQ(rows().size(), 11u);
    EXPECT_EQ(rows().front()->y(), -14);
    EXPECT_EQ(rows().back()->y(), 266);
}

TEST_F(GuiSceneTreeScrolling, TheWheelOverARowScrollsAndWidgetsComeBackFromThePools)
{
    addChildren(oxDMInstanceId(), 100);
    SceneGraphTreeWidget& tree = open();
    ASSERT_EQ(tree.getScrollValue(), 0) << "a new model opens at its first root";
    std::map<int, SceneGraphTreeItemWidget*> before;
    for (SceneGraphTreeItemWidget* row : rows())
        before[row->getId()] = row;
    const size_t made = widgetCount();

    // Twenty rows on, none of the first ten is still in view, so each widget is given up and has
    // to be found again on the way back.
    scrollTo(20 * kRow);
    scrollTo(0);

    std::map<int, SceneGraphTreeItemWidget*> after;
    for (SceneGraphTreeItemWidget* shown : rows())
        after[shown->getId()] = shown;
    EXPECT_EQ(after.size(), before.size());
    std::set<SceneGraphTreeItemWidget*> widgets;
    for (const auto& entry : after)
        widgets.insert(entry.second);
    // Only the set of widgets has to match. A row may come back with a widget that showed another
    // row before.
    for (const auto& entry : before)
        EXPECT_TRUE(widgets.count(entry.second)) << "row " << entry.first << " got a new widget";
    EXPECT_LE(widgetCount(), made + 2);

    SceneGraphTreeItemWidget* row = rows()[3];
    // An angle of -120 is one notch of a usual wheel, turned to scroll down. The event goes to a
    // row and not to the list, so the row has to let it through.
    QWheelEvent wheel(QPointF(10, 10), row->mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(row, &wheel);
    EXPECT_EQ(tree.getScrollValue(), 3 * tree.getScrollBar()->singleStep()) << "one notch, three steps";
}

// Rows move under a still cursor when a group opens or the list scrolls: the
// hover look and the buttons go with the cursor, not with the widget that
// moved away (nor with a pooled one shown where it last stood).
TEST_F(GuiSceneTreeScrolling, TheHoverLookStaysUnderAStillCursorWhenRowsMove)
{
    const std::vector<oxDMInstanceId> roots = addChildren(oxDMInstanceId(), 30);
    addChildren(roots[0], 3);
    open();
    // The point lies at 28 + 14 = 42, the middle of the second row, well away from the edges to
    // its neighbours.
    const QPoint spot(100, kRow + kRow / 2);
    QCursor::setPos(panel->getContent()->mapToGlobal(spot));
    // isHidden tells of the frame itself and does not depend on whether its parents are shown, so
    // the check also works for a pooled row.
    const auto hovered = [](const SceneGraphTreeItemWidget* row) {
        const auto* buttons = row->findChild<QWidget*>(QStringLiteral("buttonFrame"));
        return buttons && !buttons->isHidden();
    };
    const auto checkOnlyTheRowAtTheCursor = [&](const char* when) {
        for (const SceneGraphTreeItemWidget* row : rows()) {
            EXPECT_EQ(hovered(row), row->geometry().contains(spot))
                << when << ": row at " << row->y() << ", instance " << row->getInstanceId().id;
        }
        // The pooled rows stay children of the content widget, which is how they are found here.
        // One of them could otherwise still carry the hover look from its last use.
        for (const SceneGraphTreeItemWidget* spare : panel->getContent()->findChildren<SceneGraphTreeItemWidget*>()) {
            if (!spare->isConnected()) {
                EXPECT_FALSE(hovered(spare)) << when << ": a pooled row";
            }
        }
    };
    // The cursor's move reaches the widgets through the event loop, so the first check waits for
    // it. The later ones do not wait, so the look must already be right when the call that moved
    // the rows returns.
    QTRY_VERIFY(!rows().empty() && hovered(rows()[1]));
    checkOnlyTheRowAtTheCursor("opened");

    ASSERT_TRUE(panel->setItemExpanded(InstanceNodeItem, int(roots[0].id), true, true));
    checkOnlyTheRowAtTheCursor("after opening the first root");
    // Three rows on, the first root and two of its children have left the top, and the second root
    // lies under the cursor.
    scrollTo(3 * kRow);
    checkOnlyTheRowAtTheCursor("after scrolling");
    ASSERT_TRUE(panel->setItemExpanded(InstanceNodeItem, int(roots[0].id), false, true));
    checkOnlyTheRowAtTheCursor("after closing the first root");
}

TEST_F(GuiSceneTreeScrolling, PagingThroughAHundredThousandRowsMakesNoMoreWidgets)
{
    addChildren(oxDMInstanceId(), 100000);
    SceneGraphTreeWidget& tree = open();
    scrollTo(kRow);
    const size_t made = widgetCount();
    // A step of ten and a half rows makes the stops alternate between whole rows and rows cut by
    // both edges, and no row stays in view from one stop to the next.
    for (int value = 0; value <= tree.maxScroll(); value += 280 + 14)
        scrollTo(value);
    // The last stop of the loop need not be the end, so the end is visited on its own.
    scrollTo(tree.maxScroll());
    EXPECT_LE(widgetCount(), made + 1) << "the Applications row";
    EXPECT_EQ(rows().back()->getType(), ApplicationsHeaderEmptyItem);
    EXPECT_EQ(rows().back()->y() + kRow, 280);
}

TEST_F(GuiSceneTreeScrolling, IdleTimeFillsThePoolsSoOpeningAGroupMakesNoWidget)
{
    const oxDMInstanceId leafParent = add();
    addChildren(leafParent, 40);
    // The two roots open into different kinds: leaves below the first, groups with one child each
    // below the second. This draws on both pools.
    const oxDMInstanceId groupParent = add();
    for (const oxDMInstanceId group : addChildren(groupParent, 40))
        add(group);
    SceneGraphTreeWidget& tree = open();
    // The pools are filled from the event loop, so their sizes can be checked only once that has
    // ended.
    QTRY_VERIFY(!tree.isFillingPools());
    // A viewport of 280 holds 11 rows with one cut by each edge; the two
    // roots are on screen, the rest of each instance kind waits pooled.
    const auto& pools = tree.getPools();
    // Both roots are groups, so nine spare group rows make up the eleven a viewport can need. No
    // leaf is on screen yet, so all eleven leaf rows are spare.
    EXPECT_EQ(pools[InstanceNodeItem].size(), 9u);
    EXPECT_EQ(pools[LeafInstanceItem].size(), 11u);
    for (const auto* pool : {&pools[InstanceNodeItem], &pools[LeafInstanceItem]})
        for (const SceneGraphTreeItemWidget* spare : *pool)
            EXPECT_TRUE(spare->isHidden() && !spare->isConnected());
    const size_t made = widgetCount();

    ASSERT_TRUE(tree.setItemExpanded(InstanceNodeItem, int(leafParent.id), true, true));
    EXPECT_EQ(rows().size(), 10u);
    EXPECT_EQ(rows().back()->getType(), LeafInstanceItem);
    // The first group is closed before the second opens, so its leaf rows have gone back and the
    // rows that follow are all groups.
    ASSERT_TRUE(tree.setItemExpanded(InstanceNodeItem, int(leafParent.id), false, true));
    ASSERT_TRUE(tree.setItemExpanded(InstanceNodeItem, int(groupParent.id), true, true));
    EXPECT_EQ(rows().back()->getType(), InstanceNodeItem);
    EXPECT_EQ(widgetCount(), made) << "every row came from a pool";

    tree.clear();
    // The wait gives the event loop time in which filling could start again, so the count below
    // would show any new spare.
    QTest::qWait(20);
    EXPECT_EQ(widgetCount(), made) << "an empty panel makes no spares";
}

TEST_F(GuiSceneTreeScrolling, GoingToAnInstanceOpensItsAncestorsAndShowsTheRowAbove)
{
    const std::vector<oxDMInstanceId> roots = addChildren(oxDMInstanceId(), 30);
    const std::vector<oxDMInstanceId> children = addChildren(roots[12], 5);
    const std::vector<oxDMInstanceId> grandChildren = addChildren(children[3], 5);
    SceneGraphTreeWidget& tree = open();
    tree.gotoInstance(grandChildren[2]);
    EXPECT_TRUE(tree.record(roots[12]).isExpanded());
    EXPECT_TRUE(tree.record(children[3]).isExpanded());
    // Thirty roots, five children and five grandchildren are displayed once both ancestors are
    // open.
    EXPECT_EQ(tree.getVisibleInstanceRows(), 40u);
    // Rows above: 13 roots, 4 children, the group and 2 grand-children.
    const int above = (13 + 4 + 2) * kRow;
    // With 19 rows above, the value is 19 * 28 - 14 = 518. The row before the target is half
    // visible and the target itself begins at 14, as the second widget.
    EXPECT_EQ(tree.getScrollValue(), above - kRow + kRow / 2);
    ASSERT_GE(rows().size(), 2u);
    EXPECT_EQ(rows()[1]->getInstanceId(), grandChildren[2]);

    tree.gotoInstance(roots[0]);
    // No row lies above the first root, so the value stops at 0 and does not become negative.
    EXPECT_EQ(tree.getScrollValue(), 0);
    EXPECT_EQ(rows()[0]->getInstanceId(), roots[0]);
}

TEST_F(GuiSceneTreeScrolling, GoingToACutPlaneLeavesTheHeaderAboveHalfVisible)
{
    addChildren(oxDMInstanceId(), 100);
    SceneGraphTreeWidget& tree = open();
    const CutPlaneId first = makePlane(CUTPLANE_SINGLE);
    // The extra planes make the list long enough. With a single plane it would have 105 rows and a
    // greatest scroll value of 2660, too little for the 2814 expected below.
    for (int i = 0; i < 12; ++i)
        makePlane(CUTPLANE_SINGLE);
    tree.scrollToCutPlane(first);
    // The 100 instances and two headers lie above the plane. The value leaves one and a half rows
    // over it: Applications begins at -14, the cut planes' header at 14 and the plane at 42.
    // Neither header was opened by the test, so the call has to open them itself.
    EXPECT_EQ(tree.getScrollValue(), (100 + 2) * kRow - 42);
    const std::vector<SceneGraphTreeItemWidget*> shown = rows();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0]->getType(), ApplicationsHeaderItem);
    EXPECT_EQ(shown[2]->getType(), CutPlaneItem);
    EXPECT_EQ(shown[2]->getCutPlaneId(), first);

    const int before = tree.getScrollValue();
    tree.scrollToCutPlane(first + 1000);
    EXPECT_EQ(tree.getScrollValue(), before) << "an unknown plane";
}

TEST_F(GuiSceneTreeScrolling, StepsAndFullVisibility)
{
    const std::vector<oxDMInstanceId> roots = addChildren(oxDMInstanceId(), 3);
    const std::vector<oxDMInstanceId> children = addChildren(roots[1], 2);
    // The viewport is only five rows high here, so the open rows of the tree fill it exactly and
    // the Applications header begins below it.
    SceneGraphTreeWidget& tree = open(5 * kRow);
    ASSERT_TRUE(tree.setItemExpanded(InstanceNodeItem, int(roots[1].id), true, true));
    makePlane(CUTPLANE_SINGLE);
    ASSERT_TRUE(tree.setItemExpanded(ApplicationsHeaderItem, 0, true, true));
    using Position = SceneGraphTreeWidget::RowPosition;
    struct Case {
        const char* name;
        Position from;
        bool down;
        Position to;
        bool moved;
    };
    // The rows from top to bottom are the first root, the second with its two children, the third,
    // then Applications and its three sections at 0 to 3. The cut planes' section is closed, so
    // the step from 1 to 2 passes over its plane.
    const Case cases[] = {
        {"into an open group", {roots[1], -1}, true, {children[0], -1}, true},
        {"out of a group", {children[1], -1}, true, {roots[2], -1}, true},
        {"last root to Applications", {roots[2], -1}, true, {oxDMInstanceId(), 0}, true},
        {"over a collapsed header", {oxDMInstanceId(), 1}, true, {oxDMInstanceId(), 2}, true},
        {"last row stays", {oxDMInstanceId(), 3}, true, {oxDMInstanceId(), 3}, false},
        {"first root stays", {roots[0], -1}, false, {roots[0], -1}, false},
        {"up into an open group", {roots[2], -1}, false, {children[1], -1}, true},
        {"up to the parent", {children[0], -1}, false, {roots[1], -1}, true},
        {"Applications up", {oxDMInstanceId(), 0}, false, {roots[2], -1}, true},
    };
    for (const Case& row : cases) {
        // stepRow changes the position it is given, so each case works on a copy. At either end it
        // returns false and leaves the position as it was.
        Position position = row.from;
        EXPECT_EQ(tree.stepRow(position, row.down), row.moved) << row.name;
        EXPECT_TRUE(position == row.to) << row.name;
    }
    // Five rows fit; at 14 the first is cut, and so is the sixth.
    EXPECT_TRUE(tree.isRowFullyVisible({roots[0], -1}));
    // The third root is the fifth row and ends at 140, exactly on the lower edge, which still
    // counts as fully visible.
    EXPECT_TRUE(tree.isRowFullyVisible({roots[2], -1}));
    EXPECT_FALSE(tree.isRowFullyVisible({oxDMInstanceId(), 0}));
    scrollTo(14);
    EXPECT_FALSE(tree.isRowFullyVisible({roots[0], -1}));
    EXPECT_TRUE(tree.isRowFullyVisible({roots[2], -1}));
    EXPECT_FALSE(tree.isRowFullyVisible({oxDMInstanceId(), 0}));
}

} // namespace
} // namespace kyd::test
