/*
 * Checks srGeometryContouring, which draws outlines and creases into the colour buffer. The
 * fixture's fill() paints a small scene of ids, inverse depths and normals into a new draw buffer;
 * a test hands that buffer and the camera to the contouring, runs it and reads the colours back
 * through drawn(). They are compared with reference(), a plain double-precision version of the
 * same pair tests, with hand-picked pixels, or between the scalar and SSE2 kernels. fill() must
 * run before the other helpers, since they read the buffer it creates.
 */
#include "softrenderer/effects/oxSoftwareRendererPassGeometryContouring.h"
#include "softrenderer/effects/srGeometryContouring.h"
#include "softrenderer/engine/oxSoftwareRenderingContext.h"
#include "softrenderer/raster/srDrawBuffer.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "system/oxSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>

namespace {

using V3 = Wm4::Vector3<float>;

// What a clear to grey 0.5 leaves, as 127.5 is cut to 127 = 0x7F; a pixel without a line keeps it.
constexpr std::uint32_t kLitColor = 0xFF7F7F7Fu;
constexpr std::uint32_t kLineColor = 0xFF000000u;

// Packs a unit normal into two 12-bit fields, x / f above y / f. With t = (1 + z) / 2 and f = 2 *
// sqrt(1 - t), the squares of the two quotients sum to t, from which decoding recovers z as 2 * t
// - 1. The normal (0, 0, -1) gives f = 2 and the word 0x7FF7FF. (0, 0, 1) must not be passed: f
// would be 0.
std::uint32_t encodeNormal12(V3 n)
{
    const float t = (1.0f + n[2]) * 0.5f;
    const float f = 2.0f * std::sqrt(1.0f - t);
    auto field = [](float v) { return std::uint32_t(std::lround(v * 2047.0f + 2047.0f)); };
    return field(n[0] / f) << 12 | field(n[1] / f);
}

// The same mapping with 16 bits a field, centred on 32767, so (0, 0, -1) becomes 0x7FFF7FFF.
std::uint32_t encodeNormal16(V3 n)
{
    const float t = (1.0f + n[2]) * 0.5f;
    const float f = 2.0f * std::sqrt(1.0f - t);
    auto field = [](float v) { return std::uint32_t(std::lround(v * 32767.0f + 32767.0f)); };
    return field(n[0] / f) << 16 | field(n[1] / f);
}

// One pixel as the pair test sees it. The defaults are also what a position outside the grid reads
// as: id 0, hence background.
struct ContourPixel {
    int id = 0;
    double P[3] = {0, 0, 0};
    double n[3] = {0, 0, 0};
    double f[3] = {0, 0, 0};
};

class GeometryContouring : public ::testing::Test {
protected:
    // m00, m30, m11, m31 of the screen-to-view matrix at pixel centres.
    std::array<double, 4> screenToView() const
    {
        const double W = double(buffer->getScreenWidth()), H = double(buffer->getScreenHeight());
        // Vectors are rows here: S takes pixel coordinates to clip space, then the inverse
        // projection takes them on to view space. The scale uses the screen size, not the size
        // padded to whole tiles.
        const double S[4][4] = {
            {2.0 / W, 0, 0, 0}, {0, 2.0 / H, 0, 0}, {0, 0, 1, 0}, {-(1.0 / W + 1.0), -(1.0 / H + 1.0), -1, 1}};
        const Wm4::Matrix4<float>& P = camera.getProjectionInverse();
        auto m = [&](int i, int j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += S[i][k] * double(P[k][j]);
            return sum;
        };
        return {m(0, 0), m(3, 0), m(1, 1), m(3, 1)};
    }

    void SetUp() override
    {
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxSceneGraph();
        camera.SetFrame(V3(0, 0, -10), V3(0, 0, 1), V3(0, 1, 0), V3(0, 0, 1).Cross(V3(0, 1, 0)));
        camera.SetFrustum(50.0f, 1.0f, 1.0f, 50.0f);
        camera.updateMatrices();
    }
    void TearDown() override
    {
        ox::terminateOxSceneGraph();
        ox::terminateOxSystem();
    }

