/*
 * Turns a click on a tree row into a new selection and hands it to the kernel selection, the cut
 * plane manager or the measurements selector. Instances live in the kernel selection; the selected
 * tag names, the selected measurement and the current row are kept in the widget, and the current
 * row serves as the other end of the next shift range. When followKernelSelection runs, it drops
 * the tag names unless mClearTags says that selectItem made the change. The context menu actions
 * work on this selected state, and paste and delete push their commands inside a macro.
 */
#include "viewer/scenetree/SceneGraphTreeWidget.h"

#include "viewer/commands/CutPlaneCommands.h"
#include "viewer/commands/MeasurementCommands.h"
#include "viewer/commands/ViewContentCommands.h"
#include "viewer/measurement/MeasurementsSelector.h"
#include "viewer/scenetree/TagClipboard.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/reports/ActivityReport.h"
#include "kernel/selection/oxDMSelection.h"

#include "glview/widgets/oxMessageBox.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtWidgets/QMenu>

#include <algorithm>

namespace kyd {

// Starts from empty sets unless the click toggles, so a plain click replaces the selection. A
// plain click on a cut plane or measurement therefore also empties the selected instances and
// tags.
void SceneGraphTreeWidget::selectItem(TreeItemType kind, int id, const QString& tagName,
                                      Qt::KeyboardModifiers modifiers)
{
    if (!mActiveView || !mApplication)
        return;
    MeasurementsSelector* measurements = mController ? mController->getMeasurementsSelector() : nullptr;
    // While the measurement tool picks, a click names the one thing to
    // measure: there is no set of things to add to or range over.
    if (measurements && measurements->isActive())
        modifiers = Qt::NoModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool control = modifiers & Qt::ControlModifier;
    // A range needs a current row of the same kind as its other end, and it wins over control.
    // Shift without such a row toggles instead, as it does for cut planes and measurements, of
    // which only one is selected at a time.
    const bool range = shift && kind == mCurrentItem.kind && (isInstanceKind(kind) || kind == TagNameItem);
    const bool toggle = !range && (control || shift);

    CutPlaneManager* planes = cutPlanes();
    std::vector<oxDMInstanceId> instances;
    int cutPlane = 0;
    uint32_t measurement = 0;
    std::set<QString> tags;
    if (toggle) {
        instances = mApplication->getSelection().getInstances();
        // The binary search for a clicked instance needs ascending ids.
        std::sort(instances.begin(), instances.end());
        cutPlane = planes ? planes->getSelectedId() : 0;
        measurement = measurements ? measurements->getSelectedMeasurementId() : mSelectedMeasurement;
        tags = mSelectedTagNames;
    }

    if (isInstanceKind(kind)) {
        const oxDMInstanceId instance{uint32_t(id)};
        if (range) {
            instances = instanceRange(instance, oxDMInstanceId(uint32_t(mCurrentItem.id)));
        } else {
            // With 3, 5 and 9 selected, toggling 5 leaves 3 and 9, and toggling 7 gives 3, 5, 7,
            // 9. After a plain click the list is empty, so the id is simply inserted.
            const auto at = std::lower_bound(instances.begin(), instances.end(), instance);
            if (at != instances.end() && *at == instance)
                instances.erase(at);
            else
                instances.insert(at, instance);
        }
    } else if (kind == CutPlaneItem) {
        // 0 stands for no cut plane: a toggling click on the selected one deselects it, and other
        // clicks select the clicked one.
        cutPlane = toggle && cutPlane == id ? 0 : id;
    } else if (kind == MeasurementItem) {
        measurement = toggle && measurement == uint32_t(id) ? 0 : uint32_t(id);
    } else if (kind == TagNameItem) {
        if (range) {
            tags.clear();
            const IllustrateData::TagMap& map = mActiveView->getTagMap();
            // Both ends must still be in the view's tag map, otherwise the range stays empty. The
            // order of the clicks does not matter: with tags A to D, going from D to B or from B
            // to D selects B, C and D.
            if (map.count(tagName) && map.count(mCurrentItem.tagName)) {
                const QString& low = std::min(tagName, mCurrentItem.tagName);
                const QString& high = std::max(tagName, mCurrentItem.tagName);
                for (auto it = map.lower_bound(low); it != map.end() && !(high < it->first); ++it)
                    tags.insert(it->first);
            }
        } else if (!tags.erase(tagName)) {
            // Reached when erase removed nothing, so the name was not selected before.
            tags.insert(tagName);
        }
    }
    // Must be stored before the next call, which reads the member to add the instances of the
    // selected tags.
    mSelectedTagNames = tags;
    appendSelectedTagInstances(instances);

    // The panel's own changes must not come back to it as notifications.
    if (kind == CutPlaneItem && planes && planes->getSelectedId() != cutPlane) {
        disconnect(planes, &CutPlaneManager::cutPlaneSelectedIdChanged, this, &SceneGraphTreeWidget::onRenderWidgets);
        planes->setSelectedCutPlane(cutPlane, true);
        // Without reconnecting, cut plane selections made elsewhere would no longer reach
        // onRenderWidgets.
        connect(planes, &CutPlaneManager::cutPlaneSelectedIdChanged, this, &SceneGraphTreeWidget::onRenderWidgets,
                Qt::UniqueConnection);
    }
    if (kind == MeasurementItem) {
        // Kept in the widget as well, because there may be no selector and onMeasureDeleteAction
        // reads this copy.
        mSelectedMeasurement = measurement;
        if (measurements)
            measurements->setSelectedMeasurement(measurement);
    }

    // Tags are identified by name, so their id is -1.
    mCurrentItem = {kind, kind == TagNameItem ? -1 : id, tagName};
    // An unchanged set of instances is not sent to the kernel. The rows are still refreshed, since
    // the tags, the cut plane, the measurement or the current row may have changed.
    if (instances == mApplication->getSelection().getInstances()) {
        refreshRows();
        return;
    }
    // Makes followKernelSelection keep the tag names just stored if this change triggers it.
    mClearTags = false;
    if (instances.empty())
        mApplication->editSelection().clearSelection();
    else
        (void)mApplication->editSelection().setSelectionInstances(instances, Qt::NoModifier, true, false);
    // A selection that reports nothing leaves the flag to the next change.
    mClearTags = true;
    refreshRows();
}

// Walks the rows from one instance towards the other and returns the ids passed, in walking order
// with both ends included. The first direction is guessed from the ids, and the opposite one is
// tried when that walk does not meet the other end: from 9 to 4 it goes up first. Two different
// instances that neither walk connects give an empty list.
std::vector<oxDMInstanceId> SceneGraphTreeWidget::instanceRange(oxDMInstanceId from, oxDMInstanceId to) const
{
    for (const bool up : {from.id > to.id, !(from.id > to.id)}) {
        std::vector<oxDMInstanceId> range{from};
        RowPosition position{from, -1};
        while (true) {
            // A range covers instance rows only, so the walk gives up where the rows end or where
            // the position is not an instance.
            if (!stepRow(position, !up) || position.other >= 0 || position.instance == oxDMInstanceId::null)
                break;
            range.push_back(position.instance);
            if (position.instance == to)
                return range;
        }
        if (from == to)
            return range;
    }
    return {};
}

// Adds to the given list instead of replacing it. Without a view or an application the list stays
// as it came, unsorted.
void SceneGraphTreeWidget::appendSelectedTagInstances(std::vector<oxDMInstanceId>& instances)
{
    if (!mActiveView || !mApplication)
        return;
    mApplication->editActivityReport().updateCount("authoring/tag/selected", 1, true);
    const IllustrateData::TagMap& map = mActiveView->getTagMap();
    for (const QString& name : mSelectedTagNames)
        if (const auto it = map.find(name); it != map.end())
            instances.insert(instances.end(), it->second.begin(), it->second.end());
    // std::unique removes only neighbouring duplicates, so sorting comes first: 7 and 3 plus a tag
    // holding 3 and 5 become 3, 5, 7.
    std::sort(instances.begin(), instances.end());
    instances.erase(std::unique(instances.begin(), instances.end()), instances.end());
}

// A false mClearTags spares the tags for one change only, because it is true again on leaving. A
// current cut plane or measurement row survives either way, since it does not depend on the
// selected instances.
void SceneGraphTreeWidget::followKernelSelection()
{
    if (mClearTags) {
        mSelectedTagNames.clear();
        mCurrentItem.tagName.clear();
        if (isInstanceKind(mCurrentItem.kind) || mCurrentItem.kind == TagNameItem)
            mCurrentItem = Item();
    }
    mClearTags = true;
}

// Resets the current row when its cut plane, measurement or tag no longer exists. Instance rows
// are not checked here.
void SceneGraphTreeWidget::validateCurrentItem()
{
    bool gone = false;
    switch (mCurrentItem.kind) {
    case CutPlaneItem: {
        const CutPlaneManager* planes = cutPlanes();
        gone = !planes || !planes->getCutPlaneObject(mCurrentItem.id);
        break;
    }
    case MeasurementItem:
        gone = !mActiveView || !mActiveView->getMeasurementObject(MeasurementId(mCurrentItem.id));
        break;
    case TagNameItem: gone = !mActiveView || !mActiveView->getTagMap().count(mCurrentItem.tagName); break;
    default: break;
    }
    if (gone)
        mCurrentItem = Item();
    // Checked apart from the current row, because the two can differ: a click on a tag after one
    // on a measurement moves the current row but leaves mSelectedMeasurement set.
    if (mSelectedMeasurement && (!mActiveView || !mActiveView->getMeasurementObject(mSelectedMeasurement)))
        mSelectedMeasurement = 0;
}

void SceneGraphTreeWidget::pruneSelectedTags()
{
    if (!mActiveView) {
        mSelectedTagNames.clear();
        return;
    }
    const IllustrateData::TagMap& map = mActiveView->getTagMap();
    // The loop header does not advance, since erase already returns the iterator after the removed
    // name.
    for (auto it = mSelectedTagNames.begin(); it != mSelectedTagNames.end();)
        it = map.count(*it) ? std::next(it) : mSelectedTagNames.erase(it);
}

// ---- the context menu ----

void SceneGraphTreeWidget::showContextMenu(QMenu* given, TreeItemType kind)
{
    // A given menu also deletes itself on closing, so it must have been created with new, and its
    // caller must not delete it or use it after that.
    QMenu* menu = given ? given : new QMenu;
    if (given)
        menu->addSeparator();
    // Menus are made per click: deleted once closed, none piles up.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy =
        menu->addAction(QIcon(QStringLiteral(":/icons/icons/copy.png")), QCoreApplication::translate("", "Copy"));
    QAction* paste =
        menu->addAction(QIcon(QStringLiteral(":/icons/icons/paste.png")), QCoreApplication::translate("", "Paste"));
    QAction* remove = menu->addAction(QIcon(QStringLiteral(":/icons/icons/delete_enabled.png")),
                                      QCoreApplication::translate("", "Delete"));
    copy->setObjectName(QStringLiteral("copyTags"));
    paste->setObjectName(QStringLiteral("pasteTags"));
    remove->setObjectName(QStringLiteral("delete"));
    copy->setEnabled(kind == TagNameItem);
    remove->setEnabled(kind == TagNameItem || kind == CutPlaneItem || kind == MeasurementItem);
    // The handlers get no row. They act on the selected tags, cut plane or measurement, so a
    // clicked row has to be selected before its menu can affect it.
    if (kind == TagNameItem) {
        connect(copy, &QAction::triggered, this, &SceneGraphTreeWidget::onTagCopyAction);
        connect(remove, &QAction::triggered, this, &SceneGraphTreeWidget::onTagDeleteAction);
    } else if (kind == CutPlaneItem) {
        connect(remove, &QAction::triggered, this, &SceneGraphTreeWidget::onCutPlaneDeleteAction);
    } else if (kind == MeasurementItem) {
        connect(remove, &QAction::triggered, this, &SceneGraphTreeWidget::onMeasureDeleteAction);
    }
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // Only the format is checked here. The content is decoded when the action runs, and the
    // clipboard may have changed by then.
    paste->setEnabled(data && data->hasFormat(QString::fromLatin1(TagClipboard::kMimeType)));
    connect(paste, &QAction::triggered, this, &SceneGraphTreeWidget::onTagPasteAction);
    // popup returns at once, so the menu has to outlive this call.
    menu->popup(QCursor::pos());
}

void SceneGraphTreeWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // Without a row kind Copy and Delete are disabled, which leaves only Paste.
    showContextMenu(nullptr, NoTreeItem);
    event->accept();
}

