/*
 * Bakes small hand-made meshes through oxTextureBaker and compares weights, accumulated values and
 * final bytes with numbers that can be worked out on paper. Helpers build a high-detail and a
 * low-detail mesh, usually flat pieces whose texture coordinates equal their x and y, so that a
 * position can be read directly as a place in the texture. A typical test sets the mesh pair,
 * bakes, finalises, then reads the image, and that order matters because baking only accumulates
 * and finalising makes the bytes. The constant shader shares global values and a call counter with
 * the tests, which set them before baking. The last test checks the radix sort for vector keys
 * alone.
 */
#include "oxMeshLibTestMeshes.h"

#include "meshlib/core/oxMeshRandom.h"
#include "meshlib/core/oxRadixSortVector3.h"
#include "meshlib/texturebake/oxTextureBaker.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/images/oxImage.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <numeric>
#include <random>
#include <sstream>
#include <tuple>

using namespace ox;
using Vec2 = Wm4::Vector2<float>;
using Vec3 = Wm4::Vector3<float>;

namespace {

// The defaults describe a surface facing +z with its tangent along +x, so flat meshes parallel to
// the xy plane need only positions and texture coordinates.
struct TbVertex {
    Vec3 position;
    Vec3 normal{0.0f, 0.0f, 1.0f};
    Vec2 uv{0.0f, 0.0f};
    Vec3 tangent{1.0f, 0.0f, 0.0f};
};

// Copies the vertices into a new vertex buffer and the indices into a 32-bit index buffer, and
// hands both to the mesh. Indices are not checked against the vertex count, which lets a test
// build a mesh with a corner out of range.
oxPointer<oxTriMesh> tbMesh(const std::vector<TbVertex>& vertices, const std::vector<uint32_t>& indices,
                            bool texCoords = true)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    layout.SetTangentChannels(3);
    if (texCoords)
        layout.SetTCoordChannels(0, 2);
    auto* buffer = new oxVertexBuffer(layout, int(vertices.size()));
    for (size_t i = 0; i < vertices.size(); ++i) {
        buffer->Position3(int(i)) = vertices[i].position;
        buffer->Normal3(int(i)) = vertices[i].normal;
        buffer->Tangent3(int(i)) = vertices[i].tangent;
        // Without the channel in the layout there is no slot for a coordinate, so this condition
        // must match the one that set up the layout.
        if (texCoords)
            buffer->TCoord2(0, int(i)) = vertices[i].uv;
    }
    auto* index = new oxIndexBuffer(int(indices.size()), oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < indices.size(); ++i)
        (*index)[int(i)] = int(indices[i]);
    return oxPointer<oxTriMesh>(new oxTriMesh(buffer, index, false, -2));
}

// The square [lo, hi]^2 at height z, its texture coordinates its x and y.
oxPointer<oxTriMesh> tbSquare(float lo, float hi, float z)
{
    std::vector<TbVertex> v(4);
    const float xy[4][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
    for (int k = 0; k < 4; ++k) {
        v[size_t(k)].position = Vec3(xy[k][0], xy[k][1], z);
        v[size_t(k)].uv = Vec2(xy[k][0], xy[k][1]);
    }
    // Both triangles share the diagonal from (lo, lo) to (hi, hi) and run counter-clockwise seen
    // from +z.
    return tbMesh(v, {0, 1, 2, 0, 2, 3});
}

// One triangle at height z whose texture coordinates are its x and y.
oxPointer<oxTriMesh> tbTriangle(const Vec2& a, const Vec2& b, const Vec2& c, float z)
{
    std::vector<TbVertex> v(3);
    const Vec2 p[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        v[size_t(k)].position = Vec3(p[k].X(), p[k].Y(), z);
        v[size_t(k)].uv = p[k];
    }
    return tbMesh(v, {0, 1, 2});
}

// Copies the pixels out while the image is still held here; the data pointer belongs to the image
// and must not outlive it.
std::vector<unsigned char> tbBytes(const oxTextureBaker& baker)
{
    oxPointer<oxImage> image(baker.getImage());
    const unsigned char* data = image->GetData();
    return std::vector<unsigned char>(data, data + image->byteSize());
}

// Diverts std::cerr into a string for the lifetime of the object, so messages can be compared and
// stay out of the test output. The old stream buffer is put back on destruction, so nested objects
// must end in reverse order, as scopes ensure.
class TbQuietStderr {
public:
    TbQuietStderr() : mPrevious(std::cerr.rdbuf(mSink.rdbuf())) {}
    ~TbQuietStderr() { std::cerr.rdbuf(mPrevious); }
    std::string text() const { return mSink.str(); }

private:
    // Must stay declared before mPrevious: members are built in declaration order, and the
    // initialiser of mPrevious already hands this stream's buffer to std::cerr.
    std::ostringstream mSink;
    std::streambuf* mPrevious;
};

// A shader gets no argument for test data, so the call count and the values to return live in
// globals. They carry over from one test to the next, hence each test that reads them sets them
// first.
int tbShaderCalls = 0;
float tbShaderValues[3] = {0.0f, 0.0f, 0.0f};

void tbConstantShader(const oxTriMesh&, unsigned, float, float, const oxTextureBaker::tNativeTriangleData&,
                      unsigned channels, float* output)
{
    ++tbShaderCalls;
    // The modulo keeps the read inside the three values; a fourth channel would repeat the first.
    for (unsigned k = 0; k < channels; ++k)
        output[k] = tbShaderValues[k % 3];
}

// 0 on the low-detail mesh's first triangle, 1 on the others.
void tbTriangleShader(const oxTriMesh&, unsigned, float, float, const oxTextureBaker::tNativeTriangleData& data,
                      unsigned channels, float* output)
{
    // The triangle number in the data refers to the low-detail mesh, which makes the result show
    // which low triangle a texel was baked from.
    for (unsigned k = 0; k < channels; ++k)
        output[k] = data.triangle == 0 ? 0.0f : 1.0f;
}

} // namespace

