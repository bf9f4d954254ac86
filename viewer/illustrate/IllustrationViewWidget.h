#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAppEventListener.h"
#include "kernel/illustrate/IllustrateId.h"

#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class QDropEvent;
class QMenu;

namespace Ui {
class IllustrationViewWidget;
} // namespace Ui

namespace kyd {

class EditionFrameWidget;
class IllustrateViewItem;
class ViewerApp;

// The list of illustrate views at the top of the side panel: a strip with
// one item per view of the application, in its order, and a panel for the
// active view (thumbnail, name, camera, projection, world orientation,
// delete). It follows the application's registry of views through its
// signals and owns no view; every edit of a view is an undo command pushed
// through the application, except reordering and pasting a camera.
// GUI thread only.
class KYD_VIEWER_API IllustrationViewWidget : public QWidget, public kydAppEventListener {
    Q_OBJECT
public:
    // Disabled, with no items, until the registry speaks.
    explicit IllustrationViewWidget(ViewerApp* controller);
    ~IllustrationViewWidget() override;

    void onAppEvent(kydAppEvent event) override;

    // Sets the context view (null on the list itself) and runs the menu.
    void showViewContextMenu(const QPoint& globalPosition, const IllustrateId& id);
    // The menu for a context view, entries enabled as they apply to it.
    std::unique_ptr<QMenu> buildViewContextMenu(const IllustrateId& id);
    // Orthographic or perspective for the context view; a negative field of
    // view keeps the navigation's own.
    void applyProjection(bool orthographic, int fieldOfView);
    void showEmptyThumbnail();
    void updateProjectionButton(bool perspective);
    void updateProjectionDisplay();
    void clearViewItems();

    const std::vector<IllustrateViewItem*>& getItems() const { return mItems; }
    const IllustrateId& getContextIllustrateId() const { return mContextIllustrateId; }
    bool isPerspectiveShown() const { return mPerspectiveShown; }
    EditionFrameWidget* getEditionFrame() const { return mEditionFrame; }

public slots:
    void onActiveIllustrateChanged(const IllustrateId& current, const IllustrateId& previous);
    void ensureLastViewItem();
    void onShowDropFrame(int x);
    void onViewItemDrop(QDropEvent* event, int target);
    void onClearCamera();
    void onCopy();
    void onPaste();
    void onViewCreated(const IllustrateId& id);
    void onViewRemoved(const IllustrateId& id);
    void onViewsChanged();
    void onIllustrateOrderChanged(const IllustrateId& id, int index);
    void onIllustrateNameChanged();
    void onIllustrateDataChanged();
    void onThumbnailReady();
    void on_viewButton_clicked();
    void onScrollBarChanged();
    void on_rightButton_clicked();
    void on_leftButton_clicked();
    void cloneView();
    void on_newButton_clicked();
    void on_registerLocationButton_clicked();
    void registerLocationButton();
    void onSetWorldOrientationTriggered();
    void on_projectionButton_clicked();
    void on_fovSpinBox_valueChanged(int value);
    void setIsometricProjection();
    void setPerspectiveProjection();
    void showWorldOrientationEditionFrame(bool show);
    void editFieldOfView();
    void onDeleteItem(int id);
    void on_deleteButton_clicked();
    void deleteCurrentItem();
    void onViewSelected();
    void on_viewNameEdit_editingFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Thumbnail on the active view's button, or the empty picture.
    void showThumbnailOf(const IllustrateId& id);

    std::unique_ptr<Ui::IllustrationViewWidget> mForm;
    ViewerApp* mController;
    std::vector<IllustrateViewItem*> mItems;
    EditionFrameWidget* mEditionFrame = nullptr;
    IllustrateViewItem* mLastCreatedItem = nullptr;
    bool mPerspectiveShown = true;
    IllustrateId mContextIllustrateId = 0;
};

} // namespace kyd
