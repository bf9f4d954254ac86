#pragma once

#include "viewer/KydViewerApi.h"

class QWidget;

namespace kyd {

class oxDMIApplication;

// One tool of the illustrate tool bar: a panel shown while the tool is the
// active one, and the object the tool switches on and off. The panel starts
// hidden; a concrete tool deletes it, except a tool that is its own panel.
class KYD_VIEWER_API IllustrateToolInterface {
public:
    IllustrateToolInterface(oxDMIApplication* application, QWidget* widget);
    virtual ~IllustrateToolInterface();
    IllustrateToolInterface(const IllustrateToolInterface&) = delete;
    IllustrateToolInterface& operator=(const IllustrateToolInterface&) = delete;

    virtual void activate() {}
    virtual void deactivate() {}
    // Null for a tool whose panel is not part of the program yet.
    QWidget* getWidget() const { return mWidget; }

protected:
    oxDMIApplication* mApplication;
    QWidget* mWidget;
};

} // namespace kyd
