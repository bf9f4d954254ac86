/*
 * Folds nested groups of weighted steps into one progress value and tells subclasses when that
 * value changes. Calls that move progress edit the innermost group, the last in mGroups, then run
 * update, which recomputes the value from the inside out and calls onProgressChanged. An operation
 * opens a group, enters its steps with changeCurrentStep, reports within each and ends the group;
 * a group opened inside a step subdivides that step. The group closer ends a group on scope exit,
 * and the proxy puts the same calls behind a mutex.
 */
#include "system/oxProgressNotifier.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace ox {

// The check keeps a negative count from becoming a huge size; the empty list it gives instead is
// opened by oxProgressNotifier as a single step.
void oxProgressNotifierInterface::beginStepGroup(int count, double maxProgress, oxProgressNotifierGroupCloser* closer)
{
    beginStepGroupWeights(std::vector<double>(count > 0 ? static_cast<std::size_t>(count) : 0, 1.0), maxProgress,
                          closer);
}

// ---------------------------------------------------------------- oxProgressNotifier

oxProgressNotifier::oxProgressNotifier(const bool* externalCancel, const oxProgressNotifierInterface* parent)
    : mExternalCancel(externalCancel ? externalCancel : &mNoExternalCancel), mParent(parent)
{
    // Virtual calls made while the base is constructed stop at this class, so this first
    // notification never reaches a subclass's onProgressChanged.
    resetNotifier();
}

void oxProgressNotifier::onProgressChanged(float)
{}

void oxProgressNotifier::update()
{
    // With no group left, the operation counts as complete.
    double f = 1.0;
    if (!mGroups.empty()) {
        const StepGroup& inner = mGroups.back();
        f = inner.progress / inner.maxProgress;
        // Each pass maps a fraction of a step to a fraction of its group, which is the fraction of
        // the enclosing step. Progress 5 of 10 in step 2 of four equal steps gives 0.5 * 0.25 +
        // 0.5 = 0.625; if that group lies in step 1 of two, the result is 0.625 * 0.5 + 0.5 =
        // 0.8125. The progress stored in outer groups is not read while an inner one is open.
        for (auto it = mGroups.rbegin(); it != mGroups.rend(); ++it)
            f = f * it->weights[it->currentStep] + it->offsets[it->currentStep];
    }
    // Compared at the stored precision: most values (0.1, 2/3) are no floats,
    // and the same progress set twice must notify once.
    const float progress = static_cast<float>(f);
    if (progress != mGlobalProgress.load(std::memory_order_relaxed)) {
        mGlobalProgress.store(progress, std::memory_order_relaxed);
        onProgressChanged(progress);
    }
}

void oxProgressNotifier::resetNotifier()
{
    mGroups.clear();
    // No fresh group yields -1, so the update that follows notifies even if the value was already
    // 0 before the reset.
    mGlobalProgress.store(-1.0f, std::memory_order_relaxed);
    beginStepGroup(1, 1.0, nullptr);
    mInternalCancel = false;
    update();
}

bool oxProgressNotifier::shouldCancel() const
{
    // Any one source is enough, and a parent asks its own parent in turn. Clearing the internal
    // flag therefore does not resume a job stopped by the external flag or by a parent.
    return mInternalCancel || *mExternalCancel || (mParent && mParent->shouldCancel());
}

void oxProgressNotifier::setInternalCancelFlag(bool cancel)
{
    mInternalCancel = cancel;
}

void oxProgressNotifier::beginStepGroupWeights(const std::vector<double>& weights, double maxProgress,
                                               oxProgressNotifierGroupCloser* closer)
{
    // The closer ends the group it held before the new one exists, so that it
    // never closes the group being opened.
    if (closer)
        closer->setNotifier(this);

    StepGroup group;
    double sum = 0.0;
    for (double weight : weights)
        sum += weight;
    // Weights 1 and 3 become 0.25 and 0.75 with offsets 0 and 0.25. A shorter list, or a sum that
    // is not positive, becomes one full step, so a group never has empty vectors and the sum is
    // never a zero divisor.
    if (weights.size() >= 2 && sum > 0.0) {
        double offset = 0.0;
        for (double weight : weights) {
            const double normalised = weight / sum;
            group.weights.push_back(normalised);
            group.offsets.push_back(offset);
            offset += normalised;
        }
    } else {
        group.weights.push_back(1.0);
        group.offsets.push_back(0.0);
    }
    // update divides by this value, so it has to stay above 0.
    group.maxProgress = maxProgress > 0.0 ? maxProgress : 1.0;
    mGroups.push_back(std::move(group));
    update();
}