TEST(TextureBaker, TheOutputFormatFollowsTheChannelCount)
{
    const std::tuple<unsigned, oxImage::FormatMode> formats[] = {
        {1, oxImage::IT_RED8UI_NORMALIZED}, {3, oxImage::IT_RGB888}, {4, oxImage::IT_RGBA8888}};
    for (const auto& [channels, format] : formats) {
        // The sides differ, 5 wide and 3 high, so that exchanged bounds would be noticed.
        oxTextureBaker baker(5, 3, channels, 0, &oxTextureBaker::RGBTextureShader, "baked");
        ASSERT_TRUE(baker.isValid());
        oxPointer<oxImage> image(baker.getImage());
        EXPECT_EQ(image->GetFormat(), format);
        EXPECT_EQ(image->GetBound(0), 5);
        EXPECT_EQ(image->GetBound(1), 3);
        EXPECT_EQ(image->GetName(), "baked");
        // 5 x 3 gives 15 texels at one byte per channel, so 15, 45 and 60 bytes for the three
        // formats.
        EXPECT_EQ(image->byteSize(), 15u * channels);
        // The copy is the caller's own.
        image->GetData()[0] = 99;
        EXPECT_EQ(tbBytes(baker)[0], 0);
    }
    for (unsigned channels : {0u, 2u, 5u}) {
        // Installed before the baker is constructed, so a message written by the constructor is
        // caught as well.
        TbQuietStderr quiet;
        oxTextureBaker baker(4, 4, channels, 0, &oxTextureBaker::RGBTextureShader, "refused");
        EXPECT_FALSE(baker.isValid());
        EXPECT_EQ(baker.getImage(), nullptr);
        // A refused baker has no image, yet baking and finalising it must return normally; getting
        // past these two calls is part of the check.
        baker.bakeCurrentMesh();
        baker.finalizeTexture(true, nullptr);
        EXPECT_NE(quiet.text().find("error: unsupported channel count"), std::string::npos);
    }
}

