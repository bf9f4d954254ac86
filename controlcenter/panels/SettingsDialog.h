#pragma once

#include "controlcenter/KydControlCenterApi.h"

#include <QtWidgets/QDialog>

#include <memory>
#include <vector>

class QSignalMapper;

namespace Ui {
class SettingsDialog;
}

namespace ox {
class oxMovableObject;
}

namespace kyd {

class KydSettingsPanel;
class oxDMIApplication;

// The frameless settings window: a row of header buttons, one page per
// registered panel, and RESET, APPLY and CANCEL. The panels stay the
// shell's; the dialog only drives them through the panel base.
class KYD_CONTROLCENTER_API SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(oxDMIApplication* application, QWidget* parent = nullptr,
                            Qt::WindowFlags flags = Qt::WindowFlags());
    ~SettingsDialog() override;

    // The first registered panel is selected.
    void registerSettingsPanel(KydSettingsPanel* panel);
    // The panel is neither deleted nor re-parented.
    void unregisterSettingsPanel(KydSettingsPanel* panel);
    // Shows the page of that name; an unknown name changes nothing.
    void selectPanel(const QString& name);
    const std::vector<KydSettingsPanel*>& getPanels() const { return mPanels; }

public slots:
    void refreshPanels();

protected slots:
    void on_applyButton_clicked();
    void on_resetButton_clicked();
    void on_cancelButton_clicked();
    void on_closeButton_clicked();
    void onHeaderTableContentClicked(const QString& name);
    void onSettingsPanelChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    oxDMIApplication* mApplication;
    std::unique_ptr<Ui::SettingsDialog> mForm;
    std::vector<KydSettingsPanel*> mPanels;
    QSignalMapper* mMapper;
    std::unique_ptr<ox::oxMovableObject> mMovable;
};

} // namespace kyd
