/*
 * Lays out the flat row list in the viewport and moves through it by wheel, key or jump. The place
 * in the list is a first row plus its top in content pixels; refreshRows brings that pair in line
 * with mScrollValue, describes the rows down to the lower edge and gives each one a widget.
 * Neighbouring rows come from stepRow, which reads the child lists and the expanded flags, so no
 * list of all rows exists. Widgets pass between use and mPools, and their connected flag tells
 * which are in use. mFirstRow and mFirstRowTop have to change together, since every walk counts
 * pixels from the pair.
 */
#include "viewer/scenetree/SceneGraphTreeWidget.h"

#include "viewer/measurement/MeasurementsSelector.h"
#include "viewer/scenetree/SceneGraphTreeItemWidget.h"
#include "viewer/scenetree/detail/SceneGraphTreeForm.h"
#include "viewer/shell/ViewerApp.h"
#include "viewer/widgets/SelectAttributeNameMenu.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/tools/MeasurementObject.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <map>

namespace kyd {

// What one row shows during a single refresh. The object pointer is borrowed and untyped: kind
// decides whether applyRow reads it as a record, a cut plane or a measurement, and it is null for
// headers and tags. A descriptor must not outlive the refresh, as the model or view may change
// afterwards.
struct SceneGraphTreeWidget::RowDescriptor {
    const void* object = nullptr;
    QString tagName;
    TreeItemType kind = NoTreeItem;
    int id = -1;
    int top = 0;
    // Expanded for a header, selected for a measurement or tag; the other kinds leave it false.
    bool flag = false;
};

namespace {

// Rounds up for positive a and gives 0 for the rest: 57 px of 28 px rows is (57 + 27) / 28 = 3
// rows, 56 px is 2.
int ceilDiv(int a, int b)
{
    return a <= 0 ? 0 : (a + b - 1) / b;
}

} // namespace

int SceneGraphTreeWidget::viewportHeight() const
{
    return mForm->content->height();
}

int SceneGraphTreeWidget::maxScroll() const
{
    // Computed in 64 bits because millions of rows times 28 can pass the int range; the result is
    // cut at INT32_MAX. 100 rows in a 300 px viewport give 2800 - 300 = 2500, and content shorter
    // than the viewport gives 0.
    const int64_t content = int64_t(mVisibleInstanceRows + mOtherRows) * kRowHeight;
    return int(std::clamp<int64_t>(content - viewportHeight(), 0, INT32_MAX));
}

const std::vector<oxDMInstanceId>& SceneGraphTreeWidget::siblingsOf(oxDMInstanceId parent) const
{
    static const std::vector<oxDMInstanceId> none;
    if (parent == oxDMInstanceId::null)
        return mRoots;
    const oxDMManager* model = manager();
    return model ? model->getChildInstanceIds(parent) : none;
}

// Stepping walks the raw child lists, skipping unreachable children, with a
// hint at the last place found: a page of rows under a parent of many
// thousand children must not copy or search the whole list per row.
oxDMInstanceId SceneGraphTreeWidget::neighbourOf(oxDMInstanceId id, oxDMInstanceId parent, int direction) const
{
    const std::vector<oxDMInstanceId>& list = siblingsOf(parent);
    // The roots are kept in row order; a child list of the model runs the
    // other way.
    if (parent != oxDMInstanceId::null)
        direction = -direction;
    size_t index = list.size();
    // The hint is just a guess and each candidate is compared with id, so one left over from
    // another list costs a search but gives no wrong row. With a hint of 0, the last guess wraps
    // to a huge value and fails the size check.
    for (const size_t guess : {mSiblingHint, mSiblingHint + 1, mSiblingHint - 1})
        if (guess < list.size() && list[guess] == id) {
            index = guess;
            break;
        }
    if (index == list.size())
        index = size_t(std::find(list.begin(), list.end(), id) - list.begin());
    if (index == list.size())
        return oxDMInstanceId::null;
    mSiblingHint = index;
    const oxDMManager* model = manager();
    const bool roots = parent == oxDMInstanceId::null;
    // Unsigned wrap-around ends the loop at both ends: a direction of -1 from index 0 gives the
    // largest size_t, which is not below list.size(). Roots are taken without asking the model
    // whether they are reachable.
    for (size_t i = index + size_t(direction); i < list.size(); i += size_t(direction))
        if (roots || (model && model->isReachableInstance(list[i]))) {
            mSiblingHint = i;
            return list[i];
        }
    return oxDMInstanceId::null;
}

oxDMInstanceId SceneGraphTreeWidget::endChildOf(oxDMInstanceId id, bool last) const
{
    const oxDMManager* model = manager();
    if (!model || id == oxDMInstanceId::null)
        return oxDMInstanceId::null;
    const std::vector<oxDMInstanceId>& list = model->getChildInstanceIds(id);
    // The model's list runs against the rows: its first child is the last row.
    for (size_t n = 0; n < list.size(); ++n) {
        // For a child list {a, b, c} the rows run c, b, a, so the last row is looked for from
        // index 0 and the first row from index 2. Unreachable children are passed over in both
        // directions.
        const size_t i = last ? n : list.size() - 1 - n;
        if (model->isReachableInstance(list[i])) {
            mSiblingHint = i;
            return list[i];
        }
    }
    return oxDMInstanceId::null;
}

// Follows the last child as long as the record is expanded, so a collapsed instance or a leaf
// returns itself. This is the row directly above the next sibling, which is what an upward step
// needs. The budget stops a chain that loops.
oxDMInstanceId SceneGraphTreeWidget::lastVisibleDescendant(oxDMInstanceId id) const
{
    for (uint64_t budget = mRecords.size() + 1; budget > 0; --budget) {
        const TreeItemRecord& r = record(id);
        if (!r.isExpanded() || r.isLeaf())
            break;
        const oxDMInstanceId child = endChildOf(id, true);
        if (child == oxDMInstanceId::null)
            break;
        id = child;
    }
    return id;
}

// Moves position by one displayed row and returns false at either end of the list, leaving
// position as it was. The instance rows and the rows below them form one sequence: down from the
// last instance gives other row 0, and up from there gives the last visible descendant of the last
// root. An unset position counts as other row 0.
bool SceneGraphTreeWidget::stepRow(RowPosition& position, bool down) const
{
    if (position.other >= 0 || position.instance == oxDMInstanceId::null) {
        const int k = std::max(position.other, 0);
        if (down) {
            if (uint64_t(k) + 1 >= mOtherRows)
                return false;
            position = {oxDMInstanceId::null, k + 1};
            return true;
        }
        if (k > 0) {
            position = {oxDMInstanceId::null, k - 1};
            return true;
        }
        if (mRoots.empty())
            return false;
        position = {lastVisibleDescendant(mRoots.back()), -1};
        return true;
    }
    const oxDMManager* model = manager();
    auto parentOf = [model](oxDMInstanceId id) {
        return model ? model->getParentInstanceId(id) : oxDMInstanceId::null;
    };
    oxDMInstanceId current = position.instance;
    if (down) {
        const TreeItemRecord& r = record(current);
        if (r.isExpanded() && !r.isLeaf()) {
            const oxDMInstanceId child = endChildOf(current, false);
            if (child != oxDMInstanceId::null) {
                position = {child, -1};
                return true;
            }
        }
        // With no child to enter, the next row is the next sibling of the nearest ancestor-or-self
        // that has one. Running out of parents means the last root's subtree is finished, and the
        // rows below the tree begin.
        for (uint64_t budget = mRecords.size() + 1; budget > 0; --budget) {
            const oxDMInstanceId parent = parentOf(current);
            const oxDMInstanceId next = neighbourOf(current, parent, 1);
            if (next != oxDMInstanceId::null) {
                position = {next, -1};
                return true;
            }
            if (parent == oxDMInstanceId::null) {
                position = {oxDMInstanceId::null, 0};
                return true;
            }
            current = parent;
        }
        return false;
    }
    const oxDMInstanceId parent = parentOf(current);
    const oxDMInstanceId previous = neighbourOf(current, parent, -1);
    if (previous != oxDMInstanceId::null)
        position = {lastVisibleDescendant(previous), -1};
    else if (parent != oxDMInstanceId::null)
        position = {parent, -1};
    else
        return false;
    return true;
}

// Walks from the top of the list, because the pixel position of an instance is not stored
// anywhere, so the cost grows with the distance. It can stop before id: no row is taken whose top
// would pass maxScroll. With a limit of 100 the walk ends at top 84, since 112 is too far. An id
// that is not displayed also ends at the limit.
void SceneGraphTreeWidget::setFirstRowToInstance(oxDMInstanceId id)
{
    const int limit = maxScroll();
    RowPosition position;
    if (!mRoots.empty())
        position = {mRoots.front(), -1};
    else
        position = {oxDMInstanceId::null, 0};
    int top = 0;
    while (!(position.other == -1 && position.instance == id) && top + kRowHeight <= limit) {
        if (!stepRow(position, true))
            break;
        top += kRowHeight;
    }
    mFirstRow = position;
    mFirstRowTop = top;
}

void SceneGraphTreeWidget::firstRowOfLastPage()
{
    const int limit = maxScroll();
    // Rounds down, so the row found is the one at or cut by the upper edge when scrolled to the
    // end. With 10 instance rows, 6 other rows and 100 px of viewport the limit is 448 - 100 =
    // 348, row is 12, and the first row becomes other row 2 at top 336.
    const int row = limit / kRowHeight;
    if (uint64_t(row) >= mVisibleInstanceRows) {
        mFirstRow = {oxDMInstanceId::null, int(row - int(mVisibleInstanceRows))};
        mFirstRowTop = row * kRowHeight;
        return;
    }
    if (mRoots.empty()) {
        mFirstRow = RowPosition();
        mFirstRowTop = 0;
        return;
    }
    RowPosition position{lastVisibleDescendant(mRoots.back()), -1};
    // The last instance row's top follows from the row count, so mVisibleInstanceRows must agree
    // with what stepRow walks, or mFirstRowTop would no longer belong to mFirstRow.
    int top = int(mVisibleInstanceRows - 1) * kRowHeight;
    while (top > row * kRowHeight && stepRow(position, false))
        top -= kRowHeight;
    mFirstRow = position;
    mFirstRowTop = top;
}

void SceneGraphTreeWidget::setFirstRow(const RowPosition& position)
{
    if (position.other < 0) {
        setFirstRowToInstance(position.instance);
        return;
    }
    // The limit is rounded up to a whole row here: 348 gives 13, so with 10 instance rows the
    // other index is cut to 3. That row's top, 364, may lie past the scroll value, in which case
    // refreshRows steps back. If the last page already starts among the instance rows, the walk
    // goes up from other row 0 until its top is within the limit.
    const int q = ceilDiv(maxScroll(), kRowHeight);
    if (uint64_t(q) < mVisibleInstanceRows) {
        RowPosition current{oxDMInstanceId::null, 0};
        int top = int(mVisibleInstanceRows) * kRowHeight;
        while (top > maxScroll() && stepRow(current, false))
            top -= kRowHeight;
        mFirstRow = current;
        mFirstRowTop = top;
        return;
    }
    const int k = std::min(position.other, q - int(mVisibleInstanceRows));
    mFirstRow = {oxDMInstanceId::null, std::max(k, 0)};
    mFirstRowTop = int(mVisibleInstanceRows + uint64_t(mFirstRow.other)) * kRowHeight;
}

// When met is true the first row and its top are taken as they stand. Otherwise an instance row
// falls back to the first root, and an other row keeps its index if enough rows follow to fill the
// viewport. With 12 other rows, index 9 and 100 px, 3 rows remain where 4 are needed, so the last
// page is shown instead.
void SceneGraphTreeWidget::keepFirstRowAfterRebuild(bool met)
{
    const int h = viewportHeight();
    if (!met) {
        if (mFirstRow.other < 0) {
            mFirstRow = mRoots.empty() ? RowPosition() : RowPosition{mRoots.front(), -1};
            mFirstRowTop = 0;
        } else {
            const int m = std::min<int>(mFirstRow.other, int(std::max<uint64_t>(mOtherRows, 1) - 1));
            const int p = ceilDiv(h, kRowHeight);
            if (int(mOtherRows) - m >= p) {
                mFirstRow = {oxDMInstanceId::null, m};
                mFirstRowTop = int(mVisibleInstanceRows + uint64_t(m)) * kRowHeight;
            } else {
                firstRowOfLastPage();
            }
        }
    }
    if (mScrollValue < mFirstRowTop || mScrollValue > mFirstRowTop + kRowHeight)
        mScrollValue = mFirstRowTop;
    refreshRows();
}

bool SceneGraphTreeWidget::isRowFullyVisible(const RowPosition& position) const
{
    const int offset = mScrollValue - mFirstRowTop;
    if (position == mFirstRow)
        return offset == 0;
    // Counts the rows after the first that fit whole. With 100 px and the first row scrolled off
    // by 10, (10 + 100 - 28) / 28 = 2; a third one would end at 102 and be cut.
    const int rows = (offset + viewportHeight() - kRowHeight) / kRowHeight;
    RowPosition current = mFirstRow;
    for (int i = 0; i < rows; ++i) {
        if (!stepRow(current, true))
            return false;
        if (current == position)
            return true;
    }
    return false;
}

// ---- the rows below the instance tree ----

namespace {

struct OtherRow {
    TreeItemType kind;
    int id;
    QString tagName;
    const void* object;
    bool flag;
};

} // namespace

// Builds the rows below the tree in display order; an index into the result is the value of
// RowPosition::other, and mOtherRows has to match its size. Header ids 0 to 3 are also the indices
// into sections. A closed or empty Applications header hides everything under it, while an empty
// subsection still shows its header, with the Empty kind. The object pointers belong to the view
// and the plane manager.
static std::vector<OtherRow> otherRowsOf(const IllustrateData* view, const CutPlaneManager* planes,
                                         const std::array<bool, 4>& sections, const std::set<QString>& tags,
                                         uint32_t selectedMeasurement)
{
    std::vector<OtherRow> rows;
    const auto* planeList = view && planes ? planes->getCutPlaneObjects() : nullptr;
    const size_t planeCount = planeList ? planeList->size() : 0;
    const size_t measurementCount = view ? view->getMeasurementObjects().size() : 0;
    const size_t tagCount = view ? view->getTagMap().size() : 0;
    const bool content = view && (planeCount + measurementCount + tagCount) > 0;
    rows.push_back({content ? ApplicationsHeaderItem : ApplicationsHeaderEmptyItem, 0, QString(), nullptr,
                    sections[0] && content});
    if (!content || !sections[0])
        return rows;
    rows.push_back({planeCount ? CutPlanesHeaderItem : CutPlanesHeaderEmptyItem, 1, QString(), nullptr, sections[1]});
    if (sections[1])
        for (size_t i = 0; i < planeCount; ++i)
            rows.push_back({CutPlaneItem, (*planeList)[i]->getId(), QString(), (*planeList)[i].get(), false});
    rows.push_back(
        {measurementCount ? MeasurementsHeaderItem : MeasurementsHeaderEmptyItem, 2, QString(), nullptr, sections[2]});
    if (sections[2])
        for (const auto& measurement : view->getMeasurementObjects())
            rows.push_back({MeasurementItem, int(measurement->getId()), QString(), measurement.get(),
                            measurement->getId() == selectedMeasurement});
    rows.push_back({tagCount ? TagsHeaderItem : TagsHeaderEmptyItem, 3, QString(), nullptr, sections[3]});
    if (sections[3]) {
        // Tags have no id of their own here, so their place in the map, counted from 1, serves as
        // one. findSingleSelectedItem counts the same way, and the two must agree for
        // rowPositionOf to find the tag.
        int position = 1;
        for (const auto& tag : view->getTagMap())
            rows.push_back({TagNameItem, position++, tag.first, nullptr, tags.count(tag.first) != 0});
    }
    return rows;
}

bool SceneGraphTreeWidget::rowPositionOf(const Item& item, RowPosition& out) const
{
    // An instance is answered without checking that its row is displayed; a caller that needs that
    // has to open its ancestors first.
    if (isInstanceKind(item.kind)) {
        out = {oxDMInstanceId(uint32_t(item.id)), -1};
        return true;
    }
    const std::vector<OtherRow> rows =
        otherRowsOf(mActiveView, cutPlanes(), mSections, mSelectedTagNames, mSelectedMeasurement);
    for (size_t i = 0; i < rows.size(); ++i) {
        // A header changes kind when its section gains its first entry or loses its last, so any
        // two header kinds match and the id decides. A tag has to match by both position and name.
        const bool sameKind = rows[i].kind == item.kind || (isHeaderKind(item.kind) && isHeaderKind(rows[i].kind));
        if (sameKind && rows[i].id == item.id && (item.kind != TagNameItem || rows[i].tagName == item.tagName)) {
            out = {oxDMInstanceId::null, int(i)};
            return true;
        }
    }
    return false;
}

// Returns an item of kind NoTreeItem for an unset position or an index past the rows. The other
// rows are built anew for each call, so this suits single lookups rather than loops over a page.
SceneGraphTreeWidget::Item SceneGraphTreeWidget::itemAtRowPosition(const RowPosition& position) const
{
    Item item;
    if (position.other < 0) {
        if (position.instance == oxDMInstanceId::null)
            return item;
        const TreeItemRecord& r = record(position.instance);
        item.kind =
            !r.isLeaf() ? InstanceNodeItem : (r.has(TreeItemRecord::kEmpty) ? EmptyInstanceItem : LeafInstanceItem);
        item.id = int(position.instance.id);
        return item;
    }
    const std::vector<OtherRow> rows =
        otherRowsOf(mActiveView, cutPlanes(), mSections, mSelectedTagNames, mSelectedMeasurement);
    if (size_t(position.other) < rows.size()) {
        item.kind = rows[size_t(position.other)].kind;
        item.id = rows[size_t(position.other)].id;
        item.tagName = rows[size_t(position.other)].tagName;
    }
    return item;
}

// ---- laying out the viewport ----

SceneGraphTreeItemWidget* SceneGraphTreeWidget::makeWidget(TreeItemType kind)
{
    auto* widget = new SceneGraphTreeItemWidget(kind, mApplication, mForm->content);
    widget->setContextSubMenu(mNamingMenu.get());
    widget->installEventFilter(this);
    ++mMade[size_t(kind)];
    return widget;
}

SceneGraphTreeItemWidget* SceneGraphTreeWidget::takeWidget(TreeItemType kind)
{
    std::vector<SceneGraphTreeItemWidget*>& pool = mPools[size_t(kind)];
    SceneGraphTreeItemWidget* widget = nullptr;
    if (!pool.empty()) {
        widget = pool.back();
        pool.pop_back();
    } else {
        widget = makeWidget(kind);
    }
    // Shown by applyRow once in place: shown where it last stood, a row
    // under the cursor would take the hover look along to its new place.
    widget->setConnected(true, this);
    return widget;
}

// The rows of a viewport with one cut by each edge.
int SceneGraphTreeWidget::poolTarget() const
{
    // With 100 px this is 4 + 1 = 5: when 1 px of the first row is left at the top, three whole
    // rows reach 85 and a fifth fills the remaining 15.
    return ceilDiv(viewportHeight(), kRowHeight) + 1;
}

bool SceneGraphTreeWidget::isFillingPools() const
{
    return mPoolFiller->isActive();
}

void SceneGraphTreeWidget::schedulePoolFill()
{
    // An active timer is left alone, since starting it again with 0 would cut short the wait for
    // the camera. The counts include rows in use, so filling ends once a viewport's worth of both
    // kinds exists, and a taller viewport raises the target again.
    if (mRoots.empty() || mPoolFiller->isActive())
        return;
    const int target = poolTarget();
    if (mMade[InstanceNodeItem] < target || mMade[LeafInstanceItem] < target)
        mPoolFiller->start(0);
}

// Making a row is mostly the toolkit's widget construction and polishing,
// which cost an opened group of many children a whole frame when done for
// every new row at once. Done ahead while nothing else waits, an opened group
// only fills and moves rows.
void SceneGraphTreeWidget::fillPools()
{
    // The timer can fire after the tree was emptied, so the roots are looked at again.
    if (mRoots.empty())
        return;
    // A camera move draws a frame at every turn of the event loop, and the
    // rows made between two of them made the next one wait: a load's framing
    // move, the first look at the model, is no idle time. A move that a
    // disabled navigation leaves standing draws nothing.
    const KydNavigationManager* navigation = mApplication ? mApplication->getNavigationManager() : nullptr;
    if (navigation && navigation->isMoving() && navigation->isControllerEnabled()) {
        mPoolFiller->start(kPoolFillRetryMs);
        return;
    }
    const int target = poolTarget();
    QElapsedTimer clock;
    clock.start();
    for (const TreeItemType kind : {InstanceNodeItem, LeafInstanceItem})
        while (mMade[size_t(kind)] < target) {
            // A few milliseconds at a time: input that arrives meanwhile
            // waits no longer than that.
            if (clock.elapsed() >= 4) {
                mPoolFiller->start(0);
                return;
            }
            SceneGraphTreeItemWidget* widget = makeWidget(kind);
            // Sized before its first show, so that the layout is done at the width a displayed row
            // has.
            widget->resize(mForm->content->width(), kRowHeight);
            // Shown and hidden again before anything is painted: a row's
            // first show creates and lays out its widgets, which the group
            // that shows it need not wait for.
            widget->show();
            widget->hide();
            // Goes into the pool unconnected, so refreshRows does not mistake this child of
            // content for a row in use.
            mPools[size_t(kind)].push_back(widget);
        }
}

void SceneGraphTreeWidget::applyRow(SceneGraphTreeItemWidget* widget, const RowDescriptor& row)
{
    if (isInstanceKind(row.kind)) {
        // The casts rely on describeRows and otherRowsOf storing the object that fits the kind.
        // The record is read in place, so the record table must not change between describing and
        // applying the rows.
        const auto& r = *static_cast<const TreeItemRecord*>(row.object);
        widget->setInstanceData(row.id, r.isExpanded(), r.has(TreeItemRecord::kSelected), int(r.depth),
                                r.has(TreeItemRecord::kMoved), r.has(TreeItemRecord::kLoaded), int(r.visibility()),
                                int(r.ghost()), MaterialId(r.material));
    } else if (row.kind == CutPlaneItem) {
        const auto* plane = static_cast<const CutPlaneObject*>(row.object);
        // The last two values are inverted, so that 0 stands for rendered and active, as 0 stands
        // for shown in an instance's visibility.
        widget->setCutPlaneData(row.id, plane->getName(), plane->isSelected(), plane->getIconPath(),
                                plane->isRenderable() ? 0 : 1, plane->isActive() ? 0 : 1);
    } else if (row.kind == MeasurementItem) {
        const auto* measurement = static_cast<const MeasurementObject*>(row.object);
        widget->setMeasurementData(row.id, measurement->getName(), row.flag, measurement->getIconPath(),
                                   measurement->isMeasureValid());
    } else if (row.kind == TagNameItem) {
        (void)widget->setTagData(row.id, row.tagName, row.flag);
    } else {
        widget->setHeaderData(row.id, row.flag);
    }
    const QSize size(mForm->content->width(), kRowHeight);
    // Size and position are set only where they differ, so a row that stays put costs no geometry
    // change. Showing comes last, when the row is already in place.
    if (widget->size() != size)
        widget->resize(size);
    if (widget->pos() != QPoint(0, row.top))
        widget->move(0, row.top);
    if (widget->isHidden())
        widget->show();
}

// The toolkit tells a widget of the cursor when the cursor moves or the widget
// is shown, not when the widget moves: after a group opens or the list
// scrolls under a still cursor, the hover look and the row's buttons would
// stay on the row that moved away.
void SceneGraphTreeWidget::syncRowHover()
{
    QWidget* const content = mForm->content;
    // The rows are handed null while content is hidden or when no widget of the application lies
    // under the cursor.
    const QWidget* const at = content->isVisible() ? QApplication::widgetAt(QCursor::pos()) : nullptr;
    for (QObject* child : content->children())
        if (auto* row = qobject_cast<SceneGraphTreeItemWidget*>(child))
            row->followCursor(at);
}

void SceneGraphTreeWidget::describeRows(std::vector<RowDescriptor>& rows, int height) const
{
    std::vector<OtherRow> others;
    bool othersMade = false;
    RowPosition position = mFirstRow;
    // Zero or negative once refreshRows has aligned the first row: a first row at 56 and a scroll
    // value of 60 give tops -4, 24, 52 and 80 in a 100 px viewport.
    int top = mFirstRowTop - mScrollValue;
    while (top < height) {
        RowDescriptor row;
        row.top = top;
        if (position.other < 0 && position.instance != oxDMInstanceId::null) {
            const TreeItemRecord& r = record(position.instance);
            row.object = &r;
            row.kind =
                !r.isLeaf() ? InstanceNodeItem : (r.has(TreeItemRecord::kEmpty) ? EmptyInstanceItem : LeafInstanceItem);
            row.id = int(position.instance.id);
        } else {
            // Built once per pass and only when the walk gets below the tree, since a page inside
            // a large model needs none of it.
            if (!othersMade) {
                others = otherRowsOf(mActiveView, cutPlanes(), mSections, mSelectedTagNames, mSelectedMeasurement);
                othersMade = true;
            }
            const size_t index = size_t(std::max(position.other, 0));
            if (index >= others.size())
                break;
            const OtherRow& other = others[index];
            row.kind = other.kind;
            row.id = other.id;
            row.tagName = other.tagName;
            row.object = other.object;
            row.flag = other.flag;
        }
        rows.push_back(row);
        if (!stepRow(position, true))
            break;
        top += kRowHeight;
    }
}

void SceneGraphTreeWidget::refreshRows()
{
    ++mRefreshCount;
    const int h = viewportHeight();
    const int limit = maxScroll();
    // Clamped before the first row is aligned, because the content may have become shorter or the
    // viewport taller since the last refresh.
    mScrollValue = std::clamp(mScrollValue, 0, limit);
    // Without roots an unset first row stands for the Applications header and
    // stays unset, so that the next rebuild starts from the first root.
    if (mFirstRow.other < 0 && mFirstRow.instance == oxDMInstanceId::null) {
        if (!mRoots.empty())
            mFirstRow = {mRoots.front(), -1};
        mFirstRowTop = 0;
    }
    // The two loops step the first row until the scroll value lies from 0 to 28 px below its top.
    // At exactly 28 the row is kept although nothing of it shows; 29 moves on. A step up that
    // fails means the very first row, whose top is 0 by definition, so any drift in mFirstRowTop
    // ends here.
    while (mScrollValue < mFirstRowTop) {
        if (!stepRow(mFirstRow, false)) {
            mFirstRowTop = 0;
            break;
        }
        mFirstRowTop -= kRowHeight;
    }
    while (mFirstRowTop + kRowHeight < mScrollValue) {
        if (!stepRow(mFirstRow, true))
            break;
        mFirstRowTop += kRowHeight;
    }

    // Collects the connected widgets by kind and id. Rows that are still displayed keep their
    // widget, so a small scroll mostly moves widgets instead of filling them with other data.
    std::array<std::map<int, SceneGraphTreeItemWidget*>, kTreeItemTypeCount> inUse;
    for (QObject* child : mForm->content->children())
        if (auto* widget = qobject_cast<SceneGraphTreeItemWidget*>(child); widget && widget->isConnected())
            inUse[size_t(widget->getType())].emplace(widget->getId(), widget);

    std::vector<RowDescriptor> rows;
    describeRows(rows, h);
    std::vector<const RowDescriptor*> pending;
    for (const RowDescriptor& row : rows) {
        auto& map = inUse[size_t(row.kind)];
        SceneGraphTreeItemWidget* widget = nullptr;
        if (const auto it = map.find(row.id); it != map.end()) {
            widget = it->second;
            map.erase(it);
        } else if (map.empty()) {
            widget = takeWidget(row.kind);
        } else {
            // A widget of this kind is left, but a later row may claim it by id, so this row waits
            // until all ids were looked up. Scrolling from rows 5, 6, 7 to 6, 7, 8 keeps the
            // widgets of 6 and 7 and then gives 5's to 8. The pointers stay valid because rows no
            // longer grows.
            pending.push_back(&row);
            continue;
        }
        applyRow(widget, row);
    }
    for (const RowDescriptor* row : pending) {
        auto& map = inUse[size_t(row->kind)];
        SceneGraphTreeItemWidget* widget = nullptr;
        if (!map.empty()) {
            // The widgets left go to the new rows in the order they stood,
            // whatever the order of their ids: the one left over at an edge
            // is the one a scroll back finds in the pool.
            auto highest = map.begin();
            for (auto it = map.begin(); it != map.end(); ++it)
                if (it->second->y() < highest->second->y())
                    highest = it;
            widget = highest->second;
            map.erase(highest);
        } else {
            widget = takeWidget(row->kind);
        }
        applyRow(widget, *row);
    }
    // What no row claimed is hidden, disconnected and pooled. takeWidget reads the pool from the
    // back, so the widget put away last is reused first.
    for (size_t kind = 0; kind < inUse.size(); ++kind)
        for (const auto& entry : inUse[kind]) {
            entry.second->hide();
            entry.second->setConnected(false, this);
            mPools[kind].push_back(entry.second);
        }

    QScrollBar* bar = mForm->verticalScrollBar;
    // Without the block, setRange and setValue could come back through onScrollBarIndexChanged and
    // start a refresh inside this one.
    const bool blocked = bar->blockSignals(true);
    const bool wasScrollable = bar->maximum() > 0;
    bar->setRange(0, limit);
    bar->setValue(mScrollValue);
    bar->blockSignals(blocked);
    // Touched only when scrolling becomes possible or stops being so: showing or hiding the bar
    // may resize content, which brings another refresh through eventFilter.
    if (wasScrollable != (limit > 0))
        bar->setVisible(limit > 0);
    syncRowHover();
    schedulePoolFill();
}

void SceneGraphTreeWidget::onScrollBarIndexChanged()
{
    const int value = mForm->verticalScrollBar->value();
    if (value == mScrollValue)
        return;
    mScrollValue = value;
    refreshRows();
}

bool SceneGraphTreeWidget::eventFilter(QObject* watched, QEvent* event)
{
    // A resize is handled but not consumed, so content still gets it. Wheel events of any watched
    // widget go to the scroll bar, whose new value leads back to refreshRows.
    if (watched == mForm->content && event->type() == QEvent::Resize) {
        refreshRows();
    } else if (event->type() == QEvent::Wheel) {
        QApplication::sendEvent(mForm->verticalScrollBar, event);
        // Taken here: passed on from a row to content it would scroll twice.
        return true;
    }
    return false;
}

// ---- going to rows ----

void SceneGraphTreeWidget::gotoInstance(oxDMInstanceId id)
{
    const oxDMManager* model = manager();
    if (!model || id == oxDMInstanceId::null)
        return;
    (void)ensureItemShown(InstanceNodeItem, int(id.id));
    oxDMInstanceId target = id;
    const oxDMInstanceId parent = model->getParentInstanceId(id);
    std::vector<oxDMInstanceId> siblings;
    if (parent != oxDMInstanceId::null)
        reachableChildren(parent, siblings);
    else
        siblings = mRoots;
    const auto it = std::find(siblings.begin(), siblings.end(), id);
    if (it != siblings.end() && it != siblings.begin())
        target = lastVisibleDescendant(*(it - 1));
    else if (parent != oxDMInstanceId::null)
        target = parent;
    setFirstRowToInstance(target);
    mScrollValue = mFirstRowTop > 0 ? mFirstRowTop + kRowHeight / 2 : 0;
    refreshRows();
}

void SceneGraphTreeWidget::scrollToCutPlane(int cutPlane)
{
    const CutPlaneManager* planes = cutPlanes();
    const auto* list = planes ? planes->getCutPlaneObjects() : nullptr;
    if (!list)
        return;
    int p = -1;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i] && (*list)[i]->getId() == cutPlane)
            p = int(i);
    if (p < 0)
        return;
    // The sections are opened and the rows counted again before maxScroll is asked, since the
    // limit depends on that count.
    if (!mSections[0] || !mSections[1]) {
        mSections[0] = mSections[1] = true;
        countOtherRows();
    }
    const int limit = maxScroll();
    // The offset of 2 stands for the Applications and cut plane headers, which come before the
    // planes in otherRowsOf. A plane at top 560 makes 504 the first row and 518 the scroll value,
    // which leaves one whole row and a half above it. A plane past the limit is reached by
    // stepping back to the last row that may be first.
    mFirstRow = {oxDMInstanceId::null, p + 2};
    mFirstRowTop = int(mVisibleInstanceRows + uint64_t(p) + 2) * kRowHeight;
    if (mFirstRowTop > limit) {
        while (mFirstRowTop > limit && stepRow(mFirstRow, false))
            mFirstRowTop -= kRowHeight;
        mScrollValue = mFirstRowTop;
    } else {
        if (stepRow(mFirstRow, false))
            mFirstRowTop -= kRowHeight;
        if (mFirstRowTop > 0 && stepRow(mFirstRow, false))
            mFirstRowTop -= kRowHeight;
        mScrollValue = mFirstRowTop + kRowHeight / 2;
    }
    refreshRows();
}

