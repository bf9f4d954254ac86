#pragma once

#include "viewer/KydViewerApi.h"
#include "viewer/scenetree/TreeItemType.h"

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/materials/MaterialId.h"

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <memory>

class QMenu;

namespace kyd {

namespace detail {
struct SceneGraphTreeItemForm;
}

class SceneGraphTreeWidget;
class oxDMIApplication;

// One 28-pixel row of the scene tree: an instance, a cut plane, a
// measurement, a tag or a section header. The panel keeps pools of rows per
// kind and refills them while the list scrolls, so every setter compares
// before it changes anything: a row that shows the same entry again costs no
// relayout and no restyle.
class KYD_VIEWER_API SceneGraphTreeItemWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 28;
    static constexpr int kIndentStep = 9;

    // The application is not owned and must outlive the row.
    SceneGraphTreeItemWidget(TreeItemType kind, oxDMIApplication* application, QWidget* parent = nullptr,
                             Qt::WindowFlags flags = Qt::WindowFlags());
    ~SceneGraphTreeItemWidget() override;

    void setInstanceData(int id, bool expanded, bool selected, int depth, bool transformed, bool loaded, int visibility,
                         int ghost, MaterialId material);
    void setCutPlaneData(int id, const QString& name, bool selected, const QString& iconPath, int visibility,
                         int ghost);
    void setMeasurementData(int id, const QString& name, bool selected, const QString& iconPath, bool valid);
    // True when the selection mark changed.
    bool setTagData(int id, const QString& name, bool selected);
    void setHeaderData(int id, bool expanded);

    // Without emitting expandedChanged.
    void setExpanded(bool expanded);
    // Each returns whether anything changed; restyle (or the instance style
    // for the states) as named.
    bool setSelected(bool selected, bool restyle);
    // Takes the hover look and the row's buttons when the widget under the
    // cursor, at, lies in the row, and drops them otherwise.
    void followCursor(const QWidget* at);
    bool setVisibilityState(int state, bool instanceStyle);
    bool setGhostState(int state, bool instanceStyle);
    bool setLoaded(bool loaded);
    void setTransformed(bool transformed);
    void setDepth(int depth);
    void setName(const QString& text);
    void setMaterial(MaterialId material);
    void setContextSubMenu(QMenu* menu) { mContextSubMenu = menu; }
    // Joins the row to the panel (its expansion signal, the thumbnails) or
    // parts it.
    void setConnected(bool connected, SceneGraphTreeWidget* panel);

    int getId() const { return mId; }
    TreeItemType getType() const { return mKind; }
    oxDMInstanceId getInstanceId() const;
    int getCutPlaneId() const;
    bool isSelected() const { return mSelected; }
    bool isConnected() const { return mConnected; }
    int getVisibilityState() const { return mVisibility; }
    int getGhostState() const { return mGhost; }
    MaterialId getMaterial() const { return mMaterial; }
    QString getName() const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // The sheet of the rows' own classes; a container that sets it spares its
    // rows from setting it each.
    static const QString& styleSheetOfRows();

signals:
    // The row's id for every kind (a header's section index), the new state
    // and the kind.
    void expandedChanged(kyd::oxDMInstanceId id, bool expanded, kyd::TreeItemType kind);

public slots:
    void on_expandButton_clicked();
    void on_visibleStateButton_clicked();
    void on_ghostButton_clicked();
    void on_materialButton_clicked();
    void selectTreeItemInstance(bool forced);
    void selectTreeItemInstance();
    void onMaterialThumbnailReady(uint thumbnail);
    void onMaterialThumbnailIdChanged(kyd::MaterialId material, int thumbnail);
    void private_ContextMenuEvent();
    void debugMetadata();
    void debugLocalMatrix();
    void debugWorldMatrix();
    void debugDecomposeWorldMatrix();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void initItemType();
    void updateTextHints(bool instanceStyle);
    void setLabelClass(const QString& name, bool on);
    bool setLabelClassChanged(const QString& name, bool on);
    void restyle();
    void setIcon(QWidget* button, const QString& path);

    std::unique_ptr<detail::SceneGraphTreeItemForm> mForm;
    oxDMIApplication* mApplication = nullptr;
    SceneGraphTreeWidget* mPanel = nullptr;
    QMenu* mContextSubMenu = nullptr;
    int mId = -1;
    int mVisibility = 2;
    int mGhost = 2;
    MaterialId mMaterial;
    uint32_t mThumbnailId = 0;
    TreeItemType mKind;
    QPoint mPressPosition;
    // Set by a double click: the release that ends it is not a second click.
    bool mSkipNextRelease = false;
    bool mPressed = false;
    bool mSelected = false;
    bool mMaterialIconOutdated = false;
    bool mTransformed = false;
    bool mLoaded = false;
    bool mConnected = false;
    // A style class of the background frame or the name label changed since
    // the row was last polished.
    bool mClassChanged = false;
};

} // namespace kyd
