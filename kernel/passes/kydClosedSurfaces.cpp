/*
 * Decides whether a triangle mesh bounds a solid and which way it is wound, and notes the answer
 * for later frames. Classify does the geometry: it welds corners, matches each edge with its
 * reverse, then takes a signed volume per connected piece. ClassifyGeometry feeds it from memory
 * or from GL buffers read back. SideOf answers from the note on the render state or, within the
 * frame's budget, classifies and fills it; NotedSide only reads it. Whatever fails a check ends as
 * Side::Open.
 */
#include "kernel/passes/kydClosedSurfaces.h"

#include "kernel/renderer/RendererMetaData.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/device/oxGLResourceIdentifier.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGenericGeometry.h"
#include "scenegraph/geometry/oxGeometry.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

namespace kyd {

namespace {

// Sums for one connected piece, kept in the slot of its root point. The volume is six times the
// real one until it is divided at the end. The box starts inverted, so the first corner sets both
// bounds. Slots that are no root stay unused.
struct Piece {
    double volume = 0.0;
    std::array<double, 3> low{HUGE_VAL, HUGE_VAL, HUGE_VAL};
    std::array<double, 3> high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    bool used = false;
};

// -0 and +0 are one corner.
uint32_t bitsOf(float value)
{
    // The comparison holds for -0 too, and the assignment then drops its sign bit. Otherwise
    // 0x80000000 and 0 would weld to two points and a closed mesh would seem open along that seam.
    if (value == 0.0f)
        value = 0.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Follows the parents to the piece's representative, pointing each visited entry at its
// grandparent on the way. That changes no root and keeps the chains short for the next calls.
uint32_t findRoot(std::vector<uint32_t>& parent, uint32_t i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// Below this share of its box's diagonal cubed, a closed piece is taken for
// flat (a sheet and its reverse, say): its two sides lie on each other, and
// which one wins the depth test is not the winding's to say.
constexpr double kFlatVolumeShare = 1e-6;

} // namespace

kydClosedSurfaces::Side kydClosedSurfaces::Classify(const float* positions, int vertexCount, int strideFloats,
                                                    const void* indices, int count, bool wide)
{
    // The smallest closed solid is a tetrahedron: four triangles, 12 indices.
    if (!positions || !indices || vertexCount <= 0 || strideFloats < 3 || count < 12 || count % 3 != 0)
        return Side::Open;
    // Scratch kept from mesh to mesh: a model of many parts asks for
    // thousands of small meshes in a row.
    static thread_local std::vector<std::pair<std::array<uint32_t, 3>, uint32_t>> byPosition;
    // All of these still hold the previous mesh on entry, so each is cleared, assigned or wholly
    // overwritten before it is read.
    static thread_local std::vector<uint32_t> welded;
    static thread_local std::vector<std::array<double, 3>> points;
    static thread_local std::vector<std::array<uint32_t, 3>> triangles;
    static thread_local std::vector<uint32_t> offsets;
    static thread_local std::vector<uint32_t> filled;
    static thread_local std::vector<uint32_t> targets;
    static thread_local std::vector<uint32_t> parent;
    static thread_local std::vector<Piece> pieces;

    // Corners at the same position are one: a tessellation gives each face
    // of a solid its own copies of the corners its edges share.
    byPosition.resize(std::size_t(vertexCount));
    for (int v = 0; v < vertexCount; ++v) {
        const float* p = positions + std::size_t(v) * std::size_t(strideFloats);
        // A NaN or an infinity would make the box and the volume meaningless.
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return Side::Open;
        byPosition[std::size_t(v)] = {{bitsOf(p[0]), bitsOf(p[1]), bitsOf(p[2])}, uint32_t(v)};
    }
    // Sorting by bit pattern is not numeric order, but it puts equal positions side by side, which
    // is all the welding needs. A cube with 24 vertices, four per face, comes out as 8 points.
    std::sort(byPosition.begin(), byPosition.end());
    welded.resize(std::size_t(vertexCount));
    points.clear();
    for (std::size_t k = 0; k < byPosition.size(); ++k) {
        if (k == 0 || byPosition[k].first != byPosition[k - 1].first) {
            const float* p = positions + std::size_t(byPosition[k].second) * std::size_t(strideFloats);
            points.push_back({double(p[0]), double(p[1]), double(p[2])});
        }
        // The last point is either the one just added or the one this vertex shares with its
        // predecessor in the sorted order.
        welded[byPosition[k].second] = uint32_t(points.size() - 1);
    }

    const auto* wideIndices = static_cast<const uint32_t*>(indices);
    const auto* shortIndices = static_cast<const uint16_t*>(indices);
    triangles.clear();
    for (int i = 0; i < count; i += 3) {
        std::array<uint32_t, 3> t{};
        for (int k = 0; k < 3; ++k) {
            const uint32_t index = wide ? wideIndices[i + k] : shortIndices[i + k];
            // Must come before the lookup in welded, which has one entry per vertex.
            if (index >= uint32_t(vertexCount))
                return Side::Open;
            t[std::size_t(k)] = welded[index];
        }
        // A triangle with two corners at one place covers no pixel; its
        // edges would only cancel each other.
        if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0])
            continue;
        triangles.push_back(t);
    }
    // Counted again, since triangles that collapsed in the welding are gone.
    if (triangles.size() < 4)
        return Side::Open;

