/*
 * Flattens a scene tree into arrays of groups and leaves, and runs each frame's culling and level
 * selection over those arrays instead of the tree. A copy goes through beginCopy, preparePiece for
 * each worker slot, addGroup and addLeaf during the walk, and endCopy, which merges the workers'
 * pieces. runFrame then works out the side-plane flags of the groups, tests the leaves in chunks,
 * on the pool or inline, and joins the chunks' output in leaf order. mHot and mCold run in
 * parallel: the same index means the same leaf in both.
 */
#include "kernel/analysis/detail/kydFlatScene.h"

#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/SingleLODPolicy.h"

#include "scenegraph/bounds/oxCuller.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/geometry/oxBaseGeometry.h"
#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxRenderableSpatial.h"
#include "system/oxAssert.h"

#include <algorithm>
#include <cstdint>
#include <typeinfo>

namespace kyd::detail {

namespace {

// A frame goes to the pool in chunks of leaves, several per thread, so that
// the threads even out regions that cull fast against regions that draw; a
// chunk is never so small that handing it out costs anything next to it.
constexpr size_t kChunksPerThread = 8;
constexpr size_t kMinChunkLeaves = 1024;

// The unit of work given to the pool. It carries only the chunk's number, from which runChunk
// derives the range of leaves.
struct ChunkContent {
    size_t index = 0;
};

} // namespace

// Each chunk's output, on cache lines of its own: chunks are written by
// different threads.
struct alignas(64) FlatScene::Chunk {
    std::vector<ox::oxRenderableSpatial*> visible;
    std::vector<uint32_t> levelChanges; // leaf indices
};

// Connects the pool to FlatScene::runChunk. The clones share one scene by reference, which works
// because each chunk writes to its own Chunk and the counters go to the result passed in.
class FlatPassSolver
    : public ox::ConcurrentPool::RecursiveSolverInterface<ChunkContent, IntermediateResult, FlatPassSolver> {
public:
    explicit FlatPassSolver(FlatScene& scene) : mScene(scene) {}
    FlatPassSolver(const FlatPassSolver& other) = default;

    void prepareSolve() override
    {
        // One chunk at a time: their costs differ too much for even shares.
        getContext().maxBatchSize = 1;
    }

    bool processContents(std::vector<ChunkContent*>& batch, std::vector<ChunkContent*>&, IntermediateResult& result)
    {
        for (const ChunkContent* content : batch)
            mScene.runChunk(*mFrame, mXRay, content->index, result);
        return true;
    }
    static void combineResult(IntermediateResult& combined, const IntermediateResult& part)
    {
        JobWorker::combineResult(combined, part);
    }

    // For this solver and the clones the pool keeps of it (new clones copy it).
    void setFrame(const JobContext* context, bool xRay)
    {
        // Only borrowed: the solver outlives the frame, so runFrame sets the context again before
        // each execute.
        mFrame = context;
        mXRay = xRay;
        for (const std::unique_ptr<SolverBase>& clone : mClones)
            static_cast<FlatPassSolver*>(clone.get())->setFrame(context, xRay);
    }

private:
    FlatScene& mScene;
    const JobContext* mFrame = nullptr;
    bool mXRay = false;
};

FlatScene::FlatScene() : mCuller(std::make_unique<ox::oxCuller>())
{}

// Defaulted here, where Chunk, Piece and FlatPassSolver are complete types, because a unique_ptr
// can delete only a complete type.
FlatScene::~FlatScene() = default;

// Gathers the pointers, revision counters and view settings that describe the scene's present
// state, without touching mStamp. The typeid test accepts exactly SingleLODPolicy: a class derived
// from it might choose by camera, so it gets no fixed level.
FlatScene::Stamp FlatScene::currentStamp(const ox::oxSpatial* scene, const JobContext& context, const void* database,
                                         uint64_t instanceRevision)
{
    Stamp stamp;
    stamp.scene = scene;
    stamp.database = database;
    stamp.lodPolicy = context.lodPolicy;
    stamp.culling = ox::oxSpatial::getCullingRevision();
    stamp.metadata = ox::oxSpatial::getMetadataRevision();
    stamp.states = RendererMetaData::getStateRevision();
    stamp.buffers = ox::oxBaseGeometry::getBufferRevision();
    stamp.indexCounts = ox::oxIndexBuffer::getCountRevision();
    stamp.choices = ox::oxLODNode::getChoiceRevision();
    stamp.instances = instanceRevision;
    // Only the kernel's own fixed policy is known not to read the camera.
    if (context.lodPolicy && typeid(*context.lodPolicy) == typeid(SingleLODPolicy))
        stamp.fixedLevel = static_cast<const SingleLODPolicy*>(context.lodPolicy)->getTargetLOD();
    stamp.visibleSpace = context.visibleSpace;
    stamp.simplifiedView = context.simplifiedView;
    return stamp;
}

namespace {
// A group's name: its worker's slot + 1 above its place in the worker's piece.
constexpr uint32_t kSlotShift = 26;
// The low 26 bits hold the place in the piece and the six above them the slot + 1. Group 5 of slot
// 2 is (3 << 26) | 5 = 201326597. The + 1 keeps the name 0 free to mean "no group".
constexpr uint32_t kLocalMask = (1u << kSlotShift) - 1;
} // namespace

// What one worker copied, in its own walk order.
struct alignas(64) FlatScene::Piece {
    std::vector<Group> groups; // parents named as addGroup names them
    std::vector<HotLeaf> hot;  // likewise
    std::vector<ColdLeaf> cold;
    // Index of the leaf within this piece, and the name of the group it will belong to after its
    // first frame.
    std::vector<std::pair<size_t, uint32_t>> freshLines;

