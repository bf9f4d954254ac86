#include "kernel/reports/RatingStoreManager.h"

#include "kernel/application/kydStoreInterface.h"
#include "kernel/application/oxDMIApplication.h"

#include <QtCore/QSettings>

namespace kyd {

namespace {
const QString kStateKey = QStringLiteral("store/state");
} // namespace

RatingStoreManager::RatingStoreManager(oxDMIApplication* application) : QObject(nullptr), mApplication(application)
{
    // Without the stored state a second run would write again what the first
    // wrote, and could even step back from a completed rating.
    if (mApplication)
        mState = static_cast<State>(mApplication->getSettings().value(kStateKey, int(NotAsked)).toInt());
    if (kydStoreInterface* store = mApplication ? mApplication->getStoreInterface() : nullptr)
        connect(store, &kydStoreInterface::ratingDone, this, &RatingStoreManager::onRatingDone,
                Qt::QueuedConnection);
}

RatingStoreManager::~RatingStoreManager() = default;

void RatingStoreManager::onRatingDone(bool rated)
{
    if (mState == Rated)
        return;
    updateState(rated ? Rated : NotRated);
}

void RatingStoreManager::updateState(State state)
{
    if (state == mState)
        return;
    mState = state;
    if (mApplication)
        mApplication->getSettings().setValue(kStateKey, int(state));
}

} // namespace kyd
