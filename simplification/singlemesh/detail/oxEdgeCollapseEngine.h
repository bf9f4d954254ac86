#pragma once

#include "simplification/singlemesh/detail/oxIndexedCostHeap.h"
#include "simplification/singlemesh/detail/oxLineQuadricTable.h"
#include "simplification/singlemesh/detail/oxQuadricMetric.h"

#include <array>
#include <utility>
#include <cstdint>
#include <limits>
#include <vector>

namespace ox {
class oxProgressNotifierInterface;
}

namespace ox::impl {

constexpr uint32_t kBoundaryBit = 0x80000000u;
constexpr uint32_t kEdgeMask = 0x7FFFFFFFu;
constexpr uint32_t kFaceMask = 0x3FFFFFFFu;

// Three wedges in corner order; slot k is the edge from corner k to k + 1,
// its top bit set for a boundary edge. The corners' position vertices are
// kept beside the wedges: every ring walk reads them, and going through the
// remap table would cost a second scattered read per corner. The face's
// plane quadric is not kept: it is always the plane of the corners' current
// positions, and computing it again costs less than the cache miss of
// reading a stored copy.
struct tFaceRecord {
    uint32_t wedge[3];
    uint32_t edge[3];
    uint32_t vertex[3] = {0, 0, 0};
};

// Eight bytes: the rings of a million faces are walked on every collapse,
// and three corners per face fit 31 bits for any index buffer.
struct tRingEntry {
    uint32_t code; // face | corner << 30
    int32_t next;  // -1 ends the ring
};

// The adjacency, quadric tables, queue and attribute sums of one welded mesh,
// and the collapse of its cheapest edge. Wedges are the vertices faces name;
// the remap table maps each to its position vertex, which carries the
// position and the quadric matrix.
class oxEdgeCollapseEngine {
public:
    // Working vertex data: stride bytes per vertex, positions at posOffset.
    char* data = nullptr;
    uint32_t stride = 0;
    uint32_t posOffset = 0;
    oxProgressNotifierInterface* progress = nullptr;

    std::vector<uint32_t> remap;
    std::vector<tFaceRecord> faces;
    std::vector<tQuadricMatrix> vertexQ;
    oxLineQuadricTable lineQ;
    std::vector<std::array<uint32_t, 2>> edges;
    std::vector<std::array<float, 3>> placement;
    oxIndexedCostHeap heap;
    std::vector<tRingEntry> ring;
    std::vector<int32_t> head;

    std::vector<tAttributeChannel> channels;
    bool attributeMode = false;
    std::vector<tAttributeGradient> faceGradient; // face * channels + channel
    std::vector<tAttributeGradient> wedgeSum;     // wedge * channels + channel: sum of w g, sum of w

    float* position(uint32_t vertex) { return reinterpret_cast<float*>(data + size_t(vertex) * stride + posOffset); }
    const float* position(uint32_t vertex) const
    {
        return reinterpret_cast<const float*>(data + size_t(vertex) * stride + posOffset);
    }
    float& value(uint32_t wedge, size_t channel)
    {
        return *reinterpret_cast<float*>(data + size_t(wedge) * stride + channels[channel].offset);
    }
    uint32_t positionVertex(uint32_t wedge) const { return remap[wedge]; }
    uint32_t cornerVertex(uint32_t face, uint32_t corner) const { return faces[face].vertex[corner]; }
    tQuadricMatrix facePlaneMatrix(uint32_t face) const
    {
        const tFaceRecord& F = faces[face];
        return planeMatrix(position(F.vertex[0]), position(F.vertex[1]), position(F.vertex[2]));
    }

    // Also takes every corner's position vertex from the remap table.
    void buildVertexFaceRings(uint32_t vertexCount);
    void unlinkFace(uint32_t vertex, uint32_t face);
    void classifyFeatureEdges();
    void accumulateWedgeGradients();
    bool addAttributeTerms();
    void computeAllCosts();
    // Gives edge id the line quadric of a -> b and adds it to both ends' sums.
    void addLine(uint32_t id, uint32_t a, uint32_t b);

    struct Step {
        uint32_t removed = 0; // faces removed; 0 for a rejected or stale edge
        float cost = 0;
        uint32_t kept = 0;
        bool canceled = false;
        bool exhausted = false; // no edge left
    };
    Step collapseNextEdge();

    // Pieces of a collapse, public for the tests.
    bool isFoldOver(uint32_t a, uint32_t b, const float x[3]);
    bool hasLiveFace(uint32_t a, uint32_t b) const;
    static std::vector<uint64_t> mergeWedgeGroups(std::vector<uint64_t> pairs);
    static uint32_t findWedgeReplacement(uint32_t wedge, const std::vector<uint64_t>& merge);

private:
    // Work arrays of one collapse, kept between collapses so that a collapse allocates nothing.
    struct tMergeScratch {
        std::vector<uint32_t> nodes;
        std::vector<size_t> parent;
        std::vector<uint32_t> representative;
    };
    struct tAround {
        uint32_t neighbour;
        uint32_t code; // face | slot << 30
    };
    // pairs is sorted and made unique in place.
    static void mergeWedgeGroups(std::vector<uint64_t>& pairs, tMergeScratch& scratch, std::vector<uint64_t>& merge);

