#pragma once

#include "controlcenter/KydControlCenterApi.h"
#include "controlcenter/panels/KydSettingsPanel.h"

#include "platform/wm4/Wm4ColorRGBA.h"

#include <cstdint>
#include <memory>

namespace Ui {
class KydGeneralSettingsPanel;
}

namespace kyd {

// The page "GENERAL": rendering engine and its options, display units, the
// limits of the software engine, the database cache and the log file. What
// can change at run time goes to the running renderer and engine on apply;
// the answer says whether the rest waits for a restart.
class KYD_CONTROLCENTER_API KydGeneralSettingsPanel : public KydSettingsPanel {
    Q_OBJECT
public:
    struct FolderModel {
        QString logFile;
        bool operator!=(const FolderModel& other) const { return logFile != other.logFile; }
    };
    struct CacheModel {
        QString cacheDirectory;
        int32_t cacheSize = 0;
        bool operator!=(const CacheModel& other) const;
    };
    struct UnitsModel {
        int32_t unit = 0;
        uint32_t nbDecimals = 0;
        bool operator!=(const UnitsModel& other) const;
    };
    struct EngineModel {
        uint64_t maxCPUMemory3D = 0;
        uint64_t maxGPUMemory = 0;
        uint64_t trianglesCap = 0;
        int32_t coreNumber = 0;
        Wm4::ColorRGBA backgroundColor;
        bool softwareEngine = false;
        bool useFXAA = false;
        bool useOutline = false;
        bool operator!=(const EngineModel& other) const;
    };

    KydGeneralSettingsPanel(oxDMIApplication* application, QSettings& settings, QWidget* parent = nullptr,
                            Qt::WindowFlags flags = Qt::WindowFlags());
    ~KydGeneralSettingsPanel() override;

    void initializeWidget() override;
    // Any of the engine group, the units, the cache or the log file differs
    // from the stored values.
    bool hasModifications() const override;
    bool applyModifications() override;
    bool cancelModifications() override;
    bool canResetContent() const override;
    void resetContent() override;
    virtual void saveSettings() {}

    bool hasUnitsModifications() const;

    // The rendering-mode action works only on the OpenGL engine that the
    // stored "engine" starts: the page enables or disables it whenever it
    // shows the stored values, and whoever makes the page later than the
    // action's first use applies the same rule with this.
    static bool StartsDeferredEngine(const QSettings& settings);
    static void EnableRenderingModeAction(oxDMIApplication* application, bool startedDeferred);

signals:
    void stateChanged();

protected slots:
    void on_deferredButton_clicked();
    void on_softwareButton_clicked();
    void on_coreUsedSlider_valueChanged(int value);
    void on_deferredFXAACheckBox_stateChanged(int state);
    void on_deferredEDCheckBox_stateChanged(int state);
    void on_maxCPU3DSpinBox_valueChanged(int value);
    void on_maxGPUSPinBox_valueChanged(int value);
    void on_maxTrianglesSpinBox_valueChanged(int value);
    void on_databaseButton_clicked();
    void on_mLogFolderButton_clicked();
    void on_backgroundColorButton_clicked();
    void on_nbDecimals_spinBox_valueChanged(int value);
    void on_units_comboBox_currentIndexChanged(int index);
    void elideText();
    void onSoftwareTextLableLinkActivated(const QString& link);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the page says under the software choice: in use, or in use once
    // the viewer starts again.
    static QString softwareModeText(oxDMIApplication* application, bool running);
    // The engine this run draws with, not the one chosen for the next start.
    bool runsSoftwareEngine() const;
    void readSettings(FolderModel& model) const;
    void readSettings(CacheModel& model) const;
    void readSettings(UnitsModel& model) const;
    void readSettings(EngineModel& model) const;
    void getDefaultSettings(FolderModel& model) const;
    void getDefaultSettings(CacheModel& model) const;
    void getDefaultSettings(UnitsModel& model) const;
    void getDefaultSettings(EngineModel& model) const;
    void getCurrentModel(FolderModel& model) const;
    void getCurrentModel(CacheModel& model) const;
    void getCurrentModel(UnitsModel& model) const;
    void getCurrentModel(EngineModel& model) const;
    void onFolderModelChanged(const FolderModel& model);
    void onCacheModelChanged(const CacheModel& model);
    void onUnitsModelChanged(const UnitsModel& model);
    void onRendererModelChanged(const EngineModel& model);
    bool hasEngineModifications() const;
    bool hasPathModifications() const;

    void saveSettingsInternal();
    bool shouldRestart() const;
    void applyToRenderer();
    void setBackgroundButtonColor(const Wm4::ColorRGBA& color);
    void setNbCoresTxt(int cores);
    void forceRenderingMode(int engine);

    std::unique_ptr<Ui::KydGeneralSettingsPanel> mForm;
    Wm4::ColorRGBA mCurrentColor;
    bool mStartedDeferred;
};

} // namespace kyd