TEST(TextureBaker, ShadersTurnHitsIntoTexelValues)
{
    // A high-detail triangle whose corners map to the texel corners of a
    // 2 x 2 input texture; the pixel at (1, 1) is white, the rest black.
    std::vector<TbVertex> v(3);
    v[0].position = Vec3(0, 0, 0);
    v[1].position = Vec3(1, 0, 0);
    v[2].position = Vec3(0, 1, 0);
    // The two numbers later given to the shader are the weights of corners 0 and 1, and corner 2
    // takes the rest. (1, 0) therefore picks this corner's coordinate (1, 1), and (0, 0) picks
    // corner 2 with (-0.5, -0.5).
    v[0].uv = Vec2(1.0f, 1.0f);
    v[1].uv = Vec2(0.0f, 0.0f);
    v[2].uv = Vec2(-0.5f, -0.5f);
    auto high = tbMesh(v, {0, 1, 2});
    const unsigned char pixels[2 * 2 * 3] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255};
    oxTextureBaker::tImgData image;
    image.data = pixels;
    image.width = image.height = 2;
    image.channels = 3;
    image.bytesPerChannel = 1;
    oxTextureBaker::tNativeTriangleData data;
    // Only a pointer is stored, so image and its pixel array have to outlive the shader calls.
    data.inputImage = &image;
    // Starts at -1, which none of the expected results contains, so a slot the shader left alone
    // would show up.
    float out[4] = {-1, -1, -1, -1};

    // Coordinate 1.0 reads the last texel; negative coordinates the first.
    oxTextureBaker::RGBTextureShader(*high, 0, 1.0f, 0.0f, data, 3, out);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{1.0f, 1.0f, 1.0f}));
    oxTextureBaker::RGBTextureShader(*high, 0, 0.0f, 0.0f, data, 3, out);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    // Without input pixels: zero.
    oxTextureBaker::tNativeTriangleData none;
    oxTextureBaker::RGBTextureShader(*high, 0, 1.0f, 0.0f, none, 3, out);
    EXPECT_EQ(out[0], 0.0f);

    // Passes a channel count of 1 but expects three values: the normal is written whole. A
    // component n becomes 0.5 * n + 0.5, so (0, 0, 1) gives (0.5, 0.5, 1).
    oxTextureBaker::NormalMapShaderWorldSpace(*high, 0, 0.2f, 0.3f, data, 1, out);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0.5f, 0.5f, 1.0f}));

    // Low-detail frame T = (1, 0, 0), T x N = (0, -1, 0), N = (0, 0, 1).
    auto low = tbTriangle(Vec2(0, 0), Vec2(1, 0), Vec2(0, 1), 0.1f);
    none.lowMesh = low.get();
    // These weights name the point on the low-detail triangle whose frame is used, separate from
    // the pair 0.2 and 0.3 that names the hit on the high-detail one.
    none.barycentric0 = 0.3f;
    none.barycentric1 = 0.3f;
    // The high normal equals N of the frame, so its components along the three axes are 0, 0 and
    // 1, which map to 0.5, 0.5 and 1.
    oxTextureBaker::NormalMapShader(*high, 0, 0.2f, 0.3f, none, 3, out);
    EXPECT_NEAR(out[0], 0.5f, 1e-6f);
    EXPECT_NEAR(out[1], 0.5f, 1e-6f);
    EXPECT_NEAR(out[2], 1.0f, 1e-6f);
}

TEST(TextureBaker, TexelSamplingFollowsCoverage)
{
    // Reaches well past the low-detail meshes below, so a ray fails to hit only where the distance
    // is made too great on purpose.
    auto high = tbSquare(-3.0f, 5.0f, 0.0f);
    tbShaderValues[0] = 0.5f;
    tbShaderValues[1] = 0.25f;
    tbShaderValues[2] = 1.0f;
    // A 1 x 1 texture inside one large triangle: 8 samples of 0.25.
    {
        // The slanted edge is x + y = 2 and passes through (1, 1), so the triangle just contains
        // the whole unit square of the texture.
        auto low = tbTriangle(Vec2(-1, -1), Vec2(3, -1), Vec2(-1, 3), 0.05f);
        oxTextureBaker baker(1, 1, 3, 0, &tbConstantShader, "full");
        baker.setCurrentMeshPair(*high, *low);
        tbShaderCalls = 0;
        baker.bakeCurrentMesh();
        EXPECT_EQ(tbShaderCalls, 8);
        // The weight is the sum over the samples, 8 * 0.25 = 2, and the first channel accumulates
        // 2 * 0.5 = 1.
        EXPECT_FLOAT_EQ(baker.getWeights()[0], 2.0f);
        EXPECT_FLOAT_EQ(baker.getAccumulation()[0], 1.0f);
        // Pairs accumulate.
        baker.bakeCurrentMesh();
        // Baking again adds to the sums and does not reset them: weight 4 and accumulation 2 still
        // average 0.5.
        EXPECT_FLOAT_EQ(baker.getWeights()[0], 4.0f);
        baker.finalizeTexture(false, nullptr);
        // Bytes come from 256 times the average: 0.5 gives 128 and 0.25 gives 64, while 1.0 would
        // give 256 and is clamped to 255.
        EXPECT_EQ(tbBytes(baker), (std::vector<unsigned char>{128, 64, 255}));
    }
    // A sliver covering 4.5 % of the texel still takes one sample.
    {
        // Rays reach a tenth of the low-detail box's diagonal (0.042 here).
        auto low = tbTriangle(Vec2(0, 0), Vec2(0.3f, 0), Vec2(0, 0.3f), 0.02f);
        oxTextureBaker baker(1, 1, 3, 0, &tbConstantShader, "sliver");
        baker.setCurrentMeshPair(*high, *low);
        tbShaderCalls = 0;
        baker.bakeCurrentMesh();
        EXPECT_EQ(tbShaderCalls, 1);
        // The triangle's area is 0.3 * 0.3 / 2 = 0.045 of the texel. A full texel weighs 2, so the
        // single sample carries 2 * 0.045 = 0.09.
        EXPECT_NEAR(baker.getWeights()[0], 0.09f, 1e-5f);
    }
    // Rays that hit nothing still count the texel as covered: it comes out
    // dark, and the gap filling leaves it so.
    {
        // The low square's box has a diagonal of about 1.41, so rays reach about 0.14 and fall far
        // short of a plane 10 away.
        auto far = tbSquare(-3.0f, 5.0f, 10.0f);
        auto low = tbSquare(0.0f, 1.0f, 0.0f);
        oxTextureBaker baker(2, 2, 3, 0, &tbConstantShader, "miss");
        baker.setCurrentMeshPair(*far, *low);
        tbShaderCalls = 0;
        baker.bakeCurrentMesh();
        EXPECT_EQ(tbShaderCalls, 0);
        // The texels on the square's diagonal are split between both triangles; their two shares
        // must still add up to the full weight of 2.
        for (float weight : baker.getWeights())
            EXPECT_NEAR(weight, 2.0f, 1e-4f);
        baker.finalizeTexture(true, nullptr);
        EXPECT_EQ(tbBytes(baker), std::vector<unsigned char>(12, 0));
    }
    // A triangle without area in texture space adds nothing.
    {
        // All three corners lie on the line u = v, so the texture-space area is zero and there is
        // no coverage to sample.
        auto low = tbTriangle(Vec2(0.2f, 0.2f), Vec2(0.4f, 0.4f), Vec2(0.6f, 0.6f), 0.05f);
        oxTextureBaker baker(4, 4, 3, 0, &tbConstantShader, "flat");
        baker.setCurrentMeshPair(*high, *low);
        tbShaderCalls = 0;
        baker.bakeCurrentMesh();
        EXPECT_EQ(tbShaderCalls, 0);
    }
}

