#include "softrenderer/effects/srGeometryContouring.h"

#include "softrenderer/raster/srDrawBuffer.h"
#include "softrenderer/raster/srThreadPool.h"

#include "scenegraph/camera/oxCamera.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sr {

namespace {

struct tSample;

struct tContouringJob {
    const srDrawBuffer* buffer;
    // One block of samples per worker.
    std::vector<std::vector<tSample>>* scratch;
    std::uint32_t* colorData;
    std::uint32_t color;
    int mode;
    float threshold;
    bool perspective;
    float m00, m30, m11, m31, m22, m32;
};

// What the pair tests read of one pixel; a pixel beyond the tile grid has id
// 0 and no geometry.
struct tSample {
    std::int32_t id = 0;
    float P[3] = {0, 0, 0};
    float n[3] = {0, 0, 0};
    float f[3] = {0, 0, 0};
};

void lambertDecode(float a, float b, float out[3])
{
    const float s = a * a + b * b;
    const float g = 2.0f * std::sqrt(std::max(1.0f - s, 0.0f));
    out[0] = g * a;
    out[1] = g * b;
    out[2] = 2.0f * s - 1.0f;
    const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (length > 0.0f)
        for (int c = 0; c < 3; ++c)
            out[c] /= length;
}

tSample readSample(const tContouringJob& job, int x, int y)
{
    tSample sample;
    const srDrawBuffer& buffer = *job.buffer;
    const int T = int(buffer.getTilePixelSize());
    if (x < 0 || y < 0 || x >= int(buffer.getNoTilesX()) * T || y >= int(buffer.getNoTilesY()) * T)
        return sample;
    const std::size_t index = buffer.pixelIndex(unsigned(x), unsigned(y));
    const srScreenBuffer& screen = buffer.getScreenBuffer();
    sample.id = std::int32_t(screen.getPlane(1)[index]);
    if (job.mode != 1)
        return sample;
    const float depth = screen.getDepth()[index];
    const float t = depth != 0.0f ? 1.0f / depth : 0.0f;
    if (job.perspective) {
        sample.P[0] = t * (float(x) * job.m00 + job.m30);
        sample.P[1] = t * (float(y) * job.m11 + job.m31);
        sample.P[2] = t;
    } else {
        sample.P[0] = float(x) * job.m00 + job.m30;
        sample.P[1] = float(y) * job.m11 + job.m31;
        sample.P[2] = t * job.m22 + job.m32;
    }
    const std::uint32_t normal = screen.getPlane(3)[index];
    lambertDecode((float((normal >> 12) & 0xFFF) - 2047.0f) * 0.000488519785f,
                  (float(normal & 0xFFF) - 2047.0f) * 0.000488519785f, sample.n);
    const std::uint32_t face = screen.getPlane(4)[index];
    lambertDecode((float(face >> 16) - 32767.0f) * 3.05185094e-05f, (float(face & 0xFFFF) - 32767.0f) * 3.05185094e-05f,
                  sample.f);
    return sample;
}

float dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Which of the pair (p below or left, q above or right) carries the line: 0
// neither, 1 p, 2 q.
int pairMark(const tContouringJob& job, const tSample& p, const tSample& q)
{
    if (p.id == 0 && q.id == 0)
        return 0;
    if (p.id != q.id)
        return p.id < q.id ? 1 : 2;
    if (job.mode != 1)
        return 0;
    if (std::max(dot(p.n, q.n), dot(p.f, q.f)) < job.threshold)
        return q.f[2] > p.f[2] ? 2 : 1;
    const float D[3] = {q.P[0] - p.P[0], q.P[1] - p.P[1], q.P[2] - p.P[2]};
    const float dp = dot(D, p.f);
    const float dq = dot(D, q.f);
    const float length = std::sqrt(dot(D, D));
    if (length > 0.0f && dp * dq >= 0.0f && std::min(std::fabs(dp), std::fabs(dq)) / length > 0.08716f)
        return q.P[2] > p.P[2] ? 2 : 1;
    return 0;
}

// The tile's pixels and a one-pixel frame around them are decoded once into
// the worker's scratch, then every pair touching a tile pixel is tested.
void contourTile(unsigned tile, unsigned thread, const tContouringJob& job)
{
    const srDrawBuffer& buffer = *job.buffer;
    const int T = int(buffer.getTilePixelSize());
    const int tilesX = int(buffer.getNoTilesX());
    const int x0 = (int(tile) % tilesX) * T;
    const int y0 = (int(tile) / tilesX) * T;
    const int side = T + 2;
    std::vector<tSample>& samples = (*job.scratch)[thread];
    samples.resize(std::size_t(side) * side);
    for (int y = -1; y <= T; ++y)
        for (int x = -1; x <= T; ++x) {
            // The frame's corners are never paired.
            if ((x < 0 || x == T) && (y < 0 || y == T))
                continue;
            samples[std::size_t(y + 1) * side + (x + 1)] = readSample(job, x0 + x, y0 + y);
        }
    auto at = [&](int x, int y) -> const tSample& { return samples[std::size_t(y + 1) * side + (x + 1)]; };
    // A pair across a tile border is tested by both tiles, each keeping its own mark.
    for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x) {
            const tSample& self = at(x, y);
            const bool marked = pairMark(job, self, at(x, y + 1)) == 1 || pairMark(job, at(x, y - 1), self) == 2 ||
                                pairMark(job, self, at(x + 1, y)) == 1 || pairMark(job, at(x - 1, y), self) == 2;
            if (marked)
                job.colorData[buffer.pixelIndex(unsigned(x0 + x), unsigned(y0 + y))] = job.color;
        }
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
    std::vector<std::vector<tSample>> scratch;
    const ox::oxCamera* camera = nullptr;
    Wm4::Vector2<float> subPixelOffset{0.5f, 0.5f};
    int mode = 1;
    float threshold = 0.8660254f;
};

srGeometryContouring::srGeometryContouring()
    : mState(std::make_unique<State>())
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

unsigned srGeometryContouring::getNoThreads() const
{
    return mState->threadCount;
}

void srGeometryContouring::computeContouring()
{
    State& state = *mState;
    srDrawBuffer* buffer = state.drawBuffer;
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
    job.perspective = state.camera->isPerspective();
    const float W = float(buffer->getScreenWidth());
    const float H = float(buffer->getScreenHeight());
    const float ox = state.subPixelOffset[0];
    const float oy = state.subPixelOffset[1];
    const Wm4::Matrix4<float> toClip(2.0f / W, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f / H, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                                     -(2.0f * ox / W + 1.0f), -(2.0f * oy / H + 1.0f), -1.0f, 1.0f);
    const Wm4::Matrix4<float> M = toClip * state.camera->getProjectionInverse();
    job.m00 = M[0][0];
    job.m30 = M[3][0];
    job.m11 = M[1][1];
    job.m31 = M[3][1];
    job.m22 = M[2][2];
    job.m32 = M[3][2];
    state.pool.setJobsData(buffer->getNoTiles(), &job);
    state.pool.start();
}

} // namespace sr
