#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAppEventListener.h"

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <memory>

class QAction;
class QActionGroup;
class QMenu;

namespace Ui {
class PickingSelectorWidget;
}

namespace kyd {

class oxDMIApplication;

// The status-bar choice of what a click selects: the instance, its
// component's instances, the instances of its material, a box, the instances
// under a diameter, or the instances sharing a component or instance
// attribute's value. It writes the choice into the application's selection
// and picks nothing itself. The field submenus follow the model's attribute
// dictionary; every complete load falls back to "Instance". GUI thread only;
// the application object is not owned and must outlive the widget.
class KYD_VIEWER_API PickingSelectorWidget : public QWidget, public kydAppEventListener {
    Q_OBJECT
public:
    // How far above the button the mode menu opens, in pixels.
    static constexpr int kMenuLift = 235;

    PickingSelectorWidget(oxDMIApplication* application, QWidget* parent = nullptr,
                          Qt::WindowFlags flags = Qt::WindowFlags());
    ~PickingSelectorWidget() override;

    // Off: the choice is kept aside and clicks pick plain instances. On
    // again: the kept choice comes back. Repeating the current state keeps
    // the user's choice.
    void setPickingEnabled(bool enabled);

    void onAppEvent(kydAppEvent event) override;

    QMenu* getModeMenu() const { return mModeMenu; }
    QMenu* getComponentFieldsMenu() const { return mComponentFields; }
    QMenu* getInstanceFieldsMenu() const { return mInstanceFields; }

public slots:
    void onAttributeDictionaryChanged();
    void on_selectionTypeButton_clicked();
    void on_overlappedCheckBox_stateChanged(int state);
    void onMinVolumeChanged();
    void on_minimunRadiusSpinBox_editingFinished();
    void onActionTriggered();

private:
    void buildModeMenu();
    QAction* addModeEntry(QMenu& menu, const QString& text, int mode);
    QAction* findEntry(int mode, const QString& attribute) const;

    std::unique_ptr<Ui::PickingSelectorWidget> mForm;
    oxDMIApplication* mApplication;
    QMenu* mModeMenu = nullptr;
    QMenu* mComponentFields = nullptr;
    QMenu* mInstanceFields = nullptr;
    QActionGroup* mActionGroup = nullptr;
    bool mSwitchedOff = false;
    int mSavedMode = 0;
    bool mSavedOverlapped = false;
    QString mSavedAttribute;
};

} // namespace kyd
