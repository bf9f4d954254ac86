/*
 * Finds pixels on feature lines and overwrites them with one opaque colour, tile by tile on the
 * pool. computeContouring validates the inputs, derives the screen-to-view terms and fills one job
 * record; each tile job then unpacks ids and geometry into its worker's scratch, compares
 * neighbours four pairs at a time and writes the marked pixels. Tiles read each other's planes but
 * write colour only inside themselves, and no test reads colour, so they can run in any order.
 * Camera and draw buffer must be set before the run.
 */
#include "softrenderer/effects/srGeometryContouring.h"

#include "softrenderer/raster/detail/srFourLanes.h"
#include "softrenderer/raster/srDrawBuffer.h"
#include "softrenderer/raster/srThreadPool.h"

#include "scenegraph/camera/oxCamera.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sr {

namespace {

using detail::srScalarLanes;
using detail::srSse2Lanes;

// Planes of decoded values: view-space position, shading normal, face normal.
enum tContourPlane { ePx, ePy, ePz, eNx, eNy, eNz, eFx, eFy, eFz, eContourPlaneCount };

// A tile and its one-pixel frame, row-major, one plane per value: pairs of
// neighbours are then four consecutive values against four consecutive
// values. Rows are padded so that four-wide reads past the frame stay inside
// (and read zeros, marking nothing that is written).
struct tContourScratch {
    unsigned tileSize = 0;
    unsigned stride = 0;
    unsigned rows = 0;
    std::vector<std::int32_t> ids;
    std::vector<float> values;
    std::vector<std::uint8_t> marks;
    // Per quad of the tile's Morton order, the scratch index of its first pixel.
    std::vector<std::uint32_t> quadOrigins;

    // Rebuilds only when the tile size changes, so ids and values keep the previous tile's
    // contents; contourTileWith overwrites what it needs of them and clears the marks itself. The
    // padding beyond the frame is zeroed here and stays zero in ids and values.
    void resize(unsigned T)
    {
        if (T == tileSize)
            return;
        tileSize = T;
        stride = T + 8;
        rows = T + 2;
        ids.assign(std::size_t(rows) * stride, 0);
        values.assign(std::size_t(eContourPlaneCount) * rows * stride, 0.0f);
        marks.assign(std::size_t(rows) * stride, 0);
        quadOrigins.resize(std::size_t(T) * T / 4);
        // The even bits of a Morton index are x and the odd bits y. Quad 3 starts at pixel 12,
        // binary 1100, which gives x = 2 and y = 2; with T = 8 the stride is 16 and the origin
        // index 3 * 16 + 3 = 51.
        for (unsigned m = 0; m < quadOrigins.size(); ++m) {
            const unsigned x = compactEvenBits(4 * m), y = compactEvenBits((4 * m) >> 1);
            quadOrigins[m] = at(int(x), int(y));
        }
    }
    // Takes tile coordinates from -1 to T; the added one makes room for the frame.
    std::uint32_t at(int x, int y) const { return std::uint32_t(y + 1) * stride + std::uint32_t(x + 1); }
    float* plane(int k) { return values.data() + std::size_t(k) * rows * stride; }
    const float* plane(int k) const { return values.data() + std::size_t(k) * rows * stride; }

