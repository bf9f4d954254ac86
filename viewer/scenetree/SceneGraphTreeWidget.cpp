/*
 * Keeps the rows of the scene tree in step with the model, the selection and the active view. A
 * table of records indexed by instance id holds the state of the instance rows, and rebuildTree()
 * fills it in one depth-first walk that also counts the displayed rows and rolls leaf states up
 * into their groups. Signals change marks in that table or recount the cut plane, measurement and
 * tag rows before the rows are refreshed. Opening or closing a group adjusts mVisibleInstanceRows
 * by the rows it shows or hides, so that count has to agree with the expansion flags. One view at
 * a time feeds the panel, through connectView().
 */
#include "viewer/scenetree/SceneGraphTreeWidget.h"

#include "viewer/measurement/MeasurementsSelector.h"
#include "viewer/scenetree/SceneGraphTreeItemWidget.h"
#include "viewer/scenetree/detail/SceneGraphTreeForm.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"
#include "viewer/widgets/SelectAttributeNameMenu.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/tools/MeasurementObject.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/oxDMSelection.h"

#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxXRefNode.h"

#include <QtCore/QTimer>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <set>

namespace kyd {

namespace {

// What an id past the record table reads as.
const TreeItemRecord kOutsideRecord = [] {
    // A leaf that is not expanded stops the walks that count rows, and a loaded one does not read
    // as a reference still to be loaded.
    TreeItemRecord r;
    r.setFlags(TreeItemRecord::kLeaf | TreeItemRecord::kLoaded);
    return r;
}();

} // namespace

SceneGraphTreeWidget::SceneGraphTreeWidget(ViewerApp* controller, Qt::WindowFlags flags)
    : QWidget(nullptr, flags),
      mController(controller),
      mApplication(controller ? controller->getPluginManager() : nullptr)
{
    setup(flags);
}

// Without a controller cutPlanes() falls back on the renderer's manager, and connectManagers() has
// no measurement selector to follow.
SceneGraphTreeWidget::SceneGraphTreeWidget(oxDMIApplication* application, Qt::WindowFlags flags)
    : QWidget(nullptr, flags), mApplication(application)
{
    setup(flags);
}

// Shared by both constructors. The form comes first, because the scroll bar and the content widget
// belong to it.
void SceneGraphTreeWidget::setup(Qt::WindowFlags)
{
    mForm = std::make_unique<detail::SceneGraphTreeForm>();
    mForm->setupUi(this);
    mNamingMenu = std::make_unique<SelectAttributeNameMenu>(mApplication);
    mPoolFiller = new QTimer(this);
    mPoolFiller->setSingleShot(true);
    // A zero interval with a single shot runs fillPools() once from the event loop after each
    // start, not inside the code that starts the timer.
    mPoolFiller->setInterval(0);
    connect(mPoolFiller, &QTimer::timeout, this, &SceneGraphTreeWidget::fillPools);
    QScrollBar* bar = mForm->verticalScrollBar;
    bar->setPageStep(2 * kRowHeight);
    bar->setSingleStep(kRowHeight / 4);
    // Range and value are set before valueChanged is connected further down, so these calls do not
    // reach onScrollBarIndexChanged() while the panel is half built.
    bar->setRange(0, 0);
    bar->setValue(0);
    bar->hide();
    mForm->content->setStyleSheet(SceneGraphTreeItemWidget::styleSheetOfRows());
    mForm->content->installEventFilter(this);
    mForm->content->setMinimumHeight(2 * kRowHeight);
    if (mApplication) {
        connect(mApplication, &oxDMIApplication::activeIllustrateChanged, this,
                &SceneGraphTreeWidget::onActiveIllustrateChanged);
        if (oxDMManager* model = mApplication->getDMManager())
            connect(model, &oxDMManager::instanceNamingPolicyChanged, this, &SceneGraphTreeWidget::onRenderWidgets);
    }
    connect(bar, &QScrollBar::valueChanged, this, &SceneGraphTreeWidget::onScrollBarIndexChanged);
    if (mApplication) {
        connect(&mApplication->getSelection(), &oxDMSelection::changed, this,
                &SceneGraphTreeWidget::onSelectionChanged);
        connect(mApplication, &oxDMIApplication::unitsChanged, this, &SceneGraphTreeWidget::onUnitsChanged);
        if (kydMaterialManager* materials = mApplication->getMaterialManager()) {
            connect(materials, &kydMaterialManager::instanceMaterialChanged, this,
                    &SceneGraphTreeWidget::onInstanceMaterialChanged);
            connect(materials, &kydMaterialManager::materialDeleted, this, &SceneGraphTreeWidget::onMaterialDeleted);
        }
    }
    // All sections start closed, which leaves one header row to count. The panel stays disabled
    // until reloadTree() enables it for a view.
    mSections = {};
    countOtherRows();
    refreshRows();
    setEnabled(false);
}

// QWidget would delete the children in its own destructor, after the members of this class are
// gone. Deleting the rows here means that whatever they reach in the panel while they die still
// exists.
SceneGraphTreeWidget::~SceneGraphTreeWidget()
{
    for (auto& pool : mPools)
        pool.clear();
    // Listed only after the pools are cleared: a row that its pool has already deleted is no
    // longer a child of the content and cannot be deleted twice.
    const QList<QWidget*> rows = mForm->content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* row : rows)
        delete row;
}

