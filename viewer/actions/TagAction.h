#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAction.h"

namespace kyd {

class oxDMIApplication;

// Opens the identity card's tag editor, ready for a new tag.
class KYD_VIEWER_API TagAction : public kydAction {
    Q_OBJECT
public:
    explicit TagAction(oxDMIApplication* application);

public slots:
    void onTriggered();

private:
    oxDMIApplication* mApplication;
};

} // namespace kyd
