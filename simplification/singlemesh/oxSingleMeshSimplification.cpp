#include "simplification/singlemesh/oxSingleMeshSimplification.h"

#include "simplification/singlemesh/detail/oxEdgeCollapseEngine.h"
#include "simplification/singlemesh/detail/oxEdgeNumbering.h"
#include "simplification/singlemesh/detail/oxHugePageVector.h"
#include "simplification/singlemesh/detail/oxWeldAndExtract.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "system/oxFirstTouch.h"
#include "system/oxParallelFor.h"
#include "system/oxProgressNotifier.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

#include <sys/resource.h>

namespace ox::SingleMeshSimplification {

using namespace ox::impl;
using MultiPassSimplification::CostRecord;
using MultiPassSimplification::oxSimplificationOutput;

namespace {

// Faces per task of the set-up loops: enough work to outweigh handing it out.
constexpr size_t kSetupGrain = 16384;

bool ensureLoaded(oxDynamicLoadingResource* buffer, bool& loaded, const char* message)
{
    loaded = false;
    // An empty buffer has no data to load.
    if (buffer->isCPUResident() || buffer->getCPUSize() == 0)
        return true;
    oxRendererInterface::LoadCPUData(buffer);
    loaded = buffer->isCPUResident();
    if (!loaded)
        std::cout << message << std::endl;
    return loaded;
}

// Wall time, processor time and page faults (all threads of the process) of
// each stage of one call, written to standard error when OX_SIMPLIFY_PHASES
// is set: where a run's time goes is otherwise only seen through a profiler.
class PhaseClock {
public:
    PhaseClock()
    {
        static const bool enabled = std::getenv("OX_SIMPLIFY_PHASES") != nullptr;
        mOn = enabled;
        if (mOn)
            read(mWall, mCpu, mFaults);
    }
    PhaseClock(const PhaseClock&) = delete;
    PhaseClock& operator=(const PhaseClock&) = delete;
    // Closes the stage that ran since the last mark.
    void mark(const char* name)
    {
        if (!mOn || mCount == kMaxStages)
            return;
        double wall, cpu;
        long faults;
        read(wall, cpu, faults);
        mStages[mCount++] = {name, wall - mWall, cpu - mCpu, faults - mFaults};
        mWall = wall;
        mCpu = cpu;
        mFaults = faults;
    }
    // Declared before the working data, so the last stage is their freeing.
    ~PhaseClock()
    {
        if (!mOn)
            return;
        mark("free");
        double wall = 0, cpu = 0;
        long faults = 0;
        for (size_t i = 0; i < mCount; ++i) {
            std::fprintf(stderr, "simplify %-12s %9.2f ms wall %9.2f ms cpu %7ld page faults\n", mStages[i].name,
                         mStages[i].wall, mStages[i].cpu, mStages[i].faults);
            wall += mStages[i].wall;
            cpu += mStages[i].cpu;
            faults += mStages[i].faults;
        }
        std::fprintf(stderr, "simplify %-12s %9.2f ms wall %9.2f ms cpu %7ld page faults\n", "total", wall, cpu,
                     faults);
    }

private:
    static void read(double& wall, double& cpu, long& faults)
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        faults = usage.ru_minflt + usage.ru_majflt;
        wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        cpu = double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
    }
    struct Stage {
        const char* name;
        double wall, cpu;
        long faults;
    };
    static constexpr size_t kMaxStages = 32;
    Stage mStages[kMaxStages];
    size_t mCount = 0;
    bool mOn = false;
    double mWall = 0, mCpu = 0;
    long mFaults = 0;
};

} // namespace

