/*
 * Draws wide line segments into the tiled colour buffer, testing them against its depth without
 * writing depth. Preparation projects the sets' vertices into shared arrays, gives each segment a
 * rectangle of tiles and sorts the segments into tile bins. Drawing then goes tile by tile: a
 * segment becomes linear edge functions, and a quadtree descent over the tile hands quads of four
 * pixels to a kernel chosen per set. Camera, draw buffer and sets must be in place before
 * rendering; the bins stay afterwards for the query methods.
 */
#include "softrenderer/lines/srLineRasterizer.h"

#include "softrenderer/raster/detail/srFourLanes.h"
#include "softrenderer/raster/srDrawBuffer.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/math/oxGenericTransformation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace sr {

namespace {

// 2^31 - 4096, exactly representable as a float and still within int, so a bound clamped to it can
// be converted without overflow.
constexpr float kUnbounded = 2147479552.0f;

// One set's slices of the shared arrays. firstIndex counts segment ends, two per segment, so
// firstIndex / 2 is the set's first entry among the tile rectangles.
struct tSetRange {
    unsigned firstVertex = 0;
    unsigned vertexCount = 0;
    unsigned firstIndex = 0;
    unsigned segmentCount = 0;
};

// Index i of a buffer of either entry size.
unsigned indexAt(const ox::oxIndexBuffer& buffer, int i)
{
    if (buffer.GetIndexType() == ox::oxIndexBuffer::IBT_32)
        return unsigned(buffer.getData()[i]);
    return buffer.GetShortData()[i];
}

bool drawableWidth(float width)
{
    return std::isfinite(width) && width > 0.0f;
}

// Vertex colours take precedence: with three channels the set counts as opaque even when its own
// colour has an alpha below 255. The caller must make sure that there is a vertex buffer.
bool isTranslucent(const srLineRasterizer::tGenericLineSet& set)
{
    const ox::oxAttributes& attributes = set.vertexBuffer->GetAttributes();
    if (attributes.HasColor(0))
        return attributes.GetColorChannels(0) == 4;
    return (set.color >> 24) < 255;
}

constexpr unsigned kMaxLevels = 8;

// One segment's coefficients, as every kernel reads them.
struct tSegmentSetup {
    // Edge functions s = a x + b y + e0 (0 at the start, 1 at the end) and
    // q = c x + d y + e2 (0.5 on the axis); K bounds s (huge for a segment
    // that runs behind the eye).
    float a, b, e0, c, d, e2, K;
    // Depth key z(s) = depthStart + s depthStep.
    float depthStart, depthStep;
    // Alpha alphaStart + s alphaStep, divided by z(s) under perspective.
    float alphaStart, alphaStep;
    // Dash test: bit dashBit of dashScale s + dashPhase.
    float dashScale, dashPhase;
    int dashBit;
    std::uint32_t color;
};

// Four edge values for each of a node's four children, one lane per child.
struct alignas(16) tLineNode {
    // Above the pixel level a value is the largest that the edge function takes within the child;
    // at the pixel level it is the value at the pixel itself.
    float edges[4][4];
    // Position in the tile's storage order: child k of node i is 4 i + k, so a quad's four pixels
    // lie at 4 index onwards.
    std::uint32_t index;
    std::uint32_t level;
};

// Scratch of one drawing thread: step tables and the descent stack need no
// allocation per segment. A tile of 256 pixels has 8 levels, and a descent
// keeps at most 3 nodes per level plus one on the stack.
struct alignas(16) tLineTileContext {
    float edgeSteps[4][kMaxLevels][4];
    tLineNode stack[32];
    const float* depthPlane = nullptr;
    std::uint32_t* colorPlane = nullptr;
    unsigned tileX = 0, tileY = 0, tileSize = 0, levelCount = 0;
    float screenDiagonal = 0.0f;
};

// Step tables and the root node of a segment over the context's tile. Both
// kernel paths start from these same values and go on by additions only,
// which is what makes their results bit for bit alike.
void buildRoot(const tSegmentSetup& s, tLineTileContext& context)
{
    // A child's maximum follows from its parent's by a fixed step per level: entering a child
    // takes off ma + mb and adds a for the half of larger x, b for that of larger y. The steps
    // double with each coarser level. The second and fourth edges are K - s and 1 - q, whose
    // maxima lie at the minima of s and q, hence their mirrored rows.
    const unsigned finest = context.levelCount - 1;
    const float ma = std::max(s.a, 0.0f), mb = std::max(s.b, 0.0f);
    const float mc = std::max(s.c, 0.0f), md = std::max(s.d, 0.0f);
    const float na = std::min(s.a, 0.0f), nb = std::min(s.b, 0.0f);
    const float nc = std::min(s.c, 0.0f), nd = std::min(s.d, 0.0f);
    const float fine[4][4] = {
        {0.0f - ma - mb, s.a - ma - mb, s.b - ma - mb, (s.a + s.b) - ma - mb},
        {(s.a + s.b) - ma - mb, s.b - ma - mb, s.a - ma - mb, 0.0f - ma - mb},
        {0.0f - mc - md, s.c - mc - md, s.d - mc - md, (s.c + s.d) - mc - md},
        {(s.c + s.d) - mc - md, s.d - mc - md, s.c - mc - md, 0.0f - mc - md},
    };
    for (unsigned e = 0; e < 4; ++e)
        for (unsigned l = 0; l < 4; ++l) {
            float value = fine[e][l];
            for (unsigned level = finest + 1; level-- > 0;) {
                context.edgeSteps[e][level][l] = value;
                value *= 2.0f;
            }
        }
    const float x0 = float(context.tileX), y0 = float(context.tileY);
    const float span = float(context.tileSize - 1);
    const float sOrigin = s.a * x0 + s.b * y0 + s.e0;
    const float qOrigin = s.c * x0 + s.d * y0 + s.e2;
    // With a = 0.1, b = 0, e0 = 0 and a tile of 4 pixels at x = 0, the maximum of s is 0.3 and the
    // level 0 steps are -0.2, 0, -0.2, 0. The root then holds 0.1, 0.3, 0.1, 0.3, the values of s
    // at x = 1 and x = 3.
    const float broadcast[4] = {sOrigin + span * (ma + mb), s.K - (sOrigin + span * (na + nb)),
                                qOrigin + span * (mc + md), 1.0f - (qOrigin + span * (nc + nd))};
    tLineNode& root = context.stack[0];
    for (unsigned e = 0; e < 4; ++e)
        for (unsigned l = 0; l < 4; ++l)
            root.edges[e][l] = broadcast[e] + context.edgeSteps[e][0][l];
    root.index = 0;
    root.level = 0;
}

using tScalarLanes = detail::srScalarLanes;
using tSse2Lanes = detail::srSse2Lanes;

// Takes lane k of the four edges, the maxima of child k, and adds the next level's steps, which
// gives the maxima of that child's own four children. Lane 2 of node 5 becomes node 22.
template <class L, int k>
inline void pushLineNode(tLineTileContext& context, unsigned& top, const typename L::F (&edges)[4],
                         const typename L::F (&steps)[4], std::uint32_t index, std::uint32_t level)
{
    tLineNode& child = context.stack[top++];
    for (int e = 0; e < 4; ++e)
        L::store(child.edges[e], L::add(L::template lane<k>(edges[e]), steps[e]));
    child.index = 4 * index + k;
    child.level = level;
}

// Mode 0: solid where in front, dashed where hidden, never alpha-tested.
// Modes 1 and 2: depth-tested or always visible, optionally dashed and dithered.
template <class L, bool Perspective, int Mode, bool Dashed, bool Translucent>
void drawQuad(const tSegmentSetup& s, const tLineTileContext& context, const float (*dither)[4], std::uint32_t index,
              int covered, const typename L::F& sValue)
{
    using F = typename L::F;
    int write = covered;
    F z{};
    if constexpr (Mode != 2 || (Translucent && Perspective))
        z = L::add(L::set1(s.depthStart), L::mul(sValue, L::set1(s.depthStep)));
    int front = 0;
    if constexpr (Mode != 2) {
        // Keys are compared as reciprocals, the larger being in front. Under perspective z is
        // already 1 / w, which is linear on the screen; otherwise it is a plain depth and is
        // inverted here. A tie counts as hidden.
        F key = z;
        if constexpr (!Perspective)
            key = L::div(L::set1(1.0f), z);
        front = L::greaterMask(key, L::load(context.depthPlane + 4 * index));
    }
    int dash = 15;
    if constexpr (Dashed)
        dash = L::bitMask(L::add(L::mul(L::set1(s.dashScale), sValue), L::set1(s.dashPhase)), s.dashBit);
    if constexpr (Mode == 0) {
        write &= front | dash;
    } else {
        if constexpr (Mode == 1)
            write &= front;
        write &= dash;
    }
    if constexpr (Translucent) {
        if (write == 0)
            return;
        // Under perspective alpha was multiplied by 1 / w at both ends so that it interpolates
        // linearly, and dividing by z restores it. From alpha 1 at w = 1 to alpha 0 at w = 3, s =
        // 0.5 gives 0.5 / 0.667 = 0.75.
        F alpha = L::add(L::set1(s.alphaStart), L::mul(sValue, L::set1(s.alphaStep)));
        if constexpr (Perspective)
            alpha = L::div(alpha, z);
        // Nothing is blended: a pixel whose alpha reaches its threshold is written in full and the
        // others are left, so partial opacity appears as a share of the pixels.
        write &= ~L::lessMask(L::sub(alpha, L::load(dither[index & 3])), L::set1(0.0f));
    }
    if (write != 0)
        L::write(context.colorPlane + 4 * index, write, s.color);
}

// The conservative quadtree descent from the root that buildRoot made: a
// child is visited when each of its edges' maxima is non-negative, and every
// pixel is decided at the quad level.
template <class L, bool Perspective, int Mode, bool Dashed, bool Translucent>
void drawSegmentInTile(const tSegmentSetup& s, tLineTileContext& context, const float (*dither)[4])
{
    using F = typename L::F;
    const std::uint32_t pixelLevel = context.levelCount - 1;
    unsigned top = 1;
    while (top > 0) {
        const tLineNode& node = context.stack[--top];
        // The edges, index and level are copied out before any child is pushed, because the first
        // push reuses the slot this node was popped from.
        const F edges[4] = {L::load(node.edges[0]), L::load(node.edges[1]), L::load(node.edges[2]),
                            L::load(node.edges[3])};
        const std::uint32_t index = node.index, level = node.level;
        // A lane stays only when none of its four edge maxima is negative; one negative maximum
        // proves that no pixel of that child is covered.
        const int inside = ~L::anySignMask(edges[0], edges[1], edges[2], edges[3]) & 15;
        if (inside == 0)
            continue;
        // At this level a lane is a single pixel, so edges[0] holds s at each pixel, from which
        // depth, dashes and alpha are worked out.
        if (level == pixelLevel) {
            drawQuad<L, Perspective, Mode, Dashed, Translucent>(s, context, dither, index, inside, edges[0]);
            continue;
        }
        const std::uint32_t next = level + 1;
        const F steps[4] = {L::load(context.edgeSteps[0][next]), L::load(context.edgeSteps[1][next]),
                            L::load(context.edgeSteps[2][next]), L::load(context.edgeSteps[3][next])};
        if (inside & 1)
            pushLineNode<L, 0>(context, top, edges, steps, index, next);
        if (inside & 2)
            pushLineNode<L, 1>(context, top, edges, steps, index, next);
        if (inside & 4)
            pushLineNode<L, 2>(context, top, edges, steps, index, next);
        if (inside & 8)
            pushLineNode<L, 3>(context, top, edges, steps, index, next);
    }
}

using tLineKernel = void (*)(const tSegmentSetup&, tLineTileContext&, const float (*)[4]);

template <class L, bool Perspective>
tLineKernel kernelOf(int mode, bool dashed, bool translucent)
{
    if (mode == 0)
        return &drawSegmentInTile<L, Perspective, 0, true, false>;
    // Dashed, translucent, depth-tested lines give 1 + 4 + 8 = 13; the only number left for the
    // default is 14.
    const int number = mode + 4 * int(dashed) + 8 * int(translucent);
    switch (number) {
    case 1: return &drawSegmentInTile<L, Perspective, 1, false, false>;
    case 5: return &drawSegmentInTile<L, Perspective, 1, true, false>;
    case 9: return &drawSegmentInTile<L, Perspective, 1, false, true>;
    case 13: return &drawSegmentInTile<L, Perspective, 1, true, true>;
    case 2: return &drawSegmentInTile<L, Perspective, 2, false, false>;
    case 6: return &drawSegmentInTile<L, Perspective, 2, true, false>;
    case 10: return &drawSegmentInTile<L, Perspective, 2, false, true>;
    default: return &drawSegmentInTile<L, Perspective, 2, true, true>;
    }
}

tLineKernel selectKernel(const srLineRasterizer::tGenericLineSet& set, bool perspective,
                         srLineRasterizer::tKernelPath path)
{
    // Mode 0 without dashes is mode 1; mode 0 never tests alpha; unknown
    // modes are depth-tested.
    const bool dashed = set.dashLength > 0.0f;
    int mode = set.depthMode;
    if (mode != srLineRasterizer::eDashWhenHidden && mode != srLineRasterizer::eDepthTested &&
        mode != srLineRasterizer::eAlwaysVisible)
        mode = srLineRasterizer::eDepthTested;
    // This must come before the translucency choice: a set changed to depth-tested here can have
    // its alpha tested, one that keeps its hidden dashes cannot.
    if (mode == srLineRasterizer::eDashWhenHidden && !dashed)
        mode = srLineRasterizer::eDepthTested;
    const bool translucent = mode != srLineRasterizer::eDashWhenHidden && set.vertexBuffer && isTranslucent(set);
    if (path == srLineRasterizer::eScalarKernels)
        return perspective ? kernelOf<tScalarLanes, true>(mode, dashed, translucent)
                           : kernelOf<tScalarLanes, false>(mode, dashed, translucent);
    return perspective ? kernelOf<tSse2Lanes, true>(mode, dashed, translucent)
                       : kernelOf<tSse2Lanes, false>(mode, dashed, translucent);
}

} // namespace

