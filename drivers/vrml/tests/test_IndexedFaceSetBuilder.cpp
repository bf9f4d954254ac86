/*
 * Tests how IndexedFaceSetBuilder turns VRML index lists into triangles with welded vertices.
 * FaceSet supplies points and indices directly, so no VRML text is parsed, and it records the
 * messages as strings. Its build() runs readFaces first, since the usability checks and
 * buildGeometry work on the faces and totals that it fills. The later tests check the corner sort
 * on its own and then use it to predict the vertex numbers of whole builds.
 */
#include "drivers/vrml/detail/IndexedFaceSetBuilder.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <tuple>

using namespace ox;
using namespace ox::vrml;

namespace {

using Vec3Array = oxTSharedArray<Wm4::Vector3<float>>;

oxPointer<Vec3Array> vectors(const std::vector<Wm4::Vector3<float>>& values)
{
    // The unique_ptr owns the values while they are copied and gives them up only to the new
    // shared array.
    auto data = std::make_unique<Wm4::Vector3<float>[]>(values.size());
    std::copy(values.begin(), values.end(), data.get());
    return new Vec3Array(int(values.size()), data.release());
}

// x equals the number of the point, so no two points coincide and a mixed-up index shows in a
// comparison. Point 4 is (4, 2, 1), from 16 % 7 and 4 % 3.
oxPointer<Vec3Array> points(int count)
{
    std::vector<Wm4::Vector3<float>> values;
    for (int i = 0; i < count; ++i)
        values.emplace_back(float(i), float(i * i % 7), float(i % 3));
    return vectors(values);
}

// A builder over one face set, keeping its messages.
class FaceSet : public IndexedFaceSetBuilder {
public:
    FaceSet(int pointCount, std::vector<int64_t> indices) : mPoints(points(pointCount)), mCoordIndex(std::move(indices))
    {
        // Set in the body because the members that hold the data are constructed after the base
        // class.
        coord = mPoints.get();
        coordIndex = mCoordIndex;
    }
    void addErrorMessage(int64_t kind, int64_t line, const std::string& text) override
    {
        // Kind, line and text in one string, as in "1@3:Face discarded ...", so that a test
        // compares all three at once.
        messages.push_back(std::to_string(kind) + "@" + std::to_string(line) + ":" + text);
    }
    // The whole build as the node parser runs it.
    oxPointer<oxGeometry> build()
    {
        std::vector<Face> faces;
        int64_t triangles = 0;
        int32_t largest = 0;
        if (!readFaces(faces, triangles, largest, VrmlTokenLocation{3, 1, 7, 1}))
            return nullptr;
        // Each check runs only when its array is set; an attribute that fails it is left out and
        // the geometry is still built.
        const bool n = normal && normalsUsable(faces, largest);
        const bool c = color && colorsUsable(faces, largest);
        const bool t = texCoord && texCoordsUsable(largest);
        return buildGeometry(faces, n, c, t, triangles);
    }

    std::vector<std::string> messages;
    oxPointer<Vec3Array> mPoints;
    std::vector<int64_t> mCoordIndex;
};

// A copy of the index buffer, three entries for each triangle, so that whole lists can be
// compared. The geometry must have an index buffer.
std::vector<int> indicesOf(const oxGeometry& geometry)
{
    const oxIndexBuffer* buffer = geometry.getIndexBuffer();
    return std::vector<int>(buffer->getData(), buffer->getData() + buffer->GetIndexQuantity());
}

} // namespace

