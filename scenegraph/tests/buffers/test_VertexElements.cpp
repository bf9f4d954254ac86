/*
 * Checks how oxVertexBuffer lays out, writes, reads, copies, exports and transforms vertex data.
 * One test is driven by a table: each list of elements is built into an oxAttributes, known bytes
 * go in through the typed accessors, and the raw array is compared with a second array filled from
 * the layout's own offsets. The other tests set up small buffers by hand and compare them with
 * worked values, in places down to single bytes. Several comparisons count on a new buffer
 * starting out as zeros, because they cover elements the test did not write.
 */
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "platform/wm4/Wm4Matrix3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace ox;

namespace {

// One channel or set of a layout and the bytes its elements take.
struct Element {
    oxAttributes::Channel channel;
    // Index among the sets of one channel. Sets need not start at 0: the table has a colour set 2
    // and a texture set 1 with no lower set beside them.
    int set;
    // A component count, not a byte count; the test multiplies it by ComponentBytes of the channel
    // to get the element's size.
    int components;
};

struct Layout {
    const char* name;
    std::vector<Element> elements;
};

// Feeds the elements to SetChannels in table order. Offsets are later read back from the finished
// oxAttributes, so the table need not list elements in memory order.
oxAttributes build(const Layout& layout)
{
    oxAttributes a;
    for (const Element& e : layout.elements)
        a.SetChannels(e.channel, e.set, e.components);
    return a;
}

// Each component count must have its own branch in writeThroughAccessor, whose last branch takes
// whatever is left. A CH_POSITION entry with 2 components would reach Position4, and 16 bytes
// would be copied out of an 8-byte value.
const std::vector<Layout>& layouts()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid while a test loops over it.
    static const std::vector<Layout> table = {
        {"position normal", {{oxAttributes::CH_POSITION, 0, 3}, {oxAttributes::CH_NORMAL, 0, 3}}},
        {"four-component everything",
         {{oxAttributes::CH_POSITION, 0, 4},
          {oxAttributes::CH_BLENDWEIGHT, 0, 4},
          {oxAttributes::CH_NORMAL, 0, 4},
          {oxAttributes::CH_COLOR, 0, 4},
          {oxAttributes::CH_COLOR, 1, 3},
          {oxAttributes::CH_BLENDINDICES, 0, 4},
          {oxAttributes::CH_TCOORD, 0, 2},
          {oxAttributes::CH_TCOORD, 1, 3},
          {oxAttributes::CH_TANGENT, 0, 3},
          {oxAttributes::CH_BITANGENT, 0, 3}}},
        {"single components",
         {{oxAttributes::CH_POSITION, 0, 1},
          {oxAttributes::CH_FOG, 0, 1},
          {oxAttributes::CH_PSIZE, 0, 1},
          {oxAttributes::CH_COLOR, 2, 2},
          {oxAttributes::CH_TCOORD, 1, 1}}},
        // Packed so that every element stays aligned for its type: views of
        // misaligned elements are what the layout allows but no test binds one.
        {"user sets",
         {{oxAttributes::CH_POSITION, 0, 3},
          {oxAttributes::CH_USERBYTE, 0, 3},
          {oxAttributes::CH_USERUBYTE, 1, 1},
          {oxAttributes::CH_USERSHORT, 0, 3},
          {oxAttributes::CH_USERUSHORT, 0, 1},
          {oxAttributes::CH_USERINT, 0, 2},
          {oxAttributes::CH_USERUINT, 1, 4}}},
    };
    return table;
}

// A distinct byte pattern per vertex, channel and component.
unsigned char pattern(int vertex, int channel, int set, int byte)
{
    // The sum wraps modulo 256. Neighbouring bytes of an element differ by 1 and the same byte of
    // neighbouring vertices by 37, so a write that lands one byte or one vertex off shows up. The
    // final 1 makes byte 0 of vertex 0, channel value 0, set 0 differ from an untouched zero.
    return static_cast<unsigned char>(vertex * 37 + channel * 11 + set * 5 + byte + 1);
}

