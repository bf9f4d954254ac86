#pragma once

#include "scenegraph/core/oxCatalog.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/io/oxErrorMessage.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace ox {
class oxGeometry;
class oxImage;
class oxObjMeshDriver;
class oxObject;
class oxSpatial;
} // namespace ox

namespace ox::test {

// What one OBJ load through a driver gave.
struct oxTestObjLoad {
    bool ok = false;
    std::vector<oxPointer<oxObject>> objects;
    std::vector<oxErrorMessage> messages;
    std::shared_ptr<oxCatalog<oxImage>> images;

    // The geometries below the loaded node, in tree order.
    std::vector<oxGeometry*> geometries() const;
    oxGeometry* geometry(const std::string& name) const;
    // Codes of the messages, in order.
    std::vector<int64_t> codes() const;
};

// Loads path with driver.
oxTestObjLoad loadObjFile(oxObjMeshDriver& driver, const std::string& path);

// Every triangle corner of a geometry as (position, normal, texture
// coordinate) values, in index order: equal for two geometries exactly when
// they draw the same triangles with the same vertex data.
std::vector<std::array<float, 8>> objTriangleCorners(const oxGeometry& geometry);

// The geometries below a spatial, in tree order.
void collectObjGeometries(oxSpatial* spatial, std::vector<oxGeometry*>& out);

// Writes a grid of (side + 1)^2 positions, normals and texture coordinates
// and side^2 quads in v/vt/vn form, split into groups of rows, each with its
// own material name.
std::string makeObjGrid(int side, int groups);

} // namespace ox::test
