#pragma once

#include "drivers/vrml/detail/VrmlNumberArray.h"
#include "drivers/vrml/detail/VrmlTokens.h"

#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"
#include "scenegraph/core/oxTSharedArray.h"

#include <cstdint>
#include <string>
#include <span>
#include <vector>

namespace ox {
class oxGeometry;
}

namespace ox::vrml {

// Turns the data of one IndexedFaceSet into one indexed triangle geometry.
// VRML indexes each attribute per face corner; the builder keys every
// triangle corner by its four attribute indices, radix-sorts the keys and
// gives each distinct key one vertex. Faces of three and four indices are
// kept; longer faces are reported and dropped.
class IndexedFaceSetBuilder {
public:
    struct Face {
        int32_t count = 0;
        int32_t index[4] = {};
    };
    // Point, normal, texture-coordinate and colour index of one corner; -1
    // for an attribute that takes no part.
    struct CornerKey {
        int64_t point;
        int64_t normal;
        int64_t texCoord;
        int64_t color;
    };

    IndexedFaceSetBuilder() = default;
    virtual ~IndexedFaceSetBuilder() = default;
    virtual void addErrorMessage(int64_t kind, int64_t line, const std::string& text) = 0;

    // The face records of coordIndex; false (no geometry) for an index below
    // -1, an index past the points, or no index at all.
    bool readFaces(std::vector<Face>& faces, int64_t& triangleCount, int32_t& largestIndex,
                   const VrmlTokenLocation& location);
    bool normalsUsable(const std::vector<Face>& faces, int32_t largestIndex) const;
    bool colorsUsable(const std::vector<Face>& faces, int32_t largestIndex) const;
    bool texCoordsUsable(int32_t largestIndex) const;
    // A new geometry (the caller takes the reference); null without triangles.
    oxGeometry* buildGeometry(const std::vector<Face>& faces, bool useNormals, bool useColors, bool useTexCoords,
                              int64_t triangleCount) const;

    // The corners in increasing key order (unsigned 256-bit, little-endian):
    // 32 stable byte passes.
    static std::vector<uint32_t> sortKeys(const std::vector<CornerKey>& keys);
    // The same order, and for each place whether its key differs from the
    // one before it (the first of a run of equal keys).
    static void sortCorners(const std::vector<CornerKey>& keys, std::vector<uint32_t>& order,
                            std::vector<bool>& startsRun);

    oxTSharedArray<Wm4::Vector3<float>>* color = nullptr;
    oxTSharedArray<Wm4::Vector3<float>>* coord = nullptr;
    oxTSharedArray<Wm4::Vector3<float>>* normal = nullptr;
    oxTSharedArray<Wm4::Vector2<float>>* texCoord = nullptr;
    VrmlIntegerList colorIndex;
    VrmlIntegerList coordIndex;
    VrmlIntegerList normalIndex;
    VrmlIntegerList texCoordIndex;
    bool colorPerVertex = true;
    bool normalPerVertex = true;

private:
    // Same length as coordIndex, -1 exactly where it has one, entries below size.
    bool consistent(VrmlIntegerList list, int size) const;
    bool attributeUsable(int size, VrmlIntegerList list, bool perVertex, size_t faceCount,
                         int32_t largestIndex) const;
};

} // namespace ox::vrml
