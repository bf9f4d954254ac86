/*
 * Simplifies a scene in two scheduler passes. simplifyMeshes turns the ratios into scene-wide
 * removal counts, the first pass collects collapse costs in memory or in a dump file, and
 * selectCostThresholds derives from both the removals per mesh that the second pass receives. The
 * cost maps, thresholds and dump stream belong to simplifyMeshes and are lent to the passes by
 * pointer, so they must outlive them. When no ratio asks for a removal, neither pass runs. The
 * functions at the end build attribute layouts and default weights.
 */
#include "simplification/multipass/oxMultiPassSimplification.h"

#include "simplification/core/oxInstanceCounterMetadata.h"
#include "simplification/multipass/oxCostThresholds.h"
#include "simplification/records/oxCostDumpFile.h"
#include "simplification/scheduling/oxJobScheduler.h"
#include "simplification/scheduling/oxSimplificationJobs.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/nodes/oxTriangleCountVisitor.h"
#include "system/oxLog.h"
#include "system/oxProgressNotifier.h"
#include "system/oxStringUtils.h"
#include "system/oxTimer.h"
#include "system/oxVariant.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <new>
#include <sstream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ox::MultiPassSimplification {

namespace {

oxLogObject debug()
{
    return oxLogObject(oxLogType::DEBUG, "", oxLog::msInstance, nullptr);
}

// Paths in the settings are UTF-8, while the file stream and the mesh manager are given the
// system's character set.
std::string toSystemPath(const std::string& utf8)
{
    return oxStringUtils::convertCharset(utf8, oxStringUtils::CHARSET_UTF8, oxStringUtils::CHARSET_SYSTEM);
}

// Hands back to the system the pages that a finished pass freed. Each worker
// thread, the loader and the writer allocate from their own glibc heap, and a
// program that sets a large top pad (the kernel does, for its document
// threads) keeps every such heap's freed pages resident: after the first
// pass, each heap still held a whole job's working memory while the cost
// selection read its cursors on top of it.
void releaseFreedMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

// Runs one pass; exceptions of the calling thread become result bits.
uint32_t runPass(oxSpatial* subtree, const SchedulerLimits& limits, const PassParameters& parameters,
                 const char* name)
{
    try {
        uint32_t result = 0;
        {
            // The inner scope destroys the scheduler before releaseFreedMemory runs, so that the
            // memory it held can be handed back too.
            oxJobScheduler scheduler(subtree, limits, parameters);
            scheduler.startThread();
            scheduler.waitThread();
            result = scheduler.getResult();
        }
        releaseFreedMemory();
        return result;
    } catch (const std::bad_alloc& e) {
        oxLogObject(oxLogType::CRITICAL, "", oxLog::msInstance, nullptr)
            << "Out of memory during " << name << " " << (e.what() ? e.what() : "Unknown exception");
        // This handler has to stand before the one for std::exception, the base class of
        // bad_alloc, or running out of memory would be reported as an unspecified error.
        return eOutOfMemory;
    } catch (const std::exception& e) {
        oxLogObject(oxLogType::CRITICAL, "", oxLog::msInstance, nullptr)
            << "Exception " << name << " " << (e.what() ? e.what() : "Unknown exception");
        return eUnspecifiedError;
    } catch (...) {
        oxLogObject(oxLogType::CRITICAL, "", oxLog::msInstance, nullptr) << "Unknown exception during " << name;
        return eUnspecifiedError;
    }
}

// Both passes get their flags from here and differ in mFirstPass alone. An output directory that
// is set but empty counts as none.
uint32_t passFlags(bool first, const tSimplificationAttributes& settings, bool keepOriginal, bool forceFree)
{
    uint32_t flags = first ? uint32_t(mFirstPass) : 0u;
    if (settings.mUtf8OutputDirectory && !settings.mUtf8OutputDirectory->empty())
        flags |= mDumpMeshFiles;
    if (keepOriginal)
        flags |= mKeepOriginalData;
    if (forceFree)
        flags |= mForceFreeCPUData;
    if (settings.mDoNotStreamAlreadyStreamedNodes)
        flags |= mDoNotStreamAlreadyStreamedNodes;
    if (settings.mSingleOutputFile)
        flags |= mSingleOutputFile;
    return flags;
}

} // namespace