struct srLineRasterizer::State {
    // One entry per vertex slot. clipDepth is w under perspective and the projected z + 1
    // otherwise; reciprocalDepth is its inverse.
    std::vector<float> screenX, screenY, clipDepth, reciprocalDepth, vertexAlpha;
    std::vector<unsigned> segmentIndices;
    std::vector<tSetRange> setRanges;
    std::vector<tTileRect> segmentTileRects;
    std::vector<std::pair<unsigned, unsigned>> tileBins;
    std::vector<std::pair<unsigned, unsigned>> tileBinRanges;
    std::vector<tGenericLineSet> lineSets;
    srDrawBuffer* drawBuffer = nullptr;
    const ox::oxCamera* camera = nullptr;
    Wm4::Vector2<float> subPixelOffset{0.5f, 0.5f};
    unsigned frameIndex = 0;
    unsigned threadCount = 0;
    alignas(16) float ditherPattern[4][4] = {};
    std::vector<tLineTileContext> tileContexts;
    std::vector<tLineKernel> setKernels;
    tKernelPath kernelPath = eSSE2Kernels;

    void prepareLines();
    void renderTiles();
    void drawSegment(unsigned set, unsigned segment, tLineTileContext& context);
};

void srLineRasterizer::State::prepareLines()
{
    const srDrawBuffer& buffer = *drawBuffer;
    setRanges.assign(lineSets.size(), tSetRange());
    unsigned slots = 0, indices = 0;
    for (std::size_t k = 0; k < lineSets.size(); ++k) {
        const tGenericLineSet& set = lineSets[k];
        tSetRange& range = setRanges[k];
        range.firstVertex = slots;
        range.firstIndex = indices;
        if (set.vertexBuffer && drawableWidth(set.width)) {
            range.vertexCount = unsigned(std::max(set.vertexBuffer->GetVertexQuantity(), 0));
            if (!set.indexBuffer) {
                range.segmentCount = range.vertexCount;
            } else {
                const int n = set.indexBuffer->GetIndexQuantity();
                // Six indices give five segments as a strip and three as a list; an empty strip
                // would give -1 and is held to 0.
                range.segmentCount = unsigned(std::max(set.isStrip ? n - 1 : n / 2, 0));
            }
        }
        slots += (range.vertexCount + 3) & ~3u;
        indices += 2 * range.segmentCount;
    }
    for (auto* array : {&screenX, &screenY, &clipDepth, &reciprocalDepth, &vertexAlpha})
        array->resize(slots);
    segmentIndices.resize(indices);
    segmentTileRects.resize(indices / 2);

    const float W = float(buffer.getScreenWidth());
    const float H = float(buffer.getScreenHeight());
    // Vertices are row vectors, so the last row carries the offset. After division by w, x = -1
    // falls at the sub-pixel offset and x = 1 at W plus that offset.
    const Wm4::Matrix4<float> viewport(W / 2, 0, 0, 0, 0, H / 2, 0, 0, 0, 0, 1, 0, W / 2 + subPixelOffset[0],
                                       H / 2 + subPixelOffset[1], 0, 1);
    const Wm4::Matrix4<float> U = camera->getViewProjection() * viewport;
    const bool perspective = camera->isPerspective();
    const unsigned T = buffer.getTilePixelSize();
    const int shift = std::countr_zero(T);
    const int columns = int(buffer.getNoTilesX());
    const int rows = int(buffer.getNoTilesY());

    for (std::size_t k = 0; k < lineSets.size(); ++k) {
        const tGenericLineSet& set = lineSets[k];
        const tSetRange& range = setRanges[k];
        // A set with segments but no vertices goes on: its segments must still have their
        // rectangles reset below, as resize keeps the entries of an earlier frame.
        if (range.vertexCount == 0 && range.segmentCount == 0)
            continue;
        const ox::oxVertexBuffer& vertices = *set.vertexBuffer;
        const ox::oxAttributes& attributes = vertices.GetAttributes();
        const bool colorAlpha = attributes.HasColor(0) && attributes.GetColorChannels(0) == 4;
        const float setAlpha = float(set.color >> 24) * 0.003921569f;
        Wm4::Matrix4<float> M = U;
        if (set.worldTransform) {
            Wm4::Matrix4<float> G;
            set.worldTransform->GetHomogeneous(G);
            M = G * U;
        }
        for (unsigned i = 0; i < range.vertexCount; ++i) {
            const Wm4::Vector3<float> p = vertices.Position3(int(i));
            const Wm4::Vector4<float> h = Wm4::Vector4<float>(p[0], p[1], p[2], 1.0f) * M;
            const unsigned slot = range.firstVertex + i;
            if (perspective) {
                const float r = 1.0f / h[3];
                screenX[slot] = h[0] * r;
                screenY[slot] = h[1] * r;
                clipDepth[slot] = h[3];
                reciprocalDepth[slot] = r;
            } else {
                const float d = h[2] + 1.0f;
                screenX[slot] = h[0];
                screenY[slot] = h[1];
                clipDepth[slot] = d;
                reciprocalDepth[slot] = 1.0f / d;
            }
            vertexAlpha[slot] = colorAlpha ? vertices.Color4(0, int(i))[3] : setAlpha;
        }
        for (unsigned s = 0; s < range.segmentCount; ++s) {
            unsigned ends[2];
            // An index past the set's vertices would read another set's
            // slots: such a segment is kept out of every tile.
            bool badIndex = false;
            for (unsigned e = 0; e < 2; ++e) {
                const unsigned k2 = 2 * s + e;
                unsigned vertex = k2 / 2;
                // In a strip, neighbouring segments share an index: segment 1 has k2 = 2 and 3,
                // which read entries 1 and 2. Without an index buffer both ends are vertex s, a
                // segment of zero length.
                if (set.indexBuffer)
                    vertex = indexAt(*set.indexBuffer, int(set.isStrip ? (k2 + 1) / 2 : k2));
                if (vertex >= range.vertexCount) {
                    badIndex = true;
                    vertex = 0;
                }
                ends[e] = range.firstVertex + vertex;
                segmentIndices[range.firstIndex + k2] = ends[e];
            }
            tTileRect& rect = segmentTileRects[range.firstIndex / 2 + s];
            rect = tTileRect();
            const unsigned A = ends[0], B = ends[1];
            const bool behindA = perspective && clipDepth[A] < 0.0f;
            const bool behindB = perspective && clipDepth[B] < 0.0f;
            if (badIndex || (behindA && behindB))
                continue;
            float xmin, xmax, ymin, ymax;
            if (behindA || behindB) {
                // The visible part leaves the front end away from the projected place of the back
                // end and has no limit on the screen. With the front at x = 100 and the back
                // projected to x = 40, the box starts at 100 and is open towards larger x.
                const unsigned front = behindA ? B : A, back = behindA ? A : B;
                const float dx = screenX[front] - screenX[back], dy = screenY[front] - screenY[back];
                xmin = xmax = screenX[front];
                ymin = ymax = screenY[front];
                if (dx > 0)
                    xmax = kUnbounded;
                else if (dx < 0)
                    xmin = -kUnbounded;
                if (dy > 0)
                    ymax = kUnbounded;
                else if (dy < 0)
                    ymin = -kUnbounded;
            } else {
                xmin = std::min(screenX[A], screenX[B]);
                xmax = std::max(screenX[A], screenX[B]);
                ymin = std::min(screenY[A], screenY[B]);
                ymax = std::max(screenY[A], screenY[B]);
            }
            // Half the diagonal of a square of side width, 1.41 pixels for width 2. The line
            // reaches only half its width from the axis, so the margin is wide enough at any
            // angle.
            const float grow = set.width * 0.70710677f;
            // NaN bounds (a vertex on the eye plane) fall to the clamp's far side.
            auto toTile = [&](float v) {
                const float clamped = std::clamp(std::isnan(v) ? -kUnbounded : v, -kUnbounded, kUnbounded);
                // The shift rounds down for negative values too: -1 gives tile -1, not tile 0, so
                // a box that ends left of the screen stays out of the first column.
                return int(clamped) >> shift;
            };
            rect.firstColumn = std::max(toTile(xmin - grow), 0);
            rect.lastColumn = std::min(toTile(xmax + grow), columns - 1);
            rect.firstRow = std::max(toTile(ymin - grow), 0);
            rect.lastRow = std::min(toTile(ymax + grow), rows - 1);
        }
    }

    // Counting sort of the segments into the tiles, set order then segment order.
    const unsigned tiles = unsigned(columns * rows);
    tileBinRanges.assign(tiles, {0u, 0u});
    for (std::size_t k = 0; k < lineSets.size(); ++k)
        for (unsigned s = 0; s < setRanges[k].segmentCount; ++s) {
            const tTileRect& rect = segmentTileRects[setRanges[k].firstIndex / 2 + s];
            if (rect.empty())
                continue;
            for (int r = rect.firstRow; r <= rect.lastRow; ++r)
                for (int c = rect.firstColumn; c <= rect.lastColumn; ++c)
                    ++tileBinRanges[std::size_t(r) * columns + c].second;
        }
    unsigned total = 0;
    for (auto& [first, count] : tileBinRanges) {
        // Counts of 2, 0 and 3 become first positions 0, 2 and 2 with a total of 5. The count goes
        // back to 0 because the second pass uses it as the fill position and leaves it complete
        // again.
        first = total;
        total += count;
        count = 0;
    }
    tileBins.resize(total);
    for (std::size_t k = 0; k < lineSets.size(); ++k)
        for (unsigned s = 0; s < setRanges[k].segmentCount; ++s) {
            const tTileRect& rect = segmentTileRects[setRanges[k].firstIndex / 2 + s];
            if (rect.empty())
                continue;
            for (int r = rect.firstRow; r <= rect.lastRow; ++r)
                for (int c = rect.firstColumn; c <= rect.lastColumn; ++c) {
                    auto& [first, count] = tileBinRanges[std::size_t(r) * columns + c];
                    tileBins[first + count++] = {unsigned(k), s};
                }
        }
}