oxDMManager* SceneGraphTreeWidget::manager() const
{
    return mApplication ? mApplication->getDMManager() : nullptr;
}

// The controller's manager wins over the renderer's. The result is null when neither has one, and
// callers test for that.
CutPlaneManager* SceneGraphTreeWidget::cutPlanes() const
{
    if (mController && mController->getCutPlaneManager())
        return mController->getCutPlaneManager();
    const oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    return renderer ? renderer->getCutPlaneManager() : nullptr;
}

QWidget* SceneGraphTreeWidget::getContent() const
{
    return mForm->content;
}
QScrollBar* SceneGraphTreeWidget::getScrollBar() const
{
    return mForm->verticalScrollBar;
}
bool SceneGraphTreeWidget::treeHasFocus() const
{
    return mForm->sceneGraphFrame->hasFocus();
}

// The id is the index into the table. An id past its end reads the shared constant, so callers
// need no range check, but they must not keep the reference across a call that grows or clears the
// table.
const TreeItemRecord& SceneGraphTreeWidget::record(oxDMInstanceId id) const
{
    return id.id < mRecords.size() ? mRecords[id.id] : kOutsideRecord;
}

// Returns null past the end instead of the shared constant, so that nothing can write to the
// record that stands for every outside id.
TreeItemRecord* SceneGraphTreeWidget::editRecord(oxDMInstanceId id)
{
    return id.id < mRecords.size() ? &mRecords[id.id] : nullptr;
}

void SceneGraphTreeWidget::reachableChildren(oxDMInstanceId id, std::vector<oxDMInstanceId>& out) const
{
    out.clear();
    if (const oxDMManager* model = manager())
        if (id != oxDMInstanceId::null)
            model->getChildInstanceIds(id, out, false);
    // The model lists the last child first. Turning the list round here gives all callers the
    // order of the rows: front() is the topmost child and back() the lowest, which
    // aggregateParents() relies on.
    std::reverse(out.begin(), out.end());
}

// May be called again, for instance once a manager exists that was missing before:
// Qt::UniqueConnection drops a connection that is already there, so a slot does not run twice for
// one signal.
void SceneGraphTreeWidget::connectManagers()
{
    if (CutPlaneManager* planes = cutPlanes()) {
        connect(planes, &CutPlaneManager::cutPlaneCreated, this, &SceneGraphTreeWidget::onOtherItemChanged,
                Qt::UniqueConnection);
        connect(planes, &CutPlaneManager::cutPlaneRemoved, this, &SceneGraphTreeWidget::onOtherItemChanged,
                Qt::UniqueConnection);
        connect(planes, &CutPlaneManager::cutPlaneRenderableChanged, this, &SceneGraphTreeWidget::onRenderWidgets,
                Qt::UniqueConnection);
        connect(planes, &CutPlaneManager::cutPlaneActiveChanged, this, &SceneGraphTreeWidget::onRenderWidgets,
                Qt::UniqueConnection);
        connect(planes, &CutPlaneManager::cutPlaneSelectedIdChanged, this, &SceneGraphTreeWidget::onRenderWidgets,
                Qt::UniqueConnection);
    }
    // The measurement tool selects and deselects stored measurements too:
    // the rows follow the selector.
    MeasurementsSelector* measurements = mController ? mController->getMeasurementsSelector() : nullptr;
    // Qt cannot recognise a repeated lambda, so Qt::UniqueConnection is no help here and a flag
    // keeps the connection single.
    if (measurements && !mMeasurementsConnected) {
        mMeasurementsConnected = true;
        connect(measurements, &MeasurementsSelector::measurementSelectedChanged, this, [this](int id) {
            mSelectedMeasurement = uint32_t(id);
            onOtherItemChanged();
        });
    }
}