// Turns ratios into numbers of triangles to remove from K. A ratio up to 1 is the share to keep, a
// larger one the number of triangles to keep, and zero or less removes all. With K = 1000, the
// ratios 0.25, 200 and 0 give 750, 800 and 1000.
std::vector<uint64_t> removalCounts(const std::vector<float>& ratios, uint64_t K, bool& keepOriginal)
{
    std::vector<uint64_t> counts;
    for (float r : ratios) {
        // Written as a negation so that NaN, which fails every comparison, lands here as well.
        if (!(r > 0)) {
            counts.push_back(K);
        } else if (r <= 1) {
            // Single precision, kept to 32 bits (through 64: a float beyond
            // 2^32 has no 32-bit conversion).
            const uint64_t keep = uint64_t(uint32_t(uint64_t(std::trunc(float(K) * r))));
            // float(K) can round up past K: 16777219 becomes 16777220, so ratio 1 would keep one
            // triangle more than there are. The test gives 0 there instead of letting the unsigned
            // subtraction wrap.
            counts.push_back(keep < K ? K - keep : 0);
        } else {
            // The comparison comes before the conversion because a float too large for 64 bits has
            // no defined integer value. An infinite ratio thus keeps all K.
            const uint64_t keep = double(r) >= double(K) ? K : std::min<uint64_t>(K, uint64_t(std::trunc(r)));
            counts.push_back(K - keep);
        }
    }
    // The threshold selection needs ascending levels, and equal ones would only repeat a level.
    // Positions in the result therefore no longer match positions in ratios.
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    // A count of 0 is the unsimplified mesh, which is passed on as a flag and not as a level. With
    // K = 1000, the ratios 1 and 0.5 leave {500} and set keepOriginal. The flag is never cleared
    // here, so the caller must initialise it.
    if (!counts.empty() && counts.front() == 0) {
        counts.erase(counts.begin());
        keepOriginal = true;
    }
    return counts;
}

// Writes one file for each direct child that is a node with children. A null root, or one that is
// not a node, has nothing to write and counts as success.
bool saveUnsimplifiedMeshes(oxSpatial* root, const std::string& utf8Folder)
{
    if (!root || !root->IsDerived(oxNode::TYPE))
        return true;
    auto* node = static_cast<oxNode*>(root);
    bool ok = true;
    for (int i = 0; i < node->getNbChildren(); ++i) {
        oxSpatial* child = node->getChild(i);
        // Meshes directly under the root and empty groups get no file. They still use up their
        // index, so the numbers passed to groupFileName can have gaps.
        if (!child || !child->IsDerived(oxNode::TYPE) || static_cast<oxNode*>(child)->getNbChildren() == 0)
            continue;
        // The whole child: every mesh under it, not only its first one.
        const std::string utf8 = pathInsideFolder(utf8Folder, groupFileName(size_t(i), child->GetName()));
        const std::string path = toSystemPath(utf8);
        // An empty path counts as a failure before the mesh manager is called. The loop goes on
        // after a failure, so one group does not keep the others from being written.
        if (utf8.empty() || !oxIoManager::edit().editMeshManager().saveMesh(oxPointer<oxObject>(child), path, nullptr,
                                                                            oxVariantMapImpl{}, false)) {
            oxLogObject(oxLogType::CRITICAL, "", oxLog::msInstance, nullptr) << "Fail to save " << path;
            ok = false;
        }
    }
    return ok;
}