    // Clearing vectors keeps their capacity, so a later copy can reuse the memory.
    void clear()
    {
        groups.clear();
        hot.clear();
        cold.clear();
        freshLines.clear();
    }
};

// With 1000 expected leaves and 4 workers, each piece reserves room for 500. With 2 workers or
// fewer it is the whole count. This is only a reservation, so a piece may grow beyond it.
void FlatScene::beginCopy(int64_t fixedLevel, size_t expectedLeaves, size_t workers)
{
    // Twice a fair share: a walk rarely splits the tree evenly, and a piece
    // that grows on the way copies what it holds and touches fresh pages.
    mPieceLeaves = workers > 1 ? std::min(expectedLeaves, 2 * expectedLeaves / workers) : expectedLeaves;
    mValid = false;
    for (const std::unique_ptr<Piece>& piece : mPieces)
        piece->clear();
    // The fixed choice is read while copying.
    mStamp.fixedLevel = fixedLevel;
}

// Must have run for a slot before addGroup or addLeaf uses it. Growing mPieces can move its
// storage, which those two index without a lock, so a call that grows it must not overlap with
// them.
void FlatScene::preparePiece(uint32_t slot)
{
    OX_ASSERT(slot < kMaxSlots);
    while (mPieces.size() <= slot)
        mPieces.push_back(std::make_unique<Piece>());
    Piece& piece = *mPieces[slot];
    piece.clear();
    piece.hot.reserve(mPieceLeaves);
    piece.cold.reserve(mPieceLeaves);
}

// Returns the name by which children refer to this group. The parent is such a name too, possibly
// from another worker's slot, or 0 for a group at the top.
uint32_t FlatScene::addGroup(uint32_t slot, const ox::oxBoundingVolume& bound, uint32_t parent)
{
    Piece& piece = *mPieces[slot];
    const Wm4::Vector3<float> center = bound.getCenter();
    const Wm4::Vector3<float> extent = bound.getExtent();
    piece.groups.push_back(
        {{center[0], center[1], center[2]}, bound.getRadius(), {extent[0], extent[1], extent[2]}, parent});
    return ((slot + 1) << kSlotShift) | uint32_t(piece.groups.size() - 1);
}

void FlatScene::addLeaf(uint32_t slot, ox::oxSpatial* spatial, const ox::oxBoundingVolume& bound, uint32_t group,
                        bool freshBound, bool levelOfDetail, RendererMetaData* metadata, const JobContext& context)
{
    Piece& piece = *mPieces[slot];
    if (freshBound) {
        // Noted before the leaf is pushed, so the size is the leaf's own index. With group 0 it
        // inherits no flags in the first frame, and runFrame puts in the real group afterwards.
        piece.freshLines.emplace_back(piece.hot.size(), group);
        group = 0;
    }
    const Wm4::Vector3<float> center = bound.getCenter();
    const Wm4::Vector3<float> extent = bound.getExtent();
    piece.hot.push_back(
        {{center[0], center[1], center[2]}, bound.getRadius(), {extent[0], extent[1], extent[2]}, group});

    // An ordinary leaf draws itself, so the spatial is also the drawn object. The branch below
    // changes this for level-of-detail nodes.
    ColdLeaf cold{spatial, spatial, nullptr, metadata, 0};
    if (levelOfDetail) {
        // The cast is unchecked: levelOfDetail may be set only for a spatial that really is an
        // oxLODNode.
        auto* lod = static_cast<ox::oxLODNode*>(spatial);
        cold.flags |= ColdLeaf::LevelOfDetail;
        cold.current = lod->getCurrentChild();
        // Three cases: without a policy nothing is drawn, with a fixed level the child is chosen
        // once now, and otherwise the choice is left to runChunk in each frame.
        if (!context.lodPolicy)
            cold.drawn = nullptr;
        else if (mStamp.fixedLevel >= 0)
            cold.drawn = context.lodPolicy->selectItem(lod, context.camera);
        else
            cold.flags |= ColdLeaf::LiveChoice;
    }
    // Stores the type tests so that frames needn't repeat them. A live choice is left out because
    // its drawn pointer still names the node itself, not the child to be drawn.
    if (cold.drawn && !(cold.flags & ColdLeaf::LiveChoice)) {
        const ox::oxRtti& type = cold.drawn->GetType();
        if (type.IsDerived(ox::oxLine::TYPE))
            cold.flags |= ColdLeaf::DrawnLine;
        if (type.IsDerived(ox::oxRenderableSpatial::TYPE))
            cold.flags |= ColdLeaf::DrawnRenderable;
    }
    piece.cold.push_back(cold);
}

void FlatScene::endCopy(const SceneCounters& counters)
{
    // Groups get their places by depth, so that a frame meets every parent
    // before its children whichever worker copied them.
    const size_t pieces = mPieces.size();
    // Both are indexed by piece and then by place in the piece. UINT32_MAX marks a depth that
    // isn't known yet.
    std::vector<std::vector<uint32_t>> depth(pieces), place(pieces);
    for (size_t p = 0; p < pieces; ++p)
        depth[p].assign(mPieces[p]->groups.size(), UINT32_MAX);
    std::vector<uint32_t> climb;
    uint32_t deepest = 0;
    for (size_t p = 0; p < pieces; ++p)
        for (uint32_t g = 0; g < depth[p].size(); ++g) {
            uint32_t name = ((uint32_t(p) + 1) << kSlotShift) | g;
            uint32_t known = 0;
            climb.clear();
            // Climbs until it passes a top group or meets a known depth, then numbers the path
            // from the top down. Starting at C in the chain A, B, C, it collects C, B, A and gives
            // A 0, B 1 and C 2. Each group is numbered once, so long chains aren't climbed again.
            while (name != 0) {
                const uint32_t slot = (name >> kSlotShift) - 1, local = name & kLocalMask;
                if (depth[slot][local] != UINT32_MAX) {
                    known = depth[slot][local] + 1;
                    break;
                }
                climb.push_back(name);
                name = mPieces[slot]->groups[local].parent;
            }
            for (auto it = climb.rbegin(); it != climb.rend(); ++it, ++known)
                depth[(*it >> kSlotShift) - 1][*it & kLocalMask] = known;
            // known is one past the group's own depth here, so deepest ends as the number of
            // levels.
            deepest = std::max(deepest, known);
        }
    // A counting sort by depth: next[d] becomes the first place for groups of depth d. Depths 0,
    // 1, 1, 2 give 1, 2, 4 as the starting places for depths 0, 1 and 2.
    std::vector<uint32_t> next(size_t(deepest) + 2, 0);
    for (size_t p = 0; p < pieces; ++p)
        for (const uint32_t d : depth[p])
            ++next[d + 1];
    next[0] = 1; // place 0 stands for no group
    for (size_t d = 1; d < next.size(); ++d)
        next[d] += next[d - 1];
    for (size_t p = 0; p < pieces; ++p) {
        place[p].resize(depth[p].size());
        for (size_t g = 0; g < depth[p].size(); ++g)
            place[p][g] = next[depth[p][g]]++;
    }
    // Turns a name into a final place. It needs the places of all pieces, since a parent may lie
    // in another worker's piece.
    auto placeOf = [&](uint32_t name) { return name == 0 ? 0u : place[(name >> kSlotShift) - 1][name & kLocalMask]; };

    size_t groupCount = 1, leafCount = 0;
    for (const std::unique_ptr<Piece>& piece : mPieces) {
        groupCount += piece->groups.size();
        leafCount += piece->hot.size();
    }
    mGroups.assign(groupCount, Group{{0.0f, 0.0f, 0.0f}, 0.0f, {0.0f, 0.0f, 0.0f}, 0});
    mHot.clear();
    mCold.clear();
    mHot.reserve(leafCount);
    mCold.reserve(leafCount);
    mFreshLines.clear();
    for (size_t p = 0; p < pieces; ++p) {
        Piece& piece = *mPieces[p];
        for (size_t g = 0; g < piece.groups.size(); ++g) {
            Group& group = mGroups[place[p][g]];
            group = piece.groups[g];
            group.parent = placeOf(group.parent);
        }
        // Leaf indices in a piece start at 0 and move up by what earlier pieces added: after a
        // piece of 300 leaves, leaf 5 of the next becomes 305.
        const size_t offset = mHot.size();
        for (HotLeaf hot : piece.hot) {
            hot.group = placeOf(hot.group);
            mHot.push_back(hot);
        }
        mCold.insert(mCold.end(), piece.cold.begin(), piece.cold.end());
        for (const auto& [leaf, group] : piece.freshLines)
            mFreshLines.emplace_back(offset + leaf, placeOf(group));
        piece.clear();
    }
    mCounters = counters;
    mGroupFlags.assign(mGroups.size(), 0);
    // The chunks still hold leaf indices of the previous copy. A count of 0 keeps takeChoices from
    // applying them to the new leaves.
    mChunkCount = 0;
}

IntermediateResult FlatScene::runFrame(const JobContext& context, bool xRay, ox::ConcurrentPool* pool,
                                       std::vector<ox::oxRenderableSpatial*>& visible,
                                       std::vector<ox::oxLODNode*>& levelChanges)
{
    // Comes before any flags call, both for the groups here and for the leaves in runChunk.
    mSidePlanes.prepare(*mCuller, context.camera);
    // Groups come before their children, so a parent's flags are known.
    mGroupFlags[0] = 0;
    for (size_t g = 1; g < mGroups.size(); ++g) {
        const Group& group = mGroups[g];
        mGroupFlags[g] = mSidePlanes.flags(Wm4::Vector3<float>(group.center), Wm4::Vector3<float>(group.extent),
                                           group.radius, mGroupFlags[group.parent]);
    }

    const size_t threads = pool ? std::max(1u, pool->getWorkerCount()) : 1;
    const size_t wanted = threads * kChunksPerThread;
    // Rounded up, with a lower limit. With 8 threads 64 chunks are wanted: 10000 leaves would make
    // 157 each, so the limit of 1024 applies and gives 10 chunks. 200000 leaves make 3125 each.
    mChunkLeaves = std::max(kMinChunkLeaves, (mHot.size() + wanted - 1) / wanted);
    const size_t chunks = (mHot.size() + mChunkLeaves - 1) / mChunkLeaves;
    // Chunks are kept for later frames and their number doesn't shrink, so the loops below stop at
    // this frame's count and not at mChunks.size().
    while (mChunks.size() < chunks)
        mChunks.push_back(std::make_unique<Chunk>());
    IntermediateResult result;
    // A single chunk gains nothing from the pool and runs on the calling thread, as everything
    // does without a pool.
    if (pool && chunks > 1) {
        if (!mSolver)
            mSolver = std::make_unique<FlatPassSolver>(*this);
        mSolver->setFrame(&context, xRay);
        std::vector<ChunkContent*> contents;
        contents.reserve(chunks);
        // The pool takes from the back: pushed last to first, they go out in order.
        for (size_t i = chunks; i-- > 0;)
            contents.push_back(new ChunkContent{i});
        pool->execute(contents, *mSolver);
        result = mSolver->getResult();
    } else {
        for (size_t i = 0; i < chunks; ++i)
            runChunk(context, xRay, i, result);
    }

    // Joining by chunk number gives the visible list in leaf order, whichever thread finished
    // first. Adding up first lets the list be sized once.
    size_t total = 0;
    for (size_t i = 0; i < chunks; ++i)
        total += mChunks[i]->visible.size();
    visible.resize(total);
    auto into = visible.begin();
    for (size_t i = 0; i < chunks; ++i)
        into = std::copy(mChunks[i]->visible.begin(), mChunks[i]->visible.end(), into);
    mChunkCount = chunks;
    levelChanges.clear();
    for (size_t i = 0; i < chunks; ++i)
        for (const uint32_t leaf : mChunks[i]->levelChanges)
            levelChanges.push_back(static_cast<ox::oxLODNode*>(mCold[leaf].spatial));

    // The fresh lines inherit from their groups from the next frame on.
    for (const auto& [leaf, group] : mFreshLines)
        mHot[leaf].group = group;
    // Emptied so that the groups are put in only once. Doing this after the chunks have run keeps
    // the whole of this frame on group 0 for these leaves.
    mFreshLines.clear();
    return result;
}

// Reads the current child again for the leaves that the last frame reported. It belongs after the
// nodes have been switched: a leaf whose stored child stays behind would be reported again in the
// next frame.
void FlatScene::takeChoices(uint64_t choiceRevision)
{
    for (size_t i = 0; i < mChunkCount; ++i)
        for (const uint32_t leaf : mChunks[i]->levelChanges)
            mCold[leaf].current = static_cast<const ox::oxLODNode*>(mCold[leaf].spatial)->getCurrentChild();
    mStamp.choices = choiceRevision;
}

// Works on one range of leaves and writes only to its own Chunk and the result, so different
// chunks can run at the same time. With 1024 leaves a chunk and 2500 in all, index 2 covers 2048
// to 2499.
void FlatScene::runChunk(const JobContext& context, bool xRay, size_t index, IntermediateResult& result)
{
    Chunk& out = *mChunks[index];
    out.visible.clear();
    out.levelChanges.clear();
    const size_t begin = index * mChunkLeaves;
    const size_t end = std::min(mHot.size(), begin + mChunkLeaves);
    for (size_t i = begin; i < end; ++i) {
        const HotLeaf& hot = mHot[i];
        const Wm4::Vector3<float> center(hot.center);
        const uint32_t sides =
            mSidePlanes.flags(center, Wm4::Vector3<float>(hot.extent), hot.radius, mGroupFlags[hot.group]);
        // A leaf outside the side planes is normally dropped here. With a software engine it goes
        // on and can still become visible, but it isn't marked or measured.
        const bool inside = !(sides & SpatialContent::SideOutside);
        if (!inside && !context.softwareEngine)
            continue;
        const float distance = (center - context.eye).Length();
        const ColdLeaf& cold = mCold[i];
        if (inside)
            markAndMeasure(context, xRay, cold.metadata, center, hot.radius, distance, result);

        ox::oxSpatial* drawn = cold.drawn;
        bool line = (cold.flags & ColdLeaf::DrawnLine) != 0;
        bool renderable = (cold.flags & ColdLeaf::DrawnRenderable) != 0;
        if (cold.flags & ColdLeaf::LevelOfDetail) {
            if (cold.flags & ColdLeaf::LiveChoice) {
                drawn = context.lodPolicy->selectItem(static_cast<ox::oxLODNode*>(cold.spatial), context.camera);
                if (drawn) {
                    const ox::oxRtti& type = drawn->GetType();
                    line = type.IsDerived(ox::oxLine::TYPE);
                    renderable = type.IsDerived(ox::oxRenderableSpatial::TYPE);
                }
            }
            // Compared before the null check, so a node whose choice has become "nothing" is
            // reported as well, although it adds nothing to the visible list.
            if (drawn != cold.current)
                out.levelChanges.push_back(uint32_t(i));
            if (!drawn)
                continue;
        }
        // Distance and radius are those of the leaf's own bound, even when the object drawn is a
        // child chosen by the policy.
        if (renderable && keepsLevel(context, line, distance, hot.radius))
            out.visible.push_back(static_cast<ox::oxRenderableSpatial*>(drawn));
    }
}

} // namespace kyd::detail
