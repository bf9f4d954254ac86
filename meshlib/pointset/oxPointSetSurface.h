#pragma once

#include "meshlib/oxMeshLibApi.h"

#include "platform/wm4/Wm4Vector3.h"
#include "system/oxProgressNotifier.h"

#include <cstdint>
#include <set>
#include <vector>

namespace ox {

class oxBBox;
class oxPointSetQuery;
class oxTriMesh;
class oxVertexBuffer;

// The implicit surface of an oriented point set: a potential negative inside
// and positive outside, its gradient and a projection onto its zero set,
// all made from local fits over the points whose influence sphere holds the
// location. The surface points to a prepared query (computePointRadii done)
// that must outlive it. Weak fits are not errors: a location with fewer than
// four neighbouring points gets a potential of -inf or +inf and a zero
// gradient.
class OX_MESHLIB_API oxPointSetSurface : public oxProgressMonitorable {
public:
    using Vector3 = Wm4::Vector3<float>;

    // A fixed, evenly spread set of directions on the unit sphere, each
    // gathering the weighted normals, plane offsets and positions of the
    // samples whose normal lies closest to it.
    class OX_MESHLIB_API NormalsClusterizer {
    public:
        struct Cluster {
            Vector3 direction{0.0f, 0.0f, 0.0f};
            std::uint32_t count = 0;
            Vector3 normalSum{0.0f, 0.0f, 0.0f};
            float offsetSum = 0.0f;
            Vector3 positionSum{0.0f, 0.0f, 0.0f};
            float weightSum = 0.0f;
        };

        explicit NormalsClusterizer(unsigned count = 0, bool init = false);
        NormalsClusterizer(const NormalsClusterizer&) = default;
        NormalsClusterizer(NormalsClusterizer&&) noexcept = default;
        NormalsClusterizer& operator=(const NormalsClusterizer&) = default;
        NormalsClusterizer& operator=(NormalsClusterizer&&) noexcept = default;
        ~NormalsClusterizer() = default;

        // Adds the sample to the cluster whose direction has the largest dot
        // product with the normal (the lower index on ties). Needs at least
        // one cluster.
        void pushSample(const Vector3& normal, float offset, float weight, const Vector3& position);
        // Lays out the directions: half of them (a multiple of four, at
        // least four) drawn from the library's random source and spread by
        // repulsion, the other half their antipodes. Counts and sums are
        // left as they are.
        void initClusters(unsigned iterations);
        // A new, unreferenced buffer of positions and normals, both the
        // direction of each cluster.
        oxVertexBuffer* toVertexBuffer() const;

        unsigned getNoClusters() const { return unsigned(mClusters.size()); }
        const Cluster& getCluster(unsigned index) const { return mClusters[index]; }
        Cluster& getCluster(unsigned index) { return mClusters[index]; }

    private:
        std::vector<Cluster> mClusters;
    };

    explicit oxPointSetSurface(oxPointSetQuery* pointSet);
    oxPointSetSurface(const oxPointSetSurface&) = default;
    oxPointSetSurface(oxPointSetSurface&&) noexcept = default;
    oxPointSetSurface& operator=(const oxPointSetSurface&) = default;
    oxPointSetSurface& operator=(oxPointSetSurface&&) noexcept = default;
    virtual ~oxPointSetSurface() = default;

    const oxPointSetQuery* getPointSet() const { return mPointSet; }

    virtual float computePotential(const Vector3& x) const = 0;
    // Not normalised.
    virtual Vector3 computeGradient(const Vector3& x) const = 0;
    // Here two fits; the surfaces override it with one.
    virtual float computePotentialAndGradient(const Vector3& x, Vector3& gradient) const;
    // normal, when given, is a starting normal for surfaces that use one.
    virtual Vector3 projectOntoSurface(const Vector3& x, const Vector3* normal, unsigned iterations) const = 0;

    // Moves the vertices of a mesh lying near the surface onto it (three
    // rounds of face projection and vertex averaging); with placeCorners,
    // finally puts each vertex where the tangent planes of its faces meet,
    // so that edges and corners come out sharp, and resets the vertex
    // normals from the surface. Positions are in the query's frame.
    void dualMeshOptimizeFit(oxTriMesh* mesh, bool placeCorners) const;
    // Whether the surface inside the box is too complex for one fit: too
    // many points, or two sheets that neither are one smooth sheet nor meet
    // along one edge crossing the box.
    bool hasHighVarianceInside(const oxBBox& box) const;

    // (1 - min(t^2, 1))^4, t being a distance over a point's radius.
    static float WeightFunction(float t)
    {
        const float s = 1.0f - (t * t < 1.0f ? t * t : 1.0f);
        const float s2 = s * s;
        return s2 * s2;
    }

    // The process-wide clusterizer, made on the first call with `count`
    // directions; later calls return it whatever they ask.
    static const NormalsClusterizer& GetOrCreateNormalClusters(unsigned count);
    // The clusters of the shared clusterizer more than 30 degrees away from
    // cluster `index` (empty for an index out of range).
    static const std::set<unsigned>& GetOppositeNormalClusters(unsigned index);

protected:
    oxPointSetQuery* mPointSet;
};

} // namespace ox
