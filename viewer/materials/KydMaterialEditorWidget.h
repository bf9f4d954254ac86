#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/materials/MaterialId.h"

#include <QtWidgets/QWidget>

#include <memory>

class QScrollArea;

namespace ox {
template <class Model, class Owner, class Widget>
class oxFlowLayoutWidgetInfinite;
}

namespace kyd {

namespace detail {
struct MaterialEditorWidgetForm;
}

class KydMaterialLibraryWidget;
class KydMaterialWidget;
class KydMaterialWidgetModel;
class oxDMIApplication;

// The panel of the materials tool: the active view's materials, all but the
// default one, as rows of an endless list; it creates materials, picks the
// material of a part clicked in the 3D view (the probe), keeps one material
// current and opens the edit dialog for a row. It follows the material
// manager's signals and the selection's selected material. GUI thread only.
class KYD_VIEWER_API KydMaterialEditorWidget : public QWidget {
    Q_OBJECT
public:
    using Grid = ox::oxFlowLayoutWidgetInfinite<KydMaterialWidgetModel, KydMaterialEditorWidget, KydMaterialWidget>;

    explicit KydMaterialEditorWidget(oxDMIApplication* application, QWidget* parent = nullptr,
                                     Qt::WindowFlags flags = {});
    ~KydMaterialEditorWidget() override;

    // The grid's factory of rows.
    KydMaterialWidget* createWidget();
    // Rebuilds the list from the material manager.
    void initializeMaterials();
    void clearMaterials();
    // The probe's answer: marks the material of the instance (none for the
    // null instance) and scrolls to it.
    void onObjectPicked(const oxDMInstanceId& instance);
    KydMaterialLibraryWidget* getMaterialLibraryWidget() const { return mDialog.get(); }

    Grid* getGrid() const { return mGrid.get(); }
    QScrollArea* getScrollArea() const;
    QWidget* getProbeButton() const;
    QWidget* getNewMaterialButton() const;
    MaterialId getCurrentMaterialId() const { return mCurrentId; }
    bool isProbing() const { return mProbing; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void onInstanciateMaterialSelected(kyd::MaterialId id, bool ensureVisible);
    void on_probeButton_clicked();
    void onMaterialInstanciated(kyd::MaterialId id);
    void ensureVisibleItem();
    void onMaterialDeleted(kyd::MaterialId id);
    void onMaterialCleared();
    void on_newMaterialButton_clicked();
    void onMaterialSelectedChanged();
    void updateMaterialWidgetSize();
    void onEditMaterial(kyd::MaterialId id);

private:
    void markCurrent(MaterialId id, bool ensureVisible);
    KydMaterialWidgetModel* findModel(MaterialId id) const;
    void endProbe();
    bool handleProbeRelease(QMouseEvent* event);

    std::unique_ptr<detail::MaterialEditorWidgetForm> mForm;
    oxDMIApplication* mApplication;
    std::unique_ptr<Grid> mGrid;
    std::unique_ptr<KydMaterialLibraryWidget> mDialog;
    KydMaterialWidgetModel* mPendingModel = nullptr;
    MaterialId mCurrentId;
    bool mNewMaterial = false;
    bool mProbing = false;
};

} // namespace kyd