// Writes one element through the typed accessors with N components.
void writeThroughAccessor(oxVertexBuffer& b, const Element& e, int i, const unsigned char* bytes)
{
    // Copies raw bytes, so the pattern arrives unchanged whatever number it would spell as a
    // float. The length comes from the accessor's type, not from the element, which is why the two
    // have to agree. The non-const reference parameter also makes the compiler reject an accessor
    // that returns a copy.
    auto put = [&](auto& target) { std::memcpy(&target, bytes, sizeof(target)); };
    const int s = e.set;
    switch (e.channel) {
    case oxAttributes::CH_POSITION:
        if (e.components == 1)
            put(b.Position1(i));
        else if (e.components == 3)
            put(b.Position3(i));
        else
            put(b.Position4(i));
        break;
    // With no branch on the component count, the table has to list this channel with exactly 4
    // components. The other cases with a single accessor fix their counts in the same way.
    case oxAttributes::CH_BLENDWEIGHT: put(b.BlendWeight4(i)); break;
    case oxAttributes::CH_NORMAL:
        if (e.components == 3)
            put(b.Normal3(i));
        else
            put(b.Normal4(i));
        break;
    // Channels with sets take the set before the vertex index. Both are ints, so swapping them
    // would still compile and address a different element.
    case oxAttributes::CH_COLOR:
        if (e.components == 2)
            put(b.Color2(s, i));
        else if (e.components == 3)
            put(b.Color3(s, i));
        else
            put(b.Color4(s, i));
        break;
    case oxAttributes::CH_FOG: put(b.Fog1(i)); break;
    case oxAttributes::CH_PSIZE: put(b.PSize1(i)); break;
    case oxAttributes::CH_BLENDINDICES: put(b.BlendIndices4(i)); break;
    case oxAttributes::CH_TCOORD:
        if (e.components == 1)
            put(b.TCoord1(s, i));
        else if (e.components == 2)
            put(b.TCoord2(s, i));
        else
            put(b.TCoord3(s, i));
        break;
    case oxAttributes::CH_TANGENT: put(b.Tangent3(i)); break;
    case oxAttributes::CH_BITANGENT: put(b.Bitangent3(i)); break;
    case oxAttributes::CH_USERBYTE: put(b.UserByte3(s, i)); break;
    case oxAttributes::CH_USERUBYTE: put(b.UserUByte1(s, i)); break;
    case oxAttributes::CH_USERSHORT: put(b.UserShort3(s, i)); break;
    case oxAttributes::CH_USERUSHORT: put(b.UserUShort1(s, i)); break;
    case oxAttributes::CH_USERINT: put(b.UserInt2(s, i)); break;
    case oxAttributes::CH_USERUINT: put(b.UserUInt4(s, i)); break;
    // FAIL returns from this helper alone, which therefore has to be void; the calling test
    // records the failure and carries on.
    default: FAIL();
    }
}

} // namespace

// Writing every element through the typed reference accessors lands each one
// at vertex * size + offset, touching nothing else: the array then holds
// exactly the pattern computed from the layout's offsets.
TEST(VertexElementAccess, TypedAccessorsAddressEveryChannelOverATableOfLayouts)
{
    for (const Layout& layout : layouts()) {
        const oxAttributes attributes = build(layout);
        const int count = 3;
        oxVertexBuffer buffer(attributes, count);
        // Here GetChannelQuantityByte is asked of the buffer and gives the size of all vertices;
        // asked of the attributes further down, it gives the size of one vertex. The zero fill
        // stands for bytes that no element covers, so the comparison also catches stray writes.
        std::vector<unsigned char> expected(size_t(buffer.GetChannelQuantityByte()), 0);
        for (int i = 0; i < count; ++i) {
            for (const Element& e : layout.elements) {
                const int bytes = e.components * oxAttributes::ComponentBytes(e.channel);
                std::vector<unsigned char> value(static_cast<size_t>(bytes));
                for (int k = 0; k < bytes; ++k)
                    value[size_t(k)] = pattern(i, e.channel, e.set, k);
                writeThroughAccessor(buffer, e, i, value.data());
                // For "position normal" a vertex takes 6 floats, or 24 bytes, and the normal
                // follows 12 bytes of position, so the normal of vertex 2 is expected at 2 * 24 +
                // 12 = 60.
                const size_t at =
                    size_t(i * attributes.GetChannelQuantityByte() + attributes.GetOffsetByte(e.channel, e.set));
                std::memcpy(&expected[at], value.data(), size_t(bytes));
            }
        }
        // An expectation rather than an assertion, so one failing layout does not hide the results
        // of the layouts after it.
        EXPECT_EQ(std::memcmp(buffer.getDataByte(), expected.data(), expected.size()), 0) << "layout " << layout.name;

        // The checked accessors agree with the typed ones for float channels.
        const oxVertexBuffer& view = buffer;
        for (const Element& e : layout.elements) {
            // No offset is added for the position: each layout in the table has one, and it is
            // expected at the very start of the vertex.
            if (e.channel == oxAttributes::CH_POSITION) {
                EXPECT_EQ(static_cast<const void*>(view.PositionTuple(2)),
                          view.getDataByte() + 2 * attributes.GetChannelQuantityByte())
                    << "layout " << layout.name;
            }
            // Uses the set's own number, so the layout holding just set 1 checks that a set is
            // found by number and not by its rank among those present.
            if (e.channel == oxAttributes::CH_TCOORD) {
                EXPECT_EQ(static_cast<const void*>(view.TCoordTuple(e.set, 1)),
                          view.getDataByte() + attributes.GetChannelQuantityByte() +
                              attributes.GetTCoordOffsetByte(e.set))
                    << "layout " << layout.name;
            }
        }
    }
}

