#include "softrenderer/lines/srLineRasterizer.h"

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

constexpr float kUnbounded = 2147479552.0f;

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

bool isTranslucent(const srLineRasterizer::tGenericLineSet& set)
{
    const ox::oxAttributes& attributes = set.vertexBuffer->GetAttributes();
    if (attributes.HasColor(0))
        return attributes.GetColorChannels(0) == 4;
    return (set.color >> 24) < 255;
}

} // namespace

struct srLineRasterizer::State {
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
    float ditherPattern[4][4] = {};

    void prepareLines();
    void renderTiles();
    void drawSegment(unsigned set, unsigned segment, unsigned tile);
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
            const float grow = set.width * 0.70710677f;
            // NaN bounds (a vertex on the eye plane) fall to the clamp's far side.
            auto toTile = [&](float v) {
                const float clamped = std::clamp(std::isnan(v) ? -kUnbounded : v, -kUnbounded, kUnbounded);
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
    for (unsigned tile = 0; tile < tileBinRanges.size(); ++tile) {
        const auto [first, count] = tileBinRanges[tile];
        for (unsigned e = first; e < first + count; ++e)
            drawSegment(tileBins[e].first, tileBins[e].second, tile);
    }
}

void srLineRasterizer::State::drawSegment(unsigned setIndex, unsigned segment, unsigned tile)
{
    const tGenericLineSet& set = lineSets[setIndex];
    const tSetRange& range = setRanges[setIndex];
    srDrawBuffer& buffer = *drawBuffer;
    const bool perspective = camera->isPerspective();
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
    float a, b, e0, c, d, e2;
    if (lengthSquared > 0.0f) {
        const float length = std::sqrt(lengthSquared);
        a = dx / lengthSquared;
        b = dy / lengthSquared;
        e0 = -(a * Sx + b * Sy);
        c = dy / (length * width);
        d = -dx / (length * width);
        e2 = 0.5f - (c * Sx + d * Sy);
    } else {
        a = 1.0f / width;
        b = 0.0f;
        e0 = 0.5f - Sx / width;
        c = 0.0f;
        d = 1.0f / width;
        e2 = 0.5f - Sy / width;
    }
    float K = 1.0f;
    float depthStep = D[E] - D[S];
    float alphaStep = vertexAlpha[E] * D[E] - vertexAlpha[S] * D[S];
    if (behind) {
        a = -a;
        b = -b;
        e0 = -e0;
        K = kUnbounded;
        depthStep = -depthStep;
        alphaStep = -alphaStep;
    }
    const float parallelAlphaStep = vertexAlpha[E] - vertexAlpha[S];

    // Kernel choice: mode 0 without dashes is mode 1; mode 0 never tests alpha.
    const bool dashed = set.dashLength > 0.0f;
    int mode = set.depthMode;
    if (mode != eDashWhenHidden && mode != eDepthTested && mode != eAlwaysVisible)
        mode = eDepthTested;
    if (mode == eDashWhenHidden && !dashed)
        mode = eDepthTested;
    const bool translucent = mode != eDashWhenHidden && isTranslucent(set);

    // The dash phase follows the projection of the screen centre onto the
    // segment's axis, so collinear segments share their dashes.
    float g = 0.0f, t = 0.0f;
    int bit = 0;
    if (dashed) {
        g = lengthSquared > 0.0f ? std::sqrt(lengthSquared) / (2.0f * set.dashLength) : 1.0f / (2.0f * set.dashLength);
        const float W = float(buffer.getScreenWidth()), H = float(buffer.getScreenHeight());
        const float diagonal = std::sqrt(W * W + H * H);
        const unsigned n = unsigned(std::min(diagonal * (1.0f / (2.0f * set.dashLength)), 1e9f));
        const unsigned P = n == 0 ? 0u : std::bit_ceil(n);
        const int L = P == 0 ? 0 : std::countr_zero(P);
        const float sc = a * float(buffer.getScreenWidth() / 2) + b * float(buffer.getScreenHeight() / 2) + e0;
        t = float(P + P / 2) - g * sc;
        bit = std::clamp(22 - L, 0, 31);
    }

    const unsigned T = buffer.getTilePixelSize();
    const unsigned columns = buffer.getNoTilesX();
    const unsigned x0 = (tile % columns) * T, y0 = (tile / columns) * T;
    const float* depth = buffer.getScreenBuffer().getDepth() + std::size_t(tile) * T * T;
    auto* color = reinterpret_cast<std::uint32_t*>(buffer.editColorBuffer().editData()) + std::size_t(tile) * T * T;
    const std::uint32_t pixel = set.color | 0xFF000000u;
    // Only the pixels of the tile that the segment's widened box reaches are
    // visited; the edge tests decide each of them.
    unsigned xBegin = 0, xEnd = T, yBegin = 0, yEnd = T;
    if (!behind) {
        const float grow = width * 0.70710677f + 1.0f;
        const float bounds[4] = {std::min(Sx, Sx + dx) - grow, std::max(Sx, Sx + dx) + grow,
                                 std::min(Sy, Sy + dy) - grow, std::max(Sy, Sy + dy) + grow};
        auto local = [T](float v, unsigned origin) {
            // NaN (an end on the eye plane) gives 0, never a conversion of NaN.
            const float offset = v - float(origin);
            return unsigned(offset > 0.0f ? std::min(offset, float(T)) : 0.0f);
        };
        xBegin = local(bounds[0], x0);
        xEnd = local(bounds[1] + 1.0f, x0);
        yBegin = local(bounds[2], y0);
        yEnd = local(bounds[3] + 1.0f, y0);
    }
    for (unsigned y = yBegin; y < yEnd; ++y) {
        // The columns of this row where the edge values can be in range: a
        // diagonal segment covers a thin band of its box. The band is widened
        // by two pixels, so the edge tests below still decide every pixel.
        const double py = double(y0 + y);
        double lo = double(x0 + xBegin), hi = double(x0 + xEnd) - 1.0;
        auto clampTo = [&](double coefficient, double constant, double low, double high) {
            if (coefficient == 0.0) {
                if (!std::isnan(constant) && !(constant >= low - 1e-3 && constant <= high + 1e-3))
                    hi = lo - 1.0;
                return;
            }
            double from = (low - constant) / coefficient, to = (high - constant) / coefficient;
            if (from > to)
                std::swap(from, to);
            lo = std::max(lo, from - 2.0);
            hi = std::min(hi, to + 2.0);
        };
        clampTo(double(a), double(b) * py + double(e0), 0.0, double(K));
        clampTo(double(c), double(d) * py + double(e2), 0.0, 1.0);
        // NaN bounds (an end on the eye plane) keep the whole row.
        if (!(hi >= lo) && !(std::isnan(lo) || std::isnan(hi)))
            continue;
        const unsigned rowBegin = std::isnan(lo) ? xBegin : unsigned(std::max(lo - double(x0), double(xBegin)));
        const unsigned rowEnd =
            std::isnan(hi) ? xEnd : unsigned(std::min(std::floor(hi - double(x0)) + 1.0, double(xEnd)));
        for (unsigned x = rowBegin; x < rowEnd; ++x) {
            const float px = float(x0 + x), py = float(y0 + y);
            const float s = a * px + b * py + e0;
            const float q = c * px + d * py + e2;
            if (std::signbit(s) || std::signbit(K - s) || std::signbit(q) || std::signbit(1.0f - q))
                continue;
            const unsigned m = srMorton(x, y);
            const float z = D[S] + s * depthStep;
            const float key = perspective ? z : 1.0f / z;
            const bool front = key > depth[m];
            bool inDash = true;
            if (dashed) {
                const float v = g * s + t;
                std::uint32_t bits;
                std::memcpy(&bits, &v, sizeof bits);
                inDash = ((bits >> bit) & 1u) != 0;
            }
            bool write;
            if (set.depthMode == eDashWhenHidden && mode == eDashWhenHidden)
                write = front || inDash;
            else
                write = (mode == eAlwaysVisible || front) && inDash;
            if (write && translucent) {
                const float alpha =
                    perspective ? (vertexAlpha[S] * D[S] + s * alphaStep) / z : vertexAlpha[S] + s * parallelAlphaStep;
                write = !(alpha - ditherPattern[(m / 4) % 4][m % 4] < 0.0f);
            }
            if (write)
                color[m] = pixel;
        }
    }
}

srLineRasterizer::srLineRasterizer() : mState(std::make_unique<State>())
{}

srLineRasterizer::~srLineRasterizer() = default;

void srLineRasterizer::setCurrentLines(const std::vector<tGenericLineSet>& sets)
{
    mState->lineSets = sets;
}

void srLineRasterizer::setNoThreads(unsigned n)
{
    mState->threadCount = std::max(n, 1u);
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
