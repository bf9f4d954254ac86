/*
 * Prepares the context's buffers for one sub-frame. run() takes the viewport size for the draw
 * buffers and the context size for the frame and accumulation buffers, picks the sample offset
 * from frameIndex, then clears what the rasteriser will write. It has to run before rasterisation,
 * which reads subPixelOffset and draws into the cleared planes.
 */
#include "softrenderer/engine/oxSoftwareRendererPassInitDrawBuffers.h"

#include "softrenderer/engine/oxSoftwareRenderingContext.h"
#include "softrenderer/raster/srColorBuffer.h"
#include "softrenderer/raster/srDrawBuffer.h"

#include "scenegraph/engine/oxEngineInterface.h"

#include <algorithm>
#include <bit>

namespace ox {

namespace {

// Offsets in grid steps, which GetJitter turns and scales about the pixel centre: {1, 0} lands at
// about (0.81, 0.65).
constexpr float kRotatedGrid[20][2] = {{1, 0},      {-1, 0},     {0, 1},     {0, -1},     {1, -0.5f},
                                       {-1, 0.5f},  {0.5f, 1},   {-0.5f, -1}, {0.5f, 0.5f}, {-0.5f, -0.5f},
                                       {1.5f, 0.5f}, {-1.5f, -0.5f}, {-0.5f, 1.5f}, {0.5f, -1.5f}, {1, 0.5f},
                                       {-1, -0.5f}, {0.5f, -1},  {-0.5f, 1},  {0.5f, -0.5f}, {-0.5f, 0.5f}};
// The quadrant each base-4 digit selects; digits 0 and 1 are diagonal opposites, as are 2 and 3,
// so such neighbouring sub-frames sample far apart.
constexpr float kDigits[4][2] = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};

// A negative size from the engine counts as empty.
unsigned sizeOf(int value)
{
    return value > 0 ? unsigned(value) : 0u;
}

// A buffer given a new size holds whatever memory it got: it is cleared, so
// no pixel the passes never write (outside the viewport) is shown or averaged.
void resizeCleared(sr::srColorBuffer& buffer, unsigned width, unsigned height)
{
    // An unchanged size keeps the contents, which the running average in the accumulation buffer
    // depends on between sub-frames.
    if (buffer.getBufferWidth() == width && buffer.getBufferHeight() == height)
        return;
    buffer.resize(width, height);
    buffer.clear();
}

} // namespace

oxSoftwareRendererPassInitDrawBuffers::oxSoftwareRendererPassInitDrawBuffers(const std::string& name)
    : oxSoftwareRendererPass(name)
{}

oxSoftwareRendererPassInitDrawBuffers::~oxSoftwareRendererPassInitDrawBuffers() = default;

Wm4::Vector2<float> oxSoftwareRendererPassInitDrawBuffers::GetJitter(unsigned n, unsigned count)
{
    // Past this test count is at least 2, so count - 1 below is never zero.
    if (n == 0 || n >= count)
        return Wm4::Vector2<float>(0.5f, 0.5f);
    unsigned k = n - 1;
    float x = 0.0f;
    float y = 0.0f;
    if (count == 25) {
        // k reaches 23 for 25 sub-frames, so the modulo keeps it inside the 20 entries.
        const float* offset = kRotatedGrid[k % 20];
        x = 0.30983868f * offset[0] - 0.15491934f * offset[1] + 0.5f;
        y = 0.15491934f * offset[0] + 0.30983868f * offset[1] + 0.5f;
        if (x < 0.0f)
            x += 1.0f;
        if (y < 0.0f)
            y += 1.0f;
    } else {
        // The pixel is split into s by s cells, s * s being the first power of four not below
        // count - 1. For count 9, m is 8, the exponent 3 is rounded up to 4 and s is 4; samples
        // start half a cell in, at 0.125.
        unsigned m = std::bit_ceil(count - 1);
        unsigned exponent = unsigned(std::countr_zero(m));
        if (exponent % 2 == 1)
            ++exponent;
        const float s = float(1u << (exponent / 2));
        x = y = 0.5f / s;
        float f = 0.5f;
        while (k > 0) {
            const unsigned digit = k % 4;
            x += f * kDigits[digit][0];
            y += f * kDigits[digit][1];
            f *= 0.5f;
            k /= 4;
        }
        // Moves the pattern by half a pixel, and the wrap below brings it back under 1: with count
        // 17, sub-frame 1 gets 0.625 and sub-frame 2 goes from 0.625 to 1.125 and then 0.125.
        x += 0.5f;
        y += 0.5f;
    }
    if (x >= 1.0f)
        x -= 1.0f;
    if (y >= 1.0f)
        y -= 1.0f;
    return Wm4::Vector2<float>(x, y);
}

void oxSoftwareRendererPassInitDrawBuffers::run()
{
    if (!context || !context->mEngine || !context->drawBuffer || !context->frameBuffer ||
        !context->accumulationBuffer)
        return;
    int vw = 0, vh = 0, cw = 0, ch = 0;
    context->mEngine->getViewport(vw, vh);
    context->mEngine->getContextSize(cw, ch);
    sr::srDrawBuffer& draw = *context->drawBuffer;
    draw.setScreenSize(sizeOf(vw), sizeOf(vh));
    resizeCleared(*context->frameBuffer, sizeOf(cw), sizeOf(ch));
    if (context->accumulate) {
        sr::srColorBuffer& accumulation = *context->accumulationBuffer;
        if (accumulation.getBufferWidth() != sizeOf(cw) || accumulation.getBufferHeight() != sizeOf(ch)) {
            // The old average does not fit the new size. The index must be reset before GetJitter
            // reads it, so that the restarted average begins at the pixel centre.
            context->frameIndex = 0;
            resizeCleared(accumulation, sizeOf(cw), sizeOf(ch));
        }
        context->subPixelOffset = GetJitter(context->frameIndex, context->frameCount);
    }
    const Wm4::ColorRGBA& background = context->backgroundColor;
    const float alpha = background.A();
    const Wm4::ColorRGBA premultiplied(background.R() * alpha, background.G() * alpha, background.B() * alpha, alpha);
    draw.editScreenBuffer().clearBuffers(sr::srScreenBuffer::eDepth | sr::srScreenBuffer::eObjectId);
    draw.editColorBuffer().clear(premultiplied);
    draw.clearTileHierarchies();
    if (sr::srDrawBuffer* ghost = context->ghostDrawBuffer) {
        ghost->setScreenSize(sizeOf(vw), sizeOf(vh));
        ghost->editScreenBuffer().clearBuffers(sr::srScreenBuffer::eDepth);
        ghost->editColorBuffer().clear(background);
        ghost->clearTileHierarchies();
    }
}

} // namespace ox
