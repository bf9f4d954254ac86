/*
 * Makes a fixed table of unit directions spread over the sphere by cutting each face of an
 * icosahedron into a grid and pushing the grid points out to length one. The table is built on the
 * first call of stencilDirections, and later calls return the same array. The order of the
 * directions is therefore the same at each call.
 */
#include "meshlib/distancefield/detail/oxStencil.h"

#include <cmath>
#include <vector>

namespace ox::detail {

namespace {

using SVec3 = Wm4::Vector3<float>;

std::array<SVec3, kStencilSize> buildStencil()
{
    const float a = 0.8506508f, b = 0.5257311f;
    std::vector<SVec3> icosahedron;
    // (+-a, +-b, 0) and its cyclic permutations.
    for (int axis = 0; axis < 3; ++axis)
        for (float sa : {a, -a})
            for (float sb : {b, -b}) {
                float c[3] = {};
                c[axis] = sa;
                c[(axis + 1) % 3] = sb;
                icosahedron.emplace_back(c[0], c[1], c[2]);
            }
    // Faces: the triples whose three edges have the icosahedron's edge length.
    const float edge2 = 4.0f * b * b;
    // Squared corner distances are about 1.106 along an edge and 2.894 or 4 otherwise, so the
    // loose tolerance cannot take a diagonal for an edge.
    auto adjacent = [&](int i, int j) {
        return std::fabs((icosahedron[size_t(i)] - icosahedron[size_t(j)]).SquaredLength() - edge2) < 1e-3f;
    };
    std::vector<SVec3> points(icosahedron);
    // Neighbouring faces share corners and edge points; without this check those directions would
    // appear several times. The twenty faces give 21 points each, 420 in all, of which 252 differ.
    auto add = [&points](const SVec3& p) {
        for (const SVec3& q : points)
            if ((p - q).SquaredLength() < 1e-8f)
                return;
        points.push_back(p);
    };
    constexpr int kFrequency = 5;
    for (int i = 0; i < 12; ++i)
        for (int j = i + 1; j < 12; ++j)
            for (int k = j + 1; k < 12; ++k) {
                if (!adjacent(i, j) || !adjacent(j, k) || !adjacent(i, k))
                    continue;
                for (int u = 0; u <= kFrequency; ++u)
                    for (int v = 0; u + v <= kFrequency; ++v) {
                        const int w = kFrequency - u - v;
                        SVec3 p = (icosahedron[size_t(i)] * float(u) + icosahedron[size_t(j)] * float(v) +
                                   icosahedron[size_t(k)] * float(w)) *
                                  (1.0f / kFrequency);
                        p.Normalize();
                        add(p);
                    }
            }
    std::array<SVec3, kStencilSize> stencil{};
    // The twelve icosahedron corners come first. Surplus points are dropped, and entries with no
    // point stay zero.
    for (size_t i = 0; i < kStencilSize && i < points.size(); ++i)
        stencil[i] = points[i];
    return stencil;
}

} // namespace

const std::array<Wm4::Vector3<float>, kStencilSize>& stencilDirections()
{
    static const std::array<SVec3, kStencilSize> stencil = buildStencil();
    return stencil;
}

} // namespace ox::detail
