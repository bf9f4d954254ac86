#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/materials/MaterialId.h"

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <memory>

class QMimeData;

namespace kyd {

namespace detail {
struct MaterialWidgetForm;
}

class KydMaterialWidgetModel;
class oxDMIApplication;

// One row of the material editor's list: thumbnail and name of a view
// material, a checkable body that makes it the editor's current material,
// and buttons shown while the pointer is over the row (select its users,
// edit, apply to the selection, delete). The row is the drag source of its
// material. Rows are pooled by the editor's grid, which binds them to a
// model with setContent and frees them with clearContent. GUI thread only.
class KYD_VIEWER_API KydMaterialWidget : public QWidget {
    Q_OBJECT
public:
    // The drag format: the id as unsigned decimal ASCII digits.
    static const char* const kMaterialIdMimeType;

    KydMaterialWidget();
    ~KydMaterialWidget() override;

    // Shared by every row; the material editor sets it.
    static void setDMIApplication(oxDMIApplication* application);
    static oxDMIApplication* getDMIApplication();
    // The drag data of a material.
    static QMimeData* CreateMimeData(MaterialId id);

    void setContent(KydMaterialWidgetModel* model);
    void clearContent();
    KydMaterialWidgetModel* getModel() const { return mModel; }
    bool isSelected() const;
    // The thumbnail the row waits for; 0 when empty.
    int getAwaitedThumbnailId() const { return mAwaitedThumbnail; }

signals:
    // The material to make current (null: none) and whether to scroll to it.
    void materialSelected(kyd::MaterialId id, bool ensureVisible);
    void editMaterial(kyd::MaterialId id);

public slots:
    void on_deleteButton_clicked();
    void on_editButton_clicked();
    void on_selectButton_clicked();
    void on_applyButton_clicked();
    void on_viewItemButton_clicked(bool checked);
    void onMaterialNameChanged(const QString& name, kyd::MaterialId id);
    void onMaterialThumbnailIdChanged(kyd::MaterialId id, int thumbnailId);
    void onModelModified();
    void onMaterialThumbnailReady(uint id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The body button covers the row: its presses and moves are the row's
    // for dragging. The name label's resizes fit the name to it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleMousePositionEvents(bool inside);
    void showThumbnail();
    void showName();
    void pressAt(const QMouseEvent& event, const QPoint& position);
    // Whether a drag ran.
    bool dragFrom(const QMouseEvent& event, const QPoint& position);

    static oxDMIApplication* msApplication;
    std::unique_ptr<detail::MaterialWidgetForm> mForm;
    KydMaterialWidgetModel* mModel = nullptr;
    // The material's whole name; the label may show it elided.
    QString mName;
    QPoint mPressPosition;
    int mAwaitedThumbnail = -1;
};

} // namespace kyd
