/*
 * Projects detail from one mesh into the texture space of another by random sampling over texel
 * areas. The constructor sizes two running sums, shaded values and covered area per texel, and the
 * mesh pair and input image are kept only as pointers. Each bakeCurrentMesh call clips texels
 * against the low mesh's texture triangles, casts rays through a tree over the high mesh and adds
 * the weighted shader results to those sums. finalizeTexture then divides one sum by the other in
 * place, fills gaps and writes the image bytes, so it belongs after the last bake and before
 * getImage.
 */
#include "meshlib/texturebake/oxTextureBaker.h"

#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshRandom.h"

#include "addons/box/oxBBox.h"
#include "addons/bvh/oxLinearGenericBVHBuilder.h"
#include "addons/qbvh/oxQBVH.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/images/oxImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>

namespace ox {

namespace {

using Vec2 = Wm4::Vector2<float>;
using Vec3 = Wm4::Vector3<float>;
using Mat3 = Wm4::Matrix3<float>;

// Leaves format untouched and returns false for other counts; the constructor then creates no
// image, which is what marks the baker as unusable.
bool tbFormatOf(unsigned channels, oxImage::FormatMode& format)
{
    switch (channels) {
    case 1: format = oxImage::IT_RED8UI_NORMALIZED; return true;
    case 3: format = oxImage::IT_RGB888; return true;
    case 4: format = oxImage::IT_RGBA8888; return true;
    default: return false;
    }
}

// Texel of a texture coordinate along an axis of n texels: the product
// truncated, negative or NaN products giving texel 0, large ones the last.
unsigned tbTexel(float coordinate, unsigned n)
{
    const float f = coordinate * float(n);
    if (!(f > 0.0f))
        return 0;
    // Must come before the conversion below, since turning a float too large for unsigned into one
    // is undefined. With n = 4, coordinate 0.6 gives 2.4 and texel 2, while 1.0 gives 4 and is
    // held at texel 3.
    if (f >= float(n))
        return n - 1;
    return std::min(n - 1, unsigned(f));
}

// Texture coordinates of set 0 (two components, or the first two of three).
Vec2 tbTexCoord(const oxVertexBuffer& vertices, int set, int vertex)
{
    const int components = vertices.GetAttributes().GetTCoordChannels(set);
    if (components == 2)
        return vertices.TCoord2(set, vertex);
    if (components == 3) {
        const Vec3 t = vertices.TCoord3(set, vertex);
        return Vec2(t.X(), t.Y());
    }
    // Any other component count yields the origin, so a mesh without coordinates in this set reads
    // texel (0, 0) of its image.
    return Vec2(0.0f, 0.0f);
}

// Points at the nearest texel under the hit, without filtering; coordinates outside [0, 1] stick
// to the border rather than wrap. The pointer leads into the caller's image, or is null when there
// is no usable image, which the shaders take as the cue for their fallback.
const unsigned char* tbFetch(const oxTriMesh& high, unsigned triangle, float a, float b,
                             const oxTextureBaker::tImgData& image)
{
    if (!image.data || image.width == 0 || image.height == 0)
        return nullptr;
    const oxVertexBuffer& vertices = *high.getVertexBuffer();
    const auto c = detail::corners(high, int(triangle));
    const Vec2 st = tbTexCoord(vertices, 0, int(c[0])) * a + tbTexCoord(vertices, 0, int(c[1])) * b +
                    tbTexCoord(vertices, 0, int(c[2])) * (1.0f - a - b);
    const uint64_t x = tbTexel(st.X(), unsigned(image.width));
    const uint64_t y = tbTexel(st.Y(), unsigned(image.height));
    // Rows are tightly packed: texel (2, 1) of an image 4 wide with 3 one-byte channels starts at
    // byte (2 + 4 * 1) * 3 = 18.
    return image.data + (x + image.width * y) * image.channels * image.bytesPerChannel;
}

// The blend is not renormalised: between corners whose normals differ it is shorter than 1, so a
// caller that needs a unit vector must scale it itself.
Vec3 tbInterpolatedNormal(const oxTriMesh& mesh, unsigned triangle, float a, float b)
{
    const oxVertexBuffer& vertices = *mesh.getVertexBuffer();
    const auto c = detail::corners(mesh, int(triangle));
    return vertices.Normal3(int(c[0])) * a + vertices.Normal3(int(c[1])) * b +
           vertices.Normal3(int(c[2])) * (1.0f - a - b);
}

// Per-vertex tangent T, T x N and N of a triangle, interpolated.
Mat3 tbTangentBasis(const oxTriMesh& mesh, unsigned triangle, float a, float b)
{
    const oxVertexBuffer& vertices = *mesh.getVertexBuffer();
    const auto c = detail::corners(mesh, int(triangle));
    const float w[3] = {a, b, 1.0f - a - b};
    Vec3 t(0, 0, 0), tn(0, 0, 0), n(0, 0, 0);
    for (int k = 0; k < 3; ++k) {
        const Vec3 tangent = vertices.Tangent3(int(c[size_t(k)]));
        const Vec3 normal = vertices.Normal3(int(c[size_t(k)]));
        t += tangent * w[k];
        // The cross product is taken at each corner and then blended, so the three columns need be
        // neither unit length nor perpendicular after interpolation. Going back from such a basis
        // takes a true inverse, not a transpose.
        tn += tangent.Cross(normal) * w[k];
        n += normal * w[k];
    }
    return Mat3(t, tn, n, true);
}

// Presents the triangles of a mesh to the tree builder as numbered primitives with boxes. It
// borrows the mesh, which must stay alive and unchanged while the builder reads it.
struct TbTriangleBoxes {
    const oxTriMesh* mesh;
    size_t getQuantity() const { return size_t(detail::triangleCount(*mesh)); }
    oxBBox getBBox(uint32_t t) const
    {
        oxBBox box;
        for (uint32_t v : detail::corners(*mesh, int(t)))
            box.selfExpand(detail::position(*mesh, v));
        return box;
    }
};

// Keeps the side of the line where normal . p + offset > 0.
struct TbLine {
    // Not scaled to unit length, so at() is a distance times an unknown positive factor. Its sign
    // and the ratio of two values are meaningful, and clipping uses nothing else.
    Vec2 normal;
    float offset = 0.0f;
    float at(const Vec2& p) const { return normal.Dot(p) + offset; }
};

// Clips polygon in (count points) by the line into out; the new count, 0
// when nothing is left.
size_t tbClip(const Vec2* in, size_t count, const TbLine& line, Vec2* out)
{
    // Bounds the input at eight points. The polygon must be convex: then the points above the line
    // form a single run, and a cut replaces the rest by two crossings, adding at most one point
    // per line.
    float d[8];
    size_t above = 0;
    for (size_t i = 0; i < count; ++i) {
        d[i] = line.at(in[i]);
        above += d[i] > 0.0f;
    }
    if (above == 0)
        return 0;
    if (above == count) {
        std::copy(in, in + count, out);
        return count;
    }
    // Finds the run of points above the line: j is the last point before it, b its first and g its
    // last. Both searches end because at least one point lies on each side by now.
    size_t j = 0;
    while (!(!(d[j] > 0.0f) && d[(j + 1) % count] > 0.0f))
        ++j;
    const size_t b = (j + 1) % count;
    size_t g = b;
    while (d[(g + 1) % count] > 0.0f)
        g = (g + 1) % count;
    // Weights each end by the other's distance: with d[i] = -1 and d[k] = 3 the result is (3 *
    // in[i] + in[k]) / 4, a quarter of the way from i. One end is above the line and the other is
    // not, so the divisor cannot be zero.
    auto crossing = [&](size_t i, size_t k) { return (in[i] * d[k] - in[k] * d[i]) / (d[k] - d[i]); };
    size_t n = 0;
    out[n++] = crossing(j, b);
    for (size_t i = b;; i = (i + 1) % count) {
        out[n++] = in[i];
        if (i == g)
            break;
    }
    out[n++] = crossing(g, (g + 1) % count);
    return n;
}

} // namespace

struct oxTextureBaker::tBakingState {
    // Sums of weight times shader output, channelCount floats per texel, texel (x, y) starting at
    // (y * width + x) * channelCount. finalizeTexture overwrites them with the finished values.
    std::vector<float> accumulation;
    // One entry per texel: the area covered so far, in the same unit as the sample weights. Zero
    // means that no triangle has touched the texel, and gap filling relies on that.
    std::vector<float> weights;
    // Null exactly when the channel count was refused; isValid tests this and nothing else.
    oxPointer<oxImage> image;
    uint32_t channelCount = 0;
    const oxTriMesh* highMesh = nullptr;
    const oxTriMesh* lowMesh = nullptr;
    uint32_t texCoordSet = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // Ray reach as a fraction of the diagonal of the low mesh's bounding box: a diagonal of 20
    // gives rays of length 2.
    float rayLengthFactor = 0.1f;
    int32_t samplesPerCoverage = 4;
    tShaderFunction shader = nullptr;
    tImgData inputImage;
};

oxTextureBaker::oxTextureBaker(unsigned width, unsigned height, unsigned channels, unsigned texCoordSet,
                               tShaderFunction shader, const std::string& imageName)
    : mState(std::make_unique<tBakingState>())
{
    tBakingState& s = *mState;
    s.channelCount = channels;
    s.texCoordSet = texCoordSet;
    s.width = width;
    s.height = height;
    s.shader = shader;
    oxImage::FormatMode format = oxImage::IT_RGB888;
    if (!tbFormatOf(channels, format)) {
        std::cerr << "error: unsupported channel count " << channels << std::endl;
        return;
    }
    // Widened before multiplying, so that large textures do not overflow 32 bits.
    const size_t texels = size_t(width) * height;
    s.accumulation.assign(texels * channels, 0.0f);
    s.weights.assign(texels, 0.0f);
    s.image = new oxImage(format, int(width), int(height), nullptr, imageName.c_str());
    s.image->AllocateData();
    std::memset(s.image->GetData(), 0, texels * channels);
}

// Defined here because destroying the unique_ptr needs the complete tBakingState, which the header
// only declares.
oxTextureBaker::~oxTextureBaker() = default;

bool oxTextureBaker::isValid() const
{
    return bool(mState->image);
}

void oxTextureBaker::setCurrentMeshPair(const oxTriMesh& high, const oxTriMesh& low)
{
    mState->highMesh = &high;
    mState->lowMesh = &low;
}

// Copies the description but not the pixels: the memory behind data has to stay valid through the
// bakes that use it.
void oxTextureBaker::setInputImageData(const tImgData& image)
{
    mState->inputImage = image;
}

const std::vector<float>& oxTextureBaker::getAccumulation() const
{
    return mState->accumulation;
}

const std::vector<float>& oxTextureBaker::getWeights() const
{
    return mState->weights;
}

// Until finalizeTexture has run, the copy holds the zero bytes written by the constructor.
oxImage* oxTextureBaker::getImage() const
{
    if (!isValid())
        return nullptr;
    const oxImage& own = *mState->image;
    auto* copy = new oxImage(own.GetFormat(), own.GetBound(0), own.GetBound(1), nullptr, own.GetName().c_str());
    copy->AllocateData();
    std::memcpy(copy->GetData(), own.GetData(), std::min(copy->byteSize(), own.byteSize()));
    return copy;
}

void oxTextureBaker::RGBTextureShader(const oxTriMesh& high, unsigned triangle, float a, float b,
                                      const tNativeTriangleData& data, unsigned channels, float* output)
{
    const tImgData* image = data.inputImage;
    const unsigned char* pixel = image ? tbFetch(high, triangle, a, b, *image) : nullptr;
    // Bytes in one pixel. Output channels beyond them become 0, so a 3-byte pixel baked into 4
    // channels leaves the fourth at 0.
    const uint64_t available = pixel ? image->channels * image->bytesPerChannel : 0;
    for (unsigned k = 0; k < channels; ++k)
        output[k] = k < available ? float(pixel[k]) * (1.0f / 255.0f) : 0.0f;
}

// Moves each component from [-1, 1] to [0, 1]: normal (0, 0, 1) becomes (0.5, 0.5, 1), and a zero
// normal becomes an even 0.5. Three floats are written whatever the channel count.
void oxTextureBaker::NormalMapShaderWorldSpace(const oxTriMesh& high, unsigned triangle, float a, float b,
                                               const tNativeTriangleData&, unsigned, float* output)
{
    const Vec3 n = detail::unitOrZero(tbInterpolatedNormal(high, triangle, a, b));
    for (int k = 0; k < 3; ++k)
        output[k] = 0.5f * n[k] + 0.5f;
}

// Takes the high mesh's normal at the hit, from its normal map if there is one and otherwise from
// its vertices, and expresses it in the low mesh's tangent basis at the point the ray started
// from. That basis uses the vertex normals bakeCurrentMesh has just replaced, the same ones that
// steer the rays.
void oxTextureBaker::NormalMapShader(const oxTriMesh& high, unsigned triangle, float a, float b,
                                     const tNativeTriangleData& data, unsigned, float* output)
{
    Vec3 n;
    const unsigned char* pixel = data.inputImage ? tbFetch(high, triangle, a, b, *data.inputImage) : nullptr;
    if (pixel && data.inputImage->channels * data.inputImage->bytesPerChannel >= 3) {
        // Undoes the byte encoding of a normal map: 0 becomes -1 and 255 becomes 1.
        const Vec3 m = Vec3(float(pixel[0]), float(pixel[1]), float(pixel[2])) * (2.0f / 255.0f) - Vec3(1, 1, 1);
        n = tbTangentBasis(high, triangle, a, b) * m;
    } else {
        n = tbInterpolatedNormal(high, triangle, a, b);
    }
    const Mat3 low = tbTangentBasis(*data.lowMesh, data.triangle, data.barycentric0, data.barycentric1);
    // A singular basis has a zero inverse, so every component then comes out as 0.5.
    const Vec3 local = low.Inverse() * n;
    for (int k = 0; k < 3; ++k)
        output[k] = 0.5f * local[k] + 0.5f;
}

// Weighting by corner angle keeps the result independent of how a flat face is cut into triangles:
// a square corner contributes 90 degrees in total whether one triangle or two meet there.
void oxTextureBaker::computeAngleWeightedNormals(const oxTriMesh& mesh, std::vector<Vec3>& normals)
{
    const int vertexCount = detail::vertexCount(mesh);
    normals.assign(size_t(std::max(vertexCount, 0)), Vec3(0, 0, 0));
    const int triangles = detail::triangleCount(mesh);
    for (int t = 0; t < triangles; ++t) {
        const auto c = detail::corners(mesh, t);
        // Triangles that repeat a corner have no normal, and those that index past the vertices
        // cannot be read; both are left out of the sums.
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2])
            continue;
        if (c[0] >= normals.size() || c[1] >= normals.size() || c[2] >= normals.size())
            continue;
        const Vec3 p0 = detail::position(mesh, c[0]), p1 = detail::position(mesh, c[1]),
                   p2 = detail::position(mesh, c[2]);
        // Points to the side from which the corners run counter-clockwise: (0,0,0), (1,0,0),
        // (0,1,0) give (0, 0, 1).
        const Vec3 n = detail::unitOrZero((p0 - p2).Cross(p1 - p0));
        const Vec3 e01 = detail::unitOrZero(p1 - p0), e12 = detail::unitOrZero(p2 - p1),
                   e20 = detail::unitOrZero(p0 - p2);
        // The edges run round the triangle, so one of the two meeting at a corner is reversed by
        // the minus sign to get the interior angle. In a right angle at p0 the product is 0 and
        // the weight is pi / 2.
        normals[c[0]] += n * detail::clampedAcos(-e20.Dot(e01));
        normals[c[1]] += n * detail::clampedAcos(-e01.Dot(e12));
        normals[c[2]] += n * detail::clampedAcos(-e12.Dot(e20));
    }
    for (Vec3& n : normals)
        n = detail::unitOrZero(n);
}

