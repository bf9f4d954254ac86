#pragma once

#include "system/oxSystemApi.h"

#include "system/oxMutex.h"

#include <cstdint>
#include <list>
#include <memory>
#include <atomic>
#include <vector>

namespace ox {

class oxProgressNotifierGroupCloser;

// Progress of a long operation as nested groups of weighted steps, folded into
// one global value between 0 and 1, plus cancellation.
class OX_SYSTEM_API oxProgressNotifierInterface {
public:
    virtual ~oxProgressNotifierInterface() = default;

    virtual void resetNotifier() = 0;
    virtual bool shouldCancel() const = 0;
    virtual void setInternalCancelFlag(bool cancel) = 0;
    virtual void beginStepGroupWeights(const std::vector<double>& weights, double maxProgress,
                                       oxProgressNotifierGroupCloser* closer) = 0;
    virtual void endStepGroup() = 0;
    virtual void changeCurrentStep(double maxProgress, std::uint64_t stepIndex) = 0;
    virtual void setCurrentStepMaxProgress(double maxProgress) = 0;
    virtual void getCurrentStepProgress(double& progress, double& maxProgress) = 0;
    virtual void setCurrentStepProgress(double progress) = 0;
    virtual void incrementCurrentStepProgress(double delta) = 0;
    virtual float getGlobalProgress() const = 0;

    // count steps of equal weight (one step when count is 0 or less).
    void beginStepGroup(int count, double maxProgress, oxProgressNotifierGroupCloser* closer);
    void cancelJob() { setInternalCancelFlag(true); }
    void enableJob() { setInternalCancelFlag(false); }
};

// The standard notifier; subclasses display progress in onProgressChanged.
// Not locked: it belongs to the thread running the operation.
class OX_SYSTEM_API oxProgressNotifier : public oxProgressNotifierInterface {
public:
    // externalCancel: a flag owned by the caller, may be null; parent: a
    // notifier whose cancellation this one follows, may be null.
    explicit oxProgressNotifier(const bool* externalCancel = nullptr,
                                const oxProgressNotifierInterface* parent = nullptr);

    void resetNotifier() override;
    bool shouldCancel() const override;
    void setInternalCancelFlag(bool cancel) override;
    void beginStepGroupWeights(const std::vector<double>& weights, double maxProgress,
                               oxProgressNotifierGroupCloser* closer) override;
    void endStepGroup() override;
    void changeCurrentStep(double maxProgress, std::uint64_t stepIndex) override;
    void setCurrentStepMaxProgress(double maxProgress) override;
    void getCurrentStepProgress(double& progress, double& maxProgress) override;
    void setCurrentStepProgress(double progress) override;
    void incrementCurrentStepProgress(double delta) override;
    // Read by other threads (a GUI showing the progress of a load).
    float getGlobalProgress() const override { return mGlobalProgress.load(std::memory_order_relaxed); }

protected:
    virtual void onProgressChanged(float progress);

private:
    struct StepGroup {
        std::vector<double> weights; // sum to 1
        std::vector<double> offsets; // sum of the weights before each step
        std::uint64_t currentStep = 0;
        double maxProgress = 1.0; // always above 0
        double progress = 0.0;
    };

    void update();

    std::list<StepGroup> mGroups; // outermost first
    const bool* mExternalCancel;
    const oxProgressNotifierInterface* mParent;
    std::atomic<float> mGlobalProgress{0.0f};
    // Set by the thread that cancels while the worker polls it.
    std::atomic<bool> mInternalCancel{false};
    bool mNoExternalCancel = false;
};

// Progress bar on standard output: "\r[====      ] 42/100  ".
class OX_SYSTEM_API oxProgressNotifierConsoleView : public oxProgressNotifier {
public:
    oxProgressNotifierConsoleView(const bool* externalCancel, int width);

protected:
    void onProgressChanged(float progress) override;

private:
    int mWidth;
    int mLastPercent = -1;
};

// Serialises every call to a notifier shared by several threads.
class OX_SYSTEM_API oxProgressNotifierThreadSafeProxy : public oxProgressNotifierInterface {
public:
    explicit oxProgressNotifierThreadSafeProxy(oxProgressNotifierInterface* notifier);
    ~oxProgressNotifierThreadSafeProxy() override;

    void resetNotifier() override;
    bool shouldCancel() const override; // reads flags only: no lock
    void setInternalCancelFlag(bool cancel) override;
    void beginStepGroupWeights(const std::vector<double>& weights, double maxProgress,
                               oxProgressNotifierGroupCloser* closer) override;
    void endStepGroup() override;
    void changeCurrentStep(double maxProgress, std::uint64_t stepIndex) override;
    void setCurrentStepMaxProgress(double maxProgress) override;
    void getCurrentStepProgress(double& progress, double& maxProgress) override;
    void setCurrentStepProgress(double progress) override;
    void incrementCurrentStepProgress(double delta) override;
    float getGlobalProgress() const override;

private:
    oxProgressNotifierInterface* mNotifier;
    std::unique_ptr<oxMutex> mMutex; // locked from const members too
};

// Ends the step group it is bound to when it goes out of scope.
class OX_SYSTEM_API oxProgressNotifierGroupCloser {
public:
    oxProgressNotifierGroupCloser() = default;
    ~oxProgressNotifierGroupCloser();

    oxProgressNotifierGroupCloser(const oxProgressNotifierGroupCloser&) = delete;
    oxProgressNotifierGroupCloser& operator=(const oxProgressNotifierGroupCloser&) = delete;

    // Ends the group of the notifier bound so far, then binds this one.
    void setNotifier(oxProgressNotifierInterface* notifier);
    // Unbinds, ending the group first when endGroup is true.
    void forgiveNotifier(bool endGroup);
    oxProgressNotifierInterface* getNotifier() const { return mNotifier; }

private:
    oxProgressNotifierInterface* mNotifier = nullptr;
};

// Mix-in for objects that report progress through an optional notifier.
class OX_SYSTEM_API oxProgressMonitorable {
public:
    void setProgressNotifier(oxProgressNotifierInterface* notifier) { mNotifier = notifier; }
    oxProgressNotifierInterface* getProgressNotifier() const { return mNotifier; }
    void setProgressValue(float value);
    void resetProgressValue();

private:
    oxProgressNotifierInterface* mNotifier = nullptr;
};

} // namespace ox
