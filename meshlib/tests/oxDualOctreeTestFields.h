/*
 * Supplies distance fields with known surfaces to feed a mesher, and checks for the triangles that
 * come out. A field function returns an Eval closure, which AnalyticField wraps to answer the
 * mesher's sampling and box queries. soupOf then copies a geometry into a Soup, on which the
 * remaining functions test closure, volume and connectedness. Those checks identify vertices by
 * index, so coincident points with different indices count as separate.
 */
#pragma once

#include "meshlib/dualoctree/oxPotentialField.h"

#include "addons/box/oxBBox.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace ox::dualoctreetest {

using Vec3 = Wm4::Vector3<float>;

// Analytic signed distances (negative inside) with their gradients, written
// here so that the mesher is checked against known surfaces.
class AnalyticField : public oxDualOctree::oxPotentialFieldInterface {
public:
    using Eval = std::function<float(const Vec3&, Vec3&)>;
    explicit AnalyticField(Eval eval, float iso = 0.0f) : oxPotentialFieldInterface(iso), mEval(std::move(eval)) {}

    float samplePotentialAndGradient(const Vec3& p, Vec3& g) const override
    {
        // Counted in a const method, hence the mutable member; being atomic, it stays exact when
        // several threads sample at once.
        ++evaluations;
        return mEval(p, g);
    }
    void multisamplePotentialAndGradient(const tSOAMultipleVector3f& points, unsigned count, const oxBBox&,
                                         float* values, tSOAMultipleVector3f& gradients) const override
    {
        // Goes through the single-point method, so a batch of count points adds count to
        // evaluations.
        for (unsigned i = 0; i < count; ++i) {
            Vec3 g;
            values[i] = samplePotentialAndGradient(points.get(i), g);
            gradients.set(i, g);
        }
    }
    // A distance changes by at most the distance moved: the surface misses
    // a box whose centre lies further from it than half the diagonal.
    bool isosurfaceInsideBBox(const oxBBox& box) const override
    {
        Vec3 g;
        const Vec3 c = box.getCenter();
        const float r = 0.5f * (box.getMaxPoint() - box.getMinPoint()).Length();
        // The 1% margin keeps rounding from rejecting a box that the surface just touches; a box
        // accepted needlessly only costs work. A box of side 2 has r=1.732 and accepts distances
        // up to about 1.749. Calling mEval directly leaves evaluations unchanged.
        return std::abs(mEval(c, g) - getTargetPotentialValue()) <= r * 1.01f;
    }
    void multiSamplePotentialAndGradientAlongLine(const Vec3&, const Vec3&, unsigned, float*, float*,
                                                  tSOAMultipleVector3f&) const override
    {}

    // Lets a test probe the field without disturbing the evaluation count.
    float value(const Vec3& p) const
    {
        Vec3 g;
        return mEval(p, g);
    }

    mutable std::atomic<std::uint64_t> evaluations{0};

private:
    Eval mEval;
};

// A zero vector yields +z instead of a division by zero, so the gradient keeps unit length even at
// a sphere's centre.
inline Vec3 unit(const Vec3& v)
{
    const float l = v.Length();
    return l > 0.0f ? v / l : Vec3(0.0f, 0.0f, 1.0f);
}

inline AnalyticField::Eval sphereField(Vec3 centre, float radius)
{
    return [centre, radius](const Vec3& p, Vec3& g) {
        g = unit(p - centre);
        return (p - centre).Length() - radius;
    };
}

// Exact distance to an axis-aligned box of the given half sizes.
inline AnalyticField::Eval boxField(Vec3 centre, Vec3 half)
{
    // q is the signed distance past each pair of faces. For half sizes of 1 about the origin,
    // p=(2,2,0) gives q=(1,1,-1) and distance 1.414 to an edge, while p=(0.5,0,0) gives
    // q=(-0.5,-1,-1) and returns -0.5, the nearest face being +x.
    return [centre, half](const Vec3& p, Vec3& g) {
        Vec3 q, outside;
        int maxAxis = 0;
        for (int a = 0; a < 3; ++a) {
            q[a] = std::abs(p[a] - centre[a]) - half[a];
            outside[a] = std::max(q[a], 0.0f);
            if (q[a] > q[maxAxis])
                maxAxis = a;
        }
        const float outLength = outside.Length();
        if (outLength > 0.0f) {
            for (int a = 0; a < 3; ++a)
                g[a] = outside[a] / outLength * (p[a] < centre[a] ? -1.0f : 1.0f);
            return outLength;
        }
        g = Vec3(0.0f, 0.0f, 0.0f);
        g[maxAxis] = p[maxAxis] < centre[maxAxis] ? -1.0f : 1.0f;
        return q[maxAxis];
    };
}

