// The rectangle the lighting and edges are cut to, found the two ways a
// frame can find it, over the same frame: the scene depth read back and
// scanned (the anchor: what each frame did before), and the bound of the
// drawn items' world boxes projected on the view (what it does now). The
// frame: 10,000 boxes of the benchmarks' box grid, drawn into a packed
// depth-stencil target with a colour target at 1600 x 1000, the camera
// orbiting the grid, and a small model (the grid's 25 boxes of one row) seen
// from the same orbit. Median ms per frame over 60 frames after a warm-up:
//   "frame_read_ms"  draw, read back and scan, finish;
//   "frame_bound_ms" draw, bound, finish: the bound runs while the GPU still
//                    draws;
//   "read_ms", "bound_ms" each alone after the draws have finished;
//   "ratio" = frame_bound_ms / frame_read_ms; "area_read", "area_bound": the
//   share of the view each rectangle covers (the bound's cost in pixels).
// Run under xvfb-run -a -s "-screen 0 1600x1000x24"; LP_NUM_THREADS is 4
// unless the environment sets it.
#include "rendering/bench/oxBenchBoxScene.h"
#include "rendering/device/oxSurfaceRectangle.h"
#include "rendering/testsupport/oxTestGLContext.h"

#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxScene.h"

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;
constexpr int kFrames = 60;
constexpr int kWarmUp = 5;
constexpr float kAspect = float(kWidth) / float(kHeight);

using Vec3 = Wm4::Vector3<float>;

// Triangles of each box's world box, world coordinates, 36 vertices a box.
std::vector<float> boxTriangles(const std::vector<const ox::oxBoundingVolume*>& boxes)
{
    static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                     {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    std::vector<float> out;
    out.reserve(boxes.size() * 36 * 3);
    for (const ox::oxBoundingVolume* box : boxes) {
        const Vec3 low = box->getCenter() - box->getExtent();
        const Vec3 high = box->getCenter() + box->getExtent();
        const auto corner = [&](int c) {
            return Vec3((c & 1) ? high.X() : low.X(), (c & 2) ? high.Y() : low.Y(), (c & 4) ? high.Z() : low.Z());
        };
        for (const auto& face : kFaces)
            for (int v : {0, 1, 2, 0, 2, 3}) {
                const Vec3 p = corner(face[v]);
                out.insert(out.end(), {p.X(), p.Y(), p.Z()});
            }
    }
    return out;
}

struct Target {
    GLuint frame = 0, colour = 0, depth = 0;
    bool make()
    {
        glGenFramebuffers(1, &frame);
        glBindFramebuffer(GL_FRAMEBUFFER, frame);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~Target()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(1, &depth);
        glDeleteRenderbuffers(1, &colour);
        glDeleteFramebuffers(1, &frame);
    }
};

double area(const ox::oxSurfaceRectangle& r)
{
    return r.empty() ? 0.0 : double(r.width) * double(r.height) / (double(kWidth) * double(kHeight));
}

void surfaceRectangleBench(benchmark::State& state, bool smallModel)
{
    setenv("LP_NUM_THREADS", "4", 0);
    std::string error;
    if (!ox::test::oxTestGLContext::makeCurrent(error)) {
        state.SkipWithError(("no GL context: " + error).c_str());
        return;
    }
    ox::initializeOxSceneGraph();
    {
        const ox::bench::BoxGridScene grid = ox::bench::makeBoxGridScene({});
        std::vector<const ox::oxBoundingVolume*> boxes;
        for (std::size_t i = 0; i < grid.boxes.size(); ++i)
            if (!smallModel || i < std::size_t(grid.settings.columns))
                boxes.push_back(&grid.boxes[i]->getWorldBound());
        const std::vector<float> triangles = boxTriangles(boxes);
        Target target;
        GLuint vertices = 0;
        glGenBuffers(1, &vertices);
        glBindBuffer(GL_ARRAY_BUFFER, vertices);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(triangles.size() * sizeof(float)), triangles.data(), GL_STATIC_DRAW);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        if (!target.make()) {
            state.SkipWithError("incomplete target");
        } else {
            ox::oxCamera camera;
            glViewport(0, 0, kWidth, kHeight);
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_CULL_FACE);
            glColor4f(0.8f, 0.4f, 0.1f, 1.0f);
            const auto draw = [&](int frame) {
                ox::bench::orbitCamera(camera, grid, frame, kFrames, kAspect);
                glMatrixMode(GL_PROJECTION);
                glLoadMatrixf(static_cast<const float*>(camera.getViewProjection()));
                glMatrixMode(GL_MODELVIEW);
                glLoadIdentity();
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
                glDrawArrays(GL_TRIANGLES, 0, GLsizei(triangles.size() / 3));
            };
            ox::oxSurfaceRectangle read;
            ox::oxSurfaceRectangle bounded;
            const auto bound = [&] {
                ox::oxSurfaceBound b(camera.getViewProjection(), kWidth, kHeight);
                for (const ox::oxBoundingVolume* box : boxes)
                    if (!b.add(box->getCenter() - box->getExtent(), box->getCenter() + box->getExtent()))
                        break;
                bounded = b.rectangle();
            };
            const auto readBack = [&] {
                if (!ox::ReadSurfaceRectangle(kWidth, kHeight, read))
                    read = {};
            };
            const double frameRead = ox::bench::medianFrameMilliseconds(
                [&](int frame) {
                    draw(frame);
                    readBack();
                    glFinish();
                },
                kWarmUp, kFrames);
            const double frameBound = ox::bench::medianFrameMilliseconds(
                [&](int frame) {
                    draw(frame);
                    bound();
                    glFinish();
                },
                kWarmUp, kFrames);
            std::vector<double> readTimes;
            std::vector<double> boundTimes;
            double readArea = 0.0;
            double boundArea = 0.0;
            bool holds = true;
            for (int frame = 0; frame < kFrames; ++frame) {
                draw(frame);
                glFinish();
                auto start = std::chrono::steady_clock::now();
                readBack();
                readTimes.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                start = std::chrono::steady_clock::now();
                bound();
                boundTimes.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                readArea += area(read) / kFrames;
                boundArea += area(bounded) / kFrames;
                holds = holds && (read.empty() || (read.x >= bounded.x && read.y >= bounded.y &&
                                                   read.x + read.width <= bounded.x + bounded.width &&
                                                   read.y + read.height <= bounded.y + bounded.height));
            }
            const auto median = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            };
            for (auto _ : state) {
                state.counters["frame_read_ms"] = frameRead;
                state.counters["frame_bound_ms"] = frameBound;
                state.counters["read_ms"] = median(readTimes);
                state.counters["bound_ms"] = median(boundTimes);
                state.counters["ratio"] = frameRead > 0.0 ? frameBound / frameRead : 0.0;
                state.counters["area_read"] = readArea;
                state.counters["area_bound"] = boundArea;
                state.counters["boxes"] = double(boxes.size());
            }
            // The bound is only worth its figures if it holds what was drawn.
            if (!holds)
                state.SkipWithError("the bound missed drawn pixels");
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDeleteBuffers(1, &vertices);
    }
    ox::terminateOxSceneGraph();
}

} // namespace

BENCHMARK_CAPTURE(surfaceRectangleBench, box_grid_10000, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(surfaceRectangleBench, one_row_of_25, true)->Iterations(1)->Unit(benchmark::kMillisecond);