uint32_t SimplifyMesh(oxTriMesh* mesh, const std::vector<uint32_t>* targets, oxSimplificationOutput* output,
                      MultiPassSimplification::CostList* history, const oxVertexBuffer* weights,
                      oxProgressNotifierInterface* progress)
{
    oxVertexBuffer* vertices = mesh ? mesh->getVertexBuffer() : nullptr;
    oxIndexBuffer* indices = mesh ? mesh->getIndexBuffer() : nullptr;
    if (!vertices || !indices)
        return eMissingBuffer;
    auto canceled = [&]() { return progress && progress->shouldCancel(); };
    PhaseClock clock;

    const uint32_t vertexCount = uint32_t(std::max(0, vertices->GetVertexQuantity()));
    const uint32_t T = uint32_t(std::max(0, indices->GetIndexQuantity())) / 3;
    bool loadedVertices = false, loadedIndices = false;
    // Without its data the buffer cannot be read: stop before any copy.
    if (!ensureLoaded(vertices, loadedVertices, "SimplifyMesh VBuffer, LoaddOOCData failed"))
        return eLoadFailed;
    if (!ensureLoaded(indices, loadedIndices, "SimplifyMesh IBuffer, LoaddOOCData failed")) {
        if (loadedVertices)
            oxRendererInterface::DeleteCPUData(vertices, false);
        return eLoadFailed;
    }

    // The working copy has the mesh's own layout, so one block copy is the
    // vertex-by-vertex copy of every shared attribute. It is copied in parts
    // on all threads, onto huge pages where they can be had: its page faults
    // cost more than the copy.
    oxPointer<oxVertexBuffer> working = new oxVertexBuffer(vertices->GetAttributes(), int(vertexCount), oxUnfilledTag{});
    const size_t bytes = size_t(vertexCount) * size_t(vertices->GetVertexSizeByte());
    if (bytes > 0) {
        char* target = working->getDataByte();
        const char* source = vertices->getDataByte();
        adviseHugePages(target, bytes);
        constexpr size_t kCopyGrain = size_t(2) << 20;
        (void)parallelFor(bytes, kCopyGrain, [&](const ParallelChunk& chunk) {
            std::memcpy(target + chunk.begin, source + chunk.begin, chunk.end - chunk.begin);
        });
    }
    clock.mark("copy");

    oxEdgeCollapseEngine engine;
    engine.data = working->getDataByte();
    engine.stride = uint32_t(working->GetVertexSizeByte());
    engine.posOffset = uint32_t(working->GetAttributes().GetPositionOffsetByte());
    engine.progress = progress;
    if (weights) {
        engine.channels = collectAttributeChannels(*working, weights);
        normaliseChannelWeights(engine.channels, *working);
    }
    auto release = [&]() {
        if (loadedVertices)
            oxRendererInterface::DeleteCPUData(vertices, false);
        if (loadedIndices)
            oxRendererInterface::DeleteCPUData(indices, false);
        loadedVertices = loadedIndices = false;
    };
    if (canceled()) {
        release();
        return eCanceled;
    }
    engine.remap = weldVertices(engine.data, engine.stride, engine.posOffset, vertexCount, engine.channels);
    clock.mark("weld");
    if (canceled()) {
        release();
        return eCanceled;
    }

    // Faces over wedges; triangles whose position vertices are not distinct go.
    {
        const bool wide = indices->GetIndexType() == oxIndexBuffer::IBT_32;
        const int* data32 = indices->getData();
        const uint16_t* data16 = indices->GetShortData();
        // The set-up touches every array of the mesh once, page by page: on
        // huge pages a million-face mesh takes a few hundred page faults
        // instead of tens of thousands.
        reserveHugeTouched(engine.faces, T);
        // Each chunk of triangles counts the faces it keeps, then writes them
        // after those of the chunks before it: the serial order.
        auto makeFace = [&](uint32_t t, tFaceRecord& face) {
            for (int c = 0; c < 3; ++c) {
                const uint32_t index = wide ? uint32_t(data32[3 * t + c]) : data16[3 * t + c];
                if (index >= vertexCount)
                    return false;
                const uint32_t entry = engine.remap[index];
                face.wedge[c] = entry & 0x80000000u ? entry & kEdgeMask : index;
                face.vertex[c] = engine.remap[face.wedge[c]];
            }
            const uint32_t* pos = face.vertex;
            return pos[0] != pos[1] && pos[1] != pos[2] && pos[0] != pos[2];
        };
        const size_t chunks = parallelChunkCount(T, kSetupGrain);
        std::vector<uint32_t> keptBefore(chunks + 1, 0);
        tHugePageVector<uint8_t> keep;
        reserveHugeTouched(keep, T);
        keep.resize(T);
        (void)parallelFor(T, kSetupGrain, [&](const ParallelChunk& chunk) {
            uint32_t n = 0;
            tFaceRecord face;
            for (size_t t = chunk.begin; t < chunk.end; ++t)
                n += keep[t] = makeFace(uint32_t(t), face);
            keptBefore[chunk.index + 1] = n;
        });
        for (size_t c = 0; c < chunks; ++c)
            keptBefore[c + 1] += keptBefore[c];
        engine.faces.resize(keptBefore[chunks]);
        (void)parallelFor(T, kSetupGrain, [&](const ParallelChunk& chunk) {
            tFaceRecord* out = engine.faces.data() + keptBefore[chunk.index];
            for (size_t t = chunk.begin; t < chunk.end; ++t)
                if (keep[t])
                    (void)makeFace(uint32_t(t), *out++);
        });
        clock.mark("faces");
        numberEdges(engine.faces, vertexCount, engine.edges);
        clock.mark("edge ids");
    }
    release();
    if (canceled())
        return eCanceled;

    // Boundary edges (one face) first, each group in its previous order. Each
    // edge record then takes its ends from the last face that names it, in
    // the slot's direction, as a walk over the faces that wrote every slot
    // would leave it.
    {
        const size_t E = engine.edges.size();
        // Fresh arrays of a million entries cost a page fault every 4 KiB,
        // dearer than filling them: each is made on huge pages, touched on all
        // threads.
        tHugePageVector<uint32_t> use, lastFace, renumber;
        reserveHugeTouched(use, E);
        reserveHugeTouched(lastFace, E);
        use.assign(E, 0);
        lastFace.assign(E, 0);
        (void)parallelFor(engine.faces.size(), kSetupGrain, [&](const ParallelChunk& chunk) {
            for (size_t f = chunk.begin; f < chunk.end; ++f)
                for (uint32_t id : engine.faces[f].edge) {
                    std::atomic_ref<uint32_t>(use[id]).fetch_add(1, std::memory_order_relaxed);
                    std::atomic_ref<uint32_t> last(lastFace[id]);
                    uint32_t seen = last.load(std::memory_order_relaxed);
                    while (seen < f && !last.compare_exchange_weak(seen, uint32_t(f), std::memory_order_relaxed)) {
                    }
                }
        });
        // Each chunk of ids counts its boundary edges, then numbers both
        // kinds from the counts of the chunks before it.
        const size_t chunks = parallelChunkCount(E, kSetupGrain);
        std::vector<uint32_t> boundaryBefore(chunks + 1, 0);
        (void)parallelFor(E, kSetupGrain, [&](const ParallelChunk& chunk) {
            uint32_t n = 0;
            for (size_t id = chunk.begin; id < chunk.end; ++id)
                n += use[id] == 1;
            boundaryBefore[chunk.index + 1] = n;
        });
        for (size_t c = 0; c < chunks; ++c)
            boundaryBefore[c + 1] += boundaryBefore[c];
        const uint32_t boundaryCount = boundaryBefore[chunks];
        reserveHugeTouched(renumber, E);
        renumber.resize(E);
        (void)parallelFor(E, kSetupGrain, [&](const ParallelChunk& chunk) {
            uint32_t boundary = boundaryBefore[chunk.index];
            uint32_t other = boundaryCount + uint32_t(chunk.begin) - boundary;
            for (size_t id = chunk.begin; id < chunk.end; ++id)
                renumber[id] = use[id] == 1 ? boundary++ : other++;
        });
        // The records' old contents, the pairs as numbered, are not read
        // again: every edge has a last face, which overwrites its record.
        (void)parallelFor(engine.faces.size(), kSetupGrain, [&](const ParallelChunk& chunk) {
            for (size_t f = chunk.begin; f < chunk.end; ++f) {
                tFaceRecord& face = engine.faces[f];
                for (uint32_t s = 0; s < 3; ++s) {
                    const uint32_t id = face.edge[s];
                    if (lastFace[id] == f)
                        engine.edges[renumber[id]] = {face.vertex[s], face.vertex[(s + 1) % 3]};
                    face.edge[s] = renumber[id] | (use[id] == 1 ? kBoundaryBit : 0u);
                }
            }
        });
    }
    clock.mark("boundary");
    if (canceled())
        return eCanceled;

    // Quadrics: planes of the faces, lines of the boundary edges.
    reserveHugeTouched(engine.vertexQ, vertexCount);
    engine.vertexQ.assign(vertexCount, {});
    engine.lineQ.assign(engine.edges.size());
    tHugePageVector<tQuadricMatrix> planes;
    reserveHugeTouched(planes, engine.faces.size());
    planes.resize(engine.faces.size());
    (void)parallelFor(engine.faces.size(), kSetupGrain, [&](const ParallelChunk& chunk) {
        for (size_t f = chunk.begin; f < chunk.end; ++f)
            planes[f] = engine.facePlaneMatrix(uint32_t(f));
    });
    clock.mark("planes");
    engine.buildVertexFaceRings(vertexCount);
    clock.mark("rings");
    // Each boundary edge has one face: its line is made once, in face order.
    for (uint32_t f = 0; f < engine.faces.size(); ++f)
        for (uint32_t s = 0; s < 3; ++s)
            if (engine.faces[f].edge[s] & kBoundaryBit)
                engine.lineQ.set(engine.faces[f].edge[s] & kEdgeMask,
                                 lineMatrix(engine.position(engine.cornerVertex(f, s)),
                                            engine.position(engine.cornerVertex(f, (s + 1) % 3))));
    // A vertex's ring runs in face order, so each sum takes its terms in the
    // order of a serial walk over the faces (the face's plane, then its
    // boundary lines by slot): the same bits on any number of threads.
    (void)parallelFor(vertexCount, kSetupGrain, [&](const ParallelChunk& chunk) {
        for (size_t v = chunk.begin; v < chunk.end; ++v) {
            tQuadricMatrix sum{};
            for (int64_t r = engine.head[v]; r != -1; r = engine.ring[size_t(r)].next) {
                const uint32_t code = engine.ring[size_t(r)].code;
                const uint32_t f = code & kFaceMask, corner = code >> 30;
                sum += planes[f];
                // v starts the edge in its own slot and ends the one in the slot before.
                const uint32_t* slots = engine.faces[f].edge;
                const uint32_t before = (corner + 2) % 3;
                for (uint32_t s = 0; s < 3; ++s)
                    if ((s == corner || s == before) && (slots[s] & kBoundaryBit))
                        sum += *engine.lineQ.find(slots[s] & kEdgeMask);
            }
            engine.vertexQ[v] = sum;
        }
    });
    tHugePageVector<tQuadricMatrix>().swap(planes);
    clock.mark("quadrics");
    if (canceled())
        return eCanceled;
    engine.classifyFeatureEdges();
    clock.mark("features");
    if (canceled())
        return eCanceled;
    engine.accumulateWedgeGradients();
    if (canceled())
        return eCanceled;
    engine.attributeMode = engine.addAttributeTerms();
    if (canceled())
        return eCanceled;
    engine.computeAllCosts();
    clock.mark("costs, heap");
    if (canceled())
        return eCanceled;

    uint64_t R = 0;
    const bool snapshots = targets && output;
    if (snapshots) {
        for (uint32_t target : *targets)
            if (target < T)
                R = std::max<uint64_t>(R, T - target);
        output->mMeshData.resize(targets->size());
    } else if (history) {
        R = T;
    }
    if (canceled())
        return eCanceled;
    uint64_t O = T - engine.faces.size();
    if (history && O != 0)
        history->push_back({float(O), uint32_t(O)});
    size_t level = 0;
    auto takeSnapshots = [&]() {
        while (level < targets->size() && O >= uint64_t(uint32_t(T - (*targets)[level]))) {
            clock.mark("collapses");
            output->mMeshData[level] = extractLevelMesh(engine, working->GetAttributes());
            clock.mark("snapshot");
            ++level;
        }
    };
    if (output) {
        output->mAttributes = working->GetAttributes();
        if (targets)
            takeSnapshots();
    }
    if (progress) {
        if (canceled())
            return eCanceled;
        progress->incrementCurrentStepProgress(double(O));
    }
    // Removed faces are told in batches of about a thousandth of the mesh:
    // every worker reports to one notifier behind one lock, and a report per
    // collapse makes the workers queue for it. Cancellation is still asked
    // before every collapse.
    const uint64_t reportBatch = std::max<uint64_t>(1, T / 1024);
    uint64_t unreported = 0;
    while (O < R) {
        if (progress) {
            if (unreported >= reportBatch) {
                progress->incrementCurrentStepProgress(double(unreported));
                unreported = 0;
            }
            if (canceled())
                return eCanceled;
        }
        const oxEdgeCollapseEngine::Step step = engine.collapseNextEdge();
        unreported += step.removed;
        if (step.removed > 0) {
            if (history)
                history->push_back({-step.cost, step.removed});
            O += step.removed;
        }
        if (step.canceled)
            return eCanceled;
        if (step.exhausted)
            break;
        if (snapshots)
            takeSnapshots();
    }
    clock.mark("collapses");
    if (!progress)
        return eDone;
    progress->incrementCurrentStepProgress(double(int64_t(mesh->GetTriangleQuantity()) - int64_t(O) + int64_t(unreported)));
    return canceled() ? eCanceled : eDone;
}

