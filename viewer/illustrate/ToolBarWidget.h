#pragma once

#include "viewer/KydViewerApi.h"

#include "controlcenter/panels/KydExportSettingsPanel.h"

#include "kernel/application/kydAppEventListener.h"
#include "kernel/illustrate/IllustrateId.h"

#include <QtWidgets/QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPushButton;

namespace Ui {
class ToolBarWidget;
} // namespace Ui

namespace kyd {

class IllustrateToolInterface;
class ViewerApp;

// The illustrate tool bar under the scene tree: one checkable button per
// tool over the panel of the one active tool. Switching deactivates the
// previous tool and hides its panel before the new one shows and
// activates. Tools join through the table of tool makers in the source;
// each is made when first asked for (its button, a switch from elsewhere,
// a getter), the export tool, active from the start, also when the bar
// shows with it still active, so that a start pays for no panel nobody
// sees. The export manager gets the export panel when it is made. GUI
// thread only.
class KYD_VIEWER_API ToolBarWidget : public QWidget, public kydAppEventListener {
    Q_OBJECT
public:
    // Disabled until the application says a model is there; the export tool
    // is active at first.
    explicit ToolBarWidget(ViewerApp* controller);
    ~ToolBarWidget() override;

    // 0 (none) to 6; a type without a tool still becomes the active type.
    void setActiveTool(int type);
    int getActiveTool() const { return mActiveType; }
    // The tool under a type, made now when it was not yet; null for a type
    // without a tool.
    IllustrateToolInterface* getTool(int type) const;
    QPushButton* getButton(int type) const;
    KydExportSettingsPanel* getExportSettingsPanel() const;
    // The material editor, made now when it was not yet.
    QWidget* getMaterialEditor() const;
    // The material editor when it has been made, else null: an editor made
    // later reads the materials there are then.
    QWidget* findMaterialEditor() const;
    // The identity card, not owned; null takes it out again.
    void setInformationTool(IllustrateToolInterface* tool);

    void onAppEvent(kydAppEvent event) override;

protected:
    void showEvent(QShowEvent* event) override;

public slots:
    void onTransformationActiveChanged();
    void onActiveIllustrateChanged(const IllustrateId& current, const IllustrateId& previous);
    void onCutPlaneSelectedIdChanged();
    void onMeasurementSelectedChanged(int id);
    void on_exportButton_clicked();
    void on_cutplaneButton_clicked();
    void on_transformationButton_clicked();
    void on_measurementsButton_clicked();
    void on_materialsButton_clicked();
    void on_informationButton_clicked();
    void refreshExportSettings();
    void onDMManagerCleared();
    void onVisibleSpaceChanged();

private:
    void addTool(int type, std::unique_ptr<IllustrateToolInterface> tool);
    // Makes the tool of a type that has a maker and no tool yet, and brings
    // its panel to what it would show had it been made with the bar.
    void makeTool(int type);
    void makeExportTool();
    void onSceneStatsChanged();
    // The tool of a type when it has been made, else null.
    IllustrateToolInterface* findTool(int type) const;
    KydExportSettingsPanel* findExportSettingsPanel() const;
    void checkButtonOf(int type);

    std::unique_ptr<Ui::ToolBarWidget> mForm;
    ViewerApp* mController;
    // Filled as the tools are first asked for, also through the const
    // getters: to the bar's users every tool is there from the start.
    std::map<int, std::unique_ptr<IllustrateToolInterface>> mTools;
    IllustrateToolInterface* mInformationTool = nullptr;
    int mActiveType = 0;
    // Panels made later must still take in the changes they would have
    // followed since the start: a measurement selection, a gizmo frame mode.
    bool mMeasurementSelectionChanged = false;
    bool mGizmoFrameModeChanged = false;
    // Until the export panel is made: what each of its refreshes would have
    // read, in order, the triangle count of a statistics change after the
    // last of them, and its enabled state.
    std::vector<KydExportSettingsPanel::Refresh> mMissedExportRefreshes;
    std::optional<uint64_t> mMissedTriangleCount;
    bool mExportPanelEnabled = true;
    std::vector<QMetaObject::Connection> mExportRefreshRecorders;
};

} // namespace kyd