void SceneGraphTreeWidget::onTagCopyAction()
{
    if (!mActiveView)
        return;
    TagClipboard::Tags tags;
    const IllustrateData::TagMap& map = mActiveView->getTagMap();
    // Selected names that the view does not have are left out.
    for (const QString& name : mSelectedTagNames)
        if (const auto it = map.find(name); it != map.end())
            tags[name] = std::vector<oxDMInstanceId>(it->second.begin(), it->second.end());
    const QByteArray text = TagClipboard::encode(tags);
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(TagClipboard::kMimeType), text);
    // The same JSON is offered as plain text, so text editors can paste it too.
    data->setText(QString::fromUtf8(text));
    // The clipboard takes ownership of data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void SceneGraphTreeWidget::onTagPasteAction()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    const QString type = QString::fromLatin1(TagClipboard::kMimeType);
    if (!mActiveView || !mApplication || !data || !data->hasFormat(type))
        return;
    const oxDMManager* model = manager();
    TagClipboard::Tags tags;
    const TagClipboard::Result result = TagClipboard::decode(
        data->data(type), [model](uint32_t id) { return model && model->isReachableInstance(oxDMInstanceId(id)); },
        tags);
    if (result != TagClipboard::Result::Decoded) {
        if (kydGUIInterface* gui = mApplication->getGUI())
            gui->showToastMessage(QCoreApplication::translate("", "The clipboard holds no tags of this model to paste"),
                                  QString(), nullptr, nullptr, 2500, 0, false);
        return;
    }
    // One name already in use is enough to ask. The question is put once for the whole paste,
    // before a command is pushed, so cancelling changes no tag.
    bool overwrites = false;
    for (const auto& tag : tags)
        overwrites = overwrites || mActiveView->getTagMap().count(tag.first);
    if (overwrites) {
        const ox::oxMessageBox::ButtonTexts texts{{QMessageBox::Ok, QCoreApplication::translate("", "CONTINUE")},
                                                  {QMessageBox::Cancel, QCoreApplication::translate("", "CANCEL")}};
        const QMessageBox::StandardButton answer = ox::oxMessageBox::ShowMessage(
            QString(),
            QCoreApplication::translate("", "Caution, you will overwrite existing tags in your current view ? "),
            QMessageBox::Ok | QMessageBox::Cancel, mApplication->getMainWindow(), QStringLiteral("outlinedButton"),
            false, texts, ox::oxMessageBox::ButtonTexts());
        if (answer != QMessageBox::Ok)
            return;
    }
    mApplication->beginCommandMacro(QStringLiteral("Paste tags"));
    for (const auto& [name, ids] : tags)
        mApplication->pushCommand(new TagUntagCommand(mApplication, name, ids, true));
    mApplication->endCommandMacro();
}