void oxProgressNotifier::endStepGroup()
{
    if (mGroups.empty())
        return;
    mGroups.pop_back();
    // The step that held the ended group now counts as done; otherwise the value would fall back
    // to where that step began. Its index stays the same, so the caller still has to move on with
    // changeCurrentStep.
    if (!mGroups.empty())
        mGroups.back().progress = mGroups.back().maxProgress;
    update();
}

void oxProgressNotifier::changeCurrentStep(double maxProgress, std::uint64_t stepIndex)
{
    if (mGroups.empty())
        return;
    StepGroup& inner = mGroups.back();
    inner.maxProgress = maxProgress > 0.0 ? maxProgress : 1.0;
    inner.progress = 0.0;
    // An index past the end selects the last step. The subtraction cannot wrap, because a group
    // has at least one weight.
    inner.currentStep = std::min<std::uint64_t>(stepIndex, inner.weights.size() - 1);
    update();
}

void oxProgressNotifier::setCurrentStepMaxProgress(double maxProgress)
{
    if (mGroups.empty())
        return;
    StepGroup& inner = mGroups.back();
    inner.maxProgress = maxProgress > 0.0 ? maxProgress : 1.0;
    inner.progress = 0.0;
    update();
}

// Gives values in the units of the current step, not the global fraction. Both arguments stay
// untouched when no group is open.
void oxProgressNotifier::getCurrentStepProgress(double& progress, double& maxProgress)
{
    if (mGroups.empty())
        return;
    progress = mGroups.back().progress;
    maxProgress = mGroups.back().maxProgress;
}

void oxProgressNotifier::setCurrentStepProgress(double progress)
{
    if (mGroups.empty())
        return;
    StepGroup& inner = mGroups.back();
    inner.progress = std::min(progress, inner.maxProgress);
    update();
}

void oxProgressNotifier::incrementCurrentStepProgress(double delta)
{
    if (mGroups.empty())
        return;
    StepGroup& inner = mGroups.back();
    // A negative delta can take progress back, but not below the start of the step.
    inner.progress = std::clamp(inner.progress + delta, 0.0, inner.maxProgress);
    update();
}

// ---------------------------------------------------------------- oxProgressNotifierConsoleView

oxProgressNotifierConsoleView::oxProgressNotifierConsoleView(const bool* externalCancel, int width)
    : oxProgressNotifier(externalCancel, nullptr), mWidth(width)
{
    // Draws the empty bar, since the notification sent during base construction did not reach this
    // class.
    onProgressChanged(getGlobalProgress());
}

void oxProgressNotifierConsoleView::onProgressChanged(float progress)
{
    // A width of 10 at progress 0.625 gives 6 filled cells and 62 percent.
    const int filled = static_cast<int>(std::floor(static_cast<float>(mWidth) * progress));
    const int percent = static_cast<int>(std::floor(progress * 100.0f));
    // Progress may change far more often than the whole percentage, and only the latter is worth a
    // write to the console.
    if (percent == mLastPercent)
        return;
    mLastPercent = percent;

    std::string bar = "\r[";
    for (int i = 0; i < mWidth; ++i)
        bar += i < filled ? '=' : ' ';
    // The trailing blanks cover the two characters by which "0/100" is shorter than "100/100" when
    // a reset redraws the line.
    bar += "] " + std::to_string(percent) + "/100  ";
    std::fputs(bar.c_str(), stdout);
    // The bar ends without a newline, so a line-buffered stdout would hold it back.
    std::fflush(stdout);
}

// ---------------------------------------------------------------- oxProgressNotifierThreadSafeProxy

oxProgressNotifierThreadSafeProxy::oxProgressNotifierThreadSafeProxy(oxProgressNotifierInterface* notifier)
    : mNotifier(notifier), mMutex(std::make_unique<oxMutex>())
{}

// The wrapped notifier is not deleted here; it belongs to the caller and must outlive the proxy.
oxProgressNotifierThreadSafeProxy::~oxProgressNotifierThreadSafeProxy() = default;