// The sixteen thresholds are the odd 32nds from 1/32 to 31/32, so alpha 0 never passes and alpha 1
// does. In one frame the four rows and four lanes use each threshold once, and over sixteen
// successive frames each pixel meets them all: an alpha of 0.5 passes in eight of them. Frame 0,
// row 0, lane 0 takes 21/32.
float srLineRasterizer::DitherThreshold(unsigned frameIndex, unsigned row, unsigned lane)
{
    static constexpr float kBase[4][4] = {{29, 5, 13, 21}, {27, 3, 11, 19}, {25, 1, 9, 17}, {31, 7, 15, 23}};
    static constexpr unsigned kRowChoice[4][4] = {{0, 3, 1, 2}, {1, 2, 0, 3}, {2, 1, 3, 0}, {3, 0, 2, 1}};
    static constexpr unsigned kLaneOrder[4][4] = {{3, 2, 1, 0}, {0, 1, 2, 3}, {2, 3, 0, 1}, {1, 0, 3, 2}};
    const unsigned k = (frameIndex >> 2) & 3;
    const unsigned j = frameIndex & 3;
    return kBase[kRowChoice[row & 3][k]][kLaneOrder[j][lane & 3]] / 32.0f;
}

void srLineRasterizer::State::renderTiles()
{
    for (unsigned q = 0; q < 4; ++q)
        for (unsigned l = 0; l < 4; ++l)
            ditherPattern[q][l] = DitherThreshold(frameIndex, q, l);
    if (tileContexts.empty())
        tileContexts.resize(1);
    const bool perspective = camera->isPerspective();
    const float W = float(drawBuffer->getScreenWidth()), H = float(drawBuffer->getScreenHeight());
    setKernels.resize(lineSets.size());
    for (std::size_t k = 0; k < lineSets.size(); ++k)
        setKernels[k] = selectKernel(lineSets[k], perspective, kernelPath);

    tLineTileContext& context = tileContexts.front();
    const unsigned T = drawBuffer->getTilePixelSize();
    const unsigned columns = drawBuffer->getNoTilesX();
    context.tileSize = T;
    // A tile of 64 pixels has 6 levels, the last being the four pixels of a quad. The step tables
    // hold kMaxLevels of them, so a tile may be at most 256 pixels wide.
    context.levelCount = unsigned(std::countr_zero(T));
    context.screenDiagonal = std::sqrt(W * W + H * H);
    const float* depth = drawBuffer->getScreenBuffer().getDepth();
    auto* color = reinterpret_cast<std::uint32_t*>(drawBuffer->editColorBuffer().editData());
    for (unsigned tile = 0; tile < tileBinRanges.size(); ++tile) {
        const auto [first, count] = tileBinRanges[tile];
        if (count == 0)
            continue;
        context.tileX = (tile % columns) * T;
        context.tileY = (tile / columns) * T;
        context.depthPlane = depth + std::size_t(tile) * T * T;
        context.colorPlane = color + std::size_t(tile) * T * T;
        // A tile's segments lie anywhere in the vertex arrays: their slots
        // and then their vertices are fetched ahead of the segment drawn.
        const unsigned end = first + count;
        // Bin order is drawing order: since lines write no depth, a later segment overwrites an
        // earlier one where both pass their tests.
        for (unsigned e = first; e < end; ++e) {
            if (e + 8 < end) {
                const auto [set, segment] = tileBins[e + 8];
                _mm_prefetch(reinterpret_cast<const char*>(&segmentIndices[setRanges[set].firstIndex + 2 * segment]),
                             _MM_HINT_T0);
            }
            if (e + 4 < end) {
                const auto [set, segment] = tileBins[e + 4];
                const unsigned* ends = &segmentIndices[setRanges[set].firstIndex + 2 * segment];
                for (unsigned k = 0; k < 2; ++k)
                    for (const std::vector<float>* array : {&screenX, &screenY, &clipDepth, &reciprocalDepth})
                        _mm_prefetch(reinterpret_cast<const char*>(array->data() + ends[k]), _MM_HINT_T0);
            }
            drawSegment(tileBins[e].first, tileBins[e].second, context);
        }
    }
}