    // Background, a folded object of id 5 (two faces meeting at 45 degrees
    // along x = 0.4 W, the right face nearer at its left edge), a flat object of
    // id 3 beside it, and the screen's right column covered by id 3 too.
    void fill(unsigned width, unsigned height, unsigned tile)
    {
        // A new buffer for each call, so nothing of an earlier scene carries over. The old one is
        // freed here, so a contouring object that was given it must not be run again.
        buffer = std::make_unique<sr::srDrawBuffer>();
        buffer->editScreenBuffer().setContents(0x1F);
        buffer->setTilePixelSize(tile);
        buffer->setScreenSize(width, height);
        buffer->editColorBuffer().clear(Wm4::ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
        sr::srScreenBuffer& screen = buffer->editScreenBuffer();
        const float s45 = std::sqrt(0.5f);
        // The right face is the plane x - z = k through depth 10 at the crease,
        // so neighbours on it are no fold.
        const auto m = screenToView();
        const double crease = double(width * 2 / 5);
        const double k = 10.0 * (crease * m[0] + m[1] - 1.0);
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x) {
                const std::size_t i = buffer->pixelIndex(x, y);
                std::uint32_t id = 0;
                V3 n(0, 0, -1);
                float w = 10.0f;
                // For 30 x 22 this is x 6 to 17 and y 5 to 15, with the crease at x = 12; the flat
                // object beside it takes x 18 to 23 and y 7 to 13.
                if (x >= width / 5 && x < width * 3 / 5 && y >= height / 4 && y < height * 3 / 4) {
                    id = 5;
                    if (x >= width * 2 / 5) {
                        n = V3(s45, 0, -s45);
                        // Solves w * (x * m[0] + m[1]) - w = k for w. At the crease column that
                        // gives back 10, the depth of the left face, so the two faces join without
                        // a step.
                        w = float(k / (double(x) * m[0] + m[1] - 1.0));
                    }
                } else if ((x >= width * 3 / 5 && x < width * 4 / 5 && y >= height / 3 && y < height * 2 / 3) ||
                           x == width - 1) {
                    id = 3;
                    w = 6.0f;
                }
                screen.editPlane(1)[i] = id;
                // The depth plane holds 1 / w, with 0 for background, so larger means nearer.
                screen.editDepth()[i] = id ? 1.0f / w : 0.0f;
                screen.editPlane(3)[i] = encodeNormal12(n);
                screen.editPlane(4)[i] = encodeNormal16(n);
            }
    }