// Returns 0 or result bits. The steps depend on each other: the counts need the scene totals, the
// thresholds need the first pass's costs, and the second pass needs the thresholds.
uint32_t simplifyMeshes(oxSpatial* subtree, std::vector<float>& ratios, const tSimplificationAttributes& settings,
                        bool forceFreeCPUData)
{
    if (ratios.empty())
        return eInvalidRatio;
    std::unique_ptr<oxProgressNotifierThreadSafeProxy> proxy;
    // Both passes report through this one proxy, which is held here so that it lives until the
    // second pass has ended.
    if (settings.mProgressNotifier)
        proxy = std::make_unique<oxProgressNotifierThreadSafeProxy>(settings.mProgressNotifier);

    oxTriangleCountVisitor counter([](const oxTriMesh& mesh) {
        // Weighs each mesh by its instances: 500 triangles shown 4 times add 2000 to K. The ratios
        // apply to this weighted total, the same measure that the threshold selection sums up. A
        // negative quantity counts as 0.
        return uint64_t(std::max(0, mesh.GetTriangleQuantity())) * oxInstanceCounterMetadata::InstanceCount(&mesh);
    });
    oxSceneGraphVisitor(counter).apply(subtree);
    const uint64_t T = counter.getTriangleCount();
    const uint64_t K = counter.getCallbackSum();
    const uint64_t M = counter.getMeshCount();
    // The maximum is twice the triangle count, as the scene is gone through in two passes.
    if (proxy)
        proxy->setCurrentStepMaxProgress(double(float(T) + float(T)));

    bool keepOriginal = false;
    const std::vector<uint64_t> counts = removalCounts(ratios, K, keepOriginal);
    const bool meshFiles = settings.mUtf8OutputDirectory && !settings.mUtf8OutputDirectory->empty();
    // Nothing is to be removed, so at most the unchanged groups are saved. Returning before the
    // dump file is opened leaves an existing file of that name untouched.
    if (counts.empty()) {
        if (meshFiles && !saveUnsimplifiedMeshes(subtree, *settings.mUtf8OutputDirectory))
            return eDumpMeshError;
        return 0;
    }

    std::unique_ptr<std::fstream> dump;
    if (settings.mUtf8DumpFile) {
        // The stream is open both ways because the costs are written and later read back. The
        // trunc flag empties an old file and also creates a missing one, which in and out alone
        // would not do.
        dump = std::make_unique<std::fstream>(toSystemPath(*settings.mUtf8DumpFile),
                                              std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
        if (!dump->is_open()) {
            std::cerr << "error on opening dump file: " << *settings.mUtf8DumpFile << std::endl;
            return eDumpFileError;
        }
    }

    EdgeCostMap edgeCosts;
    DumpableEdgeCostMap dumpableCosts;
    SchedulerLimits limits;
    limits.mMaxLoadedBytes = settings.mMaxLoadedBytes;
    limits.mMaxLoadedMeshes = settings.mMaxLoadedMeshes;
    limits.mMaxOpenGroups = settings.mMaxOpenGroups;
    limits.mNoThreads = settings.mNoThreads;

    PassParameters first;
    first.mWeights = settings.mWeights;
    first.mProgressNotifier = proxy.get();
    first.mUtf8OutputDirectory = settings.mUtf8OutputDirectory;
    first.mDumpStream = dump.get();
    // Exactly one of the two cost maps is passed, and which one depends on whether a dump stream
    // exists.
    first.mEdgeCostMap = dump ? nullptr : &edgeCosts;
    first.mDumpableEdgeCostMap = dump ? &dumpableCosts : nullptr;
    // Shares the read buffer size among the meshes: 16000000 bytes and 1000 meshes give 2000. The
    // inner maximum avoids dividing by zero in a scene without meshes, the outer one keeps the
    // chunk from becoming 0.
    first.mChunkSize = std::max<uint64_t>(1, settings.mDumpReadBufferSize / (std::max<uint64_t>(1, M) * 8));
    first.mMinNoTrianglesPerJob = settings.mMinNoTrianglesPerJob;
    first.mFlags = passFlags(true, settings, keepOriginal, forceFreeCPUData);

    debug() << "Input triangle count " << T;
    debug() << "Input triangle count (instanciated) " << K;
    debug() << "pass parameters ";
    debug() << "mKeepOriginalData :" << (keepOriginal ? 1 : 0);
    // The folder as text: its address would tell the reader nothing.
    debug() << "mUtf8OutputDirectory :"
            << (settings.mUtf8OutputDirectory ? *settings.mUtf8OutputDirectory : std::string());
    debug() << "mDumpMeshFiles :" << (meshFiles ? 1 : 0);
    debug() << "mMinNoTrianglesPerJob :" << settings.mMinNoTrianglesPerJob;
    debug() << "mDoNotStreamAlreadyStreamedNodes :" << (settings.mDoNotStreamAlreadyStreamedNodes ? 1 : 0);
    debug() << "mChunkSize :" << first.mChunkSize;
    debug() << "mEdgeCostMap :" << (first.mEdgeCostMap ? "non null" : "null");
    debug() << "mDumpableEdgeCostMap :" << (first.mDumpableEdgeCostMap ? "non null" : "null");
    debug() << "first pass :";

    const uint32_t firstResult = runPass(subtree, limits, first, "first pass");
    // Invalid meshes alone do not stop the run; any other bit does, as the costs may then be
    // incomplete. When the run goes on, the first pass's eInvalidMesh bit is not merged into the
    // final result.
    if (firstResult & ~uint32_t(eInvalidMesh))
        return firstResult;
    // Cancelling is checked again between the passes, before the cost selection starts.
    if (settings.mProgressNotifier && settings.mProgressNotifier->shouldCancel())
        return eCanceled;

    CostThresholdMap thresholds;
    {
        oxTimer timer(true);
        if (dump) {
            // The cursors must be prepared before the selection, which takes their current record
            // without reading it first.
            prepareDumpCursors(dumpableCosts, settings.mDumpReadBufferSize);
            selectCostThresholds(dumpableCosts, counts, thresholds);
        } else {
            selectCostThresholds(edgeCosts, counts, thresholds);
        }
        debug() << "Sort costs in " << formatDuration(timer.getElapsedMs());
        std::ostringstream text;
        text << "Triangle to remove [";
        for (size_t i = 0; i < counts.size(); ++i)
            text << (i ? ", " : "") << counts[i];
        text << "]";
        debug() << text.str();
        // Swapping with an empty temporary destroys the old contents at once. The thresholds hold
        // all that the second pass needs from the costs.
        EdgeCostMap().swap(edgeCosts);
        DumpableEdgeCostMap().swap(dumpableCosts);
    }
    // The cursors' read buffers take as much as the budget: the second pass
    // must not find them still resident.
    releaseFreedMemory();
    oxLogObject(oxLogType::INFO, "", oxLog::msInstance, nullptr) << "processing simplification second pass";

    // Starting from a copy keeps weights, notifier, output directory and job size the same in both
    // passes. The cost outputs are then cleared, because this pass works from the thresholds.
    PassParameters second = first;
    second.mDumpStream = nullptr;
    second.mEdgeCostMap = nullptr;
    second.mDumpableEdgeCostMap = nullptr;
    second.mChunkSize = 0;
    second.mCostThresholdMap = &thresholds;
    second.mFlags = passFlags(false, settings, keepOriginal, forceFreeCPUData);
    // Guarded like the first pass: an exception must not leave the caller's
    // thread, and out of memory is told apart.
    return runPass(subtree, limits, second, "second pass");
}

// Builds a buffer of one vertex in the given layout whose components are the weights. A layout
// with 3 normal and 2 texture coordinate components gets 0.001 three times and 0.5 twice. The
// buffer is new and no reference to it is kept here.
oxVertexBuffer* CreateDefaultWeights(const oxAttributes& layout)
{
    auto* weights = new oxVertexBuffer(layout, 1);
    char* vertex = weights->getDataByte();
    auto fill = [&](oxAttributes::Channel channel, int set, float value) {
        const int count = layout.GetChannels(channel, set);
        // A channel that the layout lacks is skipped, so the calls below need not test for it.
        if (count <= 0)
            return;
        const int offset = layout.GetOffsetByte(channel, set);
        // Components are written as 4-byte floats through memcpy, which does not require the
        // offset to be aligned.
        for (int c = 0; c < count; ++c)
            std::memcpy(vertex + offset + 4 * c, &value, 4);
    };
    for (oxAttributes::Channel channel :
         {oxAttributes::CH_BLENDWEIGHT, oxAttributes::CH_FOG, oxAttributes::CH_PSIZE, oxAttributes::CH_BLENDINDICES,
          oxAttributes::CH_TANGENT, oxAttributes::CH_BITANGENT})
        fill(channel, 0, 0.0f);
    fill(oxAttributes::CH_NORMAL, 0, 0.001f);
    // Colours and texture coordinates can have several sets, and each set of the layout gets the
    // same weight.
    for (int set = 0; set < layout.GetMaxSets(oxAttributes::CH_COLOR); ++set)
        fill(oxAttributes::CH_COLOR, set, 0.0f);
    for (int set = 0; set < layout.GetMaxSets(oxAttributes::CH_TCOORD); ++set)
        fill(oxAttributes::CH_TCOORD, set, 0.5f);
    return weights;
}

// Function-local statics: built once, safely, on the first call from any thread.
const oxAttributes& TCoordsOnly()
{
    // Three texture coordinate sets with two components each.
    static const oxAttributes layout = [] {
        oxAttributes a;
        for (int set = 0; set < 3; ++set)
            a.SetTCoordChannels(set, 2);
        return a;
    }();
    return layout;
}

const oxAttributes& NormalsOnly()
{
    static const oxAttributes layout = [] {
        oxAttributes a;
        a.SetNormalChannels(3);
        return a;
    }();
    return layout;
}

const oxAttributes& NormalsAndTCoords()
{
    // Combines the normals and the three texture coordinate sets of the two layouts above; a
    // change to either has to be repeated here to keep them matching.
    static const oxAttributes layout = [] {
        oxAttributes a;
        a.SetNormalChannels(3);
        for (int set = 0; set < 3; ++set)
            a.SetTCoordChannels(set, 2);
        return a;
    }();
    return layout;
}

} // namespace ox::MultiPassSimplification