    // Packs bits 0, 2, 4 and so on into the low half, closing the gaps step by step: binary 10101
    // becomes 111.
    static unsigned compactEvenBits(unsigned v)
    {
        v &= 0x55555555u;
        v = (v | (v >> 1)) & 0x33333333u;
        v = (v | (v >> 2)) & 0x0F0F0F0Fu;
        v = (v | (v >> 4)) & 0x00FF00FFu;
        return (v | (v >> 8)) & 0x0000FFFFu;
    }
};

struct tContouringJob {
    const srDrawBuffer* buffer;
    // One scratch per worker.
    std::vector<tContourScratch>* scratch;
    std::uint32_t* colorData;
    std::uint32_t color;
    int mode;
    float threshold;
    bool perspective;
    bool scalar;
    float m00, m30, m11, m31, m22, m32;
};

// Inverse of an equal-area disc mapping: (a, b) = (0, 0) gives (0, 0, -1), towards the viewer, and
// points on the unit circle give (0, 0, 1). Codes in the corners of the square have s above 1, and
// the max keeps the root from turning into NaN for them.
template <class L>
void lambertDecode(typename L::F a, typename L::F b, typename L::F out[3])
{
    using F = typename L::F;
    const F s = L::add(L::mul(a, a), L::mul(b, b));
    const F g = L::mul(L::set1(2.0f), L::sqrt(L::max(L::sub(L::set1(1.0f), s), L::set1(0.0f))));
    out[0] = L::mul(g, a);
    out[1] = L::mul(g, b);
    out[2] = L::sub(L::mul(L::set1(2.0f), s), L::set1(1.0f));
    const F length = L::sqrt(L::add(L::add(L::mul(out[0], out[0]), L::mul(out[1], out[1])), L::mul(out[2], out[2])));
    const int positive = L::greaterMask(length, L::set1(0.0f));
    for (int c = 0; c < 3; ++c)
        out[c] = L::select(positive, L::div(out[c], length), out[c]);
}

// Decodes four pixels, given their planes' words and screen coordinates,
// into the scratch at the four indices.
template <class L>
void decodeFour(const tContouringJob& job, tContourScratch& scratch, const float* depth, const std::uint32_t* normal,
                const std::uint32_t* face, const float* xs, const float* ys, const std::uint32_t* indices)
{
    using F = typename L::F;
    F v[eContourPlaneCount];
    const F d = L::load(depth);
    const F zero = L::set1(0.0f);
    // A depth of 0 means nothing was drawn; its lanes get t = 0 instead of infinity. Elsewhere t
    // is the reciprocal of the stored value: in perspective 0.25 gives a view depth of 4, and X =
    // 0.5 then lands at x = 2.
    const F t = L::select(L::notEqualMask(d, zero), L::div(L::set1(1.0f), d), zero);
    const F X = L::add(L::mul(L::load(xs), L::set1(job.m00)), L::set1(job.m30));
    const F Y = L::add(L::mul(L::load(ys), L::set1(job.m11)), L::set1(job.m31));
    if (job.perspective) {
        v[ePx] = L::mul(t, X);
        v[ePy] = L::mul(t, Y);
        v[ePz] = t;
    } else {
        v[ePx] = X;
        v[ePy] = Y;
        v[ePz] = L::add(L::mul(t, L::set1(job.m22)), L::set1(job.m32));
    }
    // The scale is 1/2047, so code 2047 decodes to 0, code 0 to -1 and 4095 to just over 1. The
    // face normal uses the same scheme with 16 bits and 1/32767.
    const F normalScale = L::set1(0.000488519785f), normalMid = L::set1(2047.0f);
    lambertDecode<L>(L::mul(L::sub(L::field(normal, 12, 0xFFFu), normalMid), normalScale),
                     L::mul(L::sub(L::field(normal, 0, 0xFFFu), normalMid), normalScale), v + eNx);
    const F faceScale = L::set1(3.05185094e-05f), faceMid = L::set1(32767.0f);
    lambertDecode<L>(L::mul(L::sub(L::field(face, 16, 0xFFFFu), faceMid), faceScale),
                     L::mul(L::sub(L::field(face, 0, 0xFFFFu), faceMid), faceScale), v + eFx);
    alignas(16) float lanes[4];
    for (int k = 0; k < eContourPlaneCount; ++k) {
        L::store(lanes, v[k]);
        float* plane = scratch.plane(k);
        for (int l = 0; l < 4; ++l)
            plane[indices[l]] = lanes[l];
    }
}

template <class L>
typename L::F dot3(const typename L::F* a, const typename L::F* b)
{
    return L::add(L::add(L::mul(a[0], b[0]), L::mul(a[1], b[1])), L::mul(a[2], b[2]));
}

// Four pairs at once: p at scratch indices ip ... ip + 3 (the lower or left
// pixels), q at iq ... iq + 3. The pixel that carries each pair's line is
// marked in the scratch.
template <class L>
void markPairs(const tContouringJob& job, tContourScratch& scratch, std::uint32_t ip, std::uint32_t iq)
{
    using F = typename L::F;
    // With p ids 0, 0, 5, 5 and q ids 0, 5, 5, 3 the lanes are: empty, outline on p, same object,
    // outline on q. The geometry tests below count on the same-object lanes only.
    const std::int32_t* idp = scratch.ids.data() + ip;
    const std::int32_t* idq = scratch.ids.data() + iq;
    const int bothEmpty = L::intZeroMask(idp) & L::intZeroMask(idq);
    const int differ = ~L::intEqualMask(idp, idq) & 15;
    const int pSmaller = L::intLessMask(idp, idq);
    int markP = differ & pSmaller;
    int markQ = differ & ~pSmaller;
    const int same = ~differ & ~bothEmpty & 15;
    if (job.mode == 1 && same != 0) {
        auto load3 = [&](int first, std::uint32_t index, F out[3]) {
            for (int c = 0; c < 3; ++c)
                out[c] = L::load(scratch.plane(first + c) + index);
        };
        F np[3], nq[3], fp[3], fq[3];
        load3(eNx, ip, np);
        load3(eNx, iq, nq);
        load3(eFx, ip, fp);
        load3(eFx, iq, fq);
        // The larger of the two cosines must fall below the threshold, so both normals have to
        // turn. At a threshold of 0.866, shading normals 40 degrees apart (0.766) over faces 10
        // degrees apart (0.985) make no crease.
        const int crease = same & L::lessMask(L::max(dot3<L>(np, nq), dot3<L>(fp, fq)), L::set1(job.threshold));
        // The line goes to the pixel whose face points further away from the viewer, or to p on a
        // tie.
        const int qFaceFarther = L::greaterMask(fq[2], fp[2]);
        markQ |= crease & qFaceFarther;
        markP |= crease & ~qFaceFarther;
        const int candidates = same & ~crease;
        if (candidates != 0) {
            F Pp[3], Pq[3], D[3];
            load3(ePx, ip, Pp);
            load3(ePx, iq, Pq);
            for (int c = 0; c < 3; ++c)
                D[c] = L::sub(Pq[c], Pp[c]);
            // On one continuous surface the step D lies nearly in both face planes, so both
            // products are near 0. At a fold it leaves both planes on the same side; divided by
            // the length, the smaller product is the sine of the smaller angle, and 0.08716 asks
            // for about 5 degrees. Equal positions have length 0 and are ruled out.
            const F dp = dot3<L>(D, fp), dq = dot3<L>(D, fq);
            const F length = L::sqrt(dot3<L>(D, D));
            const F zero = L::set1(0.0f);
            const int fold = candidates & L::greaterMask(length, zero) & L::greaterEqualMask(L::mul(dp, dq), zero) &
                             L::greaterMask(L::div(L::min(L::abs(dp), L::abs(dq)), length), L::set1(0.08716f));
            const int qFarther = L::greaterMask(Pq[2], Pp[2]);
            markQ |= fold & qFarther;
            markP |= fold & ~qFarther;
        }
    }
    if ((markP | markQ) == 0)
        return;
    // Marks are combined with or, because a pixel is paired with four neighbours and any of those
    // pairs may mark it.
    for (int l = 0; l < 4; ++l) {
        scratch.marks[ip + l] |= std::uint8_t((markP >> l) & 1);
        scratch.marks[iq + l] |= std::uint8_t((markQ >> l) & 1);
    }
}

// The tile's pixels and a one-pixel frame around them are decoded once into
// the worker's scratch, every pair touching a tile pixel is tested once, and
// the marked pixels of the tile are written. A pair across a tile border is
// tested by both tiles, each keeping its own mark.
template <class L>
void contourTileWith(unsigned tile, unsigned thread, const tContouringJob& job)
{
    const srDrawBuffer& buffer = *job.buffer;
    const srScreenBuffer& screen = buffer.getScreenBuffer();
    const int T = int(buffer.getTilePixelSize());
    const int tilesX = int(buffer.getNoTilesX()), tilesY = int(buffer.getNoTilesY());
    const int column = int(tile) % tilesX, row = int(tile) / tilesX;
    const int x0 = column * T, y0 = row * T;
    tContourScratch& scratch = (*job.scratch)[thread];
    scratch.resize(unsigned(T));
    std::fill(scratch.marks.begin(), scratch.marks.end(), std::uint8_t(0));
    // Mode 0 leaves the depth, normal and face pointers null, and nothing below follows them
    // unless full is set.
    const bool full = job.mode == 1;
    const std::uint32_t* idPlane = screen.getPlane(1);
    const float* depthPlane = full ? screen.getDepth() : nullptr;
    const std::uint32_t* normalPlane = full ? screen.getPlane(3) : nullptr;
    const std::uint32_t* facePlane = full ? screen.getPlane(4) : nullptr;

    // Planes and colour buffer store tiles one after another, T * T pixels each, so quad m covers
    // words base + 4m to base + 4m + 3.
    const std::size_t base = std::size_t(tile) * std::size_t(T) * std::size_t(T);
    const unsigned quads = unsigned(T * T / 4);
    for (unsigned m = 0; m < quads; ++m) {
        const std::uint32_t origin = scratch.quadOrigins[m];
        // Lane order of a quad: (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1). The final write
        // builds its mask in the same order.
        const std::uint32_t indices[4] = {origin, origin + 1, origin + scratch.stride, origin + scratch.stride + 1};
        for (int l = 0; l < 4; ++l)
            scratch.ids[indices[l]] = std::int32_t(idPlane[base + 4 * m + l]);
        if (full) {
            const int x = int(origin % scratch.stride) - 1 + x0, y = int(origin / scratch.stride) - 1 + y0;
            alignas(16) const float xs[4] = {float(x), float(x + 1), float(x), float(x + 1)};
            alignas(16) const float ys[4] = {float(y), float(y), float(y + 1), float(y + 1)};
            decodeFour<L>(job, scratch, depthPlane + base + 4 * m, normalPlane + base + 4 * m, facePlane + base + 4 * m,
                          xs, ys, indices);
        }
    }

    // The frame: the edge rows and columns of the neighbour tiles; beyond
    // the grid, ids 0 and no geometry.
    struct tSide {
        bool exists;
        int x, y, dx, dy;
    };
    // Start pixel and step of the four edges, in tile coordinates. The corners of the frame are
    // left out, since no horizontal or vertical pair of a tile pixel reaches them.
    const tSide sides[4] = {{row > 0, 0, -1, 1, 0},
                            {row < tilesY - 1, 0, T, 1, 0},
                            {column > 0, -1, 0, 0, 1},
                            {column < tilesX - 1, T, 0, 0, 1}};
    for (const tSide& side : sides)
        for (int k = 0; k < T; k += 4) {
            // Four frame pixels per turn, so T has to be a multiple of 4.
            std::uint32_t indices[4];
            std::size_t pixels[4];
            alignas(16) float xs[4], ys[4], depth[4] = {0, 0, 0, 0};
            alignas(16) std::uint32_t normal[4] = {0, 0, 0, 0}, face[4] = {0, 0, 0, 0};
            for (int l = 0; l < 4; ++l) {
                const int x = side.x + side.dx * (k + l), y = side.y + side.dy * (k + l);
                indices[l] = scratch.at(x, y);
                xs[l] = float(x0 + x);
                ys[l] = float(y0 + y);
                if (side.exists) {
                    pixels[l] = buffer.pixelIndex(unsigned(x0 + x), unsigned(y0 + y));
                    scratch.ids[indices[l]] = std::int32_t(idPlane[pixels[l]]);
                } else {
                    scratch.ids[indices[l]] = 0;
                }
            }
            if (!full)
                continue;
            if (side.exists) {
                for (int l = 0; l < 4; ++l) {
                    depth[l] = depthPlane[pixels[l]];
                    normal[l] = normalPlane[pixels[l]];
                    face[l] = facePlane[pixels[l]];
                }
                decodeFour<L>(job, scratch, depth, normal, face, xs, ys, indices);
            } else {
                for (int p = 0; p < eContourPlaneCount; ++p)
                    for (int l = 0; l < 4; ++l)
                        scratch.plane(p)[indices[l]] = 0.0f;
            }
        }

    // Starts at row -1 so that the tile's first row is also compared with the frame before it; the
    // last turn pairs row T - 1 with the frame after it.
    for (int y = -1; y < T; ++y)
        for (int x = 0; x < T; x += 4)
            markPairs<L>(job, scratch, scratch.at(x, y), scratch.at(x, y + 1));
    // With T = 8 the groups start at -1, 3 and 7. In the last one only the pair (7, 8) touches the
    // tile; the other three pairs mark nothing but frame and padding, which the write loop does
    // not visit.
    for (int y = 0; y < T; ++y)
        for (int x = -1; x < T; x += 4)
            markPairs<L>(job, scratch, scratch.at(x, y), scratch.at(x + 1, y));

    for (unsigned m = 0; m < quads; ++m) {
        const std::uint32_t origin = scratch.quadOrigins[m];
        const std::uint8_t* marks = scratch.marks.data();
        const int mask = marks[origin] | marks[origin + 1] << 1 | marks[origin + scratch.stride] << 2 |
                         marks[origin + scratch.stride + 1] << 3;
        if (mask != 0)
            L::write(job.colorData + base + 4 * m, mask, job.color);
    }
}

void contourTile(unsigned tile, unsigned thread, const tContouringJob& job)
{
    if (job.scalar)
        contourTileWith<srScalarLanes>(tile, thread, job);
    else
        contourTileWith<srSse2Lanes>(tile, thread, job);
}

} // namespace

