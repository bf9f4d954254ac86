#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAppEventListener.h"
#include "kernel/database/oxDMInstanceId.h"

#include <QtCore/QObject>

#include <cstdint>
#include <vector>

namespace kyd {

class oxDMIApplication;

// An application-wide filter for two keys, whatever widget has the focus.
// Escape cancels an active search of the main window's search box. Holding
// Tab shows the selection on its own: X-ray off and, when something is
// selected, every instance ghosted; releasing Tab takes back only the
// ghosting the preview added and puts X-ray back, so that what was hidden,
// shown or loaded meanwhile stays. Tab therefore never moves the keyboard
// focus anywhere in the application. GUI thread only.
class KYD_VIEWER_API KeyPressWatcher : public QObject, public kydAppEventListener {
    Q_OBJECT
public:
    // Installs itself on the Qt application, which must exist, and listens to
    // the application object, which is not owned and must outlive it.
    explicit KeyPressWatcher(oxDMIApplication* application);
    ~KeyPressWatcher() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // Does nothing while the renderer shows the hidden or the ghosted
    // instances, and when the preview is already in that state.
    void setGhostPreview(bool on);
    bool isGhostPreview() const { return mGhostPreview; }

    // Ghosting the user changed while Tab is held: what was ghosted then
    // stays ghosted after the release, and what was unghosted shows ghosted
    // with the rest until then.
    void onInstancesGhosted(const std::vector<oxDMInstanceId>& ids, bool ghosted);
    // The instances ghosted only by the preview, ascending: unghosted to the
    // user, who undoes a command made meanwhile to that state.
    std::vector<oxDMInstanceId> getPreviewGhosted() const;

    // A load started while Tab is held: the ids of the saved words may name
    // other instances by the release, which then leaves the states alone.
    void onAppEvent(kydAppEvent event) override;

private:
    bool cancelActiveSearch();
    void removePreviewGhosting();

    oxDMIApplication* mApplication;
    // Per word, the ghosted bits the preview set (instances not ghosted
    // before it).
    std::vector<uint64_t> mAddedGhosting;
    bool mSavedXRay = false;
    bool mGhostPreview = false;
};

} // namespace kyd
