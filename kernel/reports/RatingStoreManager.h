#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QObject>

#include <cstdint>

namespace kyd {

class oxDMIApplication;

// Remembers across runs whether the user rated the application in the
// platform's store, in the per-user setting "store/state". Listens to the
// store's ratingDone through a queued connection. GUI thread only.
class KYD_KERNEL_API RatingStoreManager : public QObject {
    Q_OBJECT
public:
    enum State : int32_t {
        NotAsked = 0,
        // A rating was asked for and not given.
        NotRated = 2,
        // Final: later answers change nothing.
        Rated = 3
    };

    // The application is not owned. Starts from the stored state.
    explicit RatingStoreManager(oxDMIApplication* application);
    ~RatingStoreManager() override;

    State getState() const { return mState; }

protected slots:
    void onRatingDone(bool rated);

protected:
    void updateState() {}
    void initRatingStoreManager() {}

private:
    // Writes the setting only when the state changes.
    void updateState(State state);

    oxDMIApplication* mApplication;
    State mState = NotAsked;
};

} // namespace kyd