struct tContouringFunctor {
    void operator()(unsigned tile, unsigned thread, void* data) const
    {
        contourTile(tile, thread, *static_cast<const tContouringJob*>(data));
    }
};

struct srGeometryContouring::State {
    Wm4::ColorRGB featuresColor{0.0f, 0.0f, 0.0f};
    srDrawBuffer* drawBuffer = nullptr;
    unsigned threadCount = 1;
    srThreadPool<tContouringFunctor> pool{tContouringFunctor(), 1, nullptr};
    // Kept between runs and resized to one entry per worker before each, so a worker's thread
    // index must stay below threadCount.
    std::vector<tContourScratch> scratch;
    tKernelPath kernelPath = eSSE2Kernels;
    const ox::oxCamera* camera = nullptr;
    Wm4::Vector2<float> subPixelOffset{0.5f, 0.5f};
    int mode = 1;
    // The cosine of 30 degrees.
    float threshold = 0.8660254f;
};

srGeometryContouring::srGeometryContouring() : mState(std::make_unique<State>())
{}

srGeometryContouring::~srGeometryContouring() = default;

void srGeometryContouring::setFeaturesColor(const Wm4::ColorRGB& color)
{
    mState->featuresColor = color;
}

void srGeometryContouring::setContouringMode(tContouringMode mode)
{
    mState->mode = mode;
}

