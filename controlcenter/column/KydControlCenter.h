#pragma once

#include "controlcenter/KydControlCenterApi.h"
#include "controlcenter/settings/KydSettingsRegistry.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMap>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class QButtonGroup;
class QFrame;
class QPropertyAnimation;
class QPushButton;
class QSignalMapper;

namespace Ui {
class ControlCenter;
class KydCCActionItem;
} // namespace Ui

namespace kyd {

class KydCCActionItem;
class KydSettingsPanel;
class kydAction;
class oxDMIApplication;

// The sliding column of the main window: a list of application actions and
// a "Settings" entry that slides out the registered settings pages with
// Reset and Apply. While it is open, a click into the 3D view or the side
// panel closes it, after asking whether pending changes may go. Its static
// side is the settings registry.
class KYD_CONTROLCENTER_API KydControlCenter : public QWidget, public KydSettingsRegistry {
    Q_OBJECT
    Q_PROPERTY(int controlCenterWidth READ getControlCenterWidth WRITE setControlCenterWidth)
    Q_PROPERTY(int settingsWidth READ getSettingsWidth WRITE setSettingsWidth)
    Q_PROPERTY(int actionHeight READ getActionHeight WRITE setActionHeight)
public:
    KydControlCenter(oxDMIApplication* application, QWidget* parent = nullptr,
                     Qt::WindowFlags flags = Qt::WindowFlags());
    ~KydControlCenter() override;

    // The main window, whose widgets count as "inside" for outside clicks.
    void setGUIHandler(QWidget* handler) { mGUIHandler = handler; }
    // A button outside the column that mirrors whether it is open.
    void setControlCenterButton(QPushButton* button) { mOutsideButton = button; }
    QWidget* settingsWidget() const;

    void registerSettingsPanel(KydSettingsPanel* panel);
    // The panel is not deleted.
    void unregisterSettingsPanel(KydSettingsPanel* panel, bool refresh);
    // An empty name puts the row first; otherwise before (or, with after,
    // behind) the first row of the action of that name, at the end when
    // there is none.
    void registerCCAction(kydAction* action, const QString& name, bool after);
    void unregisterCCAction(kydAction* action);
    // False when a separator of that name exists already.
    bool addCCSeparator(const QString& actionName, const QString& separatorName);
    // False for a name without separator.
    bool setCCSeparatorVisible(const QString& separatorName, bool visible);

    bool hasModifications() const;
    // True when a panel needs a restart for its change.
    bool applyModifications();
    bool isMenuOpen() const { return mMenuOpen; }
    bool isSettingsOpen() const { return mSettingsOpen; }

    int getControlCenterWidth() const;
    void setControlCenterWidth(int width);
    int getSettingsWidth() const;
    void setSettingsWidth(int width);
    int getActionHeight() const;
    void setActionHeight(int height);

    // The rows in their list order (not their place in the column).
    const std::vector<KydCCActionItem*>& getActionItems() const { return mActionItems; }
    kydAction* getSettingsAction() const { return mSettingsAction.get(); }
    // The registered panels in registration order.
    const std::vector<KydSettingsPanel*>& getPanels() const { return mPanels; }

public slots:
    void openMenu(bool open);
    void closeMenu() { openMenu(false); }
    void setControlCenterVisible(bool visible);
    void openSettings();
    void on_applyButton_clicked();
    void on_resetButton_clicked();
    void onPanelClicked(const QString& name);
    void onStateChanged();
    void onControlCenterWidthFinished();
    void onSettingsWidthFinished();
    void onActionHeightFinished();
    void onScrollBarValueChanged(int value);

protected:
    void openSettingsPanel(bool open);
    void ensureSettingVisible(QWidget* widget);
    void resetControlCenter();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Asks whether pending changes may go; true to go on. Shows the stored
    // values again when they went.
    bool discardModifications(QWidget* parent);
    void setEngineUpdates(bool enabled);
    bool hasMainWindow() const;
    // The layout index of the first row showing the action of that name, or -1.
    int rowIndexOf(const QString& actionName) const;

    oxDMIApplication* mApplication;
    std::unique_ptr<Ui::ControlCenter> mForm;
    std::unique_ptr<kydAction> mSettingsAction;
    std::vector<KydSettingsPanel*> mPanels;
    std::vector<KydCCActionItem*> mActionItems;
    QMap<QString, QFrame*> mSeparators;
    QElapsedTimer mClickTimer;
    QWidget* mGUIHandler = nullptr;
    QPushButton* mOutsideButton = nullptr;
    QSignalMapper* mMapper;
    QButtonGroup* mHeaderButtons;
    QPropertyAnimation* mWidthAnimation;
    QPropertyAnimation* mSettingsAnimation;
    QPropertyAnimation* mActionAnimation;
    QPropertyAnimation* mScrollAnimation;
    bool mMenuOpen = false;
    bool mSettingsOpen = false;
    bool mTrackActionHeight = false;
};

// One action of the column as a button row with its shortcut.
class KYD_CONTROLCENTER_API KydCCActionItem : public QWidget {
    Q_OBJECT
public:
    KydCCActionItem(kydAction* action, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~KydCCActionItem() override;

    kydAction* getKydAction() const { return mAction; }

public slots:
    void onActionChanged();

private:
    std::unique_ptr<Ui::KydCCActionItem> mForm;
    kydAction* mAction;
};

} // namespace kyd