TEST(TextureBaker, FinalisationMapsChannelsAndClampsBytes)
{
    auto high = tbSquare(-3.0f, 5.0f, 0.0f);
    auto low = tbTriangle(Vec2(-1, -1), Vec2(3, -1), Vec2(-1, 3), 0.05f);
    // Pairs what the shader returns and a channel map with the expected bytes; an empty map stands
    // for passing a null pointer.
    struct Case {
        float values[3];
        std::vector<int> map;
        std::vector<unsigned char> bytes;
    };
    // A map entry k takes shader channel k counted from 1, -k takes one minus that channel, and 0
    // writes zero. With 0.25, 0.5, 0.75 the map {-1, 2, 3} gives 0.75, 0.5, 0.75 and so 192, 128,
    // 192. Without a map the channels keep their order, and the last case shows clamping at both
    // ends: 1.0 gives 255 and -0.5 gives 0.
    const Case cases[] = {
        {{0.25f, 0.5f, 0.75f}, {-1, 2, 3}, {192, 128, 192}},
        {{0.25f, 0.5f, 0.75f}, {0, 1, 2}, {0, 64, 128}},
        {{0.25f, 0.5f, 0.75f}, {3, -3, 1}, {192, 64, 64}},
        {{1.0f, -0.5f, 0.5f}, {}, {255, 0, 128}},
    };
    for (const Case& c : cases) {
        // Has to come before the bake, since the shader reads the globals at the time it is
        // called.
        std::copy(c.values, c.values + 3, tbShaderValues);
        oxTextureBaker baker(1, 1, 3, 0, &tbConstantShader, "map");
        baker.setCurrentMeshPair(*high, *low);
        baker.bakeCurrentMesh();
        baker.finalizeTexture(false, c.map.empty() ? nullptr : c.map.data());
        EXPECT_EQ(tbBytes(baker), c.bytes);
    }
}