TEST(IndexedFaceSetBuilder, FacesBecomeWeldedTriangles)
{
    struct Row {
        const char* name;
        int points;
        std::vector<int64_t> coordIndex;
        int vertices; // -1: no geometry
        std::vector<int> indices;
        size_t messages;
    };
    // A face of more than four indices is dropped with one message for each index after the
    // fourth: five give one, six give two. Faces of fewer than three vanish silently. An index
    // outside the points voids the whole set, even inside a face that is dropped anyway. In the
    // last row six corners give four vertices, because both triangles use points 1 and 2.
    const Row rows[] = {
        {"triangle", 3, {0, 1, 2, -1}, 3, {0, 1, 2}, 0},
        {"quad split on 0-2", 4, {0, 1, 2, 3, -1}, 4, {0, 1, 2, 0, 2, 3}, 0},
        {"no final -1", 3, {0, 1, 2}, 3, {0, 1, 2}, 0},
        {"five indices dropped, next kept", 5, {0, 1, 2, 3, 4, -1, 0, 1, 2, -1}, 3, {0, 1, 2}, 1},
        {"six indices reported twice", 6, {0, 1, 2, 3, 4, 5, -1, 0, 1, 2}, 3, {0, 1, 2}, 2},
        {"only short faces give nothing", 3, {0, 1, -1, 2, -1}, -1, {}, 0},
        {"index below -1", 3, {0, 1, -2, -1}, -1, {}, 0},
        {"index past the points", 3, {0, 1, 3, -1}, -1, {}, 0},
        {"fifth index past the points", 5, {0, 1, 2, 3, 5, -1}, -1, {}, 1},
        {"only separators", 3, {-1, -1}, -1, {}, 0},
        {"shared edge welds", 4, {0, 1, 2, -1, 2, 1, 3, -1}, 4, {0, 1, 2, 2, 1, 3}, 0},
    };
    for (const Row& row : rows) {
        FaceSet set(row.points, row.coordIndex);
        const oxPointer<oxGeometry> geometry = set.build();
        EXPECT_EQ(set.messages.size(), row.messages) << "case " << row.name;
        // Rows without geometry end here, since the checks below dereference it.
        if (row.vertices < 0) {
            EXPECT_FALSE(geometry) << "case " << row.name;
            continue;
        }
        ASSERT_TRUE(geometry) << "case " << row.name;
        EXPECT_EQ(geometry->getVertexBuffer()->GetVertexQuantity(), row.vertices) << "case " << row.name;
        EXPECT_EQ(indicesOf(*geometry), row.indices) << "case " << row.name;
    }
}

TEST(IndexedFaceSetBuilder, DiscardedFaceNamesTheLinesOfTheNode)
{
    FaceSet set(5, {0, 1, 2, 3, 4, -1});
    (void)set.build();
    ASSERT_EQ(set.messages.size(), 1u);
    // The text is compared to the letter, with the first line of the node after the "@" and both
    // lines in the words.
    EXPECT_EQ(set.messages[0], "1@3:Face discarded  between lines 3 and 7");
}

