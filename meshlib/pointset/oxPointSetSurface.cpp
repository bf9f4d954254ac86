/*
 * Holds what the point-set surfaces share: a default way to get potential and gradient together,
 * and a process-wide set of directions on the unit sphere for sorting samples by normal. The
 * directions are laid out once by simulated repulsion and then stay fixed. A table built from that
 * same shared set tells which directions lie far apart, so cluster indices mean the same thing in
 * both. Callers that gather samples work on a copy, which keeps the sums of the shared set at
 * zero.
 */
#include "meshlib/pointset/oxPointSetSurface.h"

#include "meshlib/core/oxMeshRandom.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "system/oxAssert.h"

#include <algorithm>
#include <cmath>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;

// Normalize changes its vector in place and returns the length, so this takes a copy and hands the
// unit vector back for use inside expressions.
Vec3 normalised(Vec3 v)
{
    v.Normalize();
    return v;
}

// Compares each pair once and records it both ways, so the sets are symmetric and no index appears
// in its own set. The limit is the cosine of 30 degrees, about 0.866: directions 45 degrees apart
// (0.707) are recorded, 20 degrees apart (0.940) are not.
std::vector<std::set<unsigned>> buildOppositeClusters(const oxPointSetSurface::NormalsClusterizer& clusters)
{
    const float limit = std::cos(0.5235988f);
    const unsigned n = clusters.getNoClusters();
    std::vector<std::set<unsigned>> sets(n);
    for (unsigned i = 0; i < n; ++i)
        for (unsigned j = i + 1; j < n; ++j)
            if (clusters.getCluster(i).direction.Dot(clusters.getCluster(j).direction) < limit) {
                sets[i].insert(j);
                sets[j].insert(i);
            }
    return sets;
}

} // namespace

oxPointSetSurface::oxPointSetSurface(oxPointSetQuery* pointSet) : mPointSet(pointSet)
{}

float oxPointSetSurface::computePotentialAndGradient(const Vector3& x, Vector3& gradient) const
{
    // The gradient is written before x is read again, so the two arguments must not be the same
    // object.
    gradient = computeGradient(x);
    return computePotential(x);
}

const oxPointSetSurface::NormalsClusterizer& oxPointSetSurface::GetOrCreateNormalClusters(unsigned count)
{
    static const NormalsClusterizer shared(count, true);
    return shared;
}

const std::set<unsigned>& oxPointSetSurface::GetOppositeNormalClusters(unsigned index)
{
    // Filled inside the one-time initialisation itself: a first call racing
    // with another must never see half-filled sets.
    static const std::vector<std::set<unsigned>> sets = buildOppositeClusters(GetOrCreateNormalClusters(128));
    // Static, because the function returns a reference that must outlive the call.
    static const std::set<unsigned> none;
    return index < sets.size() ? sets[index] : none;
}

oxPointSetSurface::NormalsClusterizer::NormalsClusterizer(unsigned count, bool init) : mClusters(count)
{
    // Without this step the directions stay zero vectors. With it the number of clusters may
    // differ from count, since the layout rounds it.
    if (init)
        initClusters(1000);
}

void oxPointSetSurface::NormalsClusterizer::pushSample(const Vector3& normal, float offset, float weight,
                                                       const Vector3& position)
{
    OX_ASSERT(!mClusters.empty());
    if (mClusters.empty())
        return;
    std::size_t best = 0;
    float bestDot = -1.0f;
    for (std::size_t i = 0; i < mClusters.size(); ++i) {
        const float d = mClusters[i].direction.Dot(normal);
        if (d > bestDot) {
            bestDot = d;
            best = i;
        }
    }
    Cluster& c = mClusters[best];
    c.count += 1;
    // Sums stay weighted here; a reader divides them by weightSum to get means. The count is
    // unweighted, so it tells how many samples came in even when their weights are zero.
    c.normalSum += weight * normal;
    c.offsetSum += weight * offset;
    c.positionSum += weight * position;
    c.weightSum += weight;
}