TEST(TextureBaker, GapFillingGrowsFromCoveredTexels)
{
    // Texel (0, 0) covered with 0, texel (0, 1) with 1, the right column empty.
    auto high = tbSquare(-3.0f, 5.0f, 0.0f);
    std::vector<TbVertex> v(6);
    // Each half of the list is one small triangle inside a single texel of the 2 x 2 texture: the
    // first stays below 0.5 in u and v, the second below 0.5 in u and above it in v.
    const Vec2 uv[6] = {{0.1f, 0.1f}, {0.4f, 0.1f}, {0.1f, 0.4f}, {0.1f, 0.6f}, {0.4f, 0.6f}, {0.1f, 0.9f}};
    for (int k = 0; k < 6; ++k) {
        v[size_t(k)].position = Vec3(uv[k].X(), uv[k].Y(), 0.05f);
        v[size_t(k)].uv = uv[k];
    }
    // Both triangles are in one mesh whose box is 0.3 by 0.8, so rays reach about 0.085 and bridge
    // the gap of 0.05. A box around one triangle alone would allow only 0.042.
    auto low = tbMesh(v, {0, 1, 2, 3, 4, 5});
    oxTextureBaker baker(2, 2, 1, 0, &tbTriangleShader, "fill");
    baker.setCurrentMeshPair(*high, *low);
    baker.bakeCurrentMesh();
    // Weights are stored row by row, index y * 2 + x, so 0 and 2 are the left column and 1 and 3
    // the right.
    ASSERT_GT(baker.getWeights()[0], 0.0f);
    ASSERT_GT(baker.getWeights()[2], 0.0f);
    ASSERT_EQ(baker.getWeights()[1], 0.0f);
    ASSERT_EQ(baker.getWeights()[3], 0.0f);
    // Direct neighbours count 1 and diagonal ones 0.707. Only texels covered by the bake
    // contribute: the freshly filled (1, 0) has no part in (1, 1), or the result would depend on
    // the order of filling.
    baker.finalizeTexture(true, nullptr);
    // (1, 1): left 1 and up-left 0 give 1 / 1.707; (1, 0): left 0 and
    // down-left 1 give 0.707 / 1.707.
    const std::vector<unsigned char> expected = {0, (unsigned char)std::floor(256.0f * 0.707f / 1.707f), 255,
                                                 (unsigned char)std::floor(256.0f / 1.707f)};
    // The two filled values come to 106 for (1, 0) and 149 for (1, 1), rounded down.
    EXPECT_EQ(tbBytes(baker), expected);

    // Nothing covered: the image stays black; without filling, empty
    // texels stay 0 too.
    oxTextureBaker empty(3, 3, 3, 0, &tbTriangleShader, "empty");
    // Finalises without any mesh pair or bake, so the filling finds no covered texel to start from
    // and must still come to an end.
    empty.finalizeTexture(true, nullptr);
    EXPECT_EQ(tbBytes(empty), std::vector<unsigned char>(27, 0));
    oxTextureBaker unfilled(2, 2, 1, 0, &tbTriangleShader, "unfilled");
    unfilled.setCurrentMeshPair(*high, *low);
    unfilled.bakeCurrentMesh();
    unfilled.finalizeTexture(false, nullptr);
    EXPECT_EQ(tbBytes(unfilled), (std::vector<unsigned char>{0, 0, 255, 0}));
}

namespace {

// A mesh created through the default constructor, with no vertex or index buffer passed in.
class TbNoBuffers : public oxTriMesh {
public:
    TbNoBuffers() = default;
};

} // namespace