// ---- view content and the rows below the instance tree ----

size_t SceneGraphTreeWidget::cutPlaneCount() const
{
    // Without an active view the count is zero even if the manager holds planes, as their rows are
    // shown only below a view.
    const CutPlaneManager* planes = mActiveView ? cutPlanes() : nullptr;
    const auto* list = planes ? planes->getCutPlaneObjects() : nullptr;
    return list ? list->size() : 0;
}

size_t SceneGraphTreeWidget::measurementCount() const
{
    return mActiveView ? mActiveView->getMeasurementObjects().size() : 0;
}

size_t SceneGraphTreeWidget::tagCount() const
{
    return mActiveView ? mActiveView->getTagMap().size() : 0;
}

bool SceneGraphTreeWidget::viewHasContent() const
{
    return mActiveView && (cutPlaneCount() > 0 || measurementCount() > 0 || tagCount() > 0);
}

// Derives the row count below the instances from the section flags and the view's lists, so it has
// to run after either changes. With section 0 closed, or nothing in the view, one header is left.
// Otherwise there are four headers plus the entries of each open section: three cut planes with
// only sections 0 and 1 open give 4 + 3 = 7.
void SceneGraphTreeWidget::countOtherRows()
{
    if (!mActiveView || !mSections[0] || !viewHasContent()) {
        mOtherRows = 1;
        return;
    }
    mOtherRows = 4;
    if (mSections[1])
        mOtherRows += cutPlaneCount();
    if (mSections[2])
        mOtherRows += measurementCount();
    if (mSections[3])
        mOtherRows += tagCount();
}

// ---- the active view ----

void SceneGraphTreeWidget::connectView(IllustrateData* view, bool on)
{
    // These connections are not unique ones, so a view has to be parted before it is joined again,
    // or its slots would run once per connection.
    if (!view)
        return;
    if (!on) {
        // The null signal and null slot act as wildcards: every connection from this view to the
        // panel goes, including ones added to the list below later on.
        disconnect(view, nullptr, this, nullptr);
        return;
    }
    connect(view, &IllustrateData::hiddenGeometriesChanged, this, &SceneGraphTreeWidget::onHiddenGeometriesChanged);
    connect(view, &IllustrateData::ghostedGeometriesChanged, this, &SceneGraphTreeWidget::onGhostedGeometriesChanged);
    connect(view, &IllustrateData::measurementAdded, this, &SceneGraphTreeWidget::onOtherItemChanged);
    connect(view, &IllustrateData::measurementChanged, this, &SceneGraphTreeWidget::onOtherItemChanged);
    connect(view, &IllustrateData::tagAdded, this, &SceneGraphTreeWidget::onOtherItemChanged);
    connect(view, &IllustrateData::tagRemoved, this, &SceneGraphTreeWidget::onOtherItemChanged);
    connect(view, &IllustrateData::measurementUpdated, this, &SceneGraphTreeWidget::onRenderWidgets);
    connect(view, &IllustrateData::activeTransformIndexChanged, this, &SceneGraphTreeWidget::onTransformChanged);
}

