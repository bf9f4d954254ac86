#pragma once

#include "kernel/kydKernelApi.h"
#include "kernel/loading/WorkThread.h"
#include "kernel/model/SimplificationResult.h"

#include "scenegraph/core/oxPointer.h"
#include "system/oxProgressNotifier.h"

#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace ox {
class oxIndexBuffer;
class oxNode;
class oxSpatial;
class oxVertexBuffer;
} // namespace ox


namespace kyd {

class oxDMIApplication;

// The progress and cancellation of one run. The GUI thread cancels and reads
// the progress while the library's threads report and ask: both go through
// atomics.
class KYD_KERNEL_API SimplifyProgress : public ox::oxProgressNotifier {
public:
    bool shouldCancel() const override { return mCancel.load(std::memory_order_acquire); }
    void setInternalCancelFlag(bool cancel) override { mCancel.store(cancel, std::memory_order_release); }
    float getGlobalProgress() const override { return mProgress.load(std::memory_order_relaxed); }

protected:
    void onProgressChanged(float progress) override { mProgress.store(progress, std::memory_order_relaxed); }

private:
    std::atomic<bool> mCancel{false};
    std::atomic<float> mProgress{0.0f};
};

// The model manager's background simplifier: collects every distinct
// visible geometry of the models once into a tree of its own (the data stays
// in the geometries' stream files), runs the out-of-core simplifier over it
// and saves the result into the cache of converted files; the GUI thread
// polls for the outcome and applies it. Everything but the run itself
// happens on the GUI thread; the run reads the tree, the ratios, the budget
// and the texture flag, which the GUI thread changes only while the thread
// is idle.
class KYD_KERNEL_API SimplifyThread : public WorkThread {
public:
    SimplifyThread(oxDMIApplication* application, uint64_t ramBudget, const std::vector<float>& ratios);
    // Cancels the run, then joins the thread.
    ~SimplifyThread() override;

    // A new tree of clones of the distinct visible geometries below root;
    // found tells whether there was any.
    ox::oxNode* buildSimplificationNode(ox::oxSpatial* root, bool& found);
    // Builds the tree and keeps it; null, keeping nothing, when no geometry was found.
    ox::oxNode* setSourceNode(ox::oxSpatial* root);
    // Hands the tree (null for "nothing to simplify") and the run's file
    // names to the thread.
    void startSimplification(ox::oxNode* node, const QString& resultFile, const QString& dataFile,
                             const QString& workFolder);
    // The outcome of the run, taken once: a successful tree is applied by
    // the model manager, the application is told, and the state goes back to
    // idle. 5 while running.
    SimplificationResult updateSimplification();
    // Blocks until the library has stopped.
    void cancelSimplification();
    ox::oxProgressNotifierInterface* getProgress() const { return mProgress.get(); }

    const std::vector<float>& getRatios() const { return mRatios; }
    void setRatios(const std::vector<float>& ratios) { mRatios = ratios; }
    uint64_t getRamBudget() const { return mRamBudget; }
    void setRamBudget(uint64_t bytes) { mRamBudget = bytes; }
    bool usesTextureCoordinates() const { return mUseTextureCoordinates; }
    void clearTextureCoordinatesUse() { mUseTextureCoordinates = false; }
    // Per component id: visible instances not yet collected by the last build.
    const std::vector<int>& getVisibleInstanceCounts() const { return mVisibleInstanceCounts; }
    ox::oxNode* getNode() const { return mNode.get(); }

protected:
    void runImplementation() override;

private:
    struct Collection;

    void computeVisibleInstanceCounts();
    void collectGeometries(ox::oxSpatial* spatial, ox::oxNode* output, bool inside, int count,
                           Collection& collection);
    void failRun(const QString& resultFile, const QString& dataFile, const QString& workFolder);

    ox::oxPointer<ox::oxNode> mNode;
    std::unique_ptr<SimplifyProgress> mProgress;
    QString mResultFile;
    QString mDataFile;
    QString mWorkFolder;
    oxDMIApplication* mApplication;
    uint64_t mRamBudget;
    std::vector<float> mRatios;
    SimplificationResult mState = SIMPLIFICATION_IDLE;
    std::vector<int> mVisibleInstanceCounts;
    bool mResultPending = false;
    bool mUseTextureCoordinates = false;
};

} // namespace kyd