// Position and normal make 6 floats, 24 bytes a vertex, so three vertices fill the 72 bytes
// scanned below.
TEST(VertexElementAccess, ConstAccessorsCopyAndReferenceAccessorsWriteInPlace)
{
    oxAttributes a;
    a.SetPositionChannels(3);
    a.SetNormalChannels(3);
    oxVertexBuffer buffer(a, 3);
    buffer.Position3(2) = Wm4::Vector3<float>(1, 2, 3);
    // Vertex 2's position is bytes 48 to 59 and nothing else changed.
    for (int k = 0; k < 72; ++k) {
        if (k >= 48 && k < 60)
            continue;
        // Stops at the first changed byte; going on would report a misplaced write once for each
        // byte it touched.
        ASSERT_EQ(buffer.getDataByte()[k], 0) << "byte " << k;
    }
    // Reads the floats back through the raw array, so a wrong address in Position3 cannot cancel
    // itself out by being used for both write and read.
    float written[3];
    std::memcpy(written, buffer.getDataByte() + 48, 12);
    EXPECT_EQ(written[2], 3.0f);

    const oxVertexBuffer& view = buffer;
    // The local is an object of its own, so the 9 written to it must not reach vertex 1, whose
    // normal was left at zero.
    Wm4::Vector3<float> copy = view.Normal3(1);
    copy[0] = 9.0f;
    EXPECT_EQ(view.Normal3(1)[0], 0.0f);
}

// The layout holds normals, texture set 0 and colour set 1 for two vertices, so valid vertex
// indices are 0 and 1. Null has to come back for a missing channel, a missing set, and an index
// below 0 or at the count.
TEST(VertexElementAccess, CheckedAccessorsAnswerNullOutsideTheLayout)
{
    oxAttributes a;
    a.SetNormalChannels(3);
    a.SetTCoordChannels(0, 2);
    a.SetColorChannels(1, 4);
    oxVertexBuffer buffer(a, 2);
    EXPECT_EQ(buffer.PositionTuple(0), nullptr);
    EXPECT_NE(buffer.NormalTuple(1), nullptr);
    // Index 2 equals the vertex count and is the first one out of range.
    EXPECT_EQ(buffer.NormalTuple(2), nullptr);
    EXPECT_EQ(buffer.NormalTuple(-1), nullptr);
    EXPECT_EQ(buffer.TCoordTuple(1, 0), nullptr);
    EXPECT_EQ(buffer.TCoordTuple(0, 2), nullptr);
    EXPECT_EQ(buffer.TCoordTuple(-1, 0), nullptr);
    EXPECT_EQ(buffer.ColorTuple(0, 0), nullptr); // absent set inside the list
    EXPECT_NE(buffer.ColorTuple(1, 0), nullptr);
    EXPECT_EQ(buffer.FogTuple(0), nullptr);
}