TEST(TextureBaker, MissingOrIncompleteMeshesAreRefused)
{
    auto high = tbSquare(-3.0f, 5.0f, 0.0f);
    auto low = tbSquare(0.0f, 1.0f, 0.05f);
    std::vector<TbVertex> v(3);
    v[1].position = Vec3(1, 0, 0.05f);
    v[2].position = Vec3(0, 1, 0.05f);
    // The same kind of mesh as the others, but its layout has no texture coordinates, which a
    // low-detail mesh needs to be placed in the texture.
    auto noCoordinates = tbMesh(v, {0, 1, 2}, false);
    oxPointer<TbNoBuffers> empty(new TbNoBuffers);

    {
        oxTextureBaker baker(2, 2, 3, 0, &oxTextureBaker::NormalMapShaderWorldSpace, "none");
        TbQuietStderr quiet;
        baker.bakeCurrentMesh();
        // The full text is compared, so the high-detail mesh is reported first and alone even
        // though neither mesh was set.
        EXPECT_EQ(quiet.text(), "error: invalid HD mesh\n");
    }
    {
        oxTextureBaker baker(2, 2, 3, 0, &oxTextureBaker::NormalMapShaderWorldSpace, "nodata");
        baker.setCurrentMeshPair(*empty, *low);
        TbQuietStderr quiet;
        baker.bakeCurrentMesh();
        EXPECT_EQ(quiet.text(), "error : HQ mesh has no data\n");
        // There is one weight per texel, not per channel, so a 2 x 2 texture has four; zeros show
        // that the refused bake accumulated nothing.
        EXPECT_EQ(baker.getWeights(), std::vector<float>(4, 0.0f));
    }
    for (const oxTriMesh* bad :
         {static_cast<const oxTriMesh*>(empty.get()), static_cast<const oxTriMesh*>(noCoordinates.get())}) {
        oxTextureBaker baker(2, 2, 3, 0, &oxTextureBaker::NormalMapShaderWorldSpace, "lowbad");
        baker.setCurrentMeshPair(*high, *bad);
        TbQuietStderr quiet;
        baker.bakeCurrentMesh();
        EXPECT_EQ(quiet.text(), "error: invalid LD mesh\n");
        EXPECT_EQ(baker.getWeights(), std::vector<float>(4, 0.0f));
    }
    {
        // The texture-coordinate set asked for must exist.
        oxTextureBaker baker(2, 2, 3, 1, &oxTextureBaker::NormalMapShaderWorldSpace, "set1");
        // The fourth constructor argument selects the coordinate set, here 1, while this
        // low-detail mesh only carries set 0.
        baker.setCurrentMeshPair(*high, *low);
        TbQuietStderr quiet;
        baker.bakeCurrentMesh();
        EXPECT_EQ(quiet.text(), "error: invalid LD mesh\n");
    }
    // A corner past the vertices, on either side: refused before the
    // low-detail normals are replaced or anything is accumulated.
    std::vector<TbVertex> square(4);
    const Vec2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        square[size_t(k)].position = Vec3(corners[k].X(), corners[k].Y(), 0.05f);
        // Points along x although the square faces along z, so normals recomputed from the
        // geometry would differ from these.
        square[size_t(k)].normal = Vec3(1, 0, 0);
        square[size_t(k)].uv = corners[k];
    }
    // Four vertices allow indices 0 to 3, so the final 4 is the first value out of range.
    auto past = tbMesh(square, {0, 1, 2, 0, 2, 4});
    for (const bool pastIsHigh : {true, false}) {
        oxTextureBaker baker(2, 2, 3, 0, &oxTextureBaker::NormalMapShaderWorldSpace, "past");
        baker.setCurrentMeshPair(pastIsHigh ? *past : *high, pastIsHigh ? *low : *past);
        test::oxTestLogCapture log;
        TbQuietStderr quiet;
        baker.bakeCurrentMesh();
        EXPECT_EQ(quiet.text(), pastIsHigh ? "error: invalid HD mesh\n" : "error: invalid LD mesh\n");
        // The range problem is also reported once through the log, apart from the message on
        // std::cerr, so both are captured.
        EXPECT_EQ(log.count("past the mesh's"), 1);
        EXPECT_EQ(baker.getWeights(), std::vector<float>(4, 0.0f));
        EXPECT_EQ(past->getVertexBuffer()->Normal3(3), Vec3(1, 0, 0)) << "normals left as they were";
    }
}

TEST(TextureBaker, TangentSpaceOfParallelPlanesAndACheckerComeThrough)
{
    auto high = tbSquare(-1.0f, 2.0f, 0.0f);
    auto low = tbSquare(0.0f, 1.0f, 0.05f);
    {
        // Both planes are parallel, so every hit normal is (0, 0, 1) in the low-detail frame and
        // each texel becomes (128, 128, 255).
        oxTextureBaker baker(8, 8, 3, 0, &oxTextureBaker::NormalMapShader, "tangent");
        baker.setCurrentMeshPair(*high, *low);
        baker.bakeCurrentMesh();
        baker.finalizeTexture(true, nullptr);
        const std::vector<unsigned char> bytes = tbBytes(baker);
        for (size_t p = 0; p < 64; ++p)
            ASSERT_EQ(std::vector<unsigned char>(bytes.begin() + long(3 * p), bytes.begin() + long(3 * p + 3)),
                      (std::vector<unsigned char>{128, 128, 255}))
                << "texel " << p;
    }
    // A 4 x 4 checker of colours, baked into 8 x 8 texels.
    std::vector<unsigned char> checker(4 * 4 * 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            unsigned char* pixel = &checker[size_t(3 * (y * 4 + x))];
            // Red alternates like a chessboard, while green encodes the column and blue the row.
            // Exchanged or mirrored axes would therefore change the colours, which the red pattern
            // alone might hide.
            pixel[0] = (x + y) % 2 ? 255 : 0;
            pixel[1] = static_cast<unsigned char>(64 * x);
            pixel[2] = static_cast<unsigned char>(64 * y);
        }
    oxTextureBaker::tImgData image;
    // The struct points at the checker's storage, so the vector must stay alive and keep its size
    // while the baker uses the image.
    image.data = checker.data();
    image.width = image.height = 4;
    image.channels = 3;
    image.bytesPerChannel = 1;
    oxTextureBaker baker(8, 8, 3, 0, &oxTextureBaker::RGBTextureShader, "checker");
    baker.setInputImageData(image);
    baker.setCurrentMeshPair(*high, *low);
    baker.bakeCurrentMesh();
    baker.finalizeTexture(false, nullptr);
    const std::vector<unsigned char> bytes = tbBytes(baker);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Two baked texels share one source pixel in each direction. Texel (5, 2) reads source
            // pixel (2, 1), whose colour is (255, 128, 64). The tolerance of 1 leaves room for the
            // conversion to float and back.
            const unsigned char* source = &checker[size_t(3 * ((y / 2) * 4 + x / 2))];
            const unsigned char* baked = &bytes[size_t(3 * (y * 8 + x))];
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(baked[k], source[k], 1) << "texel " << x << ", " << y << " channel " << k;
        }
}

