/*
 * Describes a floor and a box as axis-aligned boxes and turns them into OBJ and MTL text. The
 * constructor sets the sizes and materials, objText() writes both parts through writePart(), which
 * takes its faces from quadsOf(), and mtlText() writes the matching materials. The two texts
 * belong together: the part names "floor" and "box" are the material names as well.
 */
#include "integration/testsupport/oxTestBoxOnPlane.h"

#include <array>
#include <sstream>

namespace ox::test {

using Vec3 = Wm4::Vector3<float>;

namespace {

struct ObjQuad {
    std::array<Vec3, 4> corners;
    Vec3 normal;
};

// The faces of a box (or the one face of a flat one, its normal along +axis),
// each wound counter-clockwise around its outward normal.
std::vector<ObjQuad> quadsOf(const oxRefBox& box)
{
    std::vector<ObjQuad> quads;
    for (int axis = 0; axis < 3; ++axis) {
        // The other two axes in cyclic order, so that a cross b points along +axis: for axis 1
        // (y), a is z and b is x.
        const int a = (axis + 1) % 3, b = (axis + 2) % 3;
        // An exact comparison: a flat box needs the very same value at both ends, as the floor has
        // with y = 0.
        const bool flat = box.minimum[axis] == box.maximum[axis];
        for (int side = 0; side < 2; ++side) {
            if (flat && side == 0)
                continue;
            ObjQuad quad;
            quad.normal = Vec3(0.0f, 0.0f, 0.0f);
            quad.normal[axis] = side == 0 ? -1.0f : 1.0f;
            const float level = side == 0 ? box.minimum[axis] : box.maximum[axis];
            const float square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int i = 0; i < 4; ++i) {
                Vec3 corner;
                corner[axis] = level;
                corner[a] = square[i][0] == 0 ? box.minimum[a] : box.maximum[a];
                corner[b] = square[i][1] == 0 ? box.minimum[b] : box.maximum[b];
                quad.corners[i] = corner;
            }
            // The square runs from a to b, so its winding gives +axis. On the box's top the edges
            // (0, 0, 3) and (3, 0, 3) have the cross product (0, 9, 0), which agrees with the
            // normal; on the bottom it opposes the normal, and swapping corners 1 and 3 reverses
            // the order while keeping corner 0.
            const Vec3 winding = (quad.corners[1] - quad.corners[0]).Cross(quad.corners[2] - quad.corners[0]);
            if (winding.Dot(quad.normal) < 0.0f)
                std::swap(quad.corners[1], quad.corners[3]);
            quads.push_back(quad);
        }
    }
    return quads;
}

// OBJ indices run through the whole file, not per group, so both counters are references that
// carry on from one part to the next.
void writePart(std::ostringstream& out, const std::string& name, const oxRefBox& box, int& nextVertex, int& nextNormal)
{
    out << "g " << name << "\nusemtl " << name << "\n";
    for (const ObjQuad& quad : quadsOf(box)) {
        for (const Vec3& corner : quad.corners)
            out << "v " << corner[0] << " " << corner[1] << " " << corner[2] << "\n";
        out << "vn " << quad.normal[0] << " " << quad.normal[1] << " " << quad.normal[2] << "\n";
        // Vertex and normal without a texture coordinate, hence the double slash: with the
        // counters at 5 and 2 this gives "f 5//2 6//2 7//2 8//2".
        out << "f";
        for (int i = 0; i < 4; ++i)
            out << " " << nextVertex + i << "//" << nextNormal;
        out << "\n";
        nextVertex += 4;
        nextNormal += 1;
    }
}

void writeMaterial(std::ostringstream& out, const std::string& name, const oxRefMaterial& material, float ns)
{
    out << "newmtl " << name << "\n";
    out << "Kd " << material.colour[0] << " " << material.colour[1] << " " << material.colour[2] << "\n";
    out << "Ks " << material.specular[0] << " " << material.specular[1] << " " << material.specular[2] << "\n";
    out << "Ns " << ns << "\n";
}

} // namespace

oxTestBoxOnPlane::oxTestBoxOnPlane()
{
    floor.minimum = Vec3(-6.0f, 0.0f, -6.0f);
    floor.maximum = Vec3(6.0f, 0.0f, 6.0f);
    floor.material.colour = Vec3(0.6f, 0.6f, 0.55f);
    floor.material.specular = Vec3(0.05f, 0.05f, 0.05f);
    floorNs = 10.0f;
    box.minimum = Vec3(-1.5f, 0.0f, -1.5f);
    box.maximum = Vec3(1.5f, 2.0f, 1.5f);
    box.material.colour = Vec3(0.8f, 0.3f, 0.2f);
    box.material.specular = Vec3(0.2f, 0.2f, 0.2f);
    boxNs = 40.0f;
}

std::string oxTestBoxOnPlane::objText() const
{
    std::ostringstream out;
    out << "mtllib boxonplane.mtl\n";
    // OBJ indices start at 1, not 0.
    int nextVertex = 1, nextNormal = 1;
    writePart(out, "floor", floor, nextVertex, nextNormal);
    writePart(out, "box", box, nextVertex, nextNormal);
    return out.str();
}

std::string oxTestBoxOnPlane::mtlText() const
{
    std::ostringstream out;
    writeMaterial(out, "floor", floor.material, floorNs);
    writeMaterial(out, "box", box.material, boxNs);
    return out.str();
}

} // namespace ox::test
