/*
 * Writes a mesh's initial edge collapse costs to a binary file, replacing what the file held: the
 * triangle count, the edge count, then each cost as a 32-bit float. The mesh's vertex buffer goes
 * through paintRed before the file is opened, so that step has run even when opening fails.
 */
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/simplification/detail/oxPairCollapser.h"

#include "scenegraph/buffers/oxVertexBuffer.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace ox {

namespace detail {
void paintRed(oxVertexBuffer& buffer);
}

namespace {

void put(std::ofstream& out, uint32_t value)
{
    // The shifts put the low byte first whatever the host's byte order: 0x01020304 is written as
    // 04 03 02 01.
    const char bytes[4] = {char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF),
                           char((value >> 24) & 0xFF)};
    out.write(bytes, 4);
}

} // namespace

bool oxMeshProcessing::AppendEdgeCollapseCostsToFile(oxTriMesh& mesh, oxBalancedQuadricErrorMetric<double>& metric,
                                                     float, const std::string& fileName, oxProgressNotifierInterface*)
{
    if (detail::refusesMeshInput(mesh, "Edge collapse cost dump"))
        return false;
    if (!mesh.getVertexBuffer() || !mesh.getIndexBuffer())
        return false;
    detail::oxPairCollapser collapser(mesh, metric, 0.0f, nullptr, true);
    detail::paintRed(*mesh.getVertexBuffer());
    // File names are UTF-8 here, as the system's own: no conversion.
    std::ofstream out(fileName, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    put(out, uint32_t(detail::triangleCount(mesh)));
    put(out, uint32_t(collapser.edgeCount()));
    for (const double cost : collapser.initialCosts()) {
        float value = float(cost);
        // A finite double can still overflow the float, as 1e300 does, hence the test on both. The
        // file then holds no infinity or NaN.
        if (std::isinf(cost) || std::isnan(cost) || std::isinf(value))
            value = std::numeric_limits<float>::max();
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        put(out, bits);
    }
    out.close();
    // A full disk shows only at the flush or the close.
    return !out.fail();
}

} // namespace ox
