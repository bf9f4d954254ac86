/*
 * Runs an OBJ load through a driver, keeps its result, objects, messages and images together, and
 * answers questions about them. Lookups walk the loaded scene tree afresh on each call and hand
 * out raw pointers, which stay owned by the loaded objects. Separate helpers flatten a geometry
 * into comparable corner values and generate grid files as OBJ text for input.
 */
#include "scenegraph/testsupport/oxTestObjFiles.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxObjMeshDriver.h"
#include "scenegraph/nodes/oxNode.h"

#include <sstream>

namespace ox::test {

// Depth first, a parent before its children and siblings in slot order. Results are appended, so
// several roots can share one list; null spatials and empty child slots are skipped.
void collectObjGeometries(oxSpatial* spatial, std::vector<oxGeometry*>& out)
{
    if (!spatial)
        return;
    if (spatial->IsDerived(oxGeometry::TYPE))
        out.push_back(static_cast<oxGeometry*>(spatial));
    if (spatial->IsDerived(oxNode::TYPE)) {
        auto* node = static_cast<oxNode*>(spatial);
        for (int i = 0; i < node->getNbChildren(); ++i)
            collectObjGeometries(node->getChild(i), out);
    }
}

std::vector<oxGeometry*> oxTestObjLoad::geometries() const
{
    std::vector<oxGeometry*> out;
    for (const auto& object : objects)
        if (object && object->IsDerived(oxSpatial::TYPE))
            collectObjGeometries(static_cast<oxSpatial*>(object.get()), out);
    return out;
}

oxGeometry* oxTestObjLoad::geometry(const std::string& name) const
{
    // With duplicate names the first geometry in tree order wins.
    for (oxGeometry* geometry : geometries())
        if (geometry->GetName() == name)
            return geometry;
    return nullptr;
}

std::vector<int64_t> oxTestObjLoad::codes() const
{
    std::vector<int64_t> out;
    for (const auto& message : messages)
        out.push_back(message.code);
    return out;
}

oxTestObjLoad loadObjFile(oxObjMeshDriver& driver, const std::string& path)
{
    oxTestObjLoad load;
    load.images = std::make_shared<oxCatalog<oxImage>>("images");
    load.ok = driver.loadMeshes(load.objects, path, nullptr, oxVariantMapImpl(), *load.images);
    // Messages are fetched whether or not the load succeeded, so a failed load keeps its reasons
    // and a good one its warnings.
    driver.getLastErrorsAndWarnings(load.messages);
    return load;
}

std::vector<std::array<float, 8>> objTriangleCorners(const oxGeometry& geometry)
{
    std::vector<std::array<float, 8>> corners;
    const oxVertexBuffer* vertices = geometry.getVertexBuffer();
    const oxIndexBuffer* indices = geometry.getIndexBuffer();
    if (!vertices || !indices)
        return corners;
    for (int i = 0; i < indices->GetIndexQuantity(); ++i) {
        const int v = (*indices)[i];
        // Starts as zeros, so absent normals or coordinates compare equal to stored zeros. Indices
        // are expanded, so two geometries that number or share their vertices differently can
        // still give the same list.
        std::array<float, 8> corner{};
        if (const float* p = vertices->PositionTuple(v))
            corner[0] = p[0], corner[1] = p[1], corner[2] = p[2];
        if (const float* n = vertices->NormalTuple(v))
            corner[3] = n[0], corner[4] = n[1], corner[5] = n[2];
        if (vertices->GetAttributes().HasTCoord(0))
            if (const float* t = vertices->TCoordTuple(0, v))
                corner[6] = t[0], corner[7] = t[1];
        corners.push_back(corner);
    }
    return corners;
}

std::string makeObjGrid(int side, int groups)
{
    std::ostringstream obj;
    obj << "# grid\nmtllib grid.mtl\n";
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) {
            obj << "v " << x << " " << y << " " << (x * y % 7) * 0.25 << "\n";
            obj << "vt " << double(x) / side << " " << double(y) / side << "\n";
            obj << "vn 0 " << (x % 3) * 0.5 << " 1\n";
        }
    // Rounded up, so that no more than the requested groups appear: side 10 with 4 groups gives 3
    // rows each, in bands of 3, 3, 3 and 1. Both arguments must be at least 1, as both are used as
    // divisors.
    const int rowsPerGroup = (side + groups - 1) / groups;
    for (int y = 0; y < side; ++y) {
        if (y % rowsPerGroup == 0)
            obj << "g band" << y / rowsPerGroup << "\nusemtl m" << y / rowsPerGroup << "\n";
        for (int x = 0; x < side; ++x) {
            // OBJ indices start at 1 and a row holds side + 1 vertices. With side 2, x 0 and y 1
            // this gives 4, 5, 8, 7, which runs counterclockwise in the xy plane.
            const int a = y * (side + 1) + x + 1, b = a + 1, c = a + side + 2, d = a + side + 1;
            obj << "f";
            for (int v : {a, b, c, d})
                obj << " " << v << "/" << v << "/" << v;
            obj << "\n";
        }
    }
    return obj.str();
}

} // namespace ox::test