    // The pair tests row-major over the whole padded grid, in double precision.
    std::vector<std::uint32_t> reference(int mode, double threshold) const
    {
        const int T = int(buffer->getTilePixelSize());
        // Pads to whole tiles: 30 x 22 with 4-pixel tiles becomes 32 x 24. The padding is tested
        // too, because a line may fall there.
        const int W = int(buffer->getNoTilesX()) * T, H = int(buffer->getNoTilesY()) * T;
        const auto m = screenToView();
        const double m00 = m[0], m30 = m[1], m11 = m[2], m31 = m[3];
        auto decode = [](double a, double b, double out[3]) {
            const double s = a * a + b * b;
            const double g = 2.0 * std::sqrt(std::max(1.0 - s, 0.0));
            out[0] = g * a;
            out[1] = g * b;
            out[2] = 2 * s - 1;
            const double l = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
            for (int c = 0; c < 3; ++c)
                out[c] /= l;
        };
        auto sample = [&](int x, int y) {
            ContourPixel p;
            if (x < 0 || y < 0 || x >= W || y >= H)
                return p;
            const std::size_t i = buffer->pixelIndex(unsigned(x), unsigned(y));
            const sr::srScreenBuffer& screen = buffer->getScreenBuffer();
            p.id = int(screen.getPlane(1)[i]);
            const double d = screen.getDepth()[i];
            const double t = d != 0 ? 1.0 / d : 0.0;
            p.P[0] = t * (x * m00 + m30);
            p.P[1] = t * (y * m11 + m31);
            p.P[2] = t;
            const std::uint32_t nw = screen.getPlane(3)[i], fw = screen.getPlane(4)[i];
            decode((double((nw >> 12) & 0xFFF) - 2047) / 2047.0, (double(nw & 0xFFF) - 2047) / 2047.0, p.n);
            decode((double(fw >> 16) - 32767) / 32767.0, (double(fw & 0xFFFF) - 32767) / 32767.0, p.f);
            return p;
        };
        auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        std::vector<bool> marks(std::size_t(W) * H, false);
        // Decides which pixel of a neighbouring pair carries the line: 1 stands for p, 2 for q.
        // Different ids put it on the smaller id. In mode 1 equal ids are tested for a crease,
        // where both the 12-bit and the 16-bit normals must disagree. The scene's fold gives a
        // cosine of 0.7071, below 0.8660254, and the line goes to the normal with the larger z:
        // -0.7071 beats -1.
        auto test = [&](int px, int py, int qx, int qy) {
            const ContourPixel p = sample(px, py), q = sample(qx, qy);
            int mark = 0;
            if (p.id == 0 && q.id == 0)
                mark = 0;
            else if (p.id != q.id)
                mark = p.id < q.id ? 1 : 2;
            else if (mode == 1 && std::max(dot(p.n, q.n), dot(p.f, q.f)) < threshold)
                mark = q.f[2] > p.f[2] ? 2 : 1;
            else if (mode == 1) {
                // No crease, so look for a step in depth. D runs from p to q, and the two dot
                // products tell how far it leaves each pixel's own plane. Equal signs and more
                // than 0.08716 of D's length for both mean a step, and the farther pixel gets the
                // line. Along a flat face both are about 0.
                const double D[3] = {q.P[0] - p.P[0], q.P[1] - p.P[1], q.P[2] - p.P[2]};
                const double dp = dot(D, p.f), dq = dot(D, q.f), l = std::sqrt(dot(D, D));
                if (dp * dq >= 0 && std::min(std::fabs(dp), std::fabs(dq)) / l > 0.08716)
                    mark = q.P[2] > p.P[2] ? 2 : 1;
            }
            if (mark == 1 && px >= 0 && py >= 0 && px < W && py < H)
                marks[std::size_t(py) * W + px] = true;
            // Lower bounds are not needed: q is outside on the low side only in pairs where p is
            // outside too, and two ids of 0 have left mark at 0.
            if (mark == 2 && qx < W && qy < H)
                marks[std::size_t(qy) * W + qx] = true;
        };
        for (int y = -1; y < H; ++y)
            for (int x = -1; x < W; ++x) {
                test(x, y, x, y + 1);
                test(x, y, x + 1, y);
            }
        std::vector<std::uint32_t> out(std::size_t(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                out[std::size_t(y) * W + x] = marks[std::size_t(y) * W + x] ? kLineColor : kLitColor;
        return out;
    }

    std::vector<std::uint32_t> drawn() const
    {
        const int T = int(buffer->getTilePixelSize());
        const int W = int(buffer->getNoTilesX()) * T, H = int(buffer->getNoTilesY()) * T;
        const auto* colors = reinterpret_cast<const std::uint32_t*>(buffer->getColorBuffer().getData());
        std::vector<std::uint32_t> out(std::size_t(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                out[std::size_t(y) * W + x] = colors[buffer->pixelIndex(unsigned(x), unsigned(y))];
        return out;
    }

    ox::oxCamera camera;
    std::unique_ptr<sr::srDrawBuffer> buffer;
};

TEST_F(GeometryContouring, MatchesTheRowMajorPairTestsAcrossTileBorders)
{
    struct Row {
        unsigned width, height, tile;
        int mode;
    };
    const Row rows[] = {{30, 22, 4, 0}, {30, 22, 4, 1}, {150, 130, 128, 0}, {150, 130, 128, 1}};
    for (const Row& row : rows) {
        fill(row.width, row.height, row.tile);
        sr::srGeometryContouring contouring;
        contouring.setNoThreads(3);
        contouring.setCamera(&camera);
        contouring.setDrawBuffer(buffer.get());
        contouring.setContouringMode(row.mode);
        contouring.computeContouring();
        const auto expected = reference(row.mode, 0.8660254);
        const auto got = drawn();
        ASSERT_EQ(got.size(), expected.size());
        int lines = 0, creases = 0;
        const int W = int(buffer->getNoTilesX() * row.tile);
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i], expected[i])
                << "T " << row.tile << " mode " << row.mode << " at (" << i % W << ", " << i / W << ")";
            lines += got[i] == kLineColor;
            // The crease line lies on the turned face, whose normal points further away.
            const int y = int(i / W);
            // Counts line pixels in the column of the fold, x = 12 for width 30, within the
            // object's rows. In mode 0 the outline lies on the background around the object, so
            // none falls here and the count must be 0.
            creases += got[i] == kLineColor && int(i % W) == int(row.width * 2 / 5) && y >= int(row.height / 4) &&
                       y < int(row.height * 3 / 4);
        }
        EXPECT_GT(lines, 20);
        if (row.mode == 1)
            EXPECT_GT(creases, 2) << "T " << row.tile;
        else
            EXPECT_EQ(creases, 0) << "T " << row.tile;
        // The screen's last column is covered: nothing beyond the border marks it.
        EXPECT_EQ(got[std::size_t(row.height / 2) * W + row.width - 1], kLitColor);
    }
}

TEST_F(GeometryContouring, OutlinesLieOnTheBackgroundAndTheSmallerId)
{
    fill(30, 22, 4);
    sr::srGeometryContouring contouring;
    contouring.setCamera(&camera);
    contouring.setDrawBuffer(buffer.get());
    contouring.setContouringMode(0);
    contouring.computeContouring();
    const auto got = drawn();
    const int W = 32;
    // Left of object 5 (x from 6): the background pixel x = 5 carries the line.
    EXPECT_EQ(got[std::size_t(10) * W + 5], kLineColor);
    EXPECT_EQ(got[std::size_t(10) * W + 6], kLitColor);
    // Between 5 (up to x = 17) and 3 (from x = 18): on object 3.
    EXPECT_EQ(got[std::size_t(10) * W + 18], kLineColor);
    EXPECT_EQ(got[std::size_t(10) * W + 17], kLitColor);
}

TEST_F(GeometryContouring, FeaturesColourAndRenderingModeTwo)
{
    fill(30, 22, 4);
    sr::srGeometryContouring contouring;
    contouring.setCamera(&camera);
    contouring.setDrawBuffer(buffer.get());
    contouring.setContouringMode(0);
    contouring.setFeaturesColor(Wm4::ColorRGB(1.0f, 0.5f, 0.0f));
    contouring.computeContouring();
    // Red sits in bits 16 to 23, then green, where 127.5 is cut to 0x7F, then blue.
    EXPECT_EQ(drawn()[std::size_t(10) * 32 + 5], 0xFFFF7F00u);

    fill(30, 22, 4);
    ox::oxSoftwareRenderingContext context(nullptr);
    sr::srDrawBuffer* own = context.drawBuffer;
    context.drawBuffer = buffer.get();
    context.camera = &camera;
    ox::oxSoftwareRendererPassGeometryContouring pass("standard");
    pass.setContouringMode(2);
    pass.setCurrentContext(&context);
    pass.run();
    context.drawBuffer = own;
    for (std::uint32_t color : drawn())
        ASSERT_EQ(color, kLitColor);
}

TEST_F(GeometryContouring, SseAndScalarPathsMarkTheSamePixels)
{
    // Blocks of random ids (negative ones among them), random depths and
    // random normal words, under both cameras and both modes: the SSE2 path
    // and its scalar reference must write the same colour words.
    std::mt19937 random(5);
    const std::uint32_t ids[] = {0, 0, 1, 2, 7, 0x80000001u};
    std::uniform_real_distribution<float> depthOf(0.05f, 0.2f);
    for (bool perspective : {true, false})
        for (unsigned tile : {4u, 16u, 128u})
            for (int mode : {0, 1}) {
                camera.setPerspective(perspective);
                camera.updateMatrices();
                fill(150, 70, tile);
                sr::srScreenBuffer& screen = buffer->editScreenBuffer();
                for (unsigned y = 0; y < 70; ++y)
                    for (unsigned x = 0; x < 150; ++x) {
                        if ((x / 5 + y / 3) % 4 == 0)
                            continue; // keep some of the folded object
                        const std::size_t i = buffer->pixelIndex(x, y);
                        const std::uint32_t id = ids[((x / 3) * 7 + (y / 4) * 13 + random() % 2) % 6];
                        screen.editPlane(1)[i] = id;
                        screen.editDepth()[i] = id ? depthOf(random) : 0.0f;
                        // Mostly close normals, so that creases and folds both occur.
                        const std::uint32_t jitter = random() % 64;
                        screen.editPlane(3)[i] = random() % 4 ? 0x7FF7FFu + jitter : random() & 0xFFFFFFu;
                        screen.editPlane(4)[i] = random() % 4 ? 0x7FFF7FFFu + jitter * 40 : std::uint32_t(random());
                    }
                std::vector<std::uint32_t> expected;
                // Scalar has to come first: it fills expected, and the SSE2 run, finding it
                // filled, is compared with it.
                for (auto path : {sr::srGeometryContouring::eScalarKernels, sr::srGeometryContouring::eSSE2Kernels}) {
                    // Undoes the lines of the previous run. The ids, depths and normals are not
                    // refilled, so both paths start from the same scene.
                    buffer->editColorBuffer().clear(Wm4::ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
                    sr::srGeometryContouring contouring;
                    contouring.setNoThreads(2);
                    contouring.setKernelPath(path);
                    contouring.setCamera(&camera);
                    contouring.setDrawBuffer(buffer.get());
                    contouring.setContouringMode(mode);
                    contouring.computeContouring();
                    const auto got = drawn();
                    if (expected.empty()) {
                        expected = got;
                        // Guards against two results without lines, which would agree trivially.
                        EXPECT_GT(std::count(got.begin(), got.end(), kLineColor), 500);
                        continue;
                    }
                    for (std::size_t i = 0; i < got.size(); ++i)
                        ASSERT_EQ(got[i], expected[i]) << "T " << tile << " mode " << mode << " pixel " << i
                                                       << (perspective ? " perspective" : " parallel");
                }
            }
}

} // namespace