void oxProgressNotifierThreadSafeProxy::resetNotifier()
{
    oxMutexLocker locker(*mMutex);
    mNotifier->resetNotifier();
}

bool oxProgressNotifierThreadSafeProxy::shouldCancel() const
{
    // A worker can poll this while another thread holds the mutex, for instance during a slow
    // onProgressChanged.
    return mNotifier->shouldCancel();
}

void oxProgressNotifierThreadSafeProxy::setInternalCancelFlag(bool cancel)
{
    oxMutexLocker locker(*mMutex);
    mNotifier->setInternalCancelFlag(cancel);
}

void oxProgressNotifierThreadSafeProxy::beginStepGroupWeights(const std::vector<double>& weights, double maxProgress,
                                                              oxProgressNotifierGroupCloser* closer)
{
    // A closer already bound to this proxy calls back into endStepGroup below, which locks again
    // on the same thread, so the mutex has to allow that.
    oxMutexLocker locker(*mMutex);
    // Bind before opening (ending the closer's old group), so the new group
    // is later ended through the proxy.
    if (closer)
        closer->setNotifier(this);
    // Passing the closer on would end a group through the proxy again and leave it bound to the
    // unlocked notifier.
    mNotifier->beginStepGroupWeights(weights, maxProgress, nullptr);
}

void oxProgressNotifierThreadSafeProxy::endStepGroup()
{
    oxMutexLocker locker(*mMutex);
    mNotifier->endStepGroup();
}

void oxProgressNotifierThreadSafeProxy::changeCurrentStep(double maxProgress, std::uint64_t stepIndex)
{
    oxMutexLocker locker(*mMutex);
    mNotifier->changeCurrentStep(maxProgress, stepIndex);
}

void oxProgressNotifierThreadSafeProxy::setCurrentStepMaxProgress(double maxProgress)
{
    oxMutexLocker locker(*mMutex);
    mNotifier->setCurrentStepMaxProgress(maxProgress);
}

void oxProgressNotifierThreadSafeProxy::getCurrentStepProgress(double& progress, double& maxProgress)
{
    // One lock covers both values, so they belong to the same step.
    oxMutexLocker locker(*mMutex);
    mNotifier->getCurrentStepProgress(progress, maxProgress);
}

void oxProgressNotifierThreadSafeProxy::setCurrentStepProgress(double progress)
{
    oxMutexLocker locker(*mMutex);
    mNotifier->setCurrentStepProgress(progress);
}

void oxProgressNotifierThreadSafeProxy::incrementCurrentStepProgress(double delta)
{
    // Adding is a read followed by a write; the lock keeps increments from several threads from
    // being lost.
    oxMutexLocker locker(*mMutex);
    mNotifier->incrementCurrentStepProgress(delta);
}

float oxProgressNotifierThreadSafeProxy::getGlobalProgress() const
{
    // The lock also hides the -1 that oxProgressNotifier stores for a moment during a reset.
    oxMutexLocker locker(*mMutex);
    return mNotifier->getGlobalProgress();
}

// ---------------------------------------------------------------- oxProgressNotifierGroupCloser

oxProgressNotifierGroupCloser::~oxProgressNotifierGroupCloser()
{
    // endStepGroup ends whichever group is innermost, so closers must go in the reverse order of
    // their groups, and the notifier must still exist.
    if (mNotifier)
        mNotifier->endStepGroup();
}

void oxProgressNotifierGroupCloser::setNotifier(oxProgressNotifierInterface* notifier)
{
    if (mNotifier)
        mNotifier->endStepGroup();
    mNotifier = notifier;
}

void oxProgressNotifierGroupCloser::forgiveNotifier(bool endGroup)
{
    // With endGroup false the group stays open and the caller has to end it.
    if (mNotifier && endGroup)
        mNotifier->endStepGroup();
    mNotifier = nullptr;
}

// ---------------------------------------------------------------- oxProgressMonitorable

void oxProgressMonitorable::setProgressValue(float value)
{
    // The value is in units of the current step's maximum, which is 1 after a reset.
    if (mNotifier)
        mNotifier->setCurrentStepProgress(value);
}

void oxProgressMonitorable::resetProgressValue()
{
    // This drops all open groups and the internal cancel flag, not just the current step's
    // progress.
    if (mNotifier)
        mNotifier->resetNotifier();
}

} // namespace ox
