/*
 * Builds a flat tree of geometry clones, simplifies it on a worker thread and hands the outcome to
 * whoever polls. setSourceNode counts the visible instances, walks the scene and keeps the clones
 * in mNode. startSimplification then stores the tree and file names for runImplementation, which
 * calls the library, saves the result and sets mState. updateSimplification takes that state once
 * and has the tree applied. The tree pointer, file names and state pass between the two threads
 * under the job mutex.
 */
#include "kernel/model/SimplifyThread.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/KydClearMetadataVisitor.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/RendererMetaData.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxBaseGeometry.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "simplification/core/oxInstanceCounterMetadata.h"
#include "simplification/multipass/oxMultiPassSimplification.h"
#include "system/oxDirUtils.h"
#include "system/oxLog.h"
#include "system/oxSystemUtils.h"

#include <QtCore/QThread>

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>
#include <thread>

namespace kyd {

namespace {

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

} // namespace

// What one build of the tree remembers while it walks.
struct SimplifyThread::Collection {
    // Set once a clone has been made, so a scene whose geometries all fail to clone counts as
    // empty.
    bool found = false;
    int collected = 0;
    // Geometries are told apart by their pair of buffers, not by their own address, so two that
    // share both are collected once.
    std::set<std::pair<const ox::oxIndexBuffer*, const ox::oxVertexBuffer*>> seen;
    // Keyed by instance count: clones drawn equally often share one metadata object.
    std::map<int, ox::oxPointer<ox::oxInstanceCounterMetadata>> counters;
};

SimplifyThread::SimplifyThread(oxDMIApplication* application, uint64_t ramBudget, const std::vector<float>& ratios)
    : mProgress(std::make_unique<SimplifyProgress>()), mApplication(application), mRamBudget(ramBudget),
      mRatios(ratios)
{}

SimplifyThread::~SimplifyThread()
{
    // Asking for cancellation first means the join need not wait for a full simplification.
    mProgress->cancelJob();
    // The run reads the members below: it ends before they go.
    stopThread();
    mNode = nullptr;
}

// Fills mVisibleInstanceCounts, indexed by component id. It has to run before each walk, because
// collectGeometries zeroes the entries as it uses them up.
void SimplifyThread::computeVisibleInstanceCounts()
{
    const oxDMDatabase& database = mApplication->getDMManager()->getDatabase();
    const oxDMDatabase::ComponentTable& components = database.getComponentDataMap();
    // Unused slots at the end are cut off: if slot 6 is the last one used, last becomes 7.
    uint64_t last = components.size();
    while (last > 0 && !components[last - 1].used)
        --last;
    mVisibleInstanceCounts.assign(last, 0);
    if (last == 0)
        return;

    // The live state words are what the active view shows.
    const std::vector<uint64_t>* states = &mApplication->getInstanceState();
    for (uint64_t component = 1; component < last; ++component) {
        if (!components[component].used)
            continue;
        const std::vector<oxDMInstanceId>& ids =
            database.getComponentInstanceIds(oxDMComponentId(uint32_t(component)), false);
        int count = int(ids.size());
        if (states)
            for (const oxDMInstanceId id : ids)
                if (id.id / 16 < states->size() && (((*states)[id.id / 16] >> ((id.id % 16) * 4)) & 1))
                    --count;
        mVisibleInstanceCounts[component] = count;
    }
}

// The caller must take ownership of the returned node, even of the empty one that comes with found
// being false.
ox::oxNode* SimplifyThread::buildSimplificationNode(ox::oxSpatial* root, bool& found)
{
    computeVisibleInstanceCounts();
    Collection collection;
    auto* output = new ox::oxNode;
    // With inside true, the root skips the instance lookup, so an instance id on the root itself
    // cannot filter the tree.
    collectGeometries(root, output, true, 1, collection);
    found = collection.found;
    return output;
}

// Walks depth first and attaches each new clone below output, flat whatever its depth in the
// scene. The count travels down from the nearest node with an instance id to the geometries under
// it.
void SimplifyThread::collectGeometries(ox::oxSpatial* spatial, ox::oxNode* output, bool inside, int count,
                                       Collection& collection)
{
    // Culling mode 1 ends the walk here, for this spatial and everything below it.
    if (!spatial || spatial->getCullingMode() == 1)
        return;
    auto* source = ox::oxStaticCast<ox::oxBaseGeometry>(spatial);
    if (!inside && !source) {
        const auto* metadata =
            ox::oxStaticCast<const RendererMetaData>(spatial->findMetadata(RendererMetaData::MetadataTypeId));
        const uint32_t id = metadata ? metadata->getInstanceId().id : 0;
        if (id != 0) {
            const oxDMDatabase::InstanceTable& instances =
                mApplication->getDMManager()->getDatabase().getInstanceDataMap();
            // An id outside the table or on an unused slot gives component 0, whose count is zero,
            // so that branch is dropped.
            const uint32_t component =
                id < instances.size() && instances[id].used ? instances[id].componentId.id : 0;
            // Each component goes in once, through the first of its visible
            // instances, carrying how many times it is drawn.
            count = component < mVisibleInstanceCounts.size() ? mVisibleInstanceCounts[component] : 0;
            if (count == 0)
                return;
            // With three visible instances, the first goes on with count 3 and leaves 0 here, so
            // the other two stop at the test above.
            mVisibleInstanceCounts[component] = 0;
        }
    }

    if (source) {
        const auto key = std::make_pair(static_cast<const ox::oxIndexBuffer*>(source->getIndexBuffer()),
                                        static_cast<const ox::oxVertexBuffer*>(source->getVertexBuffer()));
        if (!collection.seen.insert(key).second)
            return;
        ox::oxRttiInterface* cloned = nullptr;
        // A failed Clone may still have left an object, which is deleted; deleting null does
        // nothing.
        if (!source->Clone(cloned)) {
            delete cloned;
            return;
        }
        ox::oxPointer<ox::oxBaseGeometry> clone(static_cast<ox::oxBaseGeometry*>(cloned));
        collection.found = true;
        clone->setMaterialState(nullptr, false);
        clone->setTextureState(nullptr, false);
        // The library's threads copy the clone's metadata: none of it may be
        // an object the scene shares, whose plain reference count the GUI
        // thread moves meanwhile. Only the instance id travels, in a copy.
        const auto* own =
            ox::oxStaticCast<const RendererMetaData>(source->findMetadata(RendererMetaData::MetadataTypeId));
        // Clearing has to come before the setMetadata calls below, whose objects it would
        // otherwise strip again.
        KydClearMetadataVisitor clear;
        ox::oxSceneGraphVisitor(clear).apply(clone.get());
        if (own) {
            auto* copy = new RendererMetaData;
            copy->setInstanceId(own->getInstanceId());
            clone->setMetadata(copy);
        }
        if (count > 1) {
            ox::oxPointer<ox::oxInstanceCounterMetadata>& counter = collection.counters[count];
            if (!counter)
                counter = new ox::oxInstanceCounterMetadata(uint32_t(count));
            clone->setMetadata(counter.get());
        }
        const ox::oxVertexBuffer* vertices = source->getVertexBuffer();
        const ox::oxIndexBuffer* indices = source->getIndexBuffer();
        // One textured geometry with a coordinate set turns the flag on for the whole tree and
        // ends the search. It stays on through later builds until clearTextureCoordinatesUse.
        if (source->getTextureState() && !mUseTextureCoordinates && vertices) {
            const ox::oxAttributes& layout = vertices->GetAttributes();
            for (int set = 0; set <= layout.GetMaxTCoords() && !mUseTextureCoordinates; ++set)
                mUseTextureCoordinates = layout.HasTCoord(set);
        }
        clone->SetName(source->GetName());
        // Only where the data lies travels: the library reads it back itself.
        if (indices) {
            // Created with zero indices, the buffer gets its quantity and offset set explicitly so
            // that it still describes the source's range.
            auto* empty = new ox::oxIndexBuffer(0, indices->GetIndexType());
            indices->copyStreamInfo(*empty);
            empty->SetIndexQuantity(indices->GetIndexQuantity());
            empty->SetOffset(indices->GetOffset());
            clone->setIndexBuffer(empty);
        }
        if (vertices) {
            // The vertex layout goes along with the stream location, since the bytes mean nothing
            // without it.
            auto* empty = new ox::oxVertexBuffer;
            vertices->copyVertexFormat(empty);
            vertices->copyStreamInfo(*empty);
            clone->setVertexBuffer(empty);
        }
        // The source's parents are not in the new tree, so its world transform also becomes the
        // clone's local one.
        clone->editLocalTransform(false) = source->getWorldTransform();
        clone->editWorldTransform(false) = source->getWorldTransform();
        auto* holder = new ox::oxNode;
        // Holders are numbered from 1 in each build: 1.veb, 2.veb and so on.
        holder->SetName(std::to_string(++collection.collected) + ".veb");
        output->attachChild(holder);
        holder->attachChild(clone.get());
        return;
    }

    auto* node = ox::oxStaticCast<ox::oxNode>(spatial);
    if (!node)
        return;
    // Levels already simplified are never simplified again.
    if (node->IsDerived(ox::oxLODNode::TYPE)) {
        // Only child 0 is followed; a node without children adds nothing.
        if (node->getNbChildren() > 0)
            collectGeometries(node->getChild(0), output, false, count, collection);
        return;
    }
    // Children are visited with inside false, so a nested node with an instance id replaces count
    // by that of its own component; the two are not multiplied.
    for (int i = 0; i < node->getNbChildren(); ++i)
        collectGeometries(node->getChild(i), output, false, count, collection);
}

ox::oxNode* SimplifyThread::setSourceNode(ox::oxSpatial* root)
{
    bool found = false;
    ox::oxPointer<ox::oxNode> tree(buildSimplificationNode(root, found));
    // With nothing found, the empty tree dies with the local pointer. Otherwise mNode keeps it
    // alive, and the raw pointer returned is good only as long as something holds the tree.
    mNode = found ? tree : ox::oxPointer<ox::oxNode>();
    return mNode.get();
}

void SimplifyThread::startSimplification(ox::oxNode* node, const QString& resultFile, const QString& dataFile,
                                         const QString& workFolder)
{
    // All that the run copies is stored before the hand-over, under the same mutex the run takes
    // to read it.
    std::lock_guard<std::mutex> lock(jobMutex());
    mResultPending = true;
    mProgress->enableJob();
    mResultFile = resultFile;
    mDataFile = dataFile;
    mWorkFolder = workFolder;
    mNode = node;
    // A null node is handed over too: the run returns at once, and a later poll reports that there
    // was nothing to simplify.
    mState = node ? SIMPLIFICATION_RUNNING : SIMPLIFICATION_NOTHING_TO_SIMPLIFY;
    handOverLocked();
}

void SimplifyThread::failRun(const QString& resultFile, const QString& dataFile, const QString& workFolder)
{
    oxDMManager* manager = mApplication->getDMManager();
    // The files are removed before the mutex is taken, so a poll is not held up by disk work, and
    // the state is set only after the cleanup.
    ox::oxDirUtils::ClearFolderUtf8(utf8(workFolder), false);
    manager->removeFromCache(resultFile, 0);
    ox::oxDirUtils::RemoveFileUtf8(utf8(dataFile));
    std::lock_guard<std::mutex> lock(jobMutex());
    // A cancelled run arrives here like a failed one; the cancel flag decides which of the two is
    // reported.
    mState = mProgress->shouldCancel() ? SIMPLIFICATION_CANCELED : SIMPLIFICATION_FAILED;
    mNode = nullptr;
}

void SimplifyThread::runImplementation()
{
    ox::oxPointer<ox::oxNode> node;
    QString resultFile, dataFile, workFolder;
    {
        std::lock_guard<std::mutex> lock(jobMutex());
        // The local pointer and string copies serve the whole run, so the mutex is not held during
        // the long work.
        node = mNode;
        resultFile = mResultFile;
        dataFile = mDataFile;
        workFolder = mWorkFolder;
    }
    if (!node)
        return;

    const std::string workPath = utf8(workFolder);
    const std::string dataPath = utf8(dataFile);
    if (!ox::oxDirUtils::MkpathUtf8(workPath) || !ox::oxDirUtils::DirExistsUtf8(workPath)) {
        failRun(resultFile, dataFile, workFolder);
        return;
    }

    ox::oxPointer<ox::oxVertexBuffer> weights(ox::MultiPassSimplification::CreateDefaultWeights(
        mUseTextureCoordinates ? ox::MultiPassSimplification::NormalsAndTCoords()
                               : ox::MultiPassSimplification::NormalsOnly()));
    ox::MultiPassSimplification::tSimplificationAttributes settings =
        ox::MultiPassSimplification::CreateDefaultSimplificationAttributes();
    settings.mWeights = weights.get();
    // These settings point at local strings, which must outlive the simplifyMeshes call.
    settings.mUtf8DumpFile = &dataPath;
    settings.mUtf8OutputDirectory = &workPath;
    settings.mProgressNotifier = mProgress.get();
    settings.mDumpReadBufferSize = mRamBudget;
    settings.mMaxLoadedBytes = 16777216;
    // Leaves two threads free but never asks for fewer than one: 8 gives 6, and 2 gives 1.
    settings.mNoThreads = uint32_t(std::max(1, QThread::idealThreadCount() - 2));
    settings.mMaxLoadedMeshes = 0;
    settings.mMinNoTrianglesPerJob = 10000;
    settings.mDoNotStreamAlreadyStreamedNodes = 1;
    settings.mSingleOutputFile = 1;

    bool succeeded = false;
    try {
        // The node passed in is also the one saved and applied afterwards. An eInvalidMesh code
        // still counts as success, while an exception leaves succeeded false and so ends in
        // failRun.
        const uint32_t code = ox::MultiPassSimplification::simplifyMeshes(node.get(), mRatios, settings, false);
        succeeded = code == 0 || code == ox::MultiPassSimplification::eInvalidMesh;
    } catch (const std::exception& error) {
        const char* text = error.what();
        std::cout << "Simplification exception " << (text && *text ? text : "Unknown exception") << std::endl;
    } catch (...) {
        std::cout << "Simplification exception Unknown exception" << std::endl;
    }
    if (!succeeded) {
        failRun(resultFile, dataFile, workFolder);
        return;
    }

    oxDMManager* manager = mApplication->getDMManager();
    ox::oxDirUtils::RemoveFileUtf8(dataPath);
    const std::string resultPath = resultFile.toLocal8Bit().toStdString();
    if (!ox::oxIoManager::edit().editMeshManager().saveMesh(ox::oxPointer<ox::oxObject>(node.get()), resultPath,
                                                             nullptr, ox::oxVariantMapImpl(), false)) {
        if (ox::oxLog::msInstance)
            ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
                << "Failed to save simplification file";
        manager->removeFromCache(resultFile, 0);
        std::lock_guard<std::mutex> lock(jobMutex());
        mState = SIMPLIFICATION_SAVE_FAILED;
        mNode = nullptr;
    }
    ox::oxDirUtils::ClearFolderUtf8(workPath, false);
    if (ox::oxDirUtils::FileExistsUtf8(utf8(resultFile)))
        manager->addCacheFile(utf8(resultFile));

    std::lock_guard<std::mutex> lock(jobMutex());
    // A failed save also gets this far, and the test keeps its state from being overwritten.
    if (mState == SIMPLIFICATION_RUNNING)
        mState = SIMPLIFICATION_APPLIED;
}

SimplificationResult SimplifyThread::updateSimplification()
{
    SimplificationResult state;
    ox::oxPointer<ox::oxNode> node;
    {
        std::lock_guard<std::mutex> lock(jobMutex());
        // Without a pending result, or while the thread is busy, the state is returned as it
        // stands and nothing is consumed.
        if (!mResultPending || !isIdle())
            return mState;
        mResultPending = false;
        state = mState;
        // Holding the tree locally lets the model manager apply it after the mutex is released.
        node = mNode;
    }
    oxDMManager* manager = mApplication->getDMManager();
    if (state != SIMPLIFICATION_APPLIED) {
        // Any other outcome empties the ratios, so they must be set again before another run.
        mRatios.clear();
    } else if (node) {
        if (ox::oxLog::msInstance)
            ox::oxLogObject(ox::oxLogType::DEBUG, "", ox::oxLog::msInstance, nullptr) << "Replacing with data";
        manager->applySimplificationResult(node.get());
    }
    // Sent for failed and cancelled runs as well, despite the event's name.
    mApplication->sendAppEvent(kydAppEventSimplificationApplied);
    std::lock_guard<std::mutex> lock(jobMutex());
    mState = SIMPLIFICATION_IDLE;
    mNode = nullptr;
    return state;
}

void SimplifyThread::cancelSimplification()
{
    mProgress->cancelJob();
    // Waits without holding the job mutex, which the run needs to store its outcome. The pending
    // result is left in place, so the next poll still reports it.
    while (!isIdle())
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    std::lock_guard<std::mutex> lock(jobMutex());
    mNode = nullptr;
}

} // namespace kyd