namespace {

// A sphere of rings x segments quads with a seam: texture coordinates
// (longitude / 2 pi, colatitude / pi).
oxPointer<oxTriMesh> tbUVSphere(int rings, int segments, float radius)
{
    std::vector<TbVertex> v;
    // Builds rings + 1 rows of segments + 1 vertices. The first and last column coincide in space
    // but have u = 0 and u = 1, so the quads at the seam do not stretch back across the whole
    // texture.
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s) {
            const float theta = float(M_PI) * float(r) / float(rings);
            const float phi = 2.0f * float(M_PI) * float(s) / float(segments);
            TbVertex vertex;
            const Vec3 n(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
            vertex.position = n * radius;
            vertex.normal = n;
            vertex.uv = Vec2(float(s) / float(segments), float(r) / float(rings));
            v.push_back(vertex);
        }
    std::vector<uint32_t> indices;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // a and b lie on one row, c and d below them on the next. With 32 segments, r = 1 and
            // s = 2 give a = 35, b = 36, c = 68 and d = 69. In the first and last row of quads,
            // one triangle of each pair has two corners at the pole and no area in space.
            const uint32_t a = uint32_t(r * (segments + 1) + s), b = a + 1, c = a + uint32_t(segments + 1), d = c + 1;
            // Outward: from (a, c, d) and (a, d, b).
            indices.insert(indices.end(), {a, c, d, a, d, b});
        }
    return tbMesh(v, indices);
}

} // namespace

TEST(TextureBaker, AFineSphereBakesIntoTheAnalyticNormalColours)
{
    test::MeshData fine = test::icosphere(4);
    std::vector<TbVertex> v(fine.positions.size());
    for (size_t i = 0; i < v.size(); ++i) {
        v[i].position = fine.positions[i];
        // The normal is the direction from the centre, not that of the flat faces, so hits between
        // vertices also yield a nearly exact sphere normal. Positions must not be zero.
        v[i].normal = fine.positions[i] / fine.positions[i].Length();
    }
    auto high = tbMesh(v, fine.indices);
    auto low = tbUVSphere(16, 32, 1.02f);
    const unsigned W = 128, H = 64;
    oxMeshRandom::reseed();
    oxTextureBaker baker(W, H, 3, 0, &oxTextureBaker::NormalMapShaderWorldSpace, "sphere");
    baker.setCurrentMeshPair(*high, *low);
    baker.bakeCurrentMesh();
    // Copied before finalising, so the check below goes by the coverage that the bake itself
    // produced and not by anything gap filling does.
    const std::vector<float> weights = baker.getWeights();
    baker.finalizeTexture(true, nullptr);
    const std::vector<unsigned char> bytes = tbBytes(baker);

    // The expected colour of a texel: the normal of the sphere under the
    // low-detail surface at its centre.
    const oxVertexBuffer& lv = *low->getVertexBuffer();
    const oxIndexBuffer& li = *low->getIndexBuffer();
    size_t checked = 0;
    int worst = 0;
    for (unsigned y = 0; y < H; ++y)
        for (unsigned x = 0; x < W; ++x) {
            // The pole rings' vertices are shared by degenerate triangles, so
            // their normals (and rays) lean off the radial direction.
            if (weights[y * W + x] < 1.99f || y < H / 16 || y >= H - H / 16)
                continue;
            const Vec2 centre((float(x) + 0.5f) / float(W), (float(y) + 0.5f) / float(H));
            // Looks through the triangles for the one whose texture coordinates contain the texel
            // centre, independently of how the baker finds it.
            for (int t = 0; t < li.GetIndexQuantity() / 3; ++t) {
                const int c[3] = {li[3 * t], li[3 * t + 1], li[3 * t + 2]};
                const Vec2 a = lv.TCoord2(0, c[0]), b = lv.TCoord2(0, c[1]), d = lv.TCoord2(0, c[2]);
                // Twice the signed area in texture space. Dividing by it with its sign makes the
                // inside test work for either winding, and values near zero are skipped because
                // the division would fail.
                const float det = (b.X() - a.X()) * (d.Y() - a.Y()) - (d.X() - a.X()) * (b.Y() - a.Y());
                if (std::fabs(det) < 1e-12f)
                    continue;
                // l1 and l2 are the weights of the second and third corner; the first gets 1 - l1
                // - l2.
                const float l1 =
                    ((centre.X() - a.X()) * (d.Y() - a.Y()) - (d.X() - a.X()) * (centre.Y() - a.Y())) / det;
                const float l2 =
                    ((b.X() - a.X()) * (centre.Y() - a.Y()) - (centre.X() - a.X()) * (b.Y() - a.Y())) / det;
                if (l1 < 0.0f || l2 < 0.0f || l1 + l2 > 1.0f)
                    continue;
                const Vec3 p =
                    lv.Position3(c[0]) * (1.0f - l1 - l2) + lv.Position3(c[1]) * l1 + lv.Position3(c[2]) * l2;
                // The interpolated point lies on a flat facet inside the low-detail sphere.
                // Dividing by its length projects it from the centre, which gives the sphere's
                // normal in that direction.
                const Vec3 n = p / p.Length();
                for (int k = 0; k < 3; ++k) {
                    // Follows the baker's mapping to bytes: 0 becomes 128, -1 becomes 0, and 1
                    // would become 256 without the upper limit, which keeps it at 255.
                    const int expected = int(std::floor(std::min(255.99998f, 256.0f * (0.5f * n[k] + 0.5f))));
                    const int got = bytes[3 * (y * W + x) + unsigned(k)];
                    worst = std::max(worst, std::abs(got - expected));
                    EXPECT_NEAR(got, expected, 2) << "texel " << x << ", " << y << " channel " << k;
                }
                ++checked;
                // Edges count as inside, so a centre on a shared edge fits two triangles; stopping
                // at the first counts each texel once.
                break;
            }
        }
    // Guards against a loop that skips nearly everything and passes. Without the 4 rows at each
    // pole 56 * 128 = 7168 texels remain, and more than 4915 of them must have been compared.
    EXPECT_GT(checked, size_t(W * H * 3 / 5));
    std::cerr << checked << " texels checked, worst difference " << worst << std::endl;
}

