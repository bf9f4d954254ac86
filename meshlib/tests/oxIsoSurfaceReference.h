#pragma once
// A reference iso-surface of a field sampled on a regular grid, written for the
// tests so that they need no outside contouring library: marching tetrahedra,
// six tetrahedra a cube about its main diagonal and no case tables, linear
// along every edge as marching cubes is. It shares nothing with the library's
// own polygonisers, so it is an independent check of them.
#include <array>
#include <cmath>
#include <cstddef>
#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

namespace ox {
namespace isoreference {

using Point = std::array<double, 3>;

struct Grid {
    int samples = 0; // along each axis
    Point origin{0.0, 0.0, 0.0};
    double spacing = 1.0;
    std::vector<float> values; // x fastest, then y, then z

    Point position(int i, int j, int k) const
    {
        return {origin[0] + i * spacing, origin[1] + j * spacing, origin[2] + k * spacing};
    }
    float at(int i, int j, int k) const
    {
        return values[(std::size_t(k) * samples + std::size_t(j)) * samples + std::size_t(i)];
    }
};

inline Grid sample(int samples, const Point& origin, double spacing, const std::function<float(const Point&)>& field)
{
    Grid g;
    g.samples = samples;
    g.origin = origin;
    g.spacing = spacing;
    g.values.reserve(std::size_t(samples) * samples * samples);
    for (int k = 0; k < samples; ++k)
        for (int j = 0; j < samples; ++j)
            for (int i = 0; i < samples; ++i)
                g.values.push_back(field(g.position(i, j, k)));
    return g;
}

inline Point lerp(const Point& a, float fa, const Point& b, float fb, float iso)
{
    const double t = (double(iso) - fa) / (double(fb) - fa);
    return {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
}

// The crossings of the grid's axis-parallel edges: the vertices that marching
// cubes and flying edges place.
inline std::vector<Point> axisEdgeCrossings(const Grid& g, float iso = 0.0f)
{
    std::vector<Point> out;
    const int n = g.samples;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const float f = g.at(i, j, k);
                const int step[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
                for (const auto& s : step) {
                    const int i2 = i + s[0], j2 = j + s[1], k2 = k + s[2];
                    if (i2 >= n || j2 >= n || k2 >= n)
                        continue;
                    const float f2 = g.at(i2, j2, k2);
                    if ((f < iso) != (f2 < iso))
                        out.push_back(lerp(g.position(i, j, k), f, g.position(i2, j2, k2), f2, iso));
                }
            }
    return out;
}

using Triangle = std::array<Point, 3>;

// Triangles turned so that their normals point to the side above `iso`.
inline std::vector<Triangle> marchingTetrahedra(const Grid& g, float iso = 0.0f)
{
    // Corner c of a cube is at (c & 1, (c >> 1) & 1, (c >> 2) & 1).
    static const int kTets[6][4] = {{0, 1, 3, 7}, {0, 3, 2, 7}, {0, 2, 6, 7}, {0, 6, 4, 7}, {0, 4, 5, 7}, {0, 5, 1, 7}};
    std::vector<Triangle> out;
    auto emit = [&out](Point a, Point b, Point c, const Point& towardsOutside) {
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double nx = u[1] * v[2] - u[2] * v[1], ny = u[2] * v[0] - u[0] * v[2], nz = u[0] * v[1] - u[1] * v[0];
        if (nx * nx + ny * ny + nz * nz == 0.0)
            return; // a crossing at a sample: no area to compare
        if (nx * towardsOutside[0] + ny * towardsOutside[1] + nz * towardsOutside[2] < 0.0)
            std::swap(b, c);
        out.push_back({a, b, c});
    };
    const int n = g.samples;
    for (int k = 0; k + 1 < n; ++k)
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i) {
                Point p[8];
                float f[8];
                int below = 0;
                for (int c = 0; c < 8; ++c) {
                    f[c] = g.at(i + (c & 1), j + ((c >> 1) & 1), k + ((c >> 2) & 1));
                    below += f[c] < iso;
                }
                if (below == 0 || below == 8)
                    continue; // most cubes: the surface does not pass
                for (int c = 0; c < 8; ++c)
                    p[c] = g.position(i + (c & 1), j + ((c >> 1) & 1), k + ((c >> 2) & 1));
                for (const auto& tet : kTets) {
                    int in[4], nin = 0, outside[4], nout = 0;
                    for (int v : tet)
                        (f[v] < iso ? in[nin++] : outside[nout++]) = v;
                    if (nin == 0 || nout == 0)
                        continue;
                    Point cin{0, 0, 0}, cout{0, 0, 0};
                    for (int a = 0; a < nin; ++a)
                        for (int d = 0; d < 3; ++d)
                            cin[d] += p[in[a]][d] / nin;
                    for (int a = 0; a < nout; ++a)
                        for (int d = 0; d < 3; ++d)
                            cout[d] += p[outside[a]][d] / nout;
                    const Point dir{cout[0] - cin[0], cout[1] - cin[1], cout[2] - cin[2]};
                    auto cross = [&](int a, int b) { return lerp(p[a], f[a], p[b], f[b], iso); };
                    if (nin == 1 || nout == 1) {
                        const int apex = nin == 1 ? in[0] : outside[0];
                        const int* base = nin == 1 ? outside : in;
                        emit(cross(apex, base[0]), cross(apex, base[1]), cross(apex, base[2]), dir);
                    } else {
                        const Point a = cross(in[0], outside[0]), b = cross(in[0], outside[1]),
                                    c = cross(in[1], outside[1]), d = cross(in[1], outside[0]);
                        emit(a, b, c, dir);
                        emit(a, c, d, dir);
                    }
                }
            }
    return out;
}

// The distance from p to triangle t (Ericson, Real-Time Collision Detection, 5.1.5).
inline double pointTriangleDistance(const Point& p, const Triangle& t)
{
    auto sub = [](const Point& a, const Point& b) { return Point{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    auto dot = [](const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    auto at = [](const Point& a, const Point& u, double s, const Point& v, double w) {
        return Point{a[0] + s * u[0] + w * v[0], a[1] + s * u[1] + w * v[1], a[2] + s * u[2] + w * v[2]};
    };
    const Point &a = t[0], &b = t[1], &c = t[2];
    const Point ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
    Point q;
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    const Point bp = sub(p, b), cp = sub(p, c);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp), d5 = dot(ab, cp), d6 = dot(ac, cp);
    const double vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
    if (d1 <= 0 && d2 <= 0)
        q = a;
    else if (d3 >= 0 && d4 <= d3)
        q = b;
    else if (vc <= 0 && d1 >= 0 && d3 <= 0)
        q = at(a, ab, d1 / (d1 - d3), ac, 0.0);
    else if (d6 >= 0 && d5 <= d6)
        q = c;
    else if (vb <= 0 && d2 >= 0 && d6 <= 0)
        q = at(a, ab, 0.0, ac, d2 / (d2 - d6));
    else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        q = at(b, sub(c, b), w, sub(c, b), 0.0);
    } else {
        const double denom = 1.0 / (va + vb + vc);
        q = at(a, ab, vb * denom, ac, vc * denom);
    }
    const Point d = sub(p, q);
    return std::sqrt(dot(d, d));
}

// Triangles filed by the cells of a cubic grid that their bounds touch, for
// distances of at most two cells: a farther surface counts as infinitely far.
class NearSurface {
public:
    NearSurface(const std::vector<Triangle>& triangles, const Point& origin, double cell, int cells)
        : mTriangles(triangles), mOrigin(origin), mCell(cell), mSide(cells + 2 * kMargin)
    {
        std::vector<std::pair<std::size_t, std::size_t>> filed; // (cell, triangle)
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            int lo[3], hi[3];
            for (int d = 0; d < 3; ++d) {
                lo[d] = cellOf(std::min({triangles[i][0][d], triangles[i][1][d], triangles[i][2][d]}), d);
                hi[d] = cellOf(std::max({triangles[i][0][d], triangles[i][1][d], triangles[i][2][d]}), d);
            }
            for (int z = lo[2]; z <= hi[2]; ++z)
                for (int y = lo[1]; y <= hi[1]; ++y)
                    for (int x = lo[0]; x <= hi[0]; ++x)
                        filed.emplace_back(index(x, y, z), i);
        }
        std::sort(filed.begin(), filed.end());
        mFirst.assign(std::size_t(mSide) * mSide * mSide + 1, 0);
        for (const auto& f : filed)
            ++mFirst[f.first + 1];
        for (std::size_t c = 1; c < mFirst.size(); ++c)
            mFirst[c] += mFirst[c - 1];
        mFiled.reserve(filed.size());
        for (const auto& f : filed)
            mFiled.push_back(f.second);
    }
    double distance(const Point& p) const
    {
        // A triangle within r cells of p touches a cell within r of p's: the
        // first ring settles every point that close to the surface.
        for (int reach = 1; reach <= 2; ++reach) {
            const double best = search(p, reach);
            if (best <= reach * mCell)
                return best;
        }
        return std::numeric_limits<double>::infinity();
    }

private:
    static constexpr int kMargin = 3;
    double search(const Point& p, int reach) const
    {
        double best = std::numeric_limits<double>::infinity();
        const int cx = cellOf(p[0], 0), cy = cellOf(p[1], 1), cz = cellOf(p[2], 2);
        for (int z = cz - reach; z <= cz + reach; ++z)
            for (int y = cy - reach; y <= cy + reach; ++y)
                for (int x = cx - reach; x <= cx + reach; ++x) {
                    const std::size_t c = index(x, y, z);
                    for (std::size_t k = mFirst[c]; k < mFirst[c + 1]; ++k)
                        best = std::min(best, pointTriangleDistance(p, mTriangles[mFiled[k]]));
                }
        return best;
    }
    int cellOf(double v, int axis) const
    {
        return std::clamp(int(std::floor((v - mOrigin[axis]) / mCell)) + kMargin, 0, mSide - 1);
    }
    std::size_t index(int x, int y, int z) const
    {
        x = std::clamp(x, 0, mSide - 1), y = std::clamp(y, 0, mSide - 1), z = std::clamp(z, 0, mSide - 1);
        return (std::size_t(z) * mSide + std::size_t(y)) * mSide + std::size_t(x);
    }
    const std::vector<Triangle>& mTriangles;
    Point mOrigin;
    double mCell;
    int mSide;
    std::vector<std::size_t> mFirst;
    std::vector<std::size_t> mFiled;
};

// The volume a closed, outward surface encloses (divergence theorem).
inline double enclosedVolume(const std::vector<Triangle>& triangles)
{
    double v = 0.0;
    for (const Triangle& t : triangles) {
        const Point &a = t[0], &b = t[1], &c = t[2];
        v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
             a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return v / 6.0;
}

} // namespace isoreference
} // namespace ox
