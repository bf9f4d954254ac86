#pragma once

#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "system/oxProgressNotifier.h"

namespace ox::meshdrivers {

// Walks refuse every further node once the notifier asks to cancel, and the
// functor remembers it: a cancelled writer has left its file incomplete and
// must report the save as failed.
class oxCancellableFunctor : public oxSceneGraphVisitor::Functor {
public:
    explicit oxCancellableFunctor(oxProgressNotifierInterface* notifier) : mNotifier(notifier) {}

    bool acceptObject(oxSpatial*) override
    {
        if (mNotifier && mNotifier->shouldCancel()) {
            mCancelled = true;
            return false;
        }
        return true;
    }

    bool cancelled() const { return mCancelled; }
    // Malformed data met during the walk (an index outside its vertices).
    bool failed() const { return mFailed; }
    void setFailed() { mFailed = true; }

protected:
    oxProgressNotifierInterface* mNotifier;

private:
    bool mCancelled = false;
    bool mFailed = false;
};

} // namespace ox::meshdrivers