// The order is that of the raw bits read as unsigned integers, with the third component most
// significant and the first least. Negative floats therefore sort after positive ones, as their
// sign bit is the highest.
TEST(TextureBaker, RadixSortOfVector3KeysIsAStableSortOfTheirBytes)
{
    // (1, 0, 0), (0, 0, 0), (1, 0, 0) -> 1, 0, 2.
    {
        const float keys[9] = {1, 0, 0, 0, 0, 0, 1, 0, 0};
        std::vector<uint64_t> a(3), b(3);
        uint64_t* permutation = a.data();
        uint64_t* scratch = b.data();
        // The permutation buffer starts as zeros, so the sort has to supply the starting order
        // itself. The result is read through the pointer and not the vector, so the check holds
        // whichever buffer permutation names afterwards.
        radixSortVector3Keys(keys, permutation, scratch, 3);
        EXPECT_EQ(std::vector<uint64_t>(permutation, permutation + 3), (std::vector<uint64_t>{1, 0, 2}));
    }
    std::mt19937 random(7);
    const size_t count = 5000;
    std::vector<uint32_t> bits(3 * count);
    // After the first eleven keys, about a quarter of the components repeat one from an earlier
    // key. Such ties make the less significant components decide the order, which purely random
    // bits would hardly ever do.
    for (size_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
            bits[3 * i + size_t(k)] =
                i > 10 && random() % 4 == 0 ? bits[3 * (random() % i) + size_t(k)] : uint32_t(random());
    // Whole duplicates too.
    for (size_t i = 20; i < count; i += 17)
        std::copy_n(&bits[3 * (i / 2)], 3, &bits[3 * i]);
    std::vector<float> keys(3 * count);
    // Moves the bit patterns unchanged; converting each integer to float would alter them. Some
    // patterns are NaN, so the expected order is computed from the integers, as comparing NaN
    // would give no valid ordering.
    std::memcpy(keys.data(), bits.data(), bits.size() * sizeof(uint32_t));
    std::vector<uint64_t> a(count), b(count);
    uint64_t* permutation = a.data();
    uint64_t* scratch = b.data();
    radixSortVector3Keys(keys.data(), permutation, scratch, count);

    std::vector<uint64_t> expected(count);
    std::iota(expected.begin(), expected.end(), 0);
    // Equal keys must keep their original order, so the reference sort has to be stable too;
    // otherwise the duplicated keys could come out differently in the two lists.
    std::stable_sort(expected.begin(), expected.end(), [&](uint64_t l, uint64_t r) {
        return std::make_tuple(bits[3 * l + 2], bits[3 * l + 1], bits[3 * l]) <
               std::make_tuple(bits[3 * r + 2], bits[3 * r + 1], bits[3 * r]);
    });
    EXPECT_EQ(std::vector<uint64_t>(permutation, permutation + count), expected);
}
