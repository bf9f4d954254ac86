#pragma once

#include "controlcenter/KydControlCenterApi.h"
#include "controlcenter/panels/KydSettingsPanel.h"

#include <memory>

namespace Ui {
class KydPrivacySettingsPanel;
}

namespace kyd {

// The page "PRIVACY": whether the anonymous usage report may be sent
// ("Privacy/sendreport", false until the user opts in; not one of the
// registered keys), a link that saves the current usage report as a JSON
// file so that the user can read what would be sent, and the privacy policy
// with a link to the page named by "privacyPolicyUrl" of the all-users
// settings. Never needs a restart.
class KYD_CONTROLCENTER_API KydPrivacySettingsPanel : public KydSettingsPanel {
    Q_OBJECT
public:
    struct PrivacyModel {
        bool sendReport = false;
    };

    KydPrivacySettingsPanel(oxDMIApplication* application, QSettings& settings, QWidget* parent = nullptr,
                            Qt::WindowFlags flags = Qt::WindowFlags());
    ~KydPrivacySettingsPanel() override;

    void initializeWidget() override;
    void refreshWidgetContent() override;
    bool hasModifications() const override;
    bool applyModifications() override;
    bool cancelModifications() override;
    bool canResetContent() const override;
    void resetContent() override;
    virtual void saveSettings() {}

signals:
    void stateChanged();

protected slots:
    void on_activityReportCheckBox_clicked();
    // Only "usageReport" does something: the report is saved where the user says.
    void onLinkActivated(const QString& link);

protected:
    void readSettings(PrivacyModel& model) const;
    void getDefaultSettings(PrivacyModel& model) const;
    void getCurrentModel(PrivacyModel& model) const;
    void applyModel(const PrivacyModel& model);
    void saveSettingsInternal();
    bool shouldRestart() const { return false; }

private:
    std::unique_ptr<Ui::KydPrivacySettingsPanel> mForm;
};

} // namespace kyd
