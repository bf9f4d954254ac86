#pragma once

#include "viewer/KydViewerApi.h"
#include "viewer/scenetree/TreeItemRecord.h"
#include "viewer/scenetree/TreeItemType.h"

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/illustrate/IllustrateId.h"
#include "kernel/materials/MaterialId.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class QMenu;
class QScrollBar;
class QTimer;

namespace kyd {

namespace detail {
struct SceneGraphTreeForm;
}

class CutPlaneManager;
class IllustrateData;
class SceneGraphTreeItemWidget;
class SelectAttributeNameMenu;
class ViewerApp;
class oxDMIApplication;
class oxDMManager;

// The scene tree side panel: the model's instance tree as one flat list of
// 28-pixel rows, followed by the active view's cut planes, measurements and
// tags. It keeps a 12-byte record per instance id and widgets only for the
// rows in the viewport, taken from pools per row kind, so a model of
// millions of instances scrolls like a small one. GUI thread only.
class KYD_VIEWER_API SceneGraphTreeWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 28;
    // How often the spare rows look again whether the camera has stopped.
    static constexpr int kPoolFillRetryMs = 50;

    // A displayed row: an instance row (other index -1) or a row below the
    // instance tree (null instance and its index there).
    struct RowPosition {
        oxDMInstanceId instance;
        int other = -1;
        bool operator==(const RowPosition& o) const { return instance == o.instance && other == o.other; }
        bool operator!=(const RowPosition& o) const { return !(*this == o); }
    };
    // An item of the list, as selection and navigation name it.
    struct Item {
        TreeItemType kind = NoTreeItem;
        int id = -1;
        QString tagName;
    };

    // The controller and the application are not owned and must outlive the
    // panel. The second form serves an application without controller.
    explicit SceneGraphTreeWidget(ViewerApp* controller, Qt::WindowFlags flags = Qt::WindowFlags());
    explicit SceneGraphTreeWidget(oxDMIApplication* application, Qt::WindowFlags flags = Qt::WindowFlags());
    ~SceneGraphTreeWidget() override;

    void connectManagers();
    void rebuildTree();
    void reloadTree();
    void clear();
    bool setItemExpanded(TreeItemType kind, int id, bool expanded, bool refresh);
    bool ensureItemShown(TreeItemType kind, int id);
    void countOtherRows();
    uint32_t visibilityStateOf(oxDMInstanceId id) const { return record(id).visibility(); }
    uint32_t ghostStateOf(oxDMInstanceId id) const { return record(id).ghost(); }
    // Every read goes through here: an id past the table (a model that grew
    // after the last rebuild) reads as a shown, unghosted leaf.
    const TreeItemRecord& record(oxDMInstanceId id) const;
    uint64_t getRecordTableSize() const { return mRecords.size(); }
    uint64_t getVisibleInstanceRows() const { return mVisibleInstanceRows; }
    uint64_t getOtherRows() const { return mOtherRows; }
    bool isSectionExpanded(int section) const { return mSections[size_t(section & 3)]; }
    const std::vector<oxDMInstanceId>& getRoots() const { return mRoots; }

    // Rows and scrolling.
    void refreshRows();
    int maxScroll() const;
    int getScrollValue() const { return mScrollValue; }
    RowPosition getFirstRow() const { return mFirstRow; }
    int getFirstRowTop() const { return mFirstRowTop; }
    bool stepRow(RowPosition& position, bool down) const;
    oxDMInstanceId lastVisibleDescendant(oxDMInstanceId id) const;
    void setFirstRow(const RowPosition& position);
    void setFirstRowToInstance(oxDMInstanceId id);
    void firstRowOfLastPage();
    bool isRowFullyVisible(const RowPosition& position) const;
    bool rowPositionOf(const Item& item, RowPosition& out) const;
    Item itemAtRowPosition(const RowPosition& position) const;
    bool findSingleSelectedItem(Item& out) const;
    void gotoInstance(oxDMInstanceId id);
    void scrollToCutPlane(int cutPlane);
    void navigateWithKey(int key);
    bool treeHasFocus() const;
    QWidget* getContent() const;
    QScrollBar* getScrollBar() const;
    // Every instance row's context menu ends with it.
    SelectAttributeNameMenu* getNamingMenu() const { return mNamingMenu.get(); }
    const std::array<std::vector<SceneGraphTreeItemWidget*>, kTreeItemTypeCount>& getPools() const { return mPools; }
    // While the panel is idle after a model is shown, it makes spare instance
    // rows up to a viewport of each kind, so that opening a group takes its
    // rows from the pools instead of making them.
    bool isFillingPools() const;

    // Selection through rows: a plain click selects the row's item alone,
    // Ctrl toggles it, Shift makes a range from the current item of the same
    // kind. The instances of the selected tags always join the selection.
    void selectItem(TreeItemType kind, int id, const QString& tagName, Qt::KeyboardModifiers modifiers);
    void appendSelectedTagInstances(std::vector<oxDMInstanceId>& instances);
    // Takes the menu (may be null), adds Copy, Paste and Delete and shows it;
    // the menu is deleted once closed.
    void showContextMenu(QMenu* menu, TreeItemType kind);
    void validateCurrentItem();
    void pruneSelectedTags();
    const Item& getCurrentItem() const { return mCurrentItem; }
    const std::set<QString>& getSelectedTagNames() const { return mSelectedTagNames; }
    // The measurement selected through the tree.
    uint32_t getSelectedMeasurement() const { return mSelectedMeasurement; }

