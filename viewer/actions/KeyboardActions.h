#pragma once

#include "viewer/KydViewerApi.h"

#include <QtWidgets/QAction>

namespace kyd {

class oxDMIApplication;

// Keys without a menu entry, added to the main window's widgets rather than
// registered by name. GUI thread only; the application object is not owned.

// An arrow key walks the scene tree, but only while the tree is enabled and
// the tree or the 3D window has the keyboard focus: elsewhere (the search
// field, a spin box) the arrows keep their own meaning.
class KYD_VIEWER_API KeyboardAction : public QAction {
    Q_OBJECT
public:
    KeyboardAction(oxDMIApplication* app, int key);

    int getKey() const { return mKey; }

public slots:
    void onTriggered();

private:
    int mKey;
    oxDMIApplication* mApplication;
};

class KYD_VIEWER_API KeyUpAction : public KeyboardAction {
    Q_OBJECT
public:
    explicit KeyUpAction(oxDMIApplication* app);
};

class KYD_VIEWER_API KeyDownAction : public KeyboardAction {
    Q_OBJECT
public:
    explicit KeyDownAction(oxDMIApplication* app);
};

class KYD_VIEWER_API KeyLeftAction : public KeyboardAction {
    Q_OBJECT
public:
    explicit KeyLeftAction(oxDMIApplication* app);
};

class KYD_VIEWER_API KeyRightAction : public KeyboardAction {
    Q_OBJECT
public:
    explicit KeyRightAction(oxDMIApplication* app);
};

// Delete undoes what the shown space is about: hides in the normal space,
// shows in the hidden-objects space, unghosts in the ghosted-objects space,
// through the registered action of that name.
class KYD_VIEWER_API KeyDeleteAction : public QAction {
    Q_OBJECT
public:
    explicit KeyDeleteAction(oxDMIApplication* app);

public slots:
    void onTriggered();

private:
    oxDMIApplication* mApplication;
};

} // namespace kyd
