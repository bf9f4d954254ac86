/*
 * Runs on its own thread, cuts the meshes under the root into jobs and hands them to the
 * scheduler. The pass flags choose between one flat list of meshes and a walk by the root's
 * children; both read all mesh sizes first, then visit the sorted items in spreading order. A job
 * is closed once its triangles exceed the configured minimum, and it takes its byte and mesh units
 * before it is submitted. The finished event is posted last, after every job.
 */
#include "simplification/scheduling/oxSceneGraphParser.h"

#include "simplification/scheduling/oxJobScheduler.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/nodes/oxNode.h"

#include <algorithm>

namespace ox {

using namespace MultiPassSimplification;

namespace {

// Sizes read before any job leaves; bytes orders the meshes, residentBytes is what a job asks of
// the budget.
struct MeshEntry {
    oxTriMesh* mesh;
    uint64_t bytes;         // vertex and index data
    uint64_t residentBytes; // of the buffers not in memory yet: what loading costs
    uint64_t triangles;
};

// Negative quantities count as zero, and a missing buffer adds nothing. With 100 vertices of 32
// bytes in memory and 300 indices not in memory, bytes is 3200 + 1200 = 4400 and residentBytes is
// 1200.
MeshEntry describe(oxTriMesh* mesh)
{
    MeshEntry entry{mesh, 0, 0, uint64_t(std::max(0, mesh->GetTriangleQuantity()))};
    if (const oxVertexBuffer* vertices = mesh->getVertexBuffer()) {
        const uint64_t bytes = uint64_t(std::max(0, vertices->GetVertexQuantity())) *
                               uint64_t(std::max(0, vertices->GetVertexSizeByte()));
        entry.bytes += bytes;
        if (!vertices->isCPUResident())
            entry.residentBytes += bytes;
    }
    if (const oxIndexBuffer* indices = mesh->getIndexBuffer()) {
        const uint64_t bytes = uint64_t(std::max(0, indices->GetIndexQuantity())) * 4;
        entry.bytes += bytes;
        if (!indices->isCPUResident())
            entry.residentBytes += bytes;
    }
    return entry;
}

// Every triangle mesh under the spatial, nodes walked through all their children.
void collectMeshes(oxSpatial* spatial, std::vector<MeshEntry>& out)
{
    if (!spatial)
        return;
    if (spatial->IsDerived(oxTriMesh::TYPE)) {
        out.push_back(describe(static_cast<oxTriMesh*>(spatial)));
        return;
    }
    if (spatial->IsDerived(oxNode::TYPE)) {
        auto* node = static_cast<oxNode*>(spatial);
        for (int i = 0; i < node->getNbChildren(); ++i)
            collectMeshes(node->getChild(i), out);
    }
}

void sortByBytes(std::vector<MeshEntry>& meshes)
{
    // Stable, so meshes of equal size keep their tree order.
    std::stable_sort(meshes.begin(), meshes.end(),
                     [](const MeshEntry& a, const MeshEntry& b) { return a.bytes < b.bytes; });
}

} // namespace

void oxSceneGraphParser::run()
{
    if (mScheduler->parameters().mFlags & mDumpMeshFiles)
        parseGroups();
    else
        parseFlat();
    // The delta is zero, so this event carries only the finished mark; it is sent even when no job
    // was made.
    mScheduler->postPendingChange(0, true);
}

void oxSceneGraphParser::parseFlat()
{
    // Everything is read before the first job leaves: from then on the
    // scheduler thread may change the tree.
    std::vector<MeshEntry> meshes;
    collectMeshes(mRoot, meshes);
    sortByBytes(meshes);
    // The limit counts indices, three per triangle: with a minimum of 1000 it is 3000, so meshes
    // of 600 and 400 triangles leave the job open and one more triangle closes it. A minimum of
    // zero acts as one.
    const uint64_t limit = 3 * uint64_t(std::max(1u, mScheduler->parameters().mMinNoTrianglesPerJob));
    std::vector<std::vector<MeshEntry>> jobs(1);
    uint64_t indices = 0;
    for (const MeshEntry& entry : meshes) {
        jobs.back().push_back(entry);
        indices += 3 * entry.triangles;
        if (indices > limit) {
            jobs.emplace_back();
            indices = 0;
        }
    }
    // Either there were no meshes or the last one closed its job, which leaves an empty job at the
    // end that must not be submitted.
    if (jobs.back().empty())
        jobs.pop_back();
    for (size_t j : spreadingOrder(jobs.size())) {
        auto* job = new SimplificationJob;
        uint64_t bytes = 0;
        for (const MeshEntry& entry : jobs[j]) {
            job->entries.emplace_back(reinterpret_cast<uintptr_t>(entry.mesh), nullptr);
            bytes += entry.residentBytes;
        }
        // One acquisition per job, clamped to the budget: taking units mesh by
        // mesh could wait for ever on a job larger than the budget.
        mScheduler->acquireJobUnits(*job, bytes, uint32_t(job->entries.size()));
        mScheduler->submit(job);
    }
}

void oxSceneGraphParser::parseGroups()
{
    if (!mRoot || !mRoot->IsDerived(oxNode::TYPE))
        return;
    auto* root = static_cast<oxNode*>(mRoot);
    const PassParameters& parameters = mScheduler->parameters();
    const bool secondPass = !(parameters.mFlags & mFirstPass);
    const std::string folder = parameters.mUtf8OutputDirectory ? *parameters.mUtf8OutputDirectory : std::string();

    struct Child {
        int index;
        oxSpatial* spatial;
        uint64_t triangles;
        std::vector<MeshEntry> meshes;
    };
    std::vector<Child> children;
    for (int i = 0; i < root->getNbChildren(); ++i) {
        Child child{i, root->getChild(i), 0, {}};
        collectMeshes(child.spatial, child.meshes);
        // A child without meshes gets no group, but the others keep their own child index, which
        // goes into the file name.
        if (child.meshes.empty())
            continue;
        for (const MeshEntry& entry : child.meshes)
            child.triangles += entry.triangles;
        sortByBytes(child.meshes);
        children.push_back(std::move(child));
    }
    std::stable_sort(children.begin(), children.end(),
                     [](const Child& a, const Child& b) { return a.triangles < b.triangles; });

    const uint64_t limit = std::max(1u, parameters.mMinNoTrianglesPerJob);
    auto* pending = new SimplificationJob;
    uint64_t pendingBytes = 0, pendingTriangles = 0;
    // Submits what has been gathered and starts an empty job, so a submitted job is never added to
    // again.
    auto flush = [&]() {
        mScheduler->acquireJobUnits(*pending, pendingBytes, uint32_t(pending->entries.size()));
        mScheduler->submit(pending);
        pending = new SimplificationJob;
        pendingBytes = pendingTriangles = 0;
    };
    for (size_t c : spreadingOrder(children.size())) {
        Child& child = children[c];
        // Stays null in the first pass, where meshes of children visited one after the other may
        // share a job.
        OutputGroup* group = nullptr;
        if (secondPass) {
            // The meshes gathered so far belong to groups that hold slots: they
            // must be on their way before this group waits for a slot, or the
            // slots could never come back.
            if (mScheduler->limits().mMaxOpenGroups != 0 && !pending->entries.empty())
                flush();
            group = new OutputGroup;
            // Set before any mesh of the group leaves, because its first job may be done while the
            // rest are still being gathered.
            group->meshCount = uint32_t(child.meshes.size());
            group->reserved = uint32_t(child.index);
            group->node = child.spatial;
            group->flags = mFlags;
            group->path = (mFlags & 2) ? pathInsideFolder(folder, "data.veb")
                                       : pathInsideFolder(folder, groupFileName(size_t(child.index),
                                                                                child.spatial->GetName()));
            mScheduler->acquireGroupSlot();
        }
        for (size_t m : spreadingOrder(child.meshes.size())) {
            const MeshEntry& entry = child.meshes[m];
            pending->entries.emplace_back(reinterpret_cast<uintptr_t>(entry.mesh), group);
            pendingBytes += std::min<uint64_t>(entry.residentBytes, mScheduler->byteBudget());
            pendingTriangles += entry.triangles;
            // A job may end in the middle of a child, so one group can be spread over several
            // jobs.
            if (pendingTriangles > limit)
                flush();
        }
    }
    // Meshes without triangles still finish their group.
    if (!pending->entries.empty())
        flush();
    // A flush leaves a new job behind, so the one deleted here is empty and was never submitted.
    delete pending;
}

} // namespace ox
