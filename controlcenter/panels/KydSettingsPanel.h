#pragma once

#include "controlcenter/KydControlCenterApi.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

class QSettings;

namespace kyd {

class kydAction;
class oxDMIApplication;

// The base of every settings page. A page shows a group of settings, knows
// whether the user changed them, stores them on demand, cancels or resets
// them, and brings the header button by which its hosts (the settings
// dialog and the control-centre column) select it. Each concrete page
// declares the signal stateChanged(), emitted on every user edit.
class KYD_CONTROLCENTER_API KydSettingsPanel : public QWidget {
    Q_OBJECT
public:
    enum PanelCategory { GeneralCategory = 1, ImportExportCategory = 2, OtherCategory = 3 };

    KydSettingsPanel(oxDMIApplication* application, QSettings& settings, QWidget* parent = nullptr,
                     Qt::WindowFlags flags = Qt::WindowFlags());
    ~KydSettingsPanel() override;

    // Also the header button's text and the key by which hosts find the page.
    void setPanelName(const QString& name);
    const QString& getPanelName() const { return mPanelName; }
    QPushButton* getActionWidget() const { return mHeaderButton; }
    PanelCategory getPanelCategory() const { return mCategory; }
    void setPanelCategory(PanelCategory category) { mCategory = category; }

public slots:
    // Shows the stored values.
    virtual void initializeWidget() = 0;
    virtual bool hasModifications() const = 0;
    // Stores the shown values when they differ; true when a stored change
    // takes effect only after a restart.
    virtual bool applyModifications() = 0;
    // Shows the stored values again; false when there was nothing to cancel.
    virtual bool cancelModifications() = 0;
    // The shown values differ from the registered defaults.
    virtual bool canResetContent() const = 0;
    // Shows the registered defaults; nothing is stored until the next apply.
    virtual void resetContent() = 0;
    virtual void refreshWidgetContent() {}
    virtual void registerCCAction(kydAction*) {}
    virtual void unregisterCCActionByName(const QString&) {}

protected:
    // The cancel of a page whose stored values all come back with
    // initializeWidget(): shows them again when the shown ones differ; false
    // when there was nothing to cancel.
    bool showStoredValuesAgain();

    oxDMIApplication* mApplication;
    QSettings& mSettings;

private:
    // Hosts take the button into their own rows; whichever of the two goes
    // first, the other must not delete it again.
    QPointer<QPushButton> mHeaderButton;
    QString mPanelName;
    PanelCategory mCategory = OtherCategory;
};

} // namespace kyd