    bool shouldCancel() const;
    // The next step starts with a scattered read of the top edge's record,
    // placement and mark: asked for early, they arrive while the sift or the
    // collapse before it runs.
    void prefetchEdge(uint32_t id) const
    {
        if (id >= edges.size())
            return;
        __builtin_prefetch(&edges[id]);
        __builtin_prefetch(&placement[id]);
    }
    // The next step's fold test then walks the rings of the top edge's ends:
    // their first lines are asked for in stages while this collapse runs,
    // each once the line it depends on should have arrived.
    void prefetchEnds(uint32_t id) const
    {
        if (id >= edges.size())
            return;
        for (uint32_t v : edges[id]) {
            __builtin_prefetch(&head[v]);
            __builtin_prefetch(position(v));
            prefetchQuadric(v);
        }
    }
    void prefetchRings(uint32_t id) const
    {
        if (id >= edges.size())
            return;
        for (uint32_t v : edges[id])
            if (head[v] >= 0)
                __builtin_prefetch(&ring[size_t(head[v])]);
    }
    // The fold test walks the rings whose vertices' matrices the collapse
    // then changes: asked for during the walk, they are at hand by then.
    void prefetchQuadric(uint32_t vertex) const
    {
        const char* record = reinterpret_cast<const char*>(&vertexQ[vertex]);
        __builtin_prefetch(record, 1);
        __builtin_prefetch(record + sizeof(tQuadricMatrix) - 1, 1);
    }
    // An edge at the kept vertex is read and written in four tables by the
    // rest of the collapse; asked for while the ring is walked, their lines
    // arrive together instead of one after the other.
    void prefetchAroundEdge(uint32_t id) const
    {
        lineQ.prefetch(id);
        heap.prefetchPosition(id);
        __builtin_prefetch(&edges[id], 1);
        __builtin_prefetch(&placement[id], 1);
    }
    enum class Check { Stale, FoldsOver, Collapsible };
    // hasLiveFace, then isFoldOver when testFolds, in one walk of a's ring.
    Check checkCollapse(uint32_t a, uint32_t b, const float x[3], bool testFolds);
    // The corner codes of a's ring into mRingA and of b's, unless b < 0, into mRingB.
    void gatherRings(uint32_t a, int64_t b);
    void prefetchRingCorners(const std::vector<uint32_t>& codes);
    bool ringTurnsOver(uint32_t moving, uint32_t other, const float x[3], const std::vector<uint32_t>& codes);
    uint32_t mergeRings(uint32_t kept, uint32_t removed);
    void collectRingWedges(uint32_t a, int64_t b, std::vector<uint32_t>& out);
    void wedgeCorrections(const std::vector<uint32_t>& wedges, double sign);
    void updateMergedWedges(const std::vector<uint64_t>& merge, const float x[3]);
    void addGradientTerms(uint32_t face, double sign);
    // Takes edge id's line quadric, if any, out of both ends' sums.
    void dropLine(uint32_t id, uint32_t a, uint32_t b);
    static bool isFeature(std::vector<float>& angles, std::vector<uint64_t>& seams);
    // Two unit directions across the axis origin -> axisEnd; a point's
    // angle around the axis is atan2(y, x) of its coordinates along them.
    struct tAxisFrame {
        double f1[3], f2[3];
    };
    static tAxisFrame axisFrame(const float origin[3], const float axisEnd[3]);
    static void frameCoordinates(const tAxisFrame& frame, const float origin[3], const float point[3], float& y,
                                 float& x);
    // Whether the edge a -> b, with the given third corners and seam keys of
    // its faces (two or more), is a boundary of attributes or a sharp fold.
    bool isFeatureAround(uint32_t a, uint32_t b, std::vector<uint32_t>& thirds, std::vector<uint64_t>& seams,
                         std::vector<float>& angles) const;

    std::vector<uint32_t> mScratchA, mScratchB;
    std::vector<int64_t> mSlots;
    std::vector<uint32_t> mRemovedFaces;
    std::vector<uint64_t> mPairs;
    std::vector<uint8_t> mSeen;
    std::vector<uint32_t> mRingWedges;
    tMergeScratch mMergeScratch;
    std::vector<uint64_t> mMerge;
    std::vector<tAround> mAround;
    std::vector<std::pair<uint32_t, uint32_t>> mKeptEdges;
    std::vector<float> mAngles;
    std::vector<uint32_t> mThirds;
    std::vector<uint64_t> mSeams;
    std::vector<uint32_t> mRingA, mRingB;
    std::vector<float> mKeptCosts;
};

} // namespace ox::impl
