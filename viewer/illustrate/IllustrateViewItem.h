#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/illustrate/IllustrateId.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

class QDropEvent;
class QLabel;
class QPushButton;

namespace Ui {
class IllustrationViewItem;
} // namespace Ui

namespace kyd {

class IllustrateData;
class IllustrationViewWidget;
class ViewerApp;

// One view in the strip of the view list: a checkable button with a band of
// the view's thumbnail and its name as tool tip. A click activates the view,
// a middle press deletes it, a drag onto another item reorders the views.
// The check state follows the application's active view.
class KYD_VIEWER_API IllustrateViewItem : public QWidget {
    Q_OBJECT
public:
    IllustrateViewItem(ViewerApp* controller, const IllustrateId& id, IllustrationViewWidget* list);
    ~IllustrateViewItem() override;

    const IllustrateId& getIllustrateId() const { return mId; }
    QPushButton* getButton() const;
    QLabel* getLabel() const;

signals:
    // Where in the strip a dragged view would go; -1 once the drop is over.
    void showDropFrame(int x);
    void drop(QDropEvent* event, int target);
    void deleteItem(int id);

public slots:
    void onThumbnailReady();
    void onIllustrateDataChanged();
    void on_viewItemButton_clicked();
    void onActiveIllustrateChanged(const IllustrateId& current, const IllustrateId& previous);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::unique_ptr<Ui::IllustrationViewItem> mForm;
    ViewerApp* mController;
    QPointer<const IllustrateData> mView;
    IllustrateId mId;
    IllustrationViewWidget* mList;
    QPoint mPressPosition;
    QElapsedTimer mPressTime;
};

} // namespace kyd