// Each channel and set is copied up to the smaller of the two component counts. Colour goes from 4
// to 3, user ints from 4 to 2, and texture set 1 from 2 into 3, while the target's normals and
// texture set 0 have no source.
TEST(VertexElementAccess, CopyVertexCopiesTheCommonComponents)
{
    oxAttributes from;
    from.SetPositionChannels(3);
    from.SetColorChannels(0, 4);
    from.SetUserIntChannels(0, 4);
    from.SetTCoordChannels(1, 2);
    oxAttributes to;
    to.SetPositionChannels(3);
    to.SetNormalChannels(3);
    to.SetColorChannels(0, 3);
    to.SetUserIntChannels(0, 2);
    to.SetTCoordChannels(0, 2);
    to.SetTCoordChannels(1, 3);
    oxVertexBuffer source(from, 2);
    oxVertexBuffer target(to, 2);
    source.Position3(1) = Wm4::Vector3<float>(1, 2, 3);
    source.Color4(0, 1) = Wm4::ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);
    source.UserInt4(0, 1) = Wm4::Vector4<int>(5, 6, 7, 8);
    source.TCoord2(1, 1) = Wm4::Vector2<float>(0.5f, 0.75f);
    // Gives the target recognisable values in places the copy must leave alone; zeros there could
    // not be told from a cleared element.
    target.Normal3(0) = Wm4::Vector3<float>(0, 0, 1);
    target.TCoord3(1, 0) = Wm4::Vector3<float>(9, 9, 9);

    // The source index comes before the target index: vertex 1 of the source goes to vertex 0 of
    // the target.
    ASSERT_TRUE(target.copyVertex(&source, 1, 0));
    EXPECT_EQ(target.Position3(0), Wm4::Vector3<float>(1, 2, 3));
    EXPECT_EQ(target.Color3(0, 0), Wm4::ColorRGB(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(target.UserInt2(0, 0), Wm4::Vector2<int>(5, 6));
    EXPECT_EQ(target.Normal3(0), Wm4::Vector3<float>(0, 0, 1)) << "the source has no normals";
    EXPECT_EQ(target.TCoord3(1, 0), Wm4::Vector3<float>(0.5f, 0.75f, 9)) << "the third component stays";

    // Both buffers have two vertices, so index 2 is refused on either side, as is a null source.
    EXPECT_FALSE(target.copyVertex(&source, 2, 0));
    EXPECT_FALSE(target.copyVertex(&source, 0, 2));
    EXPECT_FALSE(target.copyVertex(nullptr, 0, 0));
}

// Converts one vertex to another layout, first with colours as floats and then with colours packed
// into 4 bytes. A null pointer on entry makes the call allocate an array that the caller frees
// with delete[]; a pointer that is already set is written through and kept.
TEST(VertexElementAccess, BuildCompatibleArrayFillsAndPacks)
{
    oxAttributes from;
    from.SetPositionChannels(3);
    from.SetColorChannels(0, 4);
    oxVertexBuffer source(from, 1);
    source.Position3(0) = Wm4::Vector3<float>(1, 2, 3);
    source.Color4(0, 0) = Wm4::ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f);

    oxAttributes to;
    to.SetPositionChannels(4);
    to.SetNormalChannels(3);
    to.SetColorChannels(0, 4);
    to.SetUserByteChannels(0, 4); // produces nothing
    int size = 0;
    char* out = nullptr;
    source.BuildCompatibleArray(to, false, size, out);
    // Position 4, normal 3 and colour 4 make 11 floats. The source lacks a fourth position
    // component and normals, which are filled with 1 and with zeros.
    ASSERT_EQ(size, 11 * 4);
    std::vector<float> words(11);
    std::memcpy(words.data(), out, size_t(size));
    delete[] out;
    EXPECT_EQ(words, (std::vector<float>{1, 2, 3, 1, 0, 0, 0, 1.0f, 0.5f, 0.0f, 1.0f}));

    // Must go back to null after the delete; otherwise the next call would take the freed address
    // for an array supplied by the caller.
    out = nullptr;
    source.BuildCompatibleArray(to, true, size, out);
    // Packing turns the four colour floats into one word: 4 + 3 + 1 = 8, with the colour in word
    // 7.
    ASSERT_EQ(size, 8 * 4);
    uint32_t packed = 0;
    std::memcpy(&packed, out + 7 * 4, 4);
    delete[] out;
    // From the top byte down: alpha FF, red FF, green 7F, blue 00. Green 0.5 * 255 = 127.5 becomes
    // 127, so the fraction is dropped, not rounded up.
    EXPECT_EQ(packed, 0xFFFF7F00u);

    // A three-component colour is padded with alpha 1 before packing, into a given array.
    oxAttributes rgb;
    rgb.SetColorChannels(0, 3);
    std::vector<char> given(64, 0);
    char* into = given.data();
    source.BuildCompatibleArray(rgb, true, size, into);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(into, given.data());
    std::memcpy(&packed, into, 4);
    EXPECT_EQ(packed, 0xFFFF7F00u);
}