// Each match overwrites out, so out is meaningful only when the result is true. Two selected tags,
// or one instance and one cut plane, bring found to 2 and give false.
bool SceneGraphTreeWidget::findSingleSelectedItem(Item& out) const
{
    if (!mActiveView || !mApplication)
        return false;
    int found = 0;
    const std::vector<oxDMInstanceId>& selection = mApplication->getSelection().getInstances();
    if (selection.size() == 1) {
        out = {InstanceNodeItem, int(selection.front().id), QString()};
        ++found;
    }
    if (const CutPlaneManager* planes = cutPlanes(); planes && planes->getSelectedId() != 0) {
        out = {CutPlaneItem, planes->getSelectedId(), QString()};
        ++found;
    }
    // The measurement tool selects a stored measurement without the tree.
    const MeasurementsSelector* measurements = mController ? mController->getMeasurementsSelector() : nullptr;
    if (const uint32_t measurement = measurements ? measurements->getSelectedMeasurementId() : mSelectedMeasurement;
        measurement != 0) {
        out = {MeasurementItem, int(measurement), QString()};
        ++found;
    }
    if (!mSelectedTagNames.empty()) {
        const QString& first = *mSelectedTagNames.begin();
        int position = 1;
        for (const auto& tag : mActiveView->getTagMap()) {
            if (tag.first == first)
                break;
            ++position;
        }
        out = {TagNameItem, position, first};
        found += int(mSelectedTagNames.size());
    }
    return found == 1;
}