// A changed view is parted, stored and joined before the tree is rebuilt. The same view reported
// again only rebuilds the tree, and no view at all empties and disables the panel. The current
// item is dropped in each case.
void SceneGraphTreeWidget::onActiveIllustrateChanged(const IllustrateId& current, const IllustrateId& previous)
{
    IllustrateData* data = mApplication ? mApplication->editIllustrateData(current) : nullptr;
    mCurrentItem = Item();
    const bool hadView = mActiveView != nullptr;
    if (data != mActiveView) {
        // The old view may be gone already; then nothing is connected to it.
        if (IllustrateData* old = mApplication ? mApplication->editIllustrateData(previous) : nullptr)
            connectView(old, false);
        // The stored pointer may refer to a view that no longer exists, so it is only compared
        // with the application's live views and never dereferenced. Parting the same view a second
        // time does nothing.
        if (mActiveView && mApplication) {
            for (IllustrateData* view : mApplication->getIllustrateDatas())
                if (view == mActiveView)
                    connectView(view, false);
        }
        // Stored before clear(), which counts the rows from mActiveView and would otherwise still
        // read the old view.
        mActiveView = data;
        if (!data) {
            clear();
            setEnabled(false);
            return;
        }
        connectView(data, true);
    }
    if (!data && !hadView) {
        clear();
        setEnabled(false);
        return;
    }
    reloadTree();
}

void SceneGraphTreeWidget::reloadTree()
{
    setEnabled(true);
    rebuildTree();
}

// ---- records ----

MaterialId SceneGraphTreeWidget::viewMaterialOf(oxDMInstanceId id) const
{
    const kydMaterialManager* materials = mApplication ? mApplication->getMaterialManager() : nullptr;
    return materials ? materials->getViewMaterialIdFromInstance(id) : MaterialId::null;
}

// Gives the one material that all instances listed under this one share, or its own if the list is
// empty. Null means that they differ or that none is set: 7, 7, 7 gives 7, while 7, 7, 9 gives
// null.
MaterialId SceneGraphTreeWidget::leafMaterial(oxDMInstanceId id) const
{
    std::vector<oxDMInstanceId> all;
    if (const oxDMManager* model = manager())
        model->getChildInstanceIds(id, all, true);
    if (all.empty())
        return viewMaterialOf(id);
    const MaterialId first = viewMaterialOf(all.front());
    for (size_t i = 1; i < all.size(); ++i)
        if (viewMaterialOf(all[i]) != first)
            return MaterialId::null;
    return first;
}

// Reads the records of the direct children only, so these must be up to date first; deeper levels
// count through them. An instance without children keeps its record as it is. A material of 0
// marks a mixed group: children with 5, 5, 8 give 0.
void SceneGraphTreeWidget::rollUpFromChildren(oxDMInstanceId id, bool states, bool material)
{
    TreeItemRecord* target = editRecord(id);
    if (!target)
        return;
    std::vector<oxDMInstanceId> children;
    reachableChildren(id, children);
    if (children.empty())
        return;
    TreeStateRollUp visibility;
    TreeStateRollUp ghost;
    const uint32_t first = record(children.front()).material;
    bool same = true;
    for (const oxDMInstanceId child : children) {
        const TreeItemRecord& r = record(child);
        visibility.add(r.visibility());
        ghost.add(r.ghost());
        same = same && r.material == first;
    }
    if (states) {
        target->setVisibility(visibility.result());
        target->setGhost(ghost.result());
    }
    if (material)
        target->material = same ? first : 0;
}

// Climbs as long as the finished child is the last of its siblings, so a parent is rolled up once,
// when all its children are done. Say A holds B and C, and B holds D and E: after E, B is rolled
// up and the climb stops, as C is still to come; after C, A is rolled up. This holds only for a
// depth-first walk in row order.
void SceneGraphTreeWidget::aggregateParents(oxDMInstanceId id)
{
    const oxDMManager* model = manager();
    if (!model)
        return;
    oxDMInstanceId child = id;
    oxDMInstanceId parent = model->getParentInstanceId(child);
    std::vector<oxDMInstanceId> siblings;
    while (parent != oxDMInstanceId::null) {
        reachableChildren(parent, siblings);
        if (siblings.empty() || siblings.back() != child)
            return;
        rollUpFromChildren(parent, true, true);
        child = parent;
        parent = model->getParentInstanceId(child);
    }
}