// The bakes run one after another on the same buffer, so each block starts from the values the
// previous one left.
TEST(VertexElementAccess, BakingTransformsPointsAndRenormalisesDirections)
{
    oxAttributes a;
    a.SetPositionChannels(3);
    a.SetNormalChannels(3);
    a.SetTangentChannels(3);
    oxVertexBuffer buffer(a, 2);
    buffer.Position3(0) = Wm4::Vector3<float>(1, 2, 3);
    buffer.Normal3(0) = Wm4::Vector3<float>(0, 0, 1);
    buffer.Tangent3(0) = Wm4::Vector3<float>(1, 0, 0);
    // Vertex 1 keeps a zero normal.

    oxGenericTransformation<float> scale;
    scale.SetUniformScale(2.0f);
    scale.SetTranslate(Wm4::Vector3<float>(1, 0, 0));
    buffer.BakeFromTransformation(scale);
    // Scale first, then translation: 2 * (1, 2, 3) + (1, 0, 0) = (3, 4, 6).
    EXPECT_EQ(buffer.Position3(0), Wm4::Vector3<float>(3, 4, 6));
    EXPECT_NEAR(buffer.Normal3(0)[2], 1.0f, 1e-6f);
    // A zero normal has no direction to restore, so it has to stay zero and not turn into NaN from
    // a division by its length.
    EXPECT_EQ(buffer.Normal3(1), Wm4::Vector3<float>(0, 0, 0));
    EXPECT_NEAR(buffer.Tangent3(0)[0], 1.0f, 1e-6f);

    // A rotation about Z by 90 degrees turns normals with the geometry.
    oxGenericTransformation<float> rotation;
    // The matrix acts on column vectors: x' = -y and y' = x. The position (3, 4, 6) left by the
    // first bake therefore becomes (-4, 3, 6).
    rotation.SetRotate(Wm4::Matrix3<float>(0, -1, 0, 1, 0, 0, 0, 0, 1));
    buffer.Normal3(0) = Wm4::Vector3<float>(1, 0, 0);
    buffer.BakeFromTransformation(rotation);
    EXPECT_NEAR(buffer.Normal3(0)[0], 0.0f, 1e-6f);
    EXPECT_NEAR(buffer.Normal3(0)[1], 1.0f, 1e-6f);
    EXPECT_NEAR(buffer.Position3(0)[0], -4.0f, 1e-5f);
    EXPECT_NEAR(buffer.Position3(0)[1], 3.0f, 1e-5f);

    // The identity changes nothing at all.
    const std::vector<char> before(buffer.getDataByte(), buffer.getDataByte() + buffer.GetChannelQuantityByte());
    buffer.BakeFromTransformation(oxGenericTransformation<float>());
    // Compares bits, so even a last-digit change from renormalising a direction would fail.
    EXPECT_EQ(std::memcmp(buffer.getDataByte(), before.data(), before.size()), 0);
}

// Positions with two components are left as they are and a message goes to standard output, but
// the normals are still processed: (0, 3, 0) comes out with unit length.
TEST(VertexElementAccess, BakingTwoComponentPositionsStillTurnsNormals)
{
    oxAttributes a;
    a.SetPositionChannels(2);
    a.SetNormalChannels(3);
    oxVertexBuffer buffer(a, 1);
    buffer.Position2(0) = Wm4::Vector2<float>(1, 1);
    buffer.Normal3(0) = Wm4::Vector3<float>(0, 3, 0);
    oxGenericTransformation<float> scale;
    scale.SetUniformScale(5.0f);
    // Capturing has to begin before the bake; GetCapturedStdout then ends it and returns the text,
    // which carries no trailing newline.
    testing::internal::CaptureStdout();
    buffer.BakeFromTransformation(scale);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "oxVertexBuffer::BakeFromTransformation is only supported for 3 position channels");
    EXPECT_EQ(buffer.Position2(0), Wm4::Vector2<float>(1, 1));
    EXPECT_EQ(buffer.Normal3(0), Wm4::Vector3<float>(0, 1, 0));
}

// Only texture set 1 exists, so the heading carries the set number 1 and nothing is printed for
// set 0 or for the missing normals.
TEST(VertexElementAccess, DumpListsPositionsNormalsAndTexCoords)
{
    oxAttributes a;
    a.SetPositionChannels(3);
    a.SetTCoordChannels(1, 2);
    oxVertexBuffer buffer(a, 1);
    buffer.Position3(0) = Wm4::Vector3<float>(1, 2.5f, 3);
    buffer.TCoord2(1, 0) = Wm4::Vector2<float>(0.5f, 1);
    std::ostringstream out;
    out << buffer;
    EXPECT_EQ(out.str(), "positions\n1 2.5 3\nTCoord 1\n0.5 1\n");
}
