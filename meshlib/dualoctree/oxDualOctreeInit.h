#pragma once

#include "meshlib/dualoctree/oxDualOctree.h"
#include "meshlib/dualoctree/oxPotentialField.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace ox {

// What one build of the octree shares between its cells: the field, the
// current cell's sample grid of n^3 samples (i fastest) and the vertex-table
// records the current cell registered.
struct oxDualOctree::tInitContext {
    tInitContext(unsigned n, const oxPotentialFieldInterface& f)
        : samples(n),
          field(&f),
          samplePoints(capacity(n)),
          values(capacity(n)),
          sampleGradients(capacity(n)),
          batchPoints(capacity(n)),
          batchValues(capacity(n)),
          batchGradients(capacity(n))
    {
        currentVertices.reserve(18);
        batchIndex.resize(capacity(n));
        // With a power-of-two sample spacing every grid position is exact, so
        // a point shared by a cell and its children, or by two siblings,
        // comes out bit for bit the same and need not be sampled again.
        shareSamples = n >= 2 && ((n - 1) & (n - 2)) == 0;
    }

    // The (2n - 1)^3 points of one subdivided cell's eight children, its own
    // samples at the even ones: the samples known so far, while its children
    // are built.
    struct tSharedGrid {
        std::vector<float> value, gx, gy, gz;
        std::vector<unsigned char> known;

        void reset(std::size_t points)
        {
            value.resize(points);
            gx.resize(points);
            gy.resize(points);
            gz.resize(points);
            known.assign(points, 0);
        }
    };

    // Samples on the outer faces of a subdivided cell's grid, which the
    // cells across those faces (of this level or finer) sample again, and
    // the face and edge vertices of leaves, which the leaf across fits to
    // the same samples: keyed by the point's coordinates, which every cell
    // computes alike. A slot holds the last point hashed to it; a lost one
    // is sampled again, and comes out the same whichever batch it is in.
    class tPointCache {
    public:
        void reset(unsigned bits)
        {
            mEntries.assign(std::size_t(1) << bits, Entry{});
            mMask = (std::uint32_t(1) << bits) - 1;
        }
        bool find(const Wm4::Vector3<float>& p, float& value, Wm4::Vector3<float>& gradient) const
        {
            const Entry& e = mEntries[slot(p)];
            if (!e.holds(p))
                return false;
            value = e.value;
            gradient = Wm4::Vector3<float>(e.g[0], e.g[1], e.g[2]);
            return true;
        }
        void insert(const Wm4::Vector3<float>& p, float value, const Wm4::Vector3<float>& gradient)
        {
            Entry& e = mEntries[slot(p)];
            for (int a = 0; a < 3; ++a) {
                e.key[a] = std::bit_cast<std::uint32_t>(p[a]);
                e.g[a] = gradient[a];
            }
            e.value = value;
        }

    private:
        struct Entry {
            // A NaN pattern no sample position has.
            std::uint32_t key[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
            float value = 0.0f;
            float g[3] = {};
            bool holds(const Wm4::Vector3<float>& p) const
            {
                return key[0] == std::bit_cast<std::uint32_t>(p[0]) && key[1] == std::bit_cast<std::uint32_t>(p[1]) &&
                       key[2] == std::bit_cast<std::uint32_t>(p[2]);
            }
        };
        std::uint32_t slot(const Wm4::Vector3<float>& p) const
        {
            std::uint64_t h = std::bit_cast<std::uint32_t>(p[0]);
            h = h * 0x9E3779B97F4A7C15ull ^ std::bit_cast<std::uint32_t>(p[1]);
            h = h * 0x9E3779B97F4A7C15ull ^ std::bit_cast<std::uint32_t>(p[2]);
            h *= 0x9E3779B97F4A7C15ull;
            return std::uint32_t(h >> 32) & mMask;
        }
        std::vector<Entry> mEntries;
        std::uint32_t mMask = 0;
    };

    // The grid, and room for the 18 face and edge vertices sampled again.
    // Room for the grid, or for the 18 face and edge vertices with the
    // cell's own.
    static std::size_t capacity(unsigned n) { return std::max<std::size_t>(std::size_t(n) * n * n, 19); }

    unsigned samples;
    float precision = 1e-4f;
    unsigned maxLevel = 0;
    unsigned batchLevel = 0;
    const oxPotentialFieldInterface* field;
    float iso = 0.0f;
    const oxDualOctree* octree = nullptr;
    tSOAMultipleVector3f samplePoints;
    tAlignedFloats values;
    tSOAMultipleVector3f sampleGradients;
    // The samples of the current cell not known from its parent's grid.
    tSOAMultipleVector3f batchPoints;
    tAlignedFloats batchValues;
    tSOAMultipleVector3f batchGradients;
    std::vector<unsigned> batchIndex;
    bool shareSamples = false;
    // One grid per level of parent; the parent names its grid and the child's
    // octant just before it builds the child.
    std::vector<tSharedGrid> sharedGrids;
    tPointCache pointCache;
    tSharedGrid* parentGrid = nullptr;
    unsigned octant = 0;
    std::vector<oxDualOctreeNode::tLeafInternalData*> currentVertices;
    tVertexTable* vertexTable = nullptr;
};

} // namespace ox
