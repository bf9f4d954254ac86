#include "viewer/scenetree/SceneGraphTreeWidget.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/reports/ActivityReport.h"
#include "kernel/selection/oxDMSelection.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QCursor>
#include <QtWidgets/QMenu>

#include <algorithm>

namespace kyd {

void SceneGraphTreeWidget::selectItem(TreeItemType kind, int id, const QString& tagName,
                                      Qt::KeyboardModifiers modifiers)
{
    if (!mApplication)
        return;
    mCurrentItem = {kind, id, tagName};
    mApplication->editActivityReport().updateCount("authoring/tag/selected", 1, true);
    if (isInstanceKind(kind)) {
        const oxDMInstanceId instance{uint32_t(id)};
        std::vector<oxDMInstanceId> ids = mApplication->getSelection().getInstances();
        if (modifiers & Qt::ControlModifier) {
            const auto it = std::find(ids.begin(), ids.end(), instance);
            if (it != ids.end())
                ids.erase(it);
            else
                ids.push_back(instance);
            std::sort(ids.begin(), ids.end());
        } else {
            ids = {instance};
        }
        (void)mApplication->editSelection().setSelectionInstances(ids, Qt::NoModifier, false, false);
        if (ids.empty())
            mApplication->editSelection().clearSelection();
    }
    refreshRows();
}

void SceneGraphTreeWidget::showItemContextMenu(QMenu* menu, TreeItemType)
{
    if (!menu)
        return;
    // Menus are made per click: one left open would pile up.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(QCursor::pos());
}

void SceneGraphTreeWidget::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}

} // namespace kyd