    // Each corner's edges leaving it, one list after another.
    offsets.assign(points.size() + 1, 0);
    // Counts go one slot ahead, so that after the running sum the list of corner v spans
    // offsets[v] to offsets[v + 1]. Corners with 2, 0 and 3 edges give 0, 2, 2, 5.
    for (const auto& t : triangles)
        for (const uint32_t from : t)
            ++offsets[from + 1];
    for (std::size_t v = 1; v < offsets.size(); ++v)
        offsets[v] += offsets[v - 1];
    targets.resize(triangles.size() * 3);
    // A separate write position per corner: offsets has to keep the starts for the edge check.
    filled.assign(offsets.begin(), offsets.end() - 1);
    for (const auto& t : triangles)
        for (std::size_t k = 0; k < 3; ++k)
            targets[filled[t[k]]++] = t[(k + 1) % 3];
    // Every edge bounds two triangles wound against each other along it:
    // it leaves its first corner once, and the second corner leads back
    // once.
    const auto leads = [&](uint32_t from, uint32_t to) {
        int found = 0;
        for (uint32_t e = offsets[from]; e < offsets[from + 1]; ++e)
            found += targets[e] == to ? 1 : 0;
        return found;
    };
    // An edge on a border has no way back and counts 0; a doubled triangle, or a third one on the
    // same edge, counts 2 in some direction. Either makes the mesh open. The lists are searched
    // linearly, so a corner shared by very many triangles costs the square of their number.
    for (uint32_t from = 0; from + 1 < offsets.size(); ++from)
        for (uint32_t e = offsets[from]; e < offsets[from + 1]; ++e)
            if (leads(from, targets[e]) != 1 || leads(targets[e], from) != 1)
                return Side::Open;

