#pragma once

#include "viewer/KydViewerApi.h"

#include <QtCore/QObject>

#include <cstdint>
#include <vector>

namespace kyd {

class oxDMIApplication;

// An application-wide filter for two keys, whatever widget has the focus.
// Escape cancels an active search of the main window's search box. Holding
// Tab shows the selection on its own: X-ray off and, when something is
// selected, every instance ghosted; releasing Tab puts the instance states
// and X-ray back. Tab therefore never moves the keyboard focus anywhere in
// the application. GUI thread only.
class KYD_VIEWER_API KeyPressWatcher : public QObject {
    Q_OBJECT
public:
    // Installs itself on the Qt application, which must exist; the
    // application object is not owned.
    explicit KeyPressWatcher(oxDMIApplication* application);
    ~KeyPressWatcher() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // Does nothing while the renderer shows the hidden or the ghosted
    // instances, and when the preview is already in that state.
    void setGhostPreview(bool on);
    bool isGhostPreview() const { return mGhostPreview; }

private:
    bool cancelActiveSearch();

    oxDMIApplication* mApplication;
    std::vector<uint64_t> mSavedStates;
    bool mSavedXRay = false;
    bool mGhostPreview = false;
};

} // namespace kyd