TEST(IndexedFaceSetBuilder, NormalIndicesSplitVerticesAndPerFaceNormalsAverage)
{
    const std::vector<int64_t> twoTriangles = {0, 1, 2, -1, 2, 1, 3, -1};
    {
        FaceSet set(4, twoTriangles);
        // Six equal normals under six different indices: welding goes by index and not by value,
        // so the two triangles share no vertex and give 6 instead of 4.
        const auto normals = vectors({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
        const std::vector<int64_t> normalIndex = {0, 1, 2, -1, 3, 4, 5, -1};
        set.normal = normals.get();
        set.normalIndex = normalIndex;
        const auto geometry = set.build();
        ASSERT_TRUE(geometry);
        EXPECT_EQ(geometry->getVertexBuffer()->GetVertexQuantity(), 6);
    }
    {
        FaceSet set(4, twoTriangles);
        // One normal for each face: the first triangle has (0, 0, 1), the second (0, 1, 0).
        const auto normals = vectors({{0, 0, 1}, {0, 1, 0}});
        set.normal = normals.get();
        set.normalPerVertex = false;
        const auto geometry = set.build();
        ASSERT_TRUE(geometry);
        const oxVertexBuffer& vertices = *geometry->getVertexBuffer();
        ASSERT_EQ(vertices.GetVertexQuantity(), 4);
        const std::vector<int> index = indicesOf(*geometry);
        EXPECT_EQ(vertices.Normal3(index[0]), Wm4::Vector3<float>(0, 0, 1));
        // Points 1 and 2 belong to both faces and get the plain mean of the two normals, which is
        // not scaled back to unit length. Points 0 and 3 belong to one face each and keep its
        // normal.
        EXPECT_EQ(vertices.Normal3(index[1]), Wm4::Vector3<float>(0, 0.5f, 0.5f));
        EXPECT_EQ(vertices.Normal3(index[2]), Wm4::Vector3<float>(0, 0.5f, 0.5f));
        EXPECT_EQ(vertices.Normal3(index[5]), Wm4::Vector3<float>(0, 1, 0));
    }
}

TEST(IndexedFaceSetBuilder, UnusableAttributesAreLeftOut)
{
    const auto normals = vectors({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    // Three colours are one too few both for the four points and for the four faces of the set
    // below, so without an index list they are unusable either way. The four normals match the
    // four points.
    const auto colors = vectors({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    struct Row {
        const char* name;
        std::vector<int64_t> normalIndex;
        std::vector<int64_t> colorIndex;
        bool colorPerVertex;
        bool normalsUsed;
        bool colorsUsed;
    };
    // The second row puts -1 at position 2, where the coordinate list has a point. The fourth
    // gives two entries for four faces. The last has an entry for every face, and its 7 does not
    // rule the colours out although only three exist.
    const Row rows[] = {
        {"normalIndex one short", {0, 1, 2, -1, 0, 1, 2}, {}, true, false, false},
        {"colorIndex -1 out of place", {}, {0, 1, -1, 2, 0, 1, 2, -1}, true, true, false},
        {"per-face colours, three for four faces", {}, {}, false, true, false},
        {"per-face colour list shorter than the faces", {}, {0, 1}, false, true, false},
        {"per-face colour list past the colours", {}, {0, 1, 2, 7}, false, true, true},
    };
    for (const Row& row : rows) {
        FaceSet set(4, {0, 1, 2, -1, 0, 2, 3, -1, 1, 2, 3, -1, 0, 1, 3, -1});
        set.normal = normals.get();
        set.color = colors.get();
        set.colorPerVertex = row.colorPerVertex;
        set.normalIndex = row.normalIndex;
        set.colorIndex = row.colorIndex;
        std::vector<IndexedFaceSetBuilder::Face> faces;
        int64_t triangles = 0;
        int32_t largest = 0;
        // Called directly here so that the two answers can be checked one by one; build() below
        // reads the faces again into lists of its own.
        ASSERT_TRUE(set.readFaces(faces, triangles, largest, VrmlTokenLocation{1, 1, 1, 1}));
        EXPECT_EQ(set.normalsUsable(faces, largest), row.normalsUsed) << "case " << row.name;
        EXPECT_EQ(set.colorsUsable(faces, largest), row.colorsUsed) << "case " << row.name;
        const auto geometry = set.build();
        ASSERT_TRUE(geometry) << "case " << row.name;
        EXPECT_EQ(geometry->getVertexBuffer()->GetAttributes().HasColor(0), row.colorsUsed) << "case " << row.name;
        // Colours kept replace the material's diffuse colour on the screen.
        EXPECT_EQ(geometry->getVertexColorBlend(), row.colorsUsed ? 1.0f : 0.0f) << "case " << row.name;
    }
}

TEST(IndexedFaceSetBuilder, WithoutNormalsTheyAreRecomputed)
{
    FaceSet set(3, {0, 1, 2, -1});
    const auto triangle = vectors({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // Replaces the points made by the constructor, whose normal would lie along (-2, 0, 2). This
    // triangle runs counter-clockwise in the xy plane, so the edges (1, 0, 0) and (0, 1, 0) give
    // (0, 0, 1).
    set.coord = triangle.get();
    const auto geometry = set.build();
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->getVertexBuffer()->Normal3(0), Wm4::Vector3<float>(0, 0, 1));
}

TEST(IndexedFaceSetBuilder, RadixSortOrdersKeysAsUnsignedNumbers)
{
    using Key = IndexedFaceSetBuilder::CornerKey;
    // A fixed seed gives the same keys on every run.
    std::mt19937 random(7);
    // Keys that differ in many bytes (negative indices), and keys that differ
    // in a few low bytes only, as most face sets give.
    const std::function<Key()> makers[] = {
        [&] { return Key{int64_t(random() % 9) - 1, int64_t(random() % 3) - 1, -1, int64_t(random() % 4)}; },
        [&] { return Key{int64_t(random() % 70000), -1, int64_t(random() % 3), -1}; },
    };
    for (size_t m = 0; m < std::size(makers); ++m) {
        std::vector<Key> keys(500);
        for (auto& key : keys)
            key = makers[m]();
        std::vector<uint32_t> order;
        std::vector<bool> startsRun;
        IndexedFaceSetBuilder::sortCorners(keys, order, startsRun);
        // sortKeys must give the same order as sortCorners, which also marks where a new key
        // begins.
        EXPECT_EQ(IndexedFaceSetBuilder::sortKeys(keys), order);
        // Colour weighs most, then texture coordinate, normal and point. The position comes last:
        // it makes the order strict, so equal keys must keep their input order.
        auto asTuple = [&](uint32_t i) {
            const auto& k = keys[i];
            return std::make_tuple(uint64_t(k.color), uint64_t(k.texCoord), uint64_t(k.normal), uint64_t(k.point), i);
        };
        ASSERT_EQ(order.size(), keys.size());
        EXPECT_TRUE(startsRun[0]);
        for (size_t i = 1; i < order.size(); ++i) {
            EXPECT_LT(asTuple(order[i - 1]), asTuple(order[i])) << "keys " << m << ", position " << i;
            // A run starts where any of the key's fields differs from the key before it.
            const bool differs = std::memcmp(&keys[order[i - 1]], &keys[order[i]], sizeof(Key)) != 0;
            EXPECT_EQ(startsRun[i], differs) << "keys " << m << ", position " << i;
        }
    }
}

TEST(IndexedFaceSetBuilder, VerticesComeInKeyOrderWhateverTheIndexLists)
{
    using Key = IndexedFaceSetBuilder::CornerKey;
    struct Row {
        const char* name;
        bool normals, normalList, colors, colorList, texCoords, texCoordList;
        int64_t oddNormalIndex; // put in the normal list once, when not 0
    };
    // A list flag matters only beside its attribute's own flag; an attribute without a list takes
    // the point index of the corner.
    const Row rows[] = {
        {"points only", false, false, false, false, false, false, 0},
        {"normal list", true, true, false, false, false, false, 0},
        {"colours repeat the points above a normal list", true, true, true, false, false, false, 0},
        {"texture coordinates repeat the points", false, false, false, false, true, false, 0},
        {"every list", true, true, true, true, true, true, 0},
        {"normals repeat the points below a colour list", true, false, true, true, false, false, 0},
        {"a normal index below -1 widens the keys", true, true, false, false, false, false, -2},
    };
    // Few points and fewer values make many corners equal, so that there is something to weld.
    constexpr int kPoints = 20, kValues = 5;
    for (const Row& row : rows) {
        std::mt19937 random(11);
        std::vector<int64_t> coordIndex, normalIndex, colorIndex, texCoordIndex;
        for (int f = 0; f < 60; ++f) {
            // n is drawn once for each face, giving triangles and quads. All four lists grow
            // together and take their -1 at the same place, so one position names the same corner
            // in each.
            for (unsigned c = 0, n = 3 + random() % 2; c < n; ++c) {
                coordIndex.push_back(int64_t(random() % kPoints));
                normalIndex.push_back(int64_t(random() % kValues));
                colorIndex.push_back(int64_t(random() % kValues));
                texCoordIndex.push_back(int64_t(random() % kValues));
            }
            for (auto* list : {&coordIndex, &normalIndex, &colorIndex, &texCoordIndex})
                list->push_back(-1);
        }
        if (row.oddNormalIndex != 0)
            normalIndex[0] = row.oddNormalIndex;
        FaceSet set(kPoints, coordIndex);
        // As many values as points, because an attribute without a list is indexed by point, up to
        // 19, and not only by the list values 0 to 4.
        const auto normals = points(kPoints), colors = points(kPoints);
        auto tcoordData = std::make_unique<Wm4::Vector2<float>[]>(kPoints);
        const oxPointer<oxTSharedArray<Wm4::Vector2<float>>> texCoords =
            new oxTSharedArray<Wm4::Vector2<float>>(kPoints, tcoordData.release());
        if (row.normals)
            set.normal = normals.get();
        if (row.colors)
            set.color = colors.get();
        if (row.texCoords)
            set.texCoord = texCoords.get();
        if (row.normalList)
            set.normalIndex = normalIndex;
        if (row.colorList)
            set.colorIndex = colorIndex;
        if (row.texCoordList)
            set.texCoordIndex = texCoordIndex;

        // The order of the corner keys as wide unsigned numbers decides the
        // vertex numbers.
        std::vector<Key> keys;
        std::vector<int64_t> face;
        for (size_t i = 0; i < coordIndex.size(); ++i) {
            if (coordIndex[i] != -1) {
                face.push_back(int64_t(i));
                continue;
            }
            auto keyAt = [&](int64_t at) {
                const int64_t point = coordIndex[size_t(at)];
                // An absent attribute gives -1 in every key and so never splits a vertex. Point 12
                // with listed normal 3 and nothing else gives the key 12, 3, -1, -1.
                auto value = [&](bool used, bool listed, const std::vector<int64_t>& list) {
                    return !used ? int64_t(-1) : listed ? list[size_t(at)] : point;
                };
                return Key{point, value(row.normals, row.normalList, normalIndex),
                           value(row.texCoords, row.texCoordList, texCoordIndex),
                           value(row.colors, row.colorList, colorIndex)};
            };
            // A quad gives six corners, split on its 0-2 diagonal, so the keys stand in the order
            // of the expected index buffer.
            const std::vector<int> pattern =
                face.size() == 3 ? std::vector<int>{0, 1, 2} : std::vector<int>{0, 1, 2, 0, 2, 3};
            for (const int k : pattern)
                keys.push_back(keyAt(face[size_t(k)]));
            face.clear();
        }
        const std::vector<uint32_t> order = IndexedFaceSetBuilder::sortKeys(keys);
        std::vector<int> expected(keys.size());
        int vertices = 0;
        // Equal keys lie side by side after the sort and share a number, which goes up at each
        // change. Sorted keys A, A, B give 0, 0, 1; expected stores each number at the corner's
        // place before the sort.
        for (size_t i = 0; i < order.size(); ++i) {
            if (i > 0 && std::memcmp(&keys[order[i]], &keys[order[i - 1]], sizeof(Key)) != 0)
                ++vertices;
            expected[order[i]] = vertices;
        }

        const oxPointer<oxGeometry> geometry = set.build();
        ASSERT_TRUE(geometry) << "case " << row.name;
        // vertices is the last number given out, hence one less than the count.
        EXPECT_EQ(geometry->getVertexBuffer()->GetVertexQuantity(), vertices + 1) << "case " << row.name;
        EXPECT_EQ(indicesOf(*geometry), expected) << "case " << row.name;
        // The row with index -2 is left out, as its key would read before the start of the
        // normals.
        if (row.normals && row.oddNormalIndex == 0) {
            // Each vertex takes the normal its key names.
            for (size_t corner = 0; corner < keys.size(); ++corner)
                EXPECT_EQ(geometry->getVertexBuffer()->Normal3(expected[corner]),
                          normals->GetData()[keys[corner].normal])
                    << "case " << row.name << ", corner " << corner;
        }
    }
}