// Moves a mark from the instances in stored to those in list. A null field selects the bit in
// selectedBit; otherwise the state becomes 1 for listed instances and 0 for dropped ones. Ids
// without a record are passed over.
void SceneGraphTreeWidget::applyListMarks(const std::vector<oxDMInstanceId>& list, std::vector<oxDMInstanceId>& stored,
                                          StateField* field, uint32_t selectedBit)
{
    // The comparison depends on order, which is why callers sort the selection first: the same
    // instances picked in another order then cost nothing.
    if (list == stored)
        return;
    auto write = [&](oxDMInstanceId id, bool on) {
        TreeItemRecord* r = editRecord(id);
        if (!r)
            return;
        if (!field)
            r->set(selectedBit, on);
        else if (*field == StateField::Visibility)
            r->setVisibility(on ? 1 : 0);
        else
            r->setGhost(on ? 1 : 0);
    };
    // Clearing comes before setting, so an id in both lists ends up marked. From 3, 5 to 5, 8: 3
    // and 5 are cleared, then 5 and 8 are set.
    for (const oxDMInstanceId id : stored)
        write(id, false);
    for (const oxDMInstanceId id : list)
        write(id, true);
    stored = list;
}

// Can run again at any time: what depends on the scene node is written once, while the record is
// not built, whereas moved marks, materials, group states and row counts are renewed on each run.
// Expansion flags are only read, so open groups stay open.
void SceneGraphTreeWidget::rebuildTree()
{
    oxDMManager* model = manager();
    if (!model)
        return;
    // The model's lists hold the last file and the last child of a node
    // first, as they were instanced (ids and stored files follow that
    // order); the rows show them in the files' order and the contents'.
    // Roots already shown keep their rows: the files of a later import, added
    // after them, come below them in the order given.
    const std::vector<oxDMInstanceId>& modelRoots = model->getRootInstanceIds();
    const std::set<oxDMInstanceId> present(modelRoots.begin(), modelRoots.end());
    std::vector<oxDMInstanceId> shownRoots;
    shownRoots.reserve(modelRoots.size());
    for (const oxDMInstanceId root : mRoots)
        if (present.count(root) != 0)
            shownRoots.push_back(root);
    const std::set<oxDMInstanceId> kept(shownRoots.begin(), shownRoots.end());
    // Walked backwards to undo the model's order. With C, B, A in the model and A, B already
    // shown, only C is added and the rows read A, B, C.
    for (auto it = modelRoots.rbegin(); it != modelRoots.rend(); ++it)
        if (kept.count(*it) == 0)
            shownRoots.push_back(*it);
    mRoots = std::move(shownRoots);
    // Ids removed instances leave behind still name records: the table covers
    // every id the database has room for, not only the instance count.
    const uint64_t ids = std::max<uint64_t>(model->getNbInstances(), model->getDatabase().getInstanceDataMap().size());
    mRecordCount = uint32_t(std::min<uint64_t>(ids, UINT32_MAX));
    // The highest id must be addressable before the marks and the walk below, since editRecord()
    // gives null for ids past the table and their changes would be dropped.
    if (ids > 0)
        (void)mRecords.makeAddressable(ids - 1);

    // An entry is displayed when all its ancestors are expanded. It is counting under the same
    // condition, but only until the first visible row has been found. The last child of a parent
    // triggers the roll-up of that parent.
    struct Entry {
        oxDMInstanceId id;
        uint32_t depth;
        bool displayed;
        bool counting;
        bool lastChild;
    };
    std::vector<Entry> work;
    work.reserve(mRoots.size());
    // Pushed from last to first, so that the stack hands out the topmost root first.
    for (size_t i = mRoots.size(); i-- > 0;)
        work.push_back({mRoots[i], 0, true, true, i + 1 == mRoots.size()});

    // The marks must be in the records before the walk, because the roll-up reads the visibility
    // and ghost states of the leaves to work out those of their groups.
    if (mActiveView) {
        StateField visibility = StateField::Visibility;
        StateField ghost = StateField::Ghost;
        applyListMarks(mActiveView->getHiddenInstances(), mStoredHidden, &visibility, 0);
        applyListMarks(mActiveView->getGhostedInstances(), mStoredGhosted, &ghost, 0);
    }
    if (mApplication) {
        std::vector<oxDMInstanceId> selection = mApplication->getSelection().getInstances();
        std::sort(selection.begin(), selection.end());
        applyListMarks(selection, mStoredSelection, nullptr, TreeItemRecord::kSelected);
    }

    mVisibleInstanceRows = 0;
    for (const oxDMInstanceId root : mRoots)
        if (TreeItemRecord* r = editRecord(root); r && !r->isBuilt()) {
            r->set(TreeItemRecord::kTopLevel, true);
            r->depth = 0;
        }
    // With no row remembered at the top, the list starts at the first root, which the walk then
    // meets at position 0.
    if (mFirstRow.other == -1 && mFirstRow.instance == oxDMInstanceId::null && !mRoots.empty())
        mFirstRow.instance = mRoots.front();

    int top = 0;
    bool met = false;
    std::vector<oxDMInstanceId> children;
    while (!work.empty()) {
        const Entry entry = work.back();
        work.pop_back();
        // Adds one row height for each displayed row above the first visible one: if that is the
        // third row, two 28-pixel rows put its top at 56. If the top row is not an instance, or
        // now lies in a closed group, it is never met and mFirstRowTop stays as it was.
        if (!met && entry.counting) {
            if (entry.id == mFirstRow.instance && mFirstRow.other == -1) {
                mFirstRowTop = top;
                met = true;
            } else {
                top += kRowHeight;
            }
        }
        TreeItemRecord* r = editRecord(entry.id);
        // Skips the whole branch, since the children have not been pushed yet.
        if (!r)
            continue;
        reachableChildren(entry.id, children);
        r->set(TreeItemRecord::kMoved, mActiveView && mActiveView->isTransformed(entry.id));
        const bool built = r->isBuilt();
        // Read from the table: an instance without a node is no error here.
        const auto& spatials = model->getInstanceSpatials();
        // The node is needed only to build the record. An id past the table gives null instead of
        // a read out of range.
        ox::oxSpatial* spatial = built || entry.id.id >= spatials.size() ? nullptr : spatials[entry.id.id].spatial;
        if (!built) {
            const auto* xref = ox::oxStaticCast<ox::oxXRefNode>(spatial);
            r->set(TreeItemRecord::kExternalReference, xref != nullptr);
            // Anything that is not an external reference counts as loaded.
            r->set(TreeItemRecord::kLoaded, !xref || xref->isLoaded());
            r->depth = entry.depth;
        }
        if (entry.displayed)
            ++mVisibleInstanceRows;
        if (children.empty()) {
            if (!built) {
                r->set(TreeItemRecord::kLeaf, true);
                const auto* node = ox::oxStaticCast<ox::oxNode>(spatial);
                const bool xref = ox::oxStaticCast<ox::oxXRefNode>(spatial) != nullptr;
                // Tells a plain node with nothing under it from other leaves. An external
                // reference is left out, as having no children may just mean that it is not
                // loaded.
                r->set(TreeItemRecord::kEmpty, node && !xref && node->getNbChildren() == 0);
                r->set(TreeItemRecord::kNotBuilt, false);
            }
            // Read again on every run, unlike the flags above, because a material can change after
            // the record was built.
            r->material = leafMaterial(entry.id).id;
            if (entry.lastChild)
                aggregateParents(entry.id);
            continue;
        }
        r->set(TreeItemRecord::kNotBuilt, false);
        // Children of a closed group are still walked, since their records and the roll-up need
        // them; they are just neither displayed nor counted.
        const bool expanded = r->isExpanded();
        for (size_t i = children.size(); i-- > 0;)
            work.push_back({children[i], entry.depth + 1, entry.displayed && expanded,
                            !met && entry.counting && expanded, i + 1 == children.size()});
    }
    countOtherRows();
    // Tells the scroll position code whether the first row was found again or has to be chosen
    // anew.
    keepFirstRowAfterRebuild(met);
}