void srLineRasterizer::State::drawSegment(unsigned setIndex, unsigned segment, tLineTileContext& context)
{
    const tGenericLineSet& set = lineSets[setIndex];
    const tSetRange& range = setRanges[setIndex];
    const bool perspective = camera->isPerspective();
    // Both choices are linear across the screen, 1 / w under perspective and the depth otherwise,
    // so they can be interpolated by s.
    const std::vector<float>& D = perspective ? reciprocalDepth : clipDepth;
    unsigned S = segmentIndices[range.firstIndex + 2 * segment];
    unsigned E = segmentIndices[range.firstIndex + 2 * segment + 1];
    if (D[S] < 0.0f && D[E] < 0.0f)
        return;
    if (D[S] < 0.0f)
        std::swap(S, E);
    const bool behind = perspective && D[E] < 0.0f;

    const float width = set.width;
    const float Sx = screenX[S], Sy = screenY[S];
    const float dx = screenX[E] - Sx, dy = screenY[E] - Sy;
    const float lengthSquared = dx * dx + dy * dy;
    tSegmentSetup setup;
    float& a = setup.a;
    float& b = setup.b;
    if (lengthSquared > 0.0f) {
        const float length = std::sqrt(lengthSquared);
        // s rises from 0 at S to 1 at E, and q runs from 0 to 1 across the width. From (10, 20) to
        // (30, 20) with width 2, a = 0.05, e0 = -0.5, d = -0.5 and e2 = 10.5: at x = 20, s is 0.5,
        // and q is 1 at y = 19, 0.5 at y = 20 and 0 at y = 21.
        a = dx / lengthSquared;
        b = dy / lengthSquared;
        setup.e0 = -(a * Sx + b * Sy);
        setup.c = dy / (length * width);
        setup.d = -dx / (length * width);
        setup.e2 = 0.5f - (setup.c * Sx + setup.d * Sy);
    } else {
        // A segment of zero length has no direction and becomes a square along the axes: at x = 10
        // with width 4, s runs from 0 at x = 8 to 1 at x = 12.
        a = 1.0f / width;
        b = 0.0f;
        setup.e0 = 0.5f - Sx / width;
        setup.c = 0.0f;
        setup.d = 1.0f / width;
        setup.e2 = 0.5f - Sy / width;
    }
    // An end on the eye plane projects to no finite place: nothing sensible
    // can be drawn, and the descent must never see a NaN edge.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(setup.e0) || !std::isfinite(setup.c) ||
        !std::isfinite(setup.d) || !std::isfinite(setup.e2))
        return;
    setup.K = 1.0f;
    setup.depthStart = D[S];
    setup.depthStep = D[E] - D[S];
    float alphaStep = vertexAlpha[E] * D[E] - vertexAlpha[S] * D[S];
    // The projected E lies on the wrong side of S, so s is turned round: it is still 0 at S but
    // grows away from E, without an end. The steps change sign with it: with D = 0.5 at S and
    // -0.25 at E, z then rises by 0.75 per unit of s, as 1 / w must towards the eye. q keeps its
    // axis and does not change.
    if (behind) {
        a = -a;
        b = -b;
        setup.e0 = -setup.e0;
        setup.K = kUnbounded;
        setup.depthStep = -setup.depthStep;
        alphaStep = -alphaStep;
    }
    if (perspective) {
        setup.alphaStart = vertexAlpha[S] * D[S];
        setup.alphaStep = alphaStep;
    } else {
        setup.alphaStart = vertexAlpha[S];
        setup.alphaStep = vertexAlpha[E] - vertexAlpha[S];
    }

    // The dash phase follows the projection of the screen centre onto the
    // segment's axis, so collinear segments share their dashes.
    setup.dashScale = 0.0f;
    setup.dashPhase = 0.0f;
    setup.dashBit = 0;
    if (set.dashLength > 0.0f) {
        const float g =
            lengthSquared > 0.0f ? std::sqrt(lengthSquared) / (2.0f * set.dashLength) : 1.0f / (2.0f * set.dashLength);
        const unsigned n = unsigned(std::min(context.screenDiagonal * (1.0f / (2.0f * set.dashLength)), 1e9f));
        const unsigned P = n == 0 ? 0u : std::bit_ceil(n);
        const int L = P == 0 ? 0 : std::countr_zero(P);
        const float sc =
            a * float(drawBuffer->getScreenWidth() / 2) + b * float(drawBuffer->getScreenHeight() / 2) + setup.e0;
        setup.dashScale = g;
        // The dash value is 1.5 P at the screen centre. On 1920 x 1080 with a dash length of 6, n
        // = 183, P = 256 and L = 8: the value is 384 at the centre and stays within 292 to 476 on
        // the screen. All floats from 256 to 512 share one exponent, so bit 14 is worth 0.5
        // throughout and flips once per dash length.
        setup.dashPhase = float(P + P / 2) - g * sc;
        setup.dashBit = std::clamp(22 - L, 0, 31);
    }
    // The alpha byte is made full because translucency is decided by which pixels are written, not
    // by the colour.
    setup.color = set.color | 0xFF000000u;
    buildRoot(setup, context);
    setKernels[setIndex](setup, context, ditherPattern);
}