// A torus around the z axis.
inline AnalyticField::Eval torusField(float major, float minor)
{
    return [major, minor](const Vec3& p, Vec3& g) {
        const float rxy = std::sqrt(p.X() * p.X() + p.Y() * p.Y());
        const float dx = rxy - major;
        const float d = std::sqrt(dx * dx + p.Z() * p.Z());
        // On the z axis every radial direction is equally near, so x is picked to avoid 0/0; the
        // next line does the same with +z on the tube's centre circle.
        const float cx = rxy > 0.0f ? p.X() / rxy : 1.0f, cy = rxy > 0.0f ? p.Y() / rxy : 0.0f;
        g = d > 0.0f ? Vec3(dx / d * cx, dx / d * cy, p.Z() / d) : Vec3(0.0f, 0.0f, 1.0f);
        return d - minor;
    };
}

// Where the spheres overlap, the minimum can understate the depth below the joint surface. It
// still changes no faster than the distance moved, which is what isosurfaceInsideBBox relies on.
inline AnalyticField::Eval twoSpheresField(Vec3 a, float ra, Vec3 b, float rb)
{
    return [a, ra, b, rb](const Vec3& p, Vec3& g) {
        const float da = (p - a).Length() - ra, db = (p - b).Length() - rb;
        g = unit(da < db ? p - a : p - b);
        return std::min(da, db);
    };
}

// A plain triangle list out of a geometry.
struct Soup {
    std::vector<Vec3> points;
    std::vector<std::array<int, 3>> triangles;
};

inline Soup soupOf(const oxGeometry& geometry)
{
    Soup s;
    const oxVertexBuffer* vb = geometry.getVertexBuffer();
    const oxIndexBuffer* ib = geometry.getIndexBuffer();
    if (vb)
        for (int i = 0; i < vb->GetVertexQuantity(); ++i)
            s.points.push_back(vb->Position3(i));
    // A missing buffer leaves its list empty, and one or two trailing indices that form no
    // triangle are dropped.
    if (ib)
        for (int t = 0; t + 2 < ib->GetIndexQuantity(); t += 3)
            s.triangles.push_back({(*ib)[t], (*ib)[t + 1], (*ib)[t + 2]});
    return s;
}

// Every directed edge appears once and its reverse once: closed, manifold
// along edges and consistently oriented.
inline bool closedAndOriented(const Soup& s, std::string* why = nullptr)
{
    // A lone triangle (0,1,2) fails because edge (0,1) has no (1,0); adding (0,2,1) makes it pass.
    // A soup without triangles passes too.
    std::map<std::pair<int, int>, int> directed;
    for (const auto& t : s.triangles)
        for (int k = 0; k < 3; ++k)
            ++directed[{t[k], t[(k + 1) % 3]}];
    for (const auto& [e, n] : directed) {
        if (n != 1) {
            if (why)
                *why = "edge used " + std::to_string(n) + " times in one direction";
            return false;
        }
        if (!directed.count({e.second, e.first})) {
            if (why)
                *why = "edge without its twin";
            return false;
        }
    }
    return true;
}

// Signed volume by the divergence theorem: positive when outward.
inline double signedVolume(const Soup& s)
{
    double v = 0.0;
    for (const auto& t : s.triangles) {
        const Vec3 &a = s.points[t[0]], &b = s.points[t[1]], &c = s.points[t[2]];
        // Each triangle adds the signed tetrahedron it spans with the origin. The sum is
        // independent of the origin only for a closed surface, so closedAndOriented should hold
        // first.
        v += double(a.Dot(b.Cross(c))) / 6.0;
    }
    return v;
}

// Components by shared vertices.
inline int components(const Soup& s)
{
    std::vector<int> parent(s.points.size());
    for (size_t i = 0; i < parent.size(); ++i)
        parent[i] = int(i);
    // Union-find root lookup that shortens the path as it returns; std::function lets the lambda
    // call itself by name.
    std::function<int(int)> find = [&](int i) { return parent[i] == i ? i : parent[i] = find(parent[i]); };
    for (const auto& t : s.triangles)
        for (int k = 1; k < 3; ++k)
            parent[find(t[k])] = find(t[0]);
    std::vector<bool> used(s.points.size(), false);
    for (const auto& t : s.triangles)
        for (int v : t)
            used[v] = true;
    // Vertices in no triangle are their own roots and must not count: triangles (0,1,2) and
    // (2,3,4) with a spare point 5 give 1, not 2.
    int n = 0;
    for (size_t i = 0; i < parent.size(); ++i)
        if (used[i] && find(int(i)) == int(i))
            ++n;
    return n;
}

} // namespace ox::dualoctreetest
