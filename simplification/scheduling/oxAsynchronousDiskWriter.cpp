/*
 * Takes items from one queue and writes either a job's cost lists or a finished group's mesh file.
 * Each handled item ends with an event posted to the scheduler, which then releases the job or
 * unloads the group. Failures do not stop the thread; they gather in an atomic mask that the
 * scheduler reads at the end of the pass.
 */
#include "simplification/scheduling/oxAsynchronousDiskWriter.h"

#include "simplification/records/oxCostDumpFile.h"
#include "simplification/scheduling/oxJobScheduler.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxBaseGeometry.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/oxLog.h"
#include "system/oxStringUtils.h"
#include "system/oxVariant.h"

namespace ox {

using namespace MultiPassSimplification;

// The thread must be joined before the queue is drained. Only groups are deleted here: the jobs of
// leftover items are still owned by the scheduler's job map.
oxAsynchronousDiskWriter::~oxAsynchronousDiskWriter()
{
    mQueue.stop();
    waitThread();
    for (const Item& item : mQueue.drain())
        delete item.group;
}

void oxAsynchronousDiskWriter::run()
{
    Item item{};
    while (mQueue.pop(item)) {
        if (item.group)
            writeBatchFile(item.group);
        else
            writeCostLists(item.job, item.record);
    }
}

void oxAsynchronousDiskWriter::writeCostLists(SimplificationJob* job, JobRecord* record)
{
    std::fstream* stream = mScheduler->dumpStream();
    const auto canceled = [this]() { return mScheduler->isCanceled(); };
    for (MeshJobSlot& slot : record->slots) {
        if (stream)
            mErrors |= writeCostSection(*stream, slot.costList, canceled, slot.dumpCursor);
        slot.ownedList.reset();
        slot.costList = nullptr;
    }
    // Must come last: the scheduler deletes the job and its record on this event. It is posted
    // after a cancel or a failed write too, or the job would stay pending.
    mScheduler->postReleaseJob(job, true);
}

namespace {

// A geometry whose two buffers can be read back from their own source file.
bool alreadyStreamed(const oxBaseGeometry& geometry)
{
    const oxVertexBuffer* vertices = geometry.getVertexBuffer();
    const oxIndexBuffer* indices = geometry.getIndexBuffer();
    return vertices && indices && !vertices->getResourceFilePath().empty() &&
           !indices->getResourceFilePath().empty();
}

// The owning pointers keep the geometry and its parent alive while the geometry is out of the
// tree.
struct Detached {
    oxPointer<oxSpatial> geometry;
    oxPointer<oxNode> parent;
    int index;
};

// Empties the child's slot instead of removing it, so the stored indices and this loop stay valid.
// Only children are detached: a group whose node is itself a geometry is still saved.
void detachStreamed(oxSpatial* spatial, std::vector<Detached>& out)
{
    if (!spatial || !spatial->IsDerived(oxNode::TYPE))
        return;
    auto* node = static_cast<oxNode*>(spatial);
    for (int i = 0; i < node->getNbChildren(); ++i) {
        oxSpatial* child = node->getChild(i);
        if (!child)
            continue;
        if (child->IsDerived(oxBaseGeometry::TYPE) && alreadyStreamed(*static_cast<oxBaseGeometry*>(child))) {
            out.push_back({child, node, i});
            node->setChild(i, nullptr);
        } else {
            detachStreamed(child, out);
        }
    }
}

} // namespace

void oxAsynchronousDiskWriter::writeBatchFile(OutputGroup* group)
{
    {
        // Saving reads and re-points buffers that meshes of other groups may
        // share with the loader.
        oxScopedLock<oxMutex> lock(&mScheduler->bufferLock());
        oxPointer<oxSpatial> node = group->node;
        std::vector<Detached> detached;
        if (group->flags & 1)
            detachStreamed(node.get(), detached);
        bool saved = !node; // an erased mesh leaves nothing to write
        // A node with an empty path skips the save and is reported below as a mesh that could not
        // be dumped.
        if (node && !group->path.empty()) {
            const std::string path =
                oxStringUtils::convertCharset(group->path, oxStringUtils::CHARSET_UTF8, oxStringUtils::CHARSET_SYSTEM);
            saved = oxIoManager::edit().editMeshManager().saveMesh(oxPointer<oxObject>(node.get()), path, nullptr,
                                                                   oxVariantMapImpl{}, (group->flags & 2) != 0);
        }
        if (!saved) {
            oxLogObject(oxLogType::DEBUG, "", oxLog::msInstance, nullptr)
                << "writeBatchFile fail to save file " << group->path;
            group->result |= eDumpMeshError;
            mErrors |= eDumpMeshError;
        }
        // Runs after a failed save as well, so the scene gets back every geometry before the
        // scheduler walks the group to unload it.
        for (auto it = detached.rbegin(); it != detached.rend(); ++it)
            it->parent->setChild(it->index, it->geometry.get());
    }
    // The block above has ended, so the lock and this thread's references are gone before the
    // scheduler's thread touches the group.
    mScheduler->postUnloadGroup(group);
}

} // namespace ox
