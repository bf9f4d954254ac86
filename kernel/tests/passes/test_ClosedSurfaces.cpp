/*
 * Checks that Classify calls a mesh Outward or Inward only when its triangles close around a solid
 * and are all wound one way, and Open otherwise. Cases build a Mesh with addBox, then damage it
 * through reverseWinding or by editing the indices and positions directly. Triangle and corner
 * numbers in the cases rest on the order in which addBox appends them.
 */
#include "kernel/passes/kydClosedSurfaces.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace kyd {
namespace {

using Side = kydClosedSurfaces::Side;

struct Mesh {
    std::vector<float> positions; // x, y, z, then a pad float as a normal slot would leave
    std::vector<uint32_t> indices;

    // Appends one corner and returns its index, which is the number of four-float groups less one.
    uint32_t corner(float x, float y, float z)
    {
        positions.insert(positions.end(), {x, y, z, 0.0f});
        return uint32_t(positions.size() / 4 - 1);
    }
    Side classify() const
    {
        // The corner count is floats / 4, and the 4 after it is the stride in floats. The last
        // argument says that the indices are 32 bits wide.
        return kydClosedSurfaces::Classify(positions.data(), int(positions.size() / 4), 4, indices.data(),
                                           int(indices.size()), true);
    }
};

// The six faces of a box, counter-clockwise seen from outside; with
// `perFace` each face has corners of its own, as a tessellation with a
// normal per face gives them.
void addBox(Mesh& mesh, std::array<float, 3> low, std::array<float, 3> high, bool perFace, int leaveOutFace = -1)
{
    // Each bit of a corner number picks the high end of an axis: bit 0 for x, bit 1 for y, bit 2
    // for z. Corner 5 (binary 101) is high x, low y, high z. The faces come in the order low z,
    // high z, low y, high y, low x, high x.
    static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    auto at = [&](int c) {
        return mesh.corner(c & 1 ? high[0] : low[0], c & 2 ? high[1] : low[1], c & 4 ? high[2] : low[2]);
    };
    // Shared corners are made once in the order 0 to 7, so in a mesh's first box the index equals
    // the corner number. With a set per face there are 24 corners, and neighbouring faces match
    // only by position.
    std::array<uint32_t, 8> shared{};
    if (!perFace)
        for (int c = 0; c < 8; ++c)
            shared[std::size_t(c)] = at(c);
    for (int f = 0; f < 6; ++f) {
        if (f == leaveOutFace)
            continue;
        std::array<uint32_t, 4> q{};
        for (int k = 0; k < 4; ++k)
            q[std::size_t(k)] = perFace ? at(kFaces[f][k]) : shared[std::size_t(kFaces[f][k])];
        // Splits the quad along its first diagonal into two triangles, so a full box is 12
        // triangles or 36 indices.
        mesh.indices.insert(mesh.indices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    }
}

// Swapping two corners of a triangle turns it round. Triangles before fromTriangle keep their
// winding.
void reverseWinding(Mesh& mesh, std::size_t fromTriangle = 0)
{
    for (std::size_t t = fromTriangle * 3; t + 2 < mesh.indices.size(); t += 3)
        std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
}

TEST(ClosedSurfaces, OnlyMeshesBoundingASolidWoundOneWayAreClosed)
{
    struct Case {
        std::string name;
        Mesh mesh;
        Side expected;
    };
    std::vector<Case> cases;
    auto add = [&](std::string name, Side expected, auto build) {
        Case c{std::move(name), {}, expected};
        build(c.mesh);
        cases.push_back(std::move(c));
    };
    add("box of shared corners", Side::Outward, [](Mesh& m) { addBox(m, {0, 0, 0}, {1, 2, 3}, false); });
    add("box of a corner set per face", Side::Outward, [](Mesh& m) { addBox(m, {-1, -1, -1}, {1, 1, 1}, true); });
    add("box wound inside out", Side::Inward, [](Mesh& m) {
        addBox(m, {0, 0, 0}, {1, 1, 1}, true);
        reverseWinding(m);
    });
    // Leaves out face 1, the one at high z, so four edges have a triangle on one side only.
    add("box without its lid", Side::Open, [](Mesh& m) { addBox(m, {0, 0, 0}, {1, 1, 1}, false, 1); });
    add("box with one face turned round", Side::Open, [](Mesh& m) {
        addBox(m, {0, 0, 0}, {1, 1, 1}, false);
        // Triangles 10 and 11 are the last face, the one at high x.
        reverseWinding(m, 10);
    });
    add("box with a face twice", Side::Open, [](Mesh& m) {
        addBox(m, {0, 0, 0}, {1, 1, 1}, false);
        m.indices.insert(m.indices.end(), m.indices.begin(), m.indices.begin() + 6);
    });
    add("two boxes wound alike", Side::Outward, [](Mesh& m) {
        addBox(m, {0, 0, 0}, {1, 1, 1}, false);
        addBox(m, {3, 0, 0}, {4, 1, 1}, true);
    });
    add("two boxes, the second inside out", Side::Open, [](Mesh& m) {
        addBox(m, {0, 0, 0}, {1, 1, 1}, false);
        addBox(m, {3, 0, 0}, {4, 1, 1}, true);
        // Triangle 12 is the first of the second box. Each box is closed by itself, but they
        // disagree on the side, so the mesh as a whole is Open.
        reverseWinding(m, 12);
    });
    add("a hollow box: the cavity wound inwards", Side::Open, [](Mesh& m) {
        addBox(m, {0, 0, 0}, {4, 4, 4}, false);
        addBox(m, {1, 1, 1}, {3, 3, 3}, false);
        reverseWinding(m, 12);
    });
    add("a sheet and its reverse", Side::Open, [](Mesh& m) {
        // Equal low and high z flatten the box: the two z faces lie back to back and the four
        // sides have no area.
        addBox(m, {0, 0, 0}, {1, 1, 0}, false);
    });
    add("degenerate triangles left aside", Side::Outward, [](Mesh& m) {
        addBox(m, {0, 0, 0}, {1, 1, 1}, false);
        // Adds the triangles 0, 0, 1 and 2, 3, 3. Each repeats a corner and has no area, so the
        // box around them still counts as closed.
        m.indices.insert(m.indices.end(), {0, 0, 1, 2, 3, 3});
    });
    add("an index past the corners", Side::Open, [](Mesh& m) {
        addBox(m, {0, 0, 0}, {1, 1, 1}, false);
        // The box has corners 0 to 7 only, so 99 must be caught before it is used to read a
        // position.
        m.indices[4] = 99;
    });
    add("a corner not a number", Side::Open, [](Mesh& m) {
        addBox(m, {0, 0, 0}, {1, 1, 1}, false);
        m.positions[1] = std::numeric_limits<float>::quiet_NaN();
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.mesh.classify(), c.expected);
    }
}

TEST(ClosedSurfaces, SixteenBitIndicesAndTooFewIndicesAreRead)
{
    Mesh box;
    addBox(box, {0, 0, 0}, {1, 1, 1}, false);
    const std::vector<uint16_t> narrow(box.indices.begin(), box.indices.end());
    EXPECT_EQ(kydClosedSurfaces::Classify(box.positions.data(), int(box.positions.size() / 4), 4, narrow.data(),
                                          int(narrow.size()), false),
              Side::Outward);
    // Nine indices are only three of the twelve triangles, which cannot close the box.
    EXPECT_EQ(kydClosedSurfaces::Classify(box.positions.data(), int(box.positions.size() / 4), 4, narrow.data(), 9,
                                          false),
              Side::Open);
    EXPECT_EQ(kydClosedSurfaces::Classify(box.positions.data(), int(box.positions.size() / 4), 2, narrow.data(),
                                          int(narrow.size()), false),
              Side::Open)
        << "a stride shorter than a position";
}

} // namespace
} // namespace kyd