void SceneGraphTreeWidget::onTagDeleteAction()
{
    if (!mActiveView || !mApplication)
        return;
    // The loop runs over a copy because pruneSelectedTags and followKernelSelection erase from the
    // member, which would invalidate the iterator if a command led to either.
    const std::set<QString> names = mSelectedTagNames;
    mApplication->beginCommandMacro(QCoreApplication::translate("", "Delete tags"));
    for (const QString& name : names)
        mApplication->pushCommand(new RemoveTagCommand(mApplication, name));
    mApplication->endCommandMacro();
}

void SceneGraphTreeWidget::onCutPlaneDeleteAction()
{
    CutPlaneManager* planes = cutPlanes();
    // An id of 0 means that no cut plane is selected.
    if (!mActiveView || !mApplication || !planes || planes->getSelectedId() == 0)
        return;
    mApplication->beginCommandMacro(QCoreApplication::translate("", "Delete cutplanes"));
    mApplication->pushCommand(new RemoveCutPlaneCommand(planes->getSelectedId(), planes));
    mApplication->endCommandMacro();
}

void SceneGraphTreeWidget::onMeasureDeleteAction()
{
    if (!mActiveView || !mApplication || mSelectedMeasurement == 0)
        return;
    // The id moves to a local and the member is reset first, so the widget no longer refers to the
    // measurement while the command removes it.
    const MeasurementId measurement = mSelectedMeasurement;
    mSelectedMeasurement = 0;
    mApplication->beginCommandMacro(QCoreApplication::translate("", "Delete measurements"));
    mApplication->pushCommand(new RemoveMeasurementCommand(mApplication, mActiveView->getId(), measurement));
    mApplication->endCommandMacro();
}

} // namespace kyd