srLineRasterizer::srLineRasterizer() : mState(std::make_unique<State>())
{}

srLineRasterizer::~srLineRasterizer() = default;

void srLineRasterizer::setCurrentLines(const std::vector<tGenericLineSet>& sets)
{
    // The sets are copied, but worldTransform is a pointer and must stay valid until rendering is
    // over.
    mState->lineSets = sets;
}

void srLineRasterizer::setNoThreads(unsigned n)
{
    n = std::max(n, 1u);
    if (n == mState->threadCount)
        return;
    mState->threadCount = n;
    mState->tileContexts.assign(n, tLineTileContext());
}

void srLineRasterizer::setKernelPath(tKernelPath path)
{
    mState->kernelPath = path;
}

unsigned srLineRasterizer::getNoThreads() const
{
    return mState->threadCount;
}

void srLineRasterizer::setFrameIndex(unsigned index)
{
    mState->frameIndex = index;
}

void srLineRasterizer::setSubPixelOffset(const Wm4::Vector2<float>& offset)
{
    mState->subPixelOffset = offset;
}

void srLineRasterizer::setCamera(const ox::oxCamera* camera)
{
    mState->camera = camera;
}

void srLineRasterizer::setDrawBuffer(srDrawBuffer* buffer)
{
    mState->drawBuffer = buffer;
}