void oxTextureBaker::bakeCurrentMesh()
{
    tBakingState& s = *mState;
    if (!isValid())
        return;
    // The shader's address decides which vertex attributes are demanded: both normal shaders need
    // normals on the high mesh, and the tangent-space one also needs tangents on both meshes. A
    // caller's own shader has to check the high mesh's attributes itself.
    const bool tangentShader = s.shader == &NormalMapShader;
    const bool normalShader = tangentShader || s.shader == &NormalMapShaderWorldSpace;
    const oxVertexBuffer* highVertices = s.highMesh ? s.highMesh->getVertexBuffer() : nullptr;
    if (!s.highMesh || !s.shader ||
        (highVertices && normalShader && highVertices->GetAttributes().GetNormalChannels() < 3) ||
        (highVertices && tangentShader && highVertices->GetAttributes().GetTangentChannels() < 3) ||
        (highVertices && detail::refusesMeshInput(*s.highMesh, "Texture baking, high-detail mesh"))) {
        std::cerr << "error: invalid HD mesh" << std::endl;
        return;
    }
    const oxVertexBuffer* lowVertices = s.lowMesh ? s.lowMesh->getVertexBuffer() : nullptr;
    const oxAttributes* lowLayout = lowVertices ? &lowVertices->GetAttributes() : nullptr;
    if (!lowLayout || !s.lowMesh->getIndexBuffer() || lowLayout->GetNormalChannels() < 3 ||
        lowLayout->GetTCoordChannels(int(s.texCoordSet)) < 2 ||
        (tangentShader && lowLayout->GetTangentChannels() < 3) ||
        detail::refusesMeshInput(*s.lowMesh, "Texture baking, low-detail mesh")) {
        std::cerr << "error: invalid LD mesh" << std::endl;
        return;
    }
    const oxTriMesh& low = *s.lowMesh;
    const oxTriMesh& high = *s.highMesh;

    std::vector<Vec3> lowNormals;
    computeAngleWeightedNormals(low, lowNormals);
    // Writes into the caller's mesh, although it was passed as const. The shaders read normals
    // from this buffer, so they must be in place before the first sample.
    oxVertexBuffer& lowBuffer = *low.getVertexBuffer();
    for (size_t v = 0; v < lowNormals.size(); ++v)
        lowBuffer.Normal3(int(v)) = lowNormals[v];
    oxBBox lowBox;
    for (int v = 0; v < detail::vertexCount(low); ++v)
        lowBox.selfExpand(detail::position(low, uint32_t(v)));
    const float maxDistance = s.rayLengthFactor * (lowBox.getMaxPoint() - lowBox.getMinPoint()).Length();

    if (!highVertices || !high.getIndexBuffer()) {
        std::cerr << "error : HQ mesh has no data" << std::endl;
        return;
    }
    const unsigned highTriangles = unsigned(detail::triangleCount(high));
    // The tree is built anew in each call and dropped at its end, so nothing carries over from one
    // mesh pair to the next except the sums.
    oxLinearGenericBVHBuilder builder(TbTriangleBoxes{&high});
    builder.setMaxPrimitivesPerLeaf(12);
    oxGenericBVH bvh;
    builder.build(bvh, nullptr, 10);
    oxQBVH qbvh;
    qbvh.buildFromBVH(oxQBVH::eTrianglesEquations, bvh, high);

    const int set = int(s.texCoordSet);
    const unsigned W = s.width, H = s.height;
    const unsigned channels = s.channelCount;
    // At least three floats, because the normal shaders write three even in a one-channel bake.
    std::vector<float> output(std::max(3u, channels), 0.0f);
    // A texel's four corners cut by three lines give at most seven points, which fits.
    Vec2 polygon[8], clipped[8];
    float areas[8];
    tNativeTriangleData data;
    const int triangles = detail::triangleCount(low);
    for (int v = 0; v < triangles; ++v) {
        setProgressValue(float(v) / float(triangles));
        const auto c = detail::corners(low, v);
        const Vec3 p[3] = {detail::position(low, c[0]), detail::position(low, c[1]), detail::position(low, c[2])};
        Vec2 uv[3];
        for (int k = 0; k < 3; ++k)
            uv[k] = tbTexCoord(lowBuffer, set, int(c[size_t(k)]));
        const float u0 = uv[0].X(), u1 = uv[1].X(), u2 = uv[2].X();
        const float w0 = uv[0].Y(), w1 = uv[1].Y(), w2 = uv[2].Y();
        // The inverse of twice the triangle's signed area in texture space. Mirrored triangles
        // give a negative S, which cancels in the corner weights below, so they bake like the
        // others.
        const float S = 1.0f / ((w1 - w2) * (u0 - u2) - (u1 - u2) * (w0 - w2));
        // A triangle without area in texture space covers no texel.
        if (!std::isfinite(S))
            continue;

        const float L = (w2 - w0) * (u1 - u0) - (w1 - w0) * (u2 - u0);
        const float largest = std::numeric_limits<float>::max();
        // T and B are the changes of position per unit of u and of v. For texture corners (0,0),
        // (1,0), (0,1), L is 1, T is p1 - p0 and B is p2 - p0, so both keep the scale of the
        // mapping and only N is unit length.
        const Vec3 T =
            L != 0.0f ? ((p[1] - p[0]) * (w2 - w0) - (p[2] - p[0]) * (w1 - w0)) / L : Vec3(largest, largest, largest);
        const Vec3 B = L != 0.0f ? ((p[1] - p[0]) * (u2 - u0) - (p[2] - p[0]) * (u1 - u0)) / (-L)
                                 : Vec3(largest, largest, largest);
        const Vec3 N = detail::unitOrZero(T.Cross(B));
        data = tNativeTriangleData();
        data.tangentFrame = Mat3(T, B, N, true);
        data.inverseTangentFrame = data.tangentFrame.Inverse();
        data.lowMesh = &low;
        data.inputImage = &s.inputImage;
        data.triangle = uint32_t(v);

        // One line per edge, turned so that the opposite corner lies on the kept side whatever the
        // winding. For the edge (0,0)-(1,0) with third corner (0,1) the normal starts as (0, -1)
        // and is flipped to (0, 1).
        TbLine lines[3];
        for (int e = 0; e < 3; ++e) {
            const int i = e, k = (e + 1) % 3, third = (e + 2) % 3;
            TbLine& line = lines[e];
            line.normal = Vec2(uv[k].Y() - uv[i].Y(), uv[i].X() - uv[k].X());
            line.offset = uv[k].X() * uv[i].Y() - uv[k].Y() * uv[i].X();
            if (line.at(uv[third]) < 0.0f) {
                line.normal = -line.normal;
                line.offset = -line.offset;
            }
        }

        // Texels the triangle may touch, with one spare at the upper end; clipping discards those
        // that turn out empty. With W = 4 and u from 0.3 to 0.6, x runs from 1 to 3. Parts of the
        // triangle outside [0, 1] are dropped, not wrapped.
        const unsigned x0 = tbTexel(std::min({u0, u1, u2}), W);
        const unsigned x1 = std::min(W - 1, tbTexel(std::max({u0, u1, u2}), W) + 1);
        const unsigned y0 = tbTexel(std::min({w0, w1, w2}), H);
        const unsigned y1 = std::min(H - 1, tbTexel(std::max({w0, w1, w2}), H) + 1);
        for (unsigned x = x0; x <= x1; ++x)
            for (unsigned y = y0; y <= y1; ++y) {
                // The texel as a square in texture space, listed counter-clockwise. Clipping keeps
                // that order, which is why the fan areas below are positive.
                polygon[0] = Vec2(float(x) / float(W), float(y) / float(H));
                polygon[1] = Vec2(float(x + 1) / float(W), float(y) / float(H));
                polygon[2] = Vec2(float(x + 1) / float(W), float(y + 1) / float(H));
                polygon[3] = Vec2(float(x) / float(W), float(y + 1) / float(H));
                size_t count = 4;
                for (const TbLine& line : lines) {
                    count = tbClip(polygon, count, line, clipped);
                    if (count == 0)
                        break;
                    std::copy(clipped, clipped + count, polygon);
                }
                if (count < 3)
                    continue;
                float twiceArea = 0.0f;
                for (size_t k = 1; k + 1 < count; ++k) {
                    const Vec2 a = polygon[k] - polygon[0], b = polygon[k + 1] - polygon[0];
                    areas[k] = a.X() * b.Y() - a.Y() * b.X();
                    twiceArea += areas[k];
                }
                if (!(twiceArea > 0.0f))
                    continue;
                // Turns the areas of the fan round polygon[0] into running shares for picking a
                // triangle by area: areas 1 and 3 become 0.25 and 1. The last is set to exactly 1
                // so that rounding cannot leave a gap at the top.
                float running = 0.0f;
                for (size_t k = 1; k + 1 < count; ++k) {
                    running += areas[k] / twiceArea;
                    areas[k] = running;
                }
                areas[count - 2] = 1.0f;
                // Twice the covered share of the texel, as twiceArea is not halved: 2 for a full
                // texel, which gets floor(4 * 2) = 8 samples of weight 0.25. The factor cancels
                // later because weights grows by the same r. A sliver with r = 0.2 still gets one
                // sample, of weight 0.2.
                const float r = twiceArea * float(W) * float(H);
                const int samples = std::max(1, int(std::floor(float(s.samplesPerCoverage) * r)));
                const float weight = r / float(samples);
                const size_t texel = size_t(y) * W + x;
                for (int sample = 0; sample < samples; ++sample) {
                    const float q = oxMeshRandom::unit();
                    size_t fan = count - 2;
                    for (size_t k = 1; k + 1 < count; ++k)
                        if (areas[k] >= q) {
                            fan = k;
                            break;
                        }
                    float a = oxMeshRandom::unit();
                    float b = oxMeshRandom::unit();
                    // Folds the far half of the unit square back, which keeps the points evenly
                    // spread over the triangle: (0.8, 0.6) becomes (0.2, 0.4).
                    if (a + b > 1.0f) {
                        a = 1.0f - a;
                        b = 1.0f - b;
                    }
                    const Vec2 point = polygon[0] * a + polygon[fan] * b + polygon[fan + 1] * (1.0f - a - b);
                    // Corner weights of the point in the low triangle, carrying it from texture
                    // space to the surface. With texture corners (0,0), (1,0), (0,1), the point
                    // (0.25, 0.25) gives 0.5, 0.25 and 0.25.
                    const float l0 = S * ((w1 - w2) * (point.X() - u2) - (u1 - u2) * (point.Y() - w2));
                    const float l1 = S * ((u0 - u2) * (point.Y() - w2) - (w0 - w2) * (point.X() - u2));
                    const float l2 = 1.0f - l0 - l1;
                    data.barycentric0 = l0;
                    data.barycentric1 = l1;
                    const Vec3 origin = p[0] * l0 + p[1] * l1 + p[2] * l2;
                    const Vec3 direction =
                        -detail::unitOrZero(lowNormals[c[0]] * l0 + lowNormals[c[1]] * l1 + lowNormals[c[2]] * l2);
                    if (direction == Vec3(0, 0, 0))
                        continue;
                    float t = maxDistance;
                    Vec2 hit;
                    // Stays at this value on a miss, which the test against highTriangles then
                    // catches.
                    unsigned hitTriangle = ~0u;
                    qbvh.intersectRaySymmetric(origin, direction, t, hit, hitTriangle);
                    if (hitTriangle >= highTriangles)
                        continue;
                    s.shader(high, hitTriangle, hit.X(), hit.Y(), data, channels, output.data());
                    for (unsigned k = 0; k < channels; ++k)
                        s.accumulation[texel * channels + k] += weight * output[k];
                }
                // The texel's whole coverage, hit or missed: a ray that finds
                // no high-detail surface within reach darkens its texel
                // rather than leaving it to the gap filling, so that a ray
                // length too short for the pair shows in the texture.
                s.weights[texel] += r;
            }
    }
}

