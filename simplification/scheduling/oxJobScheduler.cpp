/*
 * Runs one pass as an event loop on its own thread. The parser submits jobs, the loader fetches
 * their buffers, the pool runs their tasks and the writer stores results; each step returns as an
 * event, so the job map and the scene changes are handled on this one thread. Buffer use counts
 * are shared with the loader and guarded by mBufferMutex. mPending counts unfinished jobs and
 * groups, and the loop ends when the parser has finished and the count is zero.
 */
#include "simplification/scheduling/oxJobScheduler.h"

#include "simplification/scheduling/oxAsynchronousDiskWriter.h"
#include "simplification/scheduling/oxAsynchronousMeshLoader.h"
#include "simplification/scheduling/oxSceneGraphParser.h"
#include "simplification/scheduling/oxSimplificationTasks.h"
#include "simplification/scheduling/oxSimplificationThreadPool.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "simplification/singlemesh/oxSingleMeshSimplification.h"
#include "system/oxTimer.h"
#include "system/oxProgressNotifier.h"

#include <algorithm>
#include <iostream>

namespace ox {

using namespace MultiPassSimplification;

namespace impl {

namespace {
// One observer for the whole process. It receives positive byte counts when a pass loads a buffer
// and negative ones when that buffer is freed.
oxLoadObserver sObserver = nullptr;
void* sObserverUser = nullptr;
} // namespace

void setLoadObserver(oxLoadObserver observer, void* user)
{
    sObserver = observer;
    sObserverUser = user;
}

} // namespace impl

namespace {

void observe(int64_t bytes)
{
    if (impl::sObserver)
        impl::sObserver(bytes, impl::sObserverUser);
}

} // namespace

oxJobScheduler::oxJobScheduler(oxSpatial* root, const SchedulerLimits& limits, const PassParameters& parameters)
    : mRoot(root), mLimits(limits), mParameters(parameters)
{
    // A limit of 0 leaves its semaphore null, and every acquire and release tests for that, so
    // null means unlimited.
    if (limits.mMaxLoadedBytes != 0) {
        mByteBudget = uint32_t(std::min<uint64_t>(limits.mMaxLoadedBytes, 0x7FFFFFFF));
        mBytes = std::make_unique<oxSemaphore>(mByteBudget);
    }
    if (limits.mMaxLoadedMeshes != 0)
        mMeshes = std::make_unique<oxSemaphore>(limits.mMaxLoadedMeshes);
    if (limits.mMaxOpenGroups != 0)
        mGroups = std::make_unique<oxSemaphore>(limits.mMaxOpenGroups);
    mPool = std::make_unique<oxSimplificationThreadPool>(std::max(1u, limits.mNoThreads));
    const uint32_t parserFlags = (parameters.mFlags & mDoNotStreamAlreadyStreamedNodes ? 1u : 0u) |
                                 (parameters.mFlags & mSingleOutputFile ? 2u : 0u);
    mParser = std::make_unique<oxSceneGraphParser>(root, this, parserFlags);
    mLoader = std::make_unique<oxAsynchronousMeshLoader>(this);
    mWriter = std::make_unique<oxAsynchronousDiskWriter>(this);
}

// The event thread is joined first, then the helpers go, since they call back into the scheduler.
// Jobs and records go last because writer and pool hold raw pointers into them.
oxJobScheduler::~oxJobScheduler()
{
    mQueue.stop();
    waitThread();
    mLoader.reset();
    mWriter.reset();
    mParser.reset();
    mPool.reset();
    for (auto& [job, record] : mJobs)
        delete job;
    mJobs.clear();
}

bool oxJobScheduler::isCanceled() const
{
    return mParameters.mProgressNotifier && mParameters.mProgressNotifier->shouldCancel();
}

void oxJobScheduler::acquireJobUnits(SimplificationJob& job, uint64_t bytes, uint32_t meshes)
{
    // Clamped to the budget: a job larger than the whole budget waits for
    // the whole budget, never for more, and gives back what it took.
    if (mBytes) {
        // With a budget of 1000, a job of 2500 bytes takes 1000. The amount is kept in the job so
        // that releaseJob returns exactly that.
        job.byteUnits = uint32_t(std::min<uint64_t>(bytes, mByteBudget));
        if (job.byteUnits)
            mBytes->acquire(job.byteUnits);
    }
    if (mMeshes) {
        job.meshUnits = std::min(meshes, mLimits.mMaxLoadedMeshes);
        if (job.meshUnits)
            mMeshes->acquire(job.meshUnits);
    }
}

void oxJobScheduler::acquireGroupSlot()
{
    if (mGroups)
        mGroups->acquire(1);
}

void oxJobScheduler::submit(SimplificationJob* job)
{
    // Queued before the loader can see the job, so the loop counts the job before it meets any
    // event that ends it.
    postPendingChange(1, false);
    mLoader->push(job);
}

void oxJobScheduler::run()
{
    // The consumers are started before the parser, which is the source of the jobs.
    mPool->start();
    mLoader->startThread();
    mWriter->startThread();
    mParser->startThread();
    Event event{};
    while (mQueue.pop(event)) {
        switch (event.kind) {
        case 0:
            releaseJob(static_cast<SimplificationJob*>(event.pointer), event.extra != 0);
            break;
        case 1:
            onUnloadGroup(static_cast<OutputGroup*>(event.pointer));
            break;
        case 2:
            onJobLoaded(static_cast<SimplificationJob*>(event.pointer));
            break;
        case 3:
            // The low 32 bits hold the signed change and the bits above them the finished flag:
            // 0xFFFFFFFF is -1 and not finished, 0x100000000 is 0 and finished.
            onPendingChange(int32_t(uint32_t(event.extra)), (event.extra >> 32) != 0);
            break;
        case 4:
            onJobDone(static_cast<SimplificationJob*>(event.pointer));
            break;
        default:
            break;
        }
    }
}

// The finished flag stays set once seen. A count of zero alone proves nothing, because the parser
// may still submit more jobs.
void oxJobScheduler::onPendingChange(int32_t delta, bool finished)
{
    mFinished = mFinished || finished;
    mPending += delta;
    if (!mFinished || mPending != 0)
        return;
    // Every queued job, cost list and group is covered by mPending, so at zero the queues can be
    // stopped without dropping work.
    mParser->waitThread();
    mLoader->stop();
    mWriter->stop();
    mPool->stop();
    mLoader->waitThread();
    mWriter->waitThread();
    // The writer's failures belong to the pass: a cost list or a group that
    // could not be written is an error of the whole run.
    mResult |= mWriter->getErrors();
    // Makes the next pop in run return false, which ends the event loop.
    mQueue.stop();
}

// Counts one use per mesh; the caller holds mBufferMutex. A buffer shared by two meshes is loaded
// by the first, found resident by the second, and freed at the second release. The use is counted
// even when loading is canceled or fails, so that releaseBuffer stays balanced. A null buffer
// reports as resident.
void oxJobScheduler::retain(oxDynamicLoadingResource* buffer, bool& wasResident)
{
    wasResident = true;
    if (!buffer)
        return;
    BufferUse& use = mBuffers[buffer];
    ++use.users;
    wasResident = buffer->isCPUResident();
    if (wasResident || isCanceled())
        return;
    oxRendererInterface::LoadCPUData(buffer);
    if (buffer->isCPUResident()) {
        // Marks the data as the pass's own to free; buffers that were resident before are left
        // loaded.
        use.loadedByPass = true;
        use.bytes = buffer->getCPUSize();
        observe(int64_t(use.bytes));
    }
}

void oxJobScheduler::releaseBuffer(oxDynamicLoadingResource* buffer)
{
    const auto it = buffer ? mBuffers.find(buffer) : mBuffers.end();
    if (it == mBuffers.end())
        return;
    // Another mesh, perhaps of another job, still reads this buffer.
    if (--it->second.users > 0)
        return;
    if (it->second.loadedByPass && buffer->isCPUResident()) {
        oxRendererInterface::DeleteCPUData(buffer, false);
        // The data may survive the delete call, so the bytes are reported as freed only when they
        // are really gone. The size noted at load is used so that both reports match.
        if (!buffer->isCPUResident())
            observe(-int64_t(it->second.bytes));
    }
    // With the entry gone, unloadSubtree is free to drop this buffer.
    mBuffers.erase(it);
}

void oxJobScheduler::loadJobBuffers(SimplificationJob& job)
{
    oxScopedLock<oxMutex> lock(&mBufferMutex);
    for (size_t i = 0; i < job.entries.size(); ++i) {
        oxTriMesh* mesh = job.mesh(i);
        bool vertices = true, indices = true;
        retain(mesh->getVertexBuffer(), vertices);
        retain(mesh->getIndexBuffer(), indices);
        // The two low bits of the aligned mesh pointer carry the residency to the event thread:
        // bit 0 is set when the vertices were not resident, bit 1 when the indices were not.
        // onJobLoaded reads the bits and strips them before it asks for the mesh.
        job.entries[i].first = reinterpret_cast<uintptr_t>(mesh) | (vertices ? 0 : 1) | (indices ? 0 : 2);
    }
}

void oxJobScheduler::onJobLoaded(SimplificationJob* job)
{
    oxTimer timer(true);
    std::unique_ptr<JobRecord>& record = mJobs[job];
    if (!record)
        record = std::make_unique<JobRecord>();
    record->job = job;
    record->slots.clear();
    record->slots.resize(job->entries.size());
    const bool firstPass = mParameters.mFlags & mFirstPass;
    for (size_t i = 0; i < job->entries.size(); ++i) {
        MeshJobSlot& slot = record->slots[i];
        const uintptr_t word = job->entries[i].first;
        slot.vertexBufferWasResident = (word & 1) ? 0 : 1;
        slot.indexBufferWasResident = (word & 2) ? 0 : 1;
        job->entries[i].first = word & ~uintptr_t(3);
        oxTriMesh* mesh = job->mesh(i);
        // A mesh without an entry keeps null thresholds, and applyOutput then leaves it unchanged.
        if (!firstPass && mParameters.mCostThresholdMap) {
            const auto it = mParameters.mCostThresholdMap->find(mesh);
            if (it != mParameters.mCostThresholdMap->end()) {
                slot.thresholds = &it->second;
                slot.output.mMeshData.resize(it->second.size());
            }
        } else if (firstPass && mParameters.mDumpableEdgeCostMap) {
            // When dumping, the slot owns the list, so its memory can go as soon as it is written;
            // otherwise the list lives in the pass's map. Pointers into either std::map stay valid
            // while later jobs add entries.
            slot.ownedList = std::make_unique<CostList>();
            slot.costList = slot.ownedList.get();
            slot.dumpCursor = &(*mParameters.mDumpableEdgeCostMap)[mesh];
        } else if (firstPass && mParameters.mEdgeCostMap) {
            slot.costList = &(*mParameters.mEdgeCostMap)[mesh];
        }
    }
    if (firstPass) {
        record->loadMs = double(timer.getElapsedMs());
        record->task = std::make_unique<oxFirstSimplificationTask>(this, record.get(), mParameters.mWeights,
                                                                   mParameters.mProgressNotifier);
    } else {
        record->task = std::make_unique<oxSecondSimplificationTask>(this, record.get(), mParameters.mWeights,
                                                                    mParameters.mProgressNotifier);
    }
    // The pool gets a raw pointer; the record owns the task until onJobDone resets it.
    mPool->addTask(record->task.get());
}

// Gives back the buffers and budget units of a job, and with erase also deletes the job and its
// record. It ends by lowering mPending, which can shut the pass down.
void oxJobScheduler::releaseJob(SimplificationJob* job, bool erase)
{
    {
        oxScopedLock<oxMutex> lock(&mBufferMutex);
        for (size_t i = 0; i < job->entries.size(); ++i) {
            oxTriMesh* mesh = job->mesh(i);
            releaseBuffer(mesh->getVertexBuffer());
            releaseBuffer(mesh->getIndexBuffer());
        }
    }
    if (mBytes && job->byteUnits)
        mBytes->release(job->byteUnits);
    if (mMeshes && job->meshUnits)
        mMeshes->release(job->meshUnits);
    // Zeroed so that another release of the same job cannot return the units twice.
    job->byteUnits = job->meshUnits = 0;
    if (erase) {
        mJobs.erase(job);
        delete job;
    }
    onPendingChange(-1, false);
}

void oxJobScheduler::onJobDone(SimplificationJob* job)
{
    const auto it = mJobs.find(job);
    if (it == mJobs.end())
        return;
    JobRecord& record = *it->second;
    record.task.reset();
    // Every mesh's own failure belongs to the pass result.
    for (const MeshJobSlot& slot : record.slots)
        mResult |= slot.output.mResult;
    if (mParameters.mFlags & mFirstPass) {
        // The cost lists are still needed, so the job stays pending until the writer posts its
        // release.
        if (mParameters.mDumpStream)
            mWriter->pushCostLists(job, &record);
        else
            releaseJob(job, true);
        return;
    }
    // Offsets the decrement inside releaseJob, which could otherwise end the pass before the
    // groups are handled. For a last job with one group to write, the count goes 1, 2, 1, then 2
    // for the group, 1 at the end of this method and 0 in onUnloadGroup.
    mPending += 1;
    // Must precede applyOutput: buffers are released through the mesh's current pointers, and
    // applyOutput may exchange those. The record is kept because its outputs are still to be
    // applied.
    releaseJob(job, false);
    const bool canceled = isCanceled();
    const bool meshFiles = mParameters.mFlags & mDumpMeshFiles;
    std::vector<OutputGroup*> finished;
    for (size_t i = 0; i < job->entries.size(); ++i) {
        oxTriMesh* mesh = job->mesh(i);
        OutputGroup* group = job->entries[i].second;
        mResult |= applyOutput(mesh, record.slots[i]);
        if (!group)
            continue;
        // A group whose node is the mesh itself must follow the replacement, or the old mesh would
        // be written. An erased mesh leaves a null node.
        if (group->node.get() == mesh && mReplacements.count(mesh))
            group->node = mReplacements[mesh];
        // A group's meshes may be spread over several jobs; the job that brings the last one
        // finishes the group.
        if (++group->done == group->meshCount)
            finished.push_back(group);
    }
    // Only now may the writer take the groups: until here this thread still
    // held references into them (reference counts are not atomic).
    mReplacements.clear();
    for (OutputGroup* group : finished) {
        // Read before the push, since afterwards the writer may change or hand back the group.
        mResult |= group->result;
        if (meshFiles && !canceled) {
            mPending += 1;
            mWriter->pushGroup(group);
        } else {
            if (meshFiles)
                mResult |= eCanceled;
            // Without mesh files the result lives only in memory, so its buffers must stay loaded.
            if (meshFiles)
                unloadSubtree(group->node.get());
            freeGroup(group);
        }
    }
    mJobs.erase(it);
    delete job;
    onPendingChange(-1, false);
}

// Puts one mesh's new levels into the scene and notes in mReplacements what now stands for the
// mesh: the mesh itself with new buffers, a level-of-detail node, or null when it was erased.
// Returns result bits.
uint32_t oxJobScheduler::applyOutput(oxTriMesh* mesh, MeshJobSlot& slot)
{
    if (isCanceled())
        return eCanceled;
    // Nothing was ranked for this mesh: it stays as it is.
    if (!slot.thresholds || slot.output.mMeshData.empty())
        return 0;
    std::vector<oxPointer<oxTriMesh>> results;
    SingleMeshSimplification::BuildMeshesFromMeshData(mesh, slot.output, results);
    const bool keepOriginal = mParameters.mFlags & mKeepOriginalData;
    oxNode* parent = mesh->editParent() && mesh->editParent()->IsDerived(oxNode::TYPE)
                         ? static_cast<oxNode*>(mesh->editParent())
                         : nullptr;
    // A single level needs no extra node: the mesh object stays in the scene and only its buffers
    // change.
    if (results.size() == 1 && !keepOriginal) {
        if (!results[0]) {
            if (parent)
                parent->removeChild(mesh);
            mReplacements[mesh] = nullptr;
            return 0;
        }
        if (mesh->getVertexBuffer() != results[0]->getVertexBuffer())
            mesh->setVertexBuffer(results[0]->getVertexBuffer());
        if (mesh->getIndexBuffer() != results[0]->getIndexBuffer())
            mesh->setIndexBuffer(results[0]->getIndexBuffer());
        mReplacements[mesh] = mesh;
        return 0;
    }
    oxPointer<oxLODNode> lod = new oxLODNode;
    // Keeps the mesh alive when its parent's slot is emptied below, also when the original is not
    // attached as a level.
    oxPointer<oxTriMesh> hold = mesh;
    const int index = parent ? parent->getChildIndex(mesh) : -1;
    if (parent)
        parent->setChild(index, nullptr);
    int level = 0;
    if (keepOriginal)
        lod->attachLODChild(level++, mesh);
    // The level number advances only for attached children, so empty results leave no gap: with
    // the original kept, results of 500, 0 and 100 triangles become levels 1 and 2.
    for (const oxPointer<oxTriMesh>& result : results)
        if (result && result->GetTriangleQuantity() > 0)
            lod->attachLODChild(level++, result.get());
    // Reached only when the original is not kept and every result is null or empty. The slot was
    // emptied above, so it is removed by index; the mesh can no longer be found in it.
    if (level == 0) {
        std::cout << "Warning, the simplification process has fully erased a geometry (" << mesh->GetName() << ")"
                  << std::endl;
        if (parent)
            parent->removeChildAt(index);
        mReplacements[mesh] = nullptr;
        return 0;
    }
    // With no parent node there is no slot for the new node, so its children are detached again
    // and the pass reports an error.
    if (!parent) {
        lod->removeAllChildren();
        return eUnspecifiedError;
    }
    parent->setChild(index, lod.get());
    mReplacements[mesh] = lod.get();
    return 0;
}

// Drops the CPU data of every geometry below the node, using its own stack instead of recursion. A
// null node, left by an erased mesh, is ignored.
void oxJobScheduler::unloadSubtree(oxSpatial* spatial)
{
    if (!spatial)
        return;
    // Keeps the loader from starting to use a buffer between the lookup in mBuffers and the
    // deletion.
    oxScopedLock<oxMutex> lock(&mBufferMutex);
    const bool force = mParameters.mFlags & mForceFreeCPUData;
    std::vector<oxSpatial*> stack{spatial};
    while (!stack.empty()) {
        oxSpatial* current = stack.back();
        stack.pop_back();
        if (current->IsDerived(oxNode::TYPE)) {
            auto* node = static_cast<oxNode*>(current);
            for (int i = 0; i < node->getNbChildren(); ++i)
                if (oxSpatial* child = node->getChild(i))
                    stack.push_back(child);
        } else if (current->IsDerived(oxBaseGeometry::TYPE)) {
            auto* geometry = static_cast<oxBaseGeometry*>(current);
            // A buffer a loaded job still reads stays.
            for (oxDynamicLoadingResource* buffer : {static_cast<oxDynamicLoadingResource*>(geometry->getIndexBuffer()),
                                                     static_cast<oxDynamicLoadingResource*>(geometry->getVertexBuffer())})
                if (buffer && !mBuffers.count(buffer))
                    oxRendererInterface::DeleteCPUData(buffer, force);
        }
    }
}

// Returns the slot taken by acquireGroupSlot, which may wake a caller waiting to open another
// group.
void oxJobScheduler::freeGroup(OutputGroup* group)
{
    if (mGroups)
        mGroups->release(1);
    delete group;
}

void oxJobScheduler::onUnloadGroup(OutputGroup* group)
{
    unloadSubtree(group->node.get());
    freeGroup(group);
    // Matches the increment made when the group was pushed to the writer. It must come last, as it
    // may end the pass.
    onPendingChange(-1, false);
}

} // namespace ox
