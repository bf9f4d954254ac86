/*
 * Declares an action that keeps just the application pointer, which must stay valid as long as a
 * trigger can arrive.
 */
#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAction.h"

namespace kyd {

class oxDMIApplication;

// Opens the Materials tool.
class KYD_VIEWER_API MaterialEditorAction : public kydAction {
    Q_OBJECT
public:
    explicit MaterialEditorAction(oxDMIApplication* application);

public slots:
    void onTriggered();

private:
    oxDMIApplication* mApplication;
};

} // namespace kyd