// The averages replace the sums while the weights stay as they are, so a second call would divide
// by them again.
void oxTextureBaker::finalizeTexture(bool fillEmpty, const int* channelMap)
{
    tBakingState& s = *mState;
    if (!isValid())
        return;
    const unsigned channels = s.channelCount;
    const size_t texels = s.weights.size();
    // Holds the remapped channels until all are read; writing straight back would spoil a swap
    // such as {3, 2, 1}.
    std::vector<float> values(channels);
    for (size_t p = 0; p < texels; ++p) {
        float* texel = &s.accumulation[p * channels];
        const float weight = s.weights[p];
        for (unsigned j = 0; j < channels; ++j) {
            unsigned source = j;
            bool inverted = false;
            if (channelMap) {
                const int entry = channelMap[j];
                // Entry 0 wraps round to the largest unsigned value, fails the range test below
                // and gives 0. With {1, -2, 3} the second channel is inverted, 0.25 becoming 0.75.
                source = unsigned(std::abs(entry)) - 1u; // 0 gives no channel
                inverted = entry < 0;
            }
            float value = source < channels ? texel[source] : 0.0f;
            if (weight > 0.0f)
                value = inverted ? 1.0f - value / weight : value / weight;
            values[j] = value;
        }
        std::copy(values.begin(), values.end(), texel);
    }
    // Has to follow the division, since it averages finished values of neighbours with different
    // weights, and to precede the conversion to bytes.
    if (fillEmpty)
        fillEmptySpace();
    unsigned char* bytes = s.image->GetData();
    // Gives each byte an equal 1/256 of the range: 0.5 becomes 128, and 1.0, which would reach
    // 256, is capped to 255.
    for (size_t i = 0; i < texels * channels; ++i)
        bytes[i] =
            static_cast<unsigned char>(std::floor(std::min(255.99998f, std::max(0.0f, 256.0f * s.accumulation[i]))));
}