void SceneGraphTreeWidget::clear()
{
    mRoots.clear();
    mRecords.clear();
    mVisibleInstanceRows = 0;
    mOtherRows = 0;
    mRecordCount = 0;
    mFirstRow = RowPosition();
    mFirstRowTop = 0;
    mScrollValue = 0;
    mSections = {};
    // These lists must go together with the records. If they stayed, applyListMarks() would find
    // an equal list, return early and leave the new records unmarked.
    mStoredSelection.clear();
    mStoredGhosted.clear();
    mStoredHidden.clear();
    countOtherRows();
    refreshRows();
}

// Returns true only when a flag changed; a leaf, an unknown id or a state already held changes
// nothing. With refresh false the caller has to refresh the rows itself.
bool SceneGraphTreeWidget::setItemExpanded(TreeItemType kind, int id, bool expanded, bool refresh)
{
    if (isInstanceKind(kind)) {
        if (!manager())
            return false;
        const oxDMInstanceId instance{uint32_t(id)};
        TreeItemRecord* r = editRecord(instance);
        if (!r || r->isLeaf() || r->isExpanded() == expanded)
            return false;
        r->set(TreeItemRecord::kExpanded, expanded);
        // Only a displayed row changes the count: a group under a closed
        // ancestor keeps its state for when that ancestor opens.
        bool displayed = true;
        const oxDMManager* model = manager();
        oxDMInstanceId ancestor = model->getParentInstanceId(instance);
        // The budget ends the climb after as many steps as there are records, even if the parent
        // chain runs in a circle.
        for (uint64_t budget = mRecords.size(); ancestor != oxDMInstanceId::null && budget > 0; --budget) {
            if (!record(ancestor).isExpanded()) {
                displayed = false;
                break;
            }
            ancestor = model->getParentInstanceId(ancestor);
        }
        if (!displayed) {
            if (refresh)
                refreshRows();
            return true;
        }
        // Counts the rows below this instance through its open descendants. Its own flag is not
        // consulted, so opening and closing reach the same number: three children, one of them
        // open with four of its own, make 7.
        uint64_t rows = 0;
        std::vector<oxDMInstanceId> stack{instance};
        std::vector<oxDMInstanceId> children;
        while (!stack.empty()) {
            const oxDMInstanceId current = stack.back();
            stack.pop_back();
            reachableChildren(current, children);
            rows += children.size();
            for (const oxDMInstanceId child : children)
                if (record(child).isExpanded() && !record(child).isLeaf())
                    stack.push_back(child);
        }
        if (expanded)
            mVisibleInstanceRows += rows;
        else
            mVisibleInstanceRows -= std::min(rows, mVisibleInstanceRows);
        if (refresh)
            refreshRows();
        return true;
    }
    if (isHeaderKind(kind)) {
        // A header's id is its section index, and the mask keeps it within 0 to 3. The reference
        // lets the new state be written straight into the array.
        bool& flag = mSections[size_t(id & 3)];
        if (flag == expanded)
            return false;
        flag = expanded;
        countOtherRows();
        if (refresh)
            refreshRows();
        return true;
    }
    return false;
}