    // Each piece on its own: a piece wound inside out among outward ones
    // would show its far side first.
    parent.resize(points.size());
    std::iota(parent.begin(), parent.end(), 0u);
    // Joins the three corners' sets. r0 remains a root after the first assignment, so the second
    // can use it as it is.
    for (const auto& t : triangles) {
        const uint32_t r0 = findRoot(parent, t[0]);
        parent[findRoot(parent, t[1])] = r0;
        parent[findRoot(parent, t[2])] = r0;
    }
    pieces.assign(points.size(), Piece{});
    // The sum is independent of where the origin lies only because the surface was found closed
    // above. For the corners (0,0,0), (1,0,0), (0,1,0), (0,0,1) wound outwards, the three faces
    // through the origin add 0 and the fourth adds 1, giving a volume of 1/6.
    for (const auto& t : triangles) {
        Piece& piece = pieces[findRoot(parent, t[0])];
        const auto& a = points[t[0]];
        const auto& b = points[t[1]];
        const auto& c = points[t[2]];
        // Six times the signed volume of the tetrahedron on the origin.
        piece.volume += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                        a[2] * (b[0] * c[1] - b[1] * c[0]);
        piece.used = true;
        for (const auto* p : {&a, &b, &c})
            for (std::size_t k = 0; k < 3; ++k) {
                piece.low[k] = std::min(piece.low[k], (*p)[k]);
                piece.high[k] = std::max(piece.high[k], (*p)[k]);
            }
    }
    int sign = 0;
    for (const Piece& piece : pieces) {
        if (!piece.used)
            continue;
        double diagonal = 0.0;
        for (std::size_t k = 0; k < 3; ++k)
            diagonal += (piece.high[k] - piece.low[k]) * (piece.high[k] - piece.low[k]);
        diagonal = std::sqrt(diagonal);
        const double volume = piece.volume / 6.0;
        // Scaling a piece does not change the outcome, as both sides grow with the cube of its
        // size. A 1 x 1 plate has a diagonal cubed of about 2.83, so it counts as flat below a
        // thickness of about 0.0000028. A volume of exactly zero fails too.
        if (!(std::fabs(volume) > kFlatVolumeShare * diagonal * diagonal * diagonal))
            return Side::Open;
        const int pieceSign = volume > 0.0 ? 1 : -1;
        if (sign != 0 && pieceSign != sign)
            return Side::Open;
        sign = pieceSign;
    }
    // The sign is not 0 here: at least four triangles were kept, so at least one piece was used.
    return sign > 0 ? Side::Outward : Side::Inward;
}

// Checks that the layout can be read as plain floats, then picks the source of the data. Both
// buffers must be in memory for the direct path; if either is missing there, both are read from
// the GPU.
kydClosedSurfaces::Side kydClosedSurfaces::ClassifyGeometry(const ox::oxGeometry& geometry)
{
    if (geometry.getGeometryType() != ox::oxBaseGeometry::GT_MESH)
        return Side::Open;
    // Quads and strips lie outside the triangle list, so a check of that list alone would judge
    // only part of the surface.
    if (const auto* generic = ox::oxStaticCast<ox::oxGenericGeometry>(&geometry))
        if (generic->getQuadIndexBuffer() || !generic->getQuadStrips().empty())
            return Side::Open;
    const ox::oxVertexBuffer* vertices = geometry.getVertexBuffer();
    const ox::oxIndexBuffer* indices = geometry.getIndexBuffer();
    if (!vertices || !indices)
        return Side::Open;
    const ox::oxAttributes& layout = vertices->GetAttributes();
    const int stride = layout.GetChannelQuantityByte();
    const int offset = layout.GetPositionOffsetByte();
    const int vertexCount = vertices->GetVertexQuantity();
    const int count = indices->GetIndexQuantity();
    // Classify steps in floats, so the stride and the position's offset must be whole multiples of
    // 4 bytes.
    if (layout.GetPositionChannels() < 3 || stride <= 0 || stride % 4 != 0 || offset % 4 != 0 || vertexCount <= 0 ||
        count <= 0)
        return Side::Open;
    const bool wide = indices->GetIndexType() == ox::oxIndexBuffer::IBT_32;
    const std::size_t entry = wide ? 4 : 2;
    // The buffer's offset counts indices, not bytes.
    const std::size_t firstIndexByte = std::size_t(indices->GetOffset()) * entry;
    if (vertices->isCPUResident() && indices->isCPUResident()) {
        const auto* floats = reinterpret_cast<const float*>(vertices->getDataByte() + offset);
        return Classify(floats, vertexCount, stride / 4, indices->rawData() + firstIndexByte, count, wide);
    }
    // A streamed model keeps its meshes on the GPU alone once drawn: their
    // copy there is read back (with llvmpipe, a copy in memory).
    const uint32_t vertexName = ox::oxGLResourceIdentifier::NameOf(vertices->getIdentifier());
    const uint32_t indexName = ox::oxGLResourceIdentifier::NameOf(indices->getIdentifier());
    // GLEW leaves the function pointer null where the driver does not offer the call.
    if (vertexName == 0 || indexName == 0 || !glGetNamedBufferSubData)
        return Side::Open;
    const std::size_t vertexBytes = std::size_t(vertexCount) * std::size_t(stride);
    const std::size_t indexBytes = std::size_t(count) * entry;
    // A read past the end of a buffer is a GL error that writes nothing, and the scratch would
    // then pass on an earlier mesh's data.
    if (ox::oxGLRenderer::BufferSize(vertexName) < vertexBytes ||
        ox::oxGLRenderer::BufferSize(indexName) < firstIndexByte + indexBytes)
        return Side::Open;
    static thread_local std::vector<float> vertexData;
    static thread_local std::vector<uint32_t> indexData;
    vertexData.resize(vertexBytes / 4);
    // Rounded up to whole 32-bit words: 15 short indices take 30 bytes, hence 8 words.
    indexData.resize((indexBytes + 3) / 4);
    glGetNamedBufferSubData(vertexName, 0, GLsizeiptr(vertexBytes), vertexData.data());
    glGetNamedBufferSubData(indexName, GLintptr(firstIndexByte), GLsizeiptr(indexBytes), indexData.data());
    // The vertices were read from the buffer's start, so the position's offset is applied here;
    // the index read already began at the first index.
    return Classify(vertexData.data() + offset / 4, vertexCount, stride / 4, indexData.data(), count, wide);
}

// Never classifies and spends no budget. The identity check keeps a note made for other buffers
// from being used.
kydClosedSurfaces::Side kydClosedSurfaces::NotedSide(const ox::oxGeometry& geometry, const RendererMetaData& state)
{
    const ox::oxVertexBuffer* vertices = geometry.getVertexBuffer();
    const ox::oxIndexBuffer* indices = geometry.getIndexBuffer();
    const RendererMetaData::ClosedSurfaceNote& note = state.editClosedSurfaceNote();
    return vertices && indices && note.mesh.identifies(*vertices, *indices) ? Side(note.side) : Side::Open;
}

kydClosedSurfaces::Side kydClosedSurfaces::SideOf(const ox::oxGeometry& geometry, const RendererMetaData& state,
                                                  kydFrameBudget& budget)
{
    const ox::oxVertexBuffer* vertices = geometry.getVertexBuffer();
    const ox::oxIndexBuffer* indices = geometry.getIndexBuffer();
    if (!vertices || !indices)
        return Side::Open;
    RendererMetaData::ClosedSurfaceNote& note = state.editClosedSurfaceNote();
    if (note.mesh.identifies(*vertices, *indices))
        return Side(note.side);
    // Leaves the note untouched, so that a later frame tries again. The budget is only asked
    // beforehand: one large mesh may overrun it, and the meshes after it then wait.
    if (!budget.left())
        return Side::Open;
    const auto start = std::chrono::steady_clock::now();
    // An Open result is noted like the others, so a mesh that bounds no solid is not read again
    // every frame.
    note.mesh = RendererMetaData::MeshIdentity::Of(*vertices, *indices);
    note.side = uint8_t(ClassifyGeometry(geometry));
    budget.spend(std::chrono::steady_clock::now() - start);
    return Side(note.side);
}

} // namespace kyd