    // Visibility and ghost roll-up against the stored lists.
    void applyHiddenInstances(const std::vector<oxDMInstanceId>& hidden, std::vector<oxDMInstanceId>& stored);
    void applyGhostedInstances(const std::vector<oxDMInstanceId>& ghosted, std::vector<oxDMInstanceId>& stored);
    std::vector<oxDMInstanceId>& editStoredHidden() { return mStoredHidden; }
    std::vector<oxDMInstanceId>& editStoredGhosted() { return mStoredGhosted; }
    // Counts refreshRows calls, for tests of what a change repaints.
    uint64_t getRefreshCount() const { return mRefreshCount; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void onTreeItemExpandedChanged(kyd::oxDMInstanceId id, bool expanded, kyd::TreeItemType kind);
    void onScrollBarIndexChanged();
    void onTransformChanged();
    void onSelectionChanged();
    void onGhostedGeometriesChanged();
    void onActiveIllustrateChanged(const kyd::IllustrateId& current, const kyd::IllustrateId& previous);
    void onMaterialDeleted(kyd::MaterialId material);
    void onRenderWidgets();
    void onOtherItemChanged();
    void onHiddenGeometriesChanged();
    void onInstanceMaterialChanged(kyd::oxDMInstanceId instance, kyd::MaterialId material);
    void onUnitsChanged();
    void onTagCopyAction();
    void onTagPasteAction();
    void onTagDeleteAction();
    void onCutPlaneDeleteAction();
    void onMeasureDeleteAction();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct RowDescriptor;
    enum class StateField { Visibility, Ghost };

    oxDMManager* manager() const;
    std::vector<oxDMInstanceId> instanceRange(oxDMInstanceId from, oxDMInstanceId to) const;
    void followKernelSelection();
    CutPlaneManager* cutPlanes() const;
    TreeItemRecord* editRecord(oxDMInstanceId id);
    void reachableChildren(oxDMInstanceId id, std::vector<oxDMInstanceId>& out) const;
    const std::vector<oxDMInstanceId>& siblingsOf(oxDMInstanceId parent) const;
    oxDMInstanceId neighbourOf(oxDMInstanceId id, oxDMInstanceId parent, int direction) const;
    oxDMInstanceId endChildOf(oxDMInstanceId id, bool last) const;
    MaterialId viewMaterialOf(oxDMInstanceId id) const;
    MaterialId leafMaterial(oxDMInstanceId id) const;
    void rollUpFromChildren(oxDMInstanceId id, bool states, bool material);
    void aggregateParents(oxDMInstanceId id);
    void applyListMarks(const std::vector<oxDMInstanceId>& list, std::vector<oxDMInstanceId>& stored, StateField* field,
                        uint32_t selectedBit);
    void applyStateList(const std::vector<oxDMInstanceId>& list, std::vector<oxDMInstanceId>& stored, StateField field);
    uint64_t recountVisibleRows() const;
    bool viewHasContent() const;
    size_t cutPlaneCount() const;
    size_t measurementCount() const;
    size_t tagCount() const;
    void connectView(IllustrateData* view, bool connect);
    void keepFirstRowAfterRebuild(bool met);
    void describeRows(std::vector<RowDescriptor>& rows, int height) const;
    SceneGraphTreeItemWidget* makeWidget(TreeItemType kind);
    SceneGraphTreeItemWidget* takeWidget(TreeItemType kind);
    int poolTarget() const;
    void schedulePoolFill();
    void fillPools();
    void applyRow(SceneGraphTreeItemWidget* widget, const RowDescriptor& row);
    void syncRowHover();
    int viewportHeight() const;
    void setup(Qt::WindowFlags flags);

    std::unique_ptr<detail::SceneGraphTreeForm> mForm;
    std::unique_ptr<SelectAttributeNameMenu> mNamingMenu;
    // Cleared when the controller goes first: the panel may still hear the
    // application's last signals while the window closes.
    QPointer<ViewerApp> mController;
    oxDMIApplication* mApplication = nullptr;
    // Cleared when the view is deleted without a change of the active view
    // being announced first, as the application's shutdown does.
    QPointer<IllustrateData> mActiveView;
    std::array<std::vector<SceneGraphTreeItemWidget*>, kTreeItemTypeCount> mPools;
    // Rows made per kind; they live as long as the panel, in use or pooled.
    std::array<int, kTreeItemTypeCount> mMade{};
    QTimer* mPoolFiller = nullptr;
    RowPosition mFirstRow;
    int mFirstRowTop = 0;
    Item mCurrentItem;
    TreeItemRecordTable mRecords;
    uint64_t mVisibleInstanceRows = 0;
    uint64_t mOtherRows = 1;
    uint32_t mRecordCount = 0;
    std::vector<oxDMInstanceId> mRoots;
    std::vector<oxDMInstanceId> mStoredHidden;
    std::vector<oxDMInstanceId> mStoredGhosted;
    std::vector<oxDMInstanceId> mStoredSelection;
    std::set<QString> mSelectedTagNames;
    int mScrollValue = 0;
    std::array<bool, 4> mSections{};
    bool mClearTags = true;
    uint32_t mSelectedMeasurement = 0;
    bool mMeasurementsConnected = false;
    uint64_t mRefreshCount = 0;
    mutable size_t mSiblingHint = 0;
};

} // namespace kyd