void oxPointSetSurface::NormalsClusterizer::initClusters(unsigned iterations)
{
    const std::size_t n = mClusters.size();
    // The final size is a multiple of eight and at least eight: 128 gives half = 64 and stays 128,
    // 10 gives half = 5, rounded down to 4, so 8 clusters.
    std::size_t half = n > 9 ? n / 2 : 4;
    half -= half % 4;
    mClusters.resize(2 * half);

    // Each random seed yields its four sign variants in x and y. With the antipodes added at the
    // end, all eight sign combinations of the seed are present.
    for (std::size_t g = 0; g < half / 4; ++g) {
        const float r1 = oxMeshRandom::unit() - 0.5f;
        const float r2 = oxMeshRandom::unit() - 0.5f;
        const float r3 = oxMeshRandom::unit() - 0.5f;
        const Vec3 v = normalised(Vec3(r3, r2, r1));
        mClusters[4 * g].direction = Vec3(v.X(), v.Y(), v.Z());
        mClusters[4 * g + 1].direction = Vec3(-v.X(), v.Y(), v.Z());
        mClusters[4 * g + 2].direction = Vec3(v.X(), -v.Y(), v.Z());
        mClusters[4 * g + 3].direction = Vec3(-v.X(), -v.Y(), v.Z());
    }

    // Repulsion on the sphere. Each member is also pushed away from the
    // antipodes of the others, which the second half will hold; members of
    // one seed group repel harder so that the mirrored seeds spread first.
    const float k = std::sqrt(float(2 * half));
    std::vector<Vec3> force(half);
    for (unsigned j = 0; j < iterations; ++j) {
        // A single pass has no decay to follow: it takes the full step.
        const float decay = iterations > 1 ? std::exp(-3.0f * float(j) / float(iterations - 1)) : 1.0f;
        const float step = decay * (1.0f / k - 0.1f / k) + 0.1f / k;
        std::fill(force.begin(), force.end(), Vec3(0.0f, 0.0f, 0.0f));
        for (std::size_t a = 0; a < half; ++a) {
            const Vec3 A = mClusters[a].direction;
            for (std::size_t b = a + 1; b < half; ++b) {
                const Vec3 B = mClusters[b].direction;
                const float strength = (a % 4 == b % 4) ? 4.0f : 1.0f;
                const float x = std::clamp(A.Dot(B), -1.0f, 1.0f);
                const float alpha = std::acos(x);
                const float beta = std::acos(-x);
                // The push from b and the push from its antipode cancel at 90 degrees; below that
                // m is positive and drives the pair apart, above it m is negative. The 0.01 keeps
                // the result finite when two directions coincide.
                const float m = strength / (alpha * alpha + 0.01f) - strength / (beta * beta + 0.01f);
                const Vec3 d = B - A;
                // Removing the part along the direction itself leaves a force tangent to the
                // sphere, so a push turns a direction instead of stretching it.
                force[b] += m * normalised(d - d.Dot(B) * B);
                force[a] += m * normalised(-d + d.Dot(A) * A);
            }
        }
        // Directions move only after the forces of the whole pass are summed, so the result of a
        // pass does not depend on which one moves first.
        for (std::size_t a = 0; a < half; ++a) {
            Vec3 f = force[a];
            const float squared = f.SquaredLength();
            if (squared > step * step)
                f *= step / std::sqrt(squared);
            mClusters[a].direction = normalised(mClusters[a].direction + f);
        }
    }

    // Index m and half + m are therefore opposite: with 128 clusters, 5 and 69.
    for (std::size_t m = 0; m < half; ++m)
        mClusters[half + m].direction = -mClusters[m].direction;
}

oxVertexBuffer* oxPointSetSurface::NormalsClusterizer::toVertexBuffer() const
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    auto* buffer = new oxVertexBuffer(layout, int(mClusters.size()));
    for (std::size_t i = 0; i < mClusters.size(); ++i) {
        buffer->Position3(int(i)) = mClusters[i].direction;
        buffer->Normal3(int(i)) = mClusters[i].direction;
    }
    return buffer;
}

} // namespace ox