// Grows the covered area outwards one ring at a time until no empty texel can be reached. A label
// is 0 for covered texels, the ring number for filled ones and kEmpty for the rest. A texture
// without any covered texel has no first ring and stays as it is.
void oxTextureBaker::fillEmptySpace()
{
    tBakingState& s = *mState;
    const int W = int(s.width), H = int(s.height);
    const unsigned channels = s.channelCount;
    constexpr int kEmpty = std::numeric_limits<int>::max();
    std::vector<int> label(size_t(W) * size_t(H), kEmpty);
    for (size_t p = 0; p < label.size(); ++p)
        if (s.weights[p] > 0.0f)
            label[p] = 0;
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < W && y < H; };
    static const int kFour[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    std::vector<size_t> ring;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t p = size_t(y) * size_t(W) + size_t(x);
            if (label[p] != kEmpty)
                continue;
            for (const auto& d : kFour)
                if (inside(x + d[0], y + d[1]) && label[size_t(y + d[1]) * size_t(W) + size_t(x + d[0])] == 0) {
                    label[p] = 1;
                    ring.push_back(p);
                    break;
                }
        }
    // Left, right, up, up-left, up-right, down, down-left, down-right.
    static const int kOrder[8][3] = {{-1, 0, 1}, {1, 0, 1}, {0, -1, 1}, {-1, -1, 0},
                                     {1, -1, 0}, {0, 1, 1}, {-1, 1, 0}, {1, 1, 0}};
    std::vector<size_t> next;
    // Ring j reads only texels with smaller labels, never its own members, so the result does not
    // depend on the order within the ring.
    for (int j = 1; !ring.empty(); ++j) {
        next.clear();
        for (size_t p : ring) {
            const int x = int(p % size_t(W)), y = int(p / size_t(W));
            float* value = &s.accumulation[p * channels];
            float weight = 0.0f;
            for (const auto& d : kOrder) {
                const int nx = x + d[0], ny = y + d[1];
                if (!inside(nx, ny))
                    continue;
                const size_t n = size_t(ny) * size_t(W) + size_t(nx);
                const bool fourNeighbour = d[2] == 1;
                if (label[n] < j) {
                    // Diagonal neighbours count less, being further away: 0.6 from a side and 0.2
                    // from a diagonal give (0.6 + 0.1414) / 1.707, about 0.434.
                    const float factor = fourNeighbour ? 1.0f : 0.707f;
                    for (unsigned k = 0; k < channels; ++k)
                        value[k] += factor * s.accumulation[n * channels + k];
                    weight += factor;
                } else if (fourNeighbour && label[n] == kEmpty) {
                    // Labelled at once, so that another texel of this ring does not queue it
                    // again.
                    label[n] = j + 1;
                    next.push_back(n);
                }
            }
            // The weight is at least 1 here: a texel enters a ring only through a side neighbour
            // of the ring before it, which has a smaller label.
            for (unsigned k = 0; k < channels; ++k)
                value[k] /= weight;
        }
        ring.swap(next);
    }
}

} // namespace ox
