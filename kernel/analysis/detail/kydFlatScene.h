#pragma once

#include "kernel/analysis/detail/kydSceneJobWorker.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ox {
class oxLODNode;
class oxRenderableSpatial;
class oxSpatial;
} // namespace ox

namespace kyd::detail {

class FlatPassSolver;

// The scene as the analysis of an unchanged tree reads it, copied out of the
// nodes in the order a walk met them: per group its world box, per drawable leaf its world
// box and what it draws, and the counts, which no camera changes. A frame
// then reads these arrays from front to back instead of following, per
// leaf, the chain from node to metadata, instance record and mesh, each link
// a likely cache miss. The copy holds while every revision it was taken at
// stands still; the instance states are not in it, so a frame that applies
// them walks the tree.
class FlatScene {
public:
    // Everything the copy depends on besides the camera.
    struct Stamp {
        const ox::oxSpatial* scene = nullptr;
        const void* database = nullptr;
        const ox::oxLODPolicy* lodPolicy = nullptr;
        uint64_t culling = 0;
        uint64_t metadata = 0;
        uint64_t states = 0;
        uint64_t buffers = 0;
        uint64_t indexCounts = 0;
        uint64_t choices = 0;
        uint64_t instances = 0;
        // The level a fixed policy shows; -1 for a policy that asks the camera.
        int64_t fixedLevel = -1;
        int visibleSpace = 0;
        bool simplifiedView = false;
        bool operator==(const Stamp&) const = default;
    };

    FlatScene();
    ~FlatScene();
    FlatScene(const FlatScene&) = delete;
    FlatScene& operator=(const FlatScene&) = delete;

    // The stamp of the tree below scene as it stands now; database is the
    // owner of context.instances (null without one).
    static Stamp currentStamp(const ox::oxSpatial* scene, const JobContext& context, const void* database,
                              uint64_t instanceRevision);

    // Whether the copy was taken at stamp.
    bool holds(const Stamp& stamp) const { return mValid && mStamp == stamp; }
    // The stamp of the tree as the last walk left it: the tree is copied
    // only once a frame finds it unchanged since, so that a tree changing at
    // every frame is walked, never copied.
    void noteWalked(const Stamp& stamp) { mWalked = stamp; }
    bool unchangedSinceWalk(const Stamp& stamp) const { return mWalked && *mWalked == stamp; }

    // A copy is made by a walk that does not apply the instance states, on
    // the calling thread (JobWorker::copyTree) or on the pool with the copy
    // in the context; each worker writes a piece of its own. beginCopy takes
    // the level a fixed policy shows (-1 for one that asks the camera) and
    // how many leaves and workers to expect, endCopy the counts of all the
    // pieces. The stamp is set afterwards:
    // copying brings the bounds of new lines up to date, as a walk does.
    void beginCopy(int64_t fixedLevel, size_t expectedLeaves, size_t workers);
    void endCopy(const SceneCounters& counters);
    // Pieces a copy can have: with more pool threads, the calling thread copies.
    static constexpr uint32_t kMaxSlots = 63;
    void setStamp(const Stamp& stamp)
    {
        mStamp = stamp;
        mValid = true;
    }

    // One frame over the copy on the pool (on the calling thread without
    // one): the visible list in walk order, and the level-of-detail nodes
    // whose choice differs from what they show.
    IntermediateResult runFrame(const JobContext& context, bool xRay, ox::ConcurrentPool* pool,
                                std::vector<ox::oxRenderableSpatial*>& visible,
                                std::vector<ox::oxLODNode*>& levelChanges);
    // Once the level changes of the last frame were applied: the copy takes
    // the nodes' new choices and the choice revision they moved.
    void takeChoices(uint64_t choiceRevision);

    const SceneCounters& getCounters() const { return mCounters; }
    size_t getLeafCount() const { return mHot.size(); }

    // Called by the copying walk, on the worker of slot; groups are named
    // by what addGroup answers, 0 for none.
    void preparePiece(uint32_t slot);
    uint32_t addGroup(uint32_t slot, const ox::oxBoundingVolume& bound, uint32_t parent);
    void addLeaf(uint32_t slot, ox::oxSpatial* spatial, const ox::oxBoundingVolume& bound, uint32_t group,
                 bool freshBound, bool levelOfDetail, RendererMetaData* metadata, const JobContext& context);

private:
    friend class FlatPassSolver;
    struct Chunk;
    struct Piece;

    // What every frame reads of a drawable leaf.
    struct HotLeaf {
        float center[3];
        float radius;
        float extent[3];
        uint32_t group; // 0: nothing inherited
    };
    // What a frame reads of a leaf that passed the side planes.
    struct ColdLeaf {
        enum Flags : uint32_t {
            LevelOfDetail = 1,
            LiveChoice = 2, // the policy asks the camera: chosen every frame
            DrawnLine = 4,  // of the fixed choice
            DrawnRenderable = 8,
        };
        ox::oxSpatial* spatial;
        ox::oxSpatial* drawn;
        const ox::oxSpatial* current;
        RendererMetaData* metadata; // null unless the leaf takes x-ray marks
        uint32_t flags;
    };
    struct Group {
        float center[3];
        float radius;
        float extent[3];
        uint32_t parent;
    };

    void runChunk(const JobContext& context, bool xRay, size_t index, IntermediateResult& result);

    std::vector<HotLeaf> mHot;
    std::vector<ColdLeaf> mCold;
    std::vector<Group> mGroups;        // entry 0 stands for no group
    std::vector<uint32_t> mGroupFlags; // this frame's side-plane flags of every group
    // Lines whose bound the copy made, with their group: they inherit
    // nothing in the frame that follows, as in the walk that made the bound.
    std::vector<std::pair<size_t, uint32_t>> mFreshLines;
    std::vector<std::unique_ptr<Piece>> mPieces;
    std::vector<std::unique_ptr<Chunk>> mChunks;
    size_t mChunkLeaves = 1;
    size_t mPieceLeaves = 0; // room each piece of a copy is given at first
    size_t mChunkCount = 0; // of the last frame
    std::unique_ptr<FlatPassSolver> mSolver;
    SceneCounters mCounters;
    Stamp mStamp;
    std::optional<Stamp> mWalked;
    bool mValid = false;
    SidePlanes mSidePlanes;
    std::unique_ptr<ox::oxCuller> mCuller;
};

} // namespace kyd::detail
