#pragma once

#include "controlcenter/KydControlCenterApi.h"
#include "controlcenter/panels/KydSettingsPanel.h"

#include "kernel/illustrate/IllustrateExportSettings.h"

#include <QtGui/QColor>

#include <memory>
#include <vector>

class QSignalMapper;

namespace Ui {
class KydExportSettingsPanel;
}

namespace kyd {

// Edits the application's illustrate export settings: image, vector
// drawing, bill of materials and 3D geometry. In the settings dialog the
// four groups stand one under another; in the illustrate workflow (panel
// mode) four tabs show one group each, with preview and export buttons.
// It keeps no settings keys of its own.
class KYD_CONTROLCENTER_API KydExportSettingsPanel : public KydSettingsPanel {
    Q_OBJECT
public:
    enum tSimplificationState { NoSimplification = 0, RatioSimplification = 1, TargetSimplification = 2 };

    struct ExportModel {
        IllustrateExportSettings settings;
    };

    // All that a refresh (initializeWidget) reads from the application. The
    // panel's state after a refresh depends on those before it (only a
    // refresh that sees triangles sets the target's maximum, and a target
    // clamped to it stays clamped), so a panel made late takes the refreshes
    // it missed, as they were read then and in their order.
    struct Refresh {
        IllustrateExportSettings settings;
        uint64_t triangles = 0;
        QStringList attributeNames;
        bool operator==(const Refresh& other) const;
    };
    static Refresh ReadRefresh(oxDMIApplication* application);
    // Whether taking `next` after `previous` (null: as the first refresh of
    // a new panel) emits stateChanged: a refresh changes the bill-of-materials
    // format the way the user does.
    static bool RefreshEmitsStateChanged(const Refresh* previous, const Refresh& next);
    // The scene's triangle count as the panel reads it.
    static uint64_t SceneTriangleCount(const oxDMIApplication* application);

    KydExportSettingsPanel(bool settingsMode, oxDMIApplication* application, QSettings& settings,
                           QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~KydExportSettingsPanel() override;

    void initializeWidget() override;
    // initializeWidget with what it read at an earlier time.
    void takeRefresh(const Refresh& refresh);
    // updateTrianglesStatsLabel with the count of an earlier time: the
    // label and the bound of the target number of triangles.
    void showTriangleCount(uint64_t count);
    bool hasModifications() const override;
    bool applyModifications() override;
    bool cancelModifications() override;
    bool canResetContent() const override { return false; }
    void resetContent() override {}
    virtual void saveSettings() {}

    void getCurrentModel(ExportModel& model) const;
    int getActiveTab() const { return mActiveTab; }
    void clearPreviewButton();
    void setExportButtonStates(bool enabled);
    void setSimplificationState(tSimplificationState state);
    void saveImageSettings();

signals:
    void stateChanged();
    void activeTabChanged(int index);
    void exportRequested();
    void previewToggled(bool checked);

public slots:
    void updateTrianglesStatsLabel();
    void showTab(int index);
    void onSettingsChanged();
    void onImageSettingsChanged(const ExportModel& model);
    void onSvgSettingsChanged(const ExportModel& model);
    void onBomSettingsChanged(const ExportModel& model);
    void onGeometrySettingsChanged(const ExportModel& model);

protected slots:
    void on_previewIMGButton_toggled(bool checked);
    void on_previewVECButton_toggled(bool checked);
    void on_preview3DButton_toggled(bool checked);
    void on_exportIMGButton_clicked();
    void on_exportBOMButton_clicked();
    void on_export3DButton_clicked();
    void on_exportVECButton_clicked();
    void on_exportVECMoreButton_clicked();
    void on_definitionCombobox_currentIndexChanged(int index);
    void on_canvasSizeCombobox_currentIndexChanged(int index);
    void on_SuperSamplingComboBox_currentIndexChanged(int index);
    void on_salientEdgeWidthSpinBox_valueChanged(double value);
    void on_silhouetteEdgeWidthSpinBox_valueChanged(double value);
    void on_backgroundColorButton_clicked();
    void on_salientEdgeColorButton_clicked();
    void on_silhouetteEdgeColorButton_clicked();
    void on_overrideBgCheckBox_stateChanged(int state);
    void on_resetSVGButton_clicked();
    void on_bomFormatComboBox_currentIndexChanged(int index);
    void on_noSimplifButton_toggled(bool checked);
    void on_simplifRatioButton_toggled(bool checked);
    void on_simplifNoTrianglesButton_toggled(bool checked);
    void on_simplifRatioSpinBox_valueChanged(int value);
    void on_simplifNoTrianglesSpinBox_valueChanged(int value);

private:
    void initializeExportSettings();
    void readSettings(ExportModel& model) const;
    void saveSettingsInternal();
    void showBom(const ExportModel& model, const QStringList& attributeNames);
    void showGeometry(int setting, uint64_t count);
    // The target number of triangles follows the scene's count: bounded by
    // it, and shown again from the setting when a scene comes or goes.
    void boundTarget(uint64_t count, int setting);
    void writeTriangleLabel(uint64_t count);
    void refreshBackgroundButton(bool enabled);
    void refreshEdgeButtons();
    void exportSvg(bool asImage);

    std::unique_ptr<Ui::KydExportSettingsPanel> mForm;
    QSignalMapper* mMapper;
    QColor mSalientEdgeColor;
    QColor mSilhouetteEdgeColor;
    QColor mBackgroundColor;
    std::vector<QWidget*> mTabs;
    int mActiveTab = -1;
    QString mBomSeparator;
    QString mBomDecimalPoint;
    QString mBomQuote;
    tSimplificationState mSimplificationState = NoSimplification;
    bool mReady = false;
    bool mSettingsMode = false;
    // Whether the target field shows a value for an empty scene, or for one
    // with triangles; none shown yet at first.
    enum class TargetShownFor { Nothing, EmptyScene, Triangles };
    TargetShownFor mTargetShownFor = TargetShownFor::Nothing;
};

} // namespace kyd