void BuildMeshesFromMeshData(const oxTriMesh* source, oxSimplificationOutput& output,
                             std::vector<oxPointer<oxTriMesh>>& meshes)
{
    meshes.resize(output.mMeshData.size());
    const int vertexSize = output.mAttributes.GetChannelQuantityByte();
    for (size_t i = 0; i < output.mMeshData.size(); ++i) {
        oxSimplificationOutput::oxMeshData& data = output.mMeshData[i];
        if (data.vertexCount == 0 || data.indexCount == 0)
            continue;
        oxRttiInterface* clone = nullptr;
        if (!source->Clone(clone) || !clone) {
            oxSimplificationOutput::FreeMeshData(data);
            continue;
        }
        oxPointer<oxTriMesh> mesh = static_cast<oxTriMesh*>(clone);
        oxPointer<oxIndexBuffer> indices = new oxIndexBuffer(int(data.indexCount), oxIndexBuffer::IBT_32);
        std::memcpy(indices->getData(), data.indices, size_t(data.indexCount) * 4);
        oxPointer<oxVertexBuffer> vertices = new oxVertexBuffer(output.mAttributes, int(data.vertexCount));
        std::memcpy(vertices->getDataByte(), data.vertices, size_t(data.vertexCount) * size_t(vertexSize));
        oxSimplificationOutput::FreeMeshData(data);
        mesh->setIndexBuffer(indices.get());
        mesh->setVertexBuffer(vertices.get());
        meshes[i] = mesh;
    }
}

} // namespace ox::SingleMeshSimplification
