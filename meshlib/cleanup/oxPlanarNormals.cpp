/*
 * Smooths the vertex normals over nearly flat parts of a mesh. Triangles are linked across edges
 * where their face normals are similar, and a flood fill gathers linked triangles into regions. In
 * each region of two or more triangles, a function linear in two in-plane coordinates is fitted to
 * the existing normals and evaluated at the vertices. The buffer is changed in a last pass, so
 * each region is fitted to the original normals.
 */
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshProcessing.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include "platform/wm4/Wm4Box3.h"
#include "platform/wm4/Wm4Math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <utility>
#include <vector>

namespace ox {

namespace {

// Stands for no neighbour, no second triangle at an edge, and a triangle without a region so far.
constexpr uint32_t kNone = 0xFFFFFFFFu;

using Matrix3d = std::array<std::array<double, 3>, 3>;

// The inverse, or the zero matrix when the determinant is too small to
// divide by.
Matrix3d inverseOrZero(const Matrix3d& m)
{
    // The cofactors are stored already transposed, so dividing by the determinant gives the
    // inverse directly. For the diagonal 2, 4, 5 the first entry is 20, the determinant 40 and the
    // result 0.5.
    Matrix3d cof{};
    cof[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    cof[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    cof[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    cof[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    cof[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    cof[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    cof[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    cof[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    cof[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    const double det = m[0][0] * cof[0][0] + m[0][1] * cof[1][0] + m[0][2] * cof[2][0];
    // Written as a negation so that a NaN determinant gives the zero matrix too.
    if (!(std::abs(det) > Wm4::Math<double>::ZERO_TOLERANCE))
        return Matrix3d{};
    for (auto& row : cof)
        for (double& v : row)
            v /= det;
    return cof;
}

} // namespace

void oxMeshProcessing::MakePlanarNormalsUniform(oxTriMesh& mesh, float angle)
{
    if (detail::refusesMeshInput(mesh, "Planar normals"))
        return;
    oxVertexBuffer* buffer = mesh.getVertexBuffer();
    const int triangles = detail::triangleCount(mesh);
    if (!buffer || buffer->GetAttributes().GetNormalChannels() < 3 || triangles == 0)
        return;
    const int vertices = buffer->GetVertexQuantity();
    std::vector<std::array<uint32_t, 3>> corners;
    if (!detail::allCorners(mesh, corners))
        return;
    // The angle is in degrees here, unlike the radians of SmoothenNormals.
    const float c = std::cos(angle * 0.017453292f);

    std::map<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, uint32_t>> edges;
    for (uint32_t t = 0; t < uint32_t(triangles); ++t)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = corners[t][size_t(k)];
            const uint32_t b = corners[t][size_t((k + 1) % 3)];
            if (a == b)
                continue;
            // The first triangle keeps its place in the pair and a later one takes the second:
            // triangles 4, 7 and 9 on one edge leave (4, 9), so 7 is not linked across it.
            auto [it, inserted] = edges.insert({{std::min(a, b), std::max(a, b)}, {t, kNone}});
            if (!inserted)
                it->second.second = t;
        }
    auto unitNormal = [&](uint32_t t) {
        const Wm4::Vector3<float> p0 = buffer->Position3(int(corners[t][0]));
        return detail::unitOrZero(
            (buffer->Position3(int(corners[t][1])) - p0).Cross(buffer->Position3(int(corners[t][2])) - p0));
    };
    auto positionIn = [&](uint32_t t, const std::pair<uint32_t, uint32_t>& e) {
        auto joins = [&](int i, int j) {
            const uint32_t a = corners[t][size_t(i)], b = corners[t][size_t(j)];
            return (a == e.first && b == e.second) || (a == e.second && b == e.first);
        };
        int position = 0;
        if (joins(1, 2))
            position = 1;
        if (joins(2, 0))
            position = 2;
        return position;
    };
    std::vector<std::array<uint32_t, 3>> adjacency(static_cast<size_t>(triangles), {kNone, kNone, kNone});
    for (const auto& [edge, pair] : edges) {
        const auto [a, b] = pair;
        if (b == kNone)
            continue;
        // The limit holds between neighbours, not over a whole region. At 5 degrees, a strip of
        // ten facets that bends by 4 degrees at each step forms one region that turns by 36
        // degrees.
        if (c < unitNormal(a).Dot(unitNormal(b))) {
            adjacency[a][size_t(positionIn(a, edge))] = b;
            adjacency[b][size_t(positionIn(b, edge))] = a;
        }
    }
    edges.clear();

    std::vector<uint32_t> label(static_cast<size_t>(triangles), kNone);
    std::vector<uint32_t> sizes;
    std::deque<uint32_t> queue;
    for (uint32_t start = 0; start < uint32_t(triangles); ++start) {
        if (label[start] != kNone)
            continue;
        const uint32_t region = uint32_t(sizes.size());
        sizes.push_back(0);
        label[start] = region;
        queue.push_back(start);
        while (!queue.empty()) {
            const uint32_t t = queue.front();
            queue.pop_front();
            ++sizes[region];
            for (uint32_t n : adjacency[t])
                if (n != kNone && label[n] == kNone) {
                    // Labelling a triangle when it enters the queue, not when it leaves, keeps it
                    // from being queued and counted twice.
                    label[n] = region;
                    queue.push_back(n);
                }
        }
    }
    // Region sizes 2, 1, 3 give the offsets 0, 2, 3, 6, so the triangles of region r fill grouped
    // from offsets[r] up to but not including offsets[r + 1].
    std::vector<uint32_t> offsets(sizes.size() + 1, 0);
    for (size_t r = 0; r < sizes.size(); ++r)
        offsets[r + 1] = offsets[r] + sizes[r];
    std::vector<uint32_t> grouped(static_cast<size_t>(triangles));
    {
        // A copy, because its entries advance as triangles are placed while offsets is still
        // needed below.
        std::vector<uint32_t> fill(offsets.begin(), offsets.end() - 1);
        for (uint32_t t = 0; t < uint32_t(triangles); ++t)
            grouped[fill[label[t]]++] = t;
    }
    const uint32_t largest = *std::max_element(sizes.begin(), sizes.end());

    oxPointer<oxIndexBuffer> regionIndices = new oxIndexBuffer(int(3 * largest), oxIndexBuffer::IBT_32);
    // One scratch mesh serves the regions in turn. It uses the full vertex buffer, and its indices
    // are sized for the largest region and refilled each time.
    oxPointer<oxTriMesh> region = new oxTriMesh(buffer, regionIndices.get(), false, -2);
    std::vector<Wm4::Vector3<float>> fitted(static_cast<size_t>(vertices), Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
    for (size_t r = 0; r < sizes.size(); ++r) {
        if (sizes[r] < 2)
            continue;
        regionIndices->SetIndexQuantity(int(3 * sizes[r]));
        for (uint32_t k = 0; k < sizes[r]; ++k)
            for (int j = 0; j < 3; ++j)
                (*regionIndices)[int(3 * k) + j] = int(corners[grouped[offsets[r] + k]][size_t(j)]);
        // The in-plane coordinates along the two axes of larger spread,
        // from the centre: the rows of the inverse of the orthonormal frame.
        const Wm4::Box3<float> frame = region->ComputePCA();
        auto planeCoordinates = [&](uint32_t v) {
            const Wm4::Vector3<float> d = buffer->Position3(int(v)) - frame.Center;
            return std::pair<double, double>(double(frame.Axis[2].Dot(d)), double(frame.Axis[1].Dot(d)));
        };
        // Normal equations for the fit a0 * h + a1 * w + a2, with one matrix for the three
        // components of the normal. A vertex enters once per corner, so one shared by two
        // triangles of the region weighs twice.
        Matrix3d m{};
        std::array<std::array<double, 3>, 3> rhs{};
        for (uint32_t k = 0; k < sizes[r]; ++k)
            for (uint32_t v : corners[grouped[offsets[r] + k]]) {
                const auto [h, w] = planeCoordinates(v);
                const double basis[3] = {h, w, 1.0};
                const Wm4::Vector3<float> n = buffer->Normal3(int(v));
                for (int i = 0; i < 3; ++i) {
                    for (int j = 0; j < 3; ++j)
                        m[size_t(i)][size_t(j)] += basis[i] * basis[j];
                    for (int component = 0; component < 3; ++component)
                        rhs[size_t(component)][size_t(i)] += double(n[component]) * basis[i];
                }
            }
        // When the matrix cannot be inverted, the zero inverse makes the coefficients and the
        // fitted normals zero, which the last loop takes as no result.
        const Matrix3d inverse = inverseOrZero(m);
        std::array<std::array<double, 3>, 3> coefficients{};
        for (int component = 0; component < 3; ++component)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    coefficients[size_t(component)][size_t(i)] +=
                        inverse[size_t(i)][size_t(j)] * rhs[size_t(component)][size_t(j)];
        for (uint32_t k = 0; k < sizes[r]; ++k)
            for (uint32_t v : corners[grouped[offsets[r] + k]]) {
                const auto [h, w] = planeCoordinates(v);
                for (int component = 0; component < 3; ++component) {
                    const auto& a = coefficients[size_t(component)];
                    // A vertex shared by two fitted regions ends with the value of the later one.
                    fitted[v][component] = float(a[0] * h + a[1] * w + a[2]);
                }
            }
    }
    region = nullptr;
    regionIndices = nullptr;
    for (int v = 0; v < vertices; ++v) {
        const Wm4::Vector3<float>& f = fitted[size_t(v)];
        // Zero marks vertices without a fit, such as those used just by single-triangle regions.
        // They keep the normal they had.
        if (f.X() != 0.0f || f.Y() != 0.0f || f.Z() != 0.0f)
            buffer->Normal3(v) = f;
    }
}

} // namespace ox