// Finds the row of the current item, or of the single selected one, applies the key to get a
// target row, scrolls as little as needed to show it whole and selects it. A step that fails
// leaves the target on the start row, which is then selected again.
void SceneGraphTreeWidget::navigateWithKey(int key)
{
    if (key != Qt::Key_Left && key != Qt::Key_Up && key != Qt::Key_Right && key != Qt::Key_Down)
        return;
    Item start = mCurrentItem;
    if (start.kind == NoTreeItem && !findSingleSelectedItem(start))
        return;
    (void)ensureItemShown(start.kind, start.id);
    RowPosition position;
    if (!rowPositionOf(start, position))
        return;
    RowPosition target = position;
    switch (key) {
    case Qt::Key_Up: (void)stepRow(target, false); break;
    case Qt::Key_Down: (void)stepRow(target, true); break;
    case Qt::Key_Right: {
        const Item item = itemAtRowPosition(position);
        // Which headers can open is told by the parity of their kind, so the numeric order of the
        // header kinds in TreeItemType matters here. The first Right opens a closed row and stays
        // on it; the next one steps to the row below.
        if (item.kind == InstanceNodeItem || (isHeaderKind(item.kind) && int(item.kind) % 2 == 0)) {
            const bool expanded =
                isInstanceKind(item.kind) ? record(position.instance).isExpanded() : mSections[size_t(item.id & 3)];
            if (!expanded)
                (void)setItemExpanded(item.kind, item.id, true, false);
            else
                (void)stepRow(target, true);
        }
        break;
    }
    case Qt::Key_Left: {
        const Item item = itemAtRowPosition(position);
        const bool expanded = item.kind == InstanceNodeItem ? record(position.instance).isExpanded()
                              : isHeaderKind(item.kind)     ? mSections[size_t(item.id & 3)]
                                                            : false;
        // An open row is closed first, and a closed instance or leaf goes to its parent. Cut
        // planes, measurements and tags stay where they are.
        if (expanded) {
            (void)setItemExpanded(item.kind, item.id, false, false);
        } else if (isInstanceKind(item.kind)) {
            const oxDMManager* model = manager();
            const oxDMInstanceId parent = model ? model->getParentInstanceId(position.instance) : oxDMInstanceId::null;
            if (parent != oxDMInstanceId::null)
                target = {parent, -1};
        }
        break;
    }
    default: break;
    }
    const int h = viewportHeight();
    int offset = mScrollValue - mFirstRowTop;
    RowPosition first = mFirstRow;
    if (!isRowFullyVisible(target)) {
        if (key == Qt::Key_Up) {
            first = target;
            offset = 0;
        } else {
            // Every key but Up puts the target at the lower edge. With 100 px, 3 rows stand above
            // it and the first is scrolled off by 28 - 16 = 12, so the target spans 72 to 100.
            // With 112 px, an exact multiple, it is again 3 rows above and no offset.
            int above = h / kRowHeight - (h % kRowHeight == 0 ? 1 : 0);
            first = target;
            while (above-- > 0 && stepRow(first, false)) {}
            offset = h % kRowHeight == 0 ? 0 : kRowHeight - h % kRowHeight;
        }
    }
    // Set again even if the first row stays the same, because opening or closing a group may have
    // changed how many rows lie above it and so its top.
    if (first.other < 0)
        setFirstRowToInstance(first.instance);
    else
        setFirstRow(first);
    // A value past the limit is not taken, and the old scroll value then stays.
    if (mFirstRowTop + offset <= maxScroll())
        mScrollValue = mFirstRowTop + offset;
    const Item next = itemAtRowPosition(target);
    selectItem(isInstanceKind(next.kind) ? InstanceNodeItem : next.kind, next.id, next.tagName, Qt::NoModifier);
}

} // namespace kyd
