#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAppEventListener.h"

#include <QtCore/QObject>

#include <array>
#include <cstddef>

namespace kyd {

class ViewerApp;
class kydAction;

// The File and Edit menus' document actions (new, open, import, save, save
// as, the side panel's visibility), wired to the document controller. They
// are usable only while the application is idle: asking to save a modified
// project in the middle of a load would offer a save that cannot start.
// Made by the document controller among its workflows, deleted while the
// main window and the action manager still exist. GUI thread only.
class KYD_VIEWER_API IllustrateWorkFlow : public QObject, public kydAppEventListener {
    Q_OBJECT
public:
    static constexpr size_t kActionCount = 6;

    // Registers itself for application events; the controller must outlive it.
    explicit IllustrateWorkFlow(ViewerApp* controller);
    ~IllustrateWorkFlow() override;

    void onAppEvent(kydAppEvent event) override;

    // In creation order: New, Open, Import, Save, PanelVisibilityAction,
    // Save as. Owned, also one whose name the action manager refused.
    const std::array<kydAction*, kActionCount>& getActions() const { return mActions; }

public slots:
    // Shows the main window's side panel when hidden and hides it when shown.
    void onPanelAction();

private:
    void createActions();

    ViewerApp* mController = nullptr;
    std::array<kydAction*, kActionCount> mActions{};
};

} // namespace kyd
