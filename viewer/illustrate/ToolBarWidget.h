#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAppEventListener.h"
#include "kernel/illustrate/IllustrateId.h"

#include <QtWidgets/QWidget>

#include <map>
#include <memory>

class QPushButton;

namespace Ui {
class ToolBarWidget;
} // namespace Ui

namespace kyd {

class IllustrateToolInterface;
class KydExportSettingsPanel;
class ViewerApp;

// The illustrate tool bar under the scene tree: one checkable button per
// tool over the panel of the one active tool. Switching deactivates the
// previous tool and hides its panel before the new one shows and
// activates. Tools join through the table of tool makers in the source.
// GUI thread only.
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
    // The tool under a type, or null.
    IllustrateToolInterface* getTool(int type) const;
    QPushButton* getButton(int type) const;
    KydExportSettingsPanel* getExportSettingsPanel() const;
    // The material editor, once the materials tool has one.
    QWidget* getMaterialEditor() const;
    // The identity card, not owned; null takes it out again.
    void setInformationTool(IllustrateToolInterface* tool);

    void onAppEvent(kydAppEvent event) override;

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

    std::unique_ptr<Ui::ToolBarWidget> mForm;
    ViewerApp* mController;
    std::map<int, std::unique_ptr<IllustrateToolInterface>> mTools;
    IllustrateToolInterface* mInformationTool = nullptr;
    int mActiveType = 0;
};

} // namespace kyd