// Counts from the roots by the expansion flags alone and changes nothing. The order of the stack
// does not matter here, as only the sum is used.
uint64_t SceneGraphTreeWidget::recountVisibleRows() const
{
    uint64_t rows = mRoots.size();
    std::vector<oxDMInstanceId> stack(mRoots.begin(), mRoots.end());
    std::vector<oxDMInstanceId> children;
    while (!stack.empty()) {
        const oxDMInstanceId current = stack.back();
        stack.pop_back();
        const TreeItemRecord& r = record(current);
        if (!r.isExpanded() || r.isLeaf())
            continue;
        reachableChildren(current, children);
        rows += children.size();
        stack.insert(stack.end(), children.begin(), children.end());
    }
    return rows;
}

// Opens whatever hides the row, but not the item itself, and returns whether anything was opened.
// It does not refresh the rows; that is left to the caller.
bool SceneGraphTreeWidget::ensureItemShown(TreeItemType kind, int id)
{
    bool changed = false;
    auto open = [&](int section) {
        if (!mSections[size_t(section)]) {
            mSections[size_t(section)] = true;
            changed = true;
        }
    };
    if (isInstanceKind(kind)) {
        const oxDMManager* model = manager();
        if (!model)
            return false;
        oxDMInstanceId ancestor = model->getParentInstanceId(oxDMInstanceId(uint32_t(id)));
        // No climb is longer than the table: a damaged chain cannot loop.
        for (uint64_t budget = mRecords.size(); ancestor != oxDMInstanceId::null && budget > 0; --budget) {
            if (TreeItemRecord* r = editRecord(ancestor); r && !r->isLeaf() && !r->isExpanded()) {
                r->set(TreeItemRecord::kExpanded, true);
                changed = true;
            }
            ancestor = model->getParentInstanceId(ancestor);
        }
        // Several ancestors may have opened at once, some of them under others that were closed,
        // so the rows are counted afresh instead of being added up step by step.
        if (changed)
            mVisibleInstanceRows = recountVisibleRows();
        return changed;
    }
    switch (kind) {
    case CutPlaneItem:
        open(0);
        open(1);
        break;
    case MeasurementItem:
        open(0);
        open(2);
        break;
    case TagNameItem:
        open(0);
        open(3);
        break;
    // A section header needs only section 0 open, whatever the state of its own section.
    case CutPlanesHeaderItem:
    case CutPlanesHeaderEmptyItem:
    case MeasurementsHeaderItem:
    case MeasurementsHeaderEmptyItem:
    case TagsHeaderItem:
    case TagsHeaderEmptyItem: open(0); break;
    default: return false;
    }
    if (changed)
        countOtherRows();
    return changed;
}

