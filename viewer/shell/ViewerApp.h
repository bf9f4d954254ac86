#pragma once

#include "viewer/KydViewerApi.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <memory>

class QUndoStack;
class QUndoCommand;

namespace kyd {

class PluginManager;

// The viewer's document and command-line controller: the undo stack, the
// unsaved-changes bookkeeping, open, import, save and reset, the command line
// and the messages of a second start. GUI thread only.
class KYD_VIEWER_API ViewerApp : public QObject {
    Q_OBJECT
public:
    static constexpr int kUndoLimit = 50;

    explicit ViewerApp(PluginManager* app);
    ~ViewerApp() override;

    PluginManager* getPluginManager() const { return mApp; }
    QUndoStack* getUndoStack() const { return mUndoStack.get(); }

private:
    PluginManager* mApp = nullptr;
    std::unique_ptr<QUndoStack> mUndoStack;
};

} // namespace kyd