srGeometryContouring::tContouringMode srGeometryContouring::getContouringMode() const
{
    return mState->mode;
}

void srGeometryContouring::setSubPixelOffset(const Wm4::Vector2<float>& offset)
{
    mState->subPixelOffset = offset;
}

void srGeometryContouring::setCamera(const ox::oxCamera* camera)
{
    mState->camera = camera;
}

// Stored as a cosine, so a larger angle means a smaller threshold and fewer creases: 60 degrees
// gives 0.5. setCreaseThreshold writes the same field, and the later call wins.
void srGeometryContouring::setCreaseAngleThresholdInDegrees(float degrees)
{
    mState->threshold = std::cos(degrees * 0.017453292f);
}

void srGeometryContouring::setCreaseThreshold(float cosine)
{
    mState->threshold = cosine;
}

void srGeometryContouring::setDrawBuffer(srDrawBuffer* buffer)
{
    mState->drawBuffer = buffer;
}

void srGeometryContouring::setNoThreads(unsigned n)
{
    if (n == mState->threadCount)
        return;
    mState->pool.setNoThreads(n);
    mState->threadCount = n;
}

void srGeometryContouring::setKernelPath(tKernelPath path)
{
    mState->kernelPath = path;
}

unsigned srGeometryContouring::getNoThreads() const
{
    return mState->threadCount;
}