// ---- slots ----

void SceneGraphTreeWidget::onTreeItemExpandedChanged(oxDMInstanceId id, bool expanded, TreeItemType kind)
{
    (void)setItemExpanded(kind, int(id.id), expanded, true);
}

void SceneGraphTreeWidget::onSelectionChanged()
{
    if (mApplication) {
        std::vector<oxDMInstanceId> selection = mApplication->getSelection().getInstances();
        std::sort(selection.begin(), selection.end());
        applyListMarks(selection, mStoredSelection, nullptr, TreeItemRecord::kSelected);
    }
    // Runs after the marks are written and before the refresh, so that the rows are drawn once
    // with both up to date.
    followKernelSelection();
    refreshRows();
}

// Visits every built record, so an instance that is back in place loses its mark as well as a
// moved one gaining it. Records not built yet get theirs in rebuildTree().
void SceneGraphTreeWidget::onTransformChanged()
{
    if (!manager() || !mActiveView)
        return;
    std::vector<oxDMInstanceId> moved;
    mActiveView->getTransformedInstances(moved);
    // Sorted for the binary search below, which keeps the pass short even when many instances have
    // moved.
    std::sort(moved.begin(), moved.end());
    const uint64_t end = std::min<uint64_t>(mRecordCount, mRecords.size());
    for (uint64_t id = 1; id < end; ++id) {
        TreeItemRecord& r = mRecords[id];
        if (r.isBuilt())
            r.set(TreeItemRecord::kMoved, std::binary_search(moved.begin(), moved.end(), oxDMInstanceId(uint32_t(id))));
    }
    refreshRows();
}

void SceneGraphTreeWidget::onRenderWidgets()
{
    refreshRows();
}

// The count comes first and the refresh last: an entry may have gone, so the current item and the
// selected tags are checked against what is left before the rows are drawn.
void SceneGraphTreeWidget::onOtherItemChanged()
{
    countOtherRows();
    validateCurrentItem();
    pruneSelectedTags();
    refreshRows();
}

void SceneGraphTreeWidget::onHiddenGeometriesChanged()
{
    if (mActiveView)
        applyHiddenInstances(mActiveView->getHiddenInstances(), mStoredHidden);
}

void SceneGraphTreeWidget::onGhostedGeometriesChanged()
{
    if (mActiveView)
        applyGhostedInstances(mActiveView->getGhostedInstances(), mStoredGhosted);
}

void SceneGraphTreeWidget::onUnitsChanged()
{
    if (!mActiveView || mActiveView->getMeasurementObjects().empty())
        return;
    // The names are renewed before the tree is reloaded, so that the rows pick up the new ones.
    // Empty entries in the list are passed over.
    for (const auto& measurement : mActiveView->getMeasurementObjects())
        if (measurement)
            measurement->updateDefaultName();
    reloadTree();
}

} // namespace kyd
