#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/illustrate/IllustrateId.h"

#include <QtCore/QMetaObject>
#include <QtWidgets/QWidget>

#include <array>
#include <memory>

namespace kyd {

class CutPlaneManager;
class EditionFrameWidget;
class PluginManager;
class SetCutPlaneNormalAction;
class ViewerApp;

// The side panel of the cut-plane tool: the type chooser while no cut plane
// is edited, the selected cut plane's parameters otherwise. It changes
// nothing itself: every edit goes to the cut-plane manager, a named action
// or an undo command, and the panel follows the manager's signals to stay in
// step with the scene tree, the context menus and the handles.
class KYD_VIEWER_API CutPlaneParameters : public QWidget {
    Q_OBJECT
public:
    CutPlaneParameters(ViewerApp* controller, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~CutPlaneParameters() override;

    // The cut plane shown, or null while the type chooser is up.
    const CutPlaneObject* getEditingCutPlane() const { return mEditing; }
    // False, with the kernel's toast and nothing spent, when the view has no
    // scene planes left for the type.
    bool createCutPlane(CutPlaneType type);

public slots:
    void refreshCutPlaneButtonsUI();
    void onSelectionChanged();
    void on_centerButton_clicked();
    void onActiveIllustrateChanged(const IllustrateId& current, const IllustrateId& previous);
    void onCutPlaneSelectedIdChanged();
    void on_activeCheckbox_stateChanged(int state);
    void on_displayCheckbox_stateChanged(int state);
    void onFrameModeChanged() {}
    void on_axe1Button_clicked() { applyNormal(0); }
    void on_axe2Button_clicked() { applyNormal(1); }
    void on_axe3Button_clicked() { applyNormal(2); }
    void on_showGizmoFrame_stateChanged(int state);
    void on_alignGizmoOnFrameButton_clicked();
    void on_flipButton_clicked();
    void on_addButton_clicked();
    void on_removeButton_clicked();
    void on_gapSizeSpinBox_valueChanged(double value);
    void on_boxXSpinBox_valueChanged(double) { applyBoxExtent(); }
    void on_boxYSpinBox_valueChanged(double) { applyBoxExtent(); }
    void on_boxZSpinBox_valueChanged(double) { applyBoxExtent(); }
    void on_deleteButton_clicked();
    void refreshExcludedList();
    void on_excludedObjectList_itemSelectionChanged();
    void onEditingCutplaneDestroyed(QObject* object);
    void onUnitsChanged();
    void onCutPlaneManagerActiveChanged(bool active);
    void on_singleButton_clicked() { (void)createCutPlane(CUTPLANE_SINGLE); }
    void on_sectionButton_clicked() { (void)createCutPlane(CUTPLANE_SECTION); }
    void on_quarterButton_clicked() { (void)createCutPlane(CUTPLANE_QUARTER); }
    void on_boxButton_clicked() { (void)createCutPlane(CUTPLANE_BOXING); }
    void on_backButton_clicked() { setEditingCutPlane(nullptr); }

private:
    struct Form;

    PluginManager* application() const;
    CutPlaneManager* manager() const;
    CutPlaneObject* selectedObject() const;
    void buildForm();
    void applyNormal(int axis);
    void applyBoxExtent();
    // The plane's extent shown again in the display unit, signals blocked.
    void showExtent(const CutPlaneObject& object);
    void refreshUnits();
    void showGizmoOnSelection();
    void setEditingCutPlane(CutPlaneObject* object);
    void refreshEditingCutPlane();
    void triggerExclusion(const char* name);

    std::unique_ptr<Form> mForm;
    ViewerApp* mController;
    std::array<SetCutPlaneNormalAction*, 3> mNormalActions{};
    CutPlaneObject* mEditing = nullptr;
    EditionFrameWidget* mFrameEditor = nullptr;
    QMetaObject::Connection mSelectionConnection;
};

} // namespace kyd