void srGeometryContouring::computeContouring()
{
    State& state = *mState;
    srDrawBuffer* buffer = state.drawBuffer;
    // The null tests come first because the last one already reads the buffer.
    if (!state.camera || !buffer || (state.mode != 0 && state.mode != 1) || buffer->getNoTiles() == 0)
        return;
    const srScreenBuffer& screen = buffer->getScreenBuffer();
    if (!screen.getPlane(1) || !buffer->editColorBuffer().editData())
        return;
    if (state.mode == 1 && (!screen.getPlane(0) || !screen.getPlane(3) || !screen.getPlane(4)))
        return;
    // Each component times 255, truncated; anything not below 255 (NaN and
    // negative values included, read as unsigned) becomes 255.
    auto channel = [](float c) {
        const float scaled = c * 255.0f;
        if (!(scaled > -1.0f && scaled < 255.0f))
            return 255u;
        const std::int64_t truncated = std::int64_t(scaled);
        return truncated < 0 ? 255u : unsigned(truncated);
    };
    const Wm4::ColorRGB& c = state.featuresColor;
    tContouringJob job;
    job.buffer = buffer;
    state.scratch.resize(state.threadCount);
    job.scratch = &state.scratch;
    job.colorData = reinterpret_cast<std::uint32_t*>(buffer->editColorBuffer().editData());
    job.color = 0xFF000000u | channel(c.R()) << 16 | channel(c.G()) << 8 | channel(c.B());
    job.mode = state.mode;
    job.threshold = state.threshold;
    job.scalar = state.kernelPath == eScalarKernels;
    job.perspective = state.camera->isPerspective();
    const float W = float(buffer->getScreenWidth());
    const float H = float(buffer->getScreenHeight());
    const float ox = state.subPixelOffset[0];
    const float oy = state.subPixelOffset[1];
    // Laid out for row vectors, with the offsets in the last row. A position x becomes 2 (x - ox)
    // / W - 1, so with W = 800 and ox = 0.5 the position 400.5 maps to 0.
    const Wm4::Matrix4<float> toClip(2.0f / W, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f / H, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                                     -(2.0f * ox / W + 1.0f), -(2.0f * oy / H + 1.0f), -1.0f, 1.0f);
    const Wm4::Matrix4<float> M = toClip * state.camera->getProjectionInverse();
    // Only a scale and an offset per axis are kept, which is enough as long as the projection does
    // not mix x and y.
    job.m00 = M[0][0];
    job.m30 = M[3][0];
    job.m11 = M[1][1];
    job.m31 = M[3][1];
    job.m22 = M[2][2];
    job.m32 = M[3][2];
    // The tile jobs hold the address of this local record, so they must be done before the
    // function returns.
    state.pool.setJobsData(buffer->getNoTiles(), &job);
    state.pool.start();
}

} // namespace sr