void srLineRasterizer::renderLines()
{
    State& state = *mState;
    // Returning here leaves the bins and ranges of the last preparation, which the query methods
    // then still report.
    if (!state.camera || !state.drawBuffer || state.drawBuffer->getNoTiles() == 0 ||
        !state.drawBuffer->getScreenBuffer().getDepth() || !state.drawBuffer->getColorBuffer().getData())
        return;
    state.prepareLines();
    state.renderTiles();
}

unsigned srLineRasterizer::getSegmentCount(unsigned set) const
{
    return set < mState->setRanges.size() ? mState->setRanges[set].segmentCount : 0u;
}

// Gives pairs of set and segment number in drawing order, copied out so that they outlast the next
// preparation. A tile number out of range gives an empty list.
std::vector<std::pair<unsigned, unsigned>> srLineRasterizer::getTileBin(unsigned tile) const
{
    if (tile >= mState->tileBinRanges.size())
        return {};
    const auto [first, count] = mState->tileBinRanges[tile];
    return std::vector<std::pair<unsigned, unsigned>>(mState->tileBins.begin() + first,
                                                      mState->tileBins.begin() + first + count);
}

srLineRasterizer::tTileRect srLineRasterizer::getSegmentTileRect(unsigned set, unsigned segment) const
{
    const State& state = *mState;
    if (set >= state.setRanges.size() || segment >= state.setRanges[set].segmentCount)
        return {};
    return state.segmentTileRects[state.setRanges[set].firstIndex / 2 + segment];
}

} // namespace sr
