#pragma once

#include "controlcenter/KydControlCenterApi.h"
#include "controlcenter/panels/KydSettingsPanel.h"

#include <cstdint>
#include <memory>

namespace Ui {
class KydImportSettingsPanel;
}

namespace kyd {

// The page "IMPORT": whether hidden objects are loaded, and the
// tessellation quality preset and limits the CAD loading reads. An explicit
// value counts only while its flag is set. Never needs a restart.
class KYD_CONTROLCENTER_API KydImportSettingsPanel : public KydSettingsPanel {
    Q_OBJECT
public:
    struct ImportModel {
        bool loadHiddenObjects = false;
        double maxFaceSag = 0.0;
        double maxFaceLength = 0.0;
        int32_t maxFaceAngle = 0;
        bool isHighQuality = false;
        bool qualitySet = false;
        bool maxFaceSagSet = false;
        bool maxFaceLengthSet = false;
        bool maxFaceAngleSet = false;
        // Values whose flag is off on either side make no difference.
        bool operator!=(const ImportModel& other) const;
    };

    KydImportSettingsPanel(oxDMIApplication* application, QSettings& settings, QWidget* parent = nullptr,
                           Qt::WindowFlags flags = Qt::WindowFlags());
    ~KydImportSettingsPanel() override;

    void initializeWidget() override;
    bool hasModifications() const override;
    bool applyModifications() override;
    bool cancelModifications() override;
    bool canResetContent() const override;
    void resetContent() override;
    virtual void saveSettings() {}

signals:
    void stateChanged();

protected slots:
    void on_defaultQuality_clicked();
    void on_highQuality_clicked();
    void on_lowQuality_clicked();
    void on_defaultSag_clicked();
    void on_sag_clicked();
    void on_defaultLength_clicked();
    void on_length_clicked();
    void on_defaultAngle_clicked();
    void on_angle_clicked();
    void on_loadHiddenObjectsCheckBox_clicked();

protected:
    void readSettings(ImportModel& model) const;
    void getDefaultSettings(ImportModel& model) const;
    void getCurrentModel(ImportModel& model) const;
    void applyModel(const ImportModel& model);
    void setQuality(bool set, bool high);
    void setFaceSagSet(bool set);
    void setFaceLengthSet(bool set);
    void setFaceAngleSet(bool set);
    void setLoadHiddenObjects(bool load);
    void saveSettingsInternal();

private:
    std::unique_ptr<Ui::KydImportSettingsPanel> mForm;
};

} // namespace kyd
