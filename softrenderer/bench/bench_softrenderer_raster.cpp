// The tiled rasteriser against Mesa llvmpipe drawing the same triangles
// (OpenGL 3.3 core over EGL surfaceless, depth test, a flat id shader,
// glFinish), at 1920 x 1080, T = 128, with LP_NUM_THREADS equal to our
// thread count, on 1, 2 and all threads:
//   (a) a 1M-triangle mesh in full view,
//   (b) that mesh instanced 100 times behind an occluding wall,
//   (c) 2M sub-pixel triangles.
// Each frame of ours clears the depth and id planes and the tile pyramids,
// as the engine does, then draws; llvmpipe clears and draws. llvmpipe runs in
// a child process per thread count, since it reads LP_NUM_THREADS once.
// Counters: median ms per frame ("ours_ms_<n>", "llvmpipe_ms_<n>") and our
// time over llvmpipe's ("ratio_<n>"). Goals: (a) and (c) within 2x of
// llvmpipe, (b) at least 5x faster.
#define GL_GLEXT_PROTOTYPES 1
#include "softrenderer/engine/srSceneHierarchy.h"
#include "softrenderer/engine/srSourceModelTables.h"
#include "softrenderer/raster/srDrawBuffer.h"
#include "softrenderer/raster/srRasterizer.h"
#include "softrenderer/raster/srThreadPool.h"

#include "addons/bvh/oxGenericBVHBuilder.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/math/oxGenericTransformation.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Vec3 = Wm4::Vector3<float>;
constexpr unsigned kWidth = 1920, kHeight = 1080;
constexpr int kFrames = 7;

struct LibraryGuard {
    LibraryGuard() { ox::initializeOxSceneGraph(); }
    ~LibraryGuard() { ox::terminateOxSceneGraph(); }
};

// One mesh placed at several offsets.
struct BenchScene {
    std::vector<Vec3> positions;
    std::vector<int> indices;
    std::vector<Vec3> offsets;
    // A second mesh drawn once at the origin (the wall), may be empty.
    std::vector<Vec3> wallPositions;
    std::vector<int> wallIndices;
    std::size_t triangles() const
    {
        return indices.size() / 3 * offsets.size() + wallIndices.size() / 3;
    }
};

void gridMesh(std::vector<Vec3>& positions, std::vector<int>& indices, unsigned nx, unsigned ny,
              const std::function<Vec3(float, float)>& at)
{
    positions.clear();
    indices.clear();
    for (unsigned j = 0; j <= ny; ++j)
        for (unsigned i = 0; i <= nx; ++i)
            positions.push_back(at(float(i) / float(nx), float(j) / float(ny)));
    for (unsigned j = 0; j < ny; ++j)
        for (unsigned i = 0; i < nx; ++i) {
            const int a = int(j * (nx + 1) + i), b = a + 1, c = a + int(nx + 1), d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
}

// A bumpy sphere of 2 * rings * segments triangles, radius about 1.
void bumpySphere(std::vector<Vec3>& positions, std::vector<int>& indices, unsigned rings, unsigned segments)
{
    gridMesh(positions, indices, segments, rings, [](float u, float v) {
        const float theta = u * 6.2831853f, phi = (v - 0.5f) * 3.1415926f;
        const float r = 1.0f + 0.03f * std::sin(40.0f * theta) * std::cos(30.0f * phi);
        return Vec3(r * std::cos(phi) * std::cos(theta), r * std::sin(phi), r * std::cos(phi) * std::sin(theta));
    });
}

BenchScene makeScene(char which)
{
    BenchScene scene;
    if (which == 'a') {
        bumpySphere(scene.positions, scene.indices, 500, 1000);
        scene.offsets = {Vec3(0, 0, -2.2f)};
    } else if (which == 'b') {
        bumpySphere(scene.positions, scene.indices, 500, 1000);
        for (int i = 0; i < 100; ++i)
            scene.offsets.push_back(Vec3(float(i % 10 - 5) * 2.5f, float(i / 10 - 5) * 2.5f, -12.0f - float(i % 7)));
        gridMesh(scene.wallPositions, scene.wallIndices, 1, 1,
                 [](float u, float v) { return Vec3(-40.0f + 80.0f * u, -40.0f + 80.0f * v, -6.0f); });
    } else if (which == 'd') {
        // 500 spheres of 20,000 triangles in depth, filling the screen.
        bumpySphere(scene.positions, scene.indices, 100, 100);
        for (int i = 0; i < 500; ++i)
            scene.offsets.push_back(Vec3(float(i % 25 - 12) * 0.9f, float((i / 25) % 10 - 5) * 0.9f + 0.45f,
                                         -4.0f - 2.0f * float(i / 250) - 0.3f * float(i % 3)));
    } else {
        // 1000 x 1000 quads over about 1400 x 800 pixels: half a pixel per triangle.
        gridMesh(scene.positions, scene.indices, 1000, 1000,
                 [](float u, float v) { return Vec3(-1.0f + 2.0f * u, -0.57f + 1.14f * v, 0.0f); });
        scene.offsets = {Vec3(0, 0, -2.4f)};
    }
    return scene;
}

void benchCamera(ox::oxCamera& camera)
{
    camera.SetFrame(Vec3(0, 0, 0), Vec3(0, 0, -1), Vec3(0, 1, 0), Vec3(1, 0, 0));
    camera.SetFrustum(60.0f, float(kWidth) / float(kHeight), 0.5f, 100.0f);
    camera.updateMatrices();
}

double medianMs(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// ---------------------------------------------------------------- ours

struct OurModel {
    ox::oxPointer<ox::oxVertexBuffer> vertices;
    ox::oxPointer<ox::oxIndexBuffer> indices;
    sr::srSourceModelTables tables;
};

std::unique_ptr<OurModel> makeModel(const std::vector<Vec3>& positions, const std::vector<int>& indices)
{
    auto model = std::make_unique<OurModel>();
    ox::oxAttributes attributes;
    attributes.SetPositionChannels(3);
    attributes.SetNormalChannels(3);
    model->vertices = new ox::oxVertexBuffer(attributes, int(positions.size()));
    for (int i = 0; i < int(positions.size()); ++i) {
        model->vertices->Position3(i) = positions[std::size_t(i)];
        Vec3 n = positions[std::size_t(i)];
        n.Normalize();
        model->vertices->Normal3(i) = n;
    }
    model->indices = new ox::oxIndexBuffer(int(indices.size()), ox::oxIndexBuffer::IBT_32);
    std::copy(indices.begin(), indices.end(), model->indices->getData());
    model->tables.build(*model->vertices, *model->indices);
    return model;
}

struct BoxList {
    std::vector<ox::oxBBox> boxes;
    unsigned getQuantity() const { return unsigned(boxes.size()); }
    ox::oxBBox getBBox(unsigned i) const { return boxes[i]; }
};

struct OurScene {
    std::vector<std::unique_ptr<OurModel>> models;
    std::vector<std::unique_ptr<ox::oxGenericTransformation<float>>> transforms;
    sr::srSceneHierarchy hierarchy;
    ox::oxGenericBVH sceneBVH;

    explicit OurScene(const BenchScene& scene)
    {
        models.push_back(makeModel(scene.positions, scene.indices));
        if (!scene.wallIndices.empty())
            models.push_back(makeModel(scene.wallPositions, scene.wallIndices));
        for (const auto& model : models) {
            sr::srSceneHierarchy::tSrcModelData record;
            model->tables.fill(record, *model->vertices, *model->indices);
            hierarchy.editSrcModels().push_back(record);
        }
        hierarchy.editMaterials().push_back({0x80808080u, 0x64000000u});
        BoxList boxes;
        auto place = [&](unsigned model, const Vec3& offset, const std::vector<Vec3>& positions) {
            auto transformation = std::make_unique<ox::oxGenericTransformation<float>>();
            transformation->SetTranslate(offset);
            sr::srSceneHierarchy::tInstanceData instance;
            instance.srcModel = model;
            instance.id = unsigned(hierarchy.getNoInstances() + 1);
            instance.material = sr::srSceneHierarchy::kDrawnFlag;
            instance.transformation = transformation.get();
            ox::oxBBox box;
            for (const Vec3& p : positions)
                box.selfUnion(ox::oxBBox(p + offset));
            boxes.boxes.push_back(box);
            hierarchy.editInstances().push_back(instance);
            transforms.push_back(std::move(transformation));
        };
        for (const Vec3& offset : scene.offsets)
            place(0, offset, scene.positions);
        if (!scene.wallIndices.empty())
            place(1, Vec3(0, 0, 0), scene.wallPositions);
        ox::oxGenericBVHBuilder builder(boxes);
        builder.build(sceneBVH);
        hierarchy.setSceneBVH(&sceneBVH);
    }
};

double oursMs(OurScene& scene, unsigned threads, std::uint64_t& covered)
{
    ox::oxCamera camera;
    benchCamera(camera);
    sr::srRasterizer rasterizer;
    rasterizer.setNoThreads(threads);
    rasterizer.setCamera(&camera);
    rasterizer.setSceneHierarchy(&scene.hierarchy);
    rasterizer.setBackFaceCullingState(false);
    sr::srDrawBuffer buffer;
    buffer.setTilePixelSize(128);
    buffer.setScreenSize(kWidth, kHeight);
    rasterizer.setDrawBuffer(&buffer);
    std::vector<double> times;
    for (int frame = 0; frame < kFrames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        buffer.editScreenBuffer().clearBuffers(sr::srScreenBuffer::eDepth | sr::srScreenBuffer::eObjectId);
        buffer.clearTileHierarchies();
        rasterizer.renderScene();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    covered = 0;
    const std::uint32_t* ids = buffer.getScreenBuffer().getPlane(1);
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x)
            covered += ids[buffer.pixelIndex(x, y)] != 0;
    return medianMs(times);
}

// ---------------------------------------------------------------- llvmpipe

GLuint compile(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// Runs in the child: median ms per frame, or a negative value on failure.
double drawWithLlvmpipe(const BenchScene& scene, std::uint64_t& covered)
{
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API))
        return -1.0;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return -2.0;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer || !std::string(renderer).starts_with("llvmpipe"))
        return -3.0;

    GLuint frame, colour, depth;
    glGenFramebuffers(1, &frame);
    glBindFramebuffer(GL_FRAMEBUFFER, frame);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_R32UI, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return -4.0;

    const GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 offset;
layout(location = 2) in uint id;
uniform mat4 viewProjection;
flat out uint objectId;
void main() { gl_Position = vec4(position + offset, 1.0) * viewProjection; objectId = id; })"));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, R"(#version 330 core
flat in uint objectId;
layout(location = 0) out uint colour;
void main() { colour = objectId; })"));
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
        return -5.0;
    glUseProgram(program);
    ox::oxCamera camera;
    benchCamera(camera);
    glUniformMatrix4fv(glGetUniformLocation(program, "viewProjection"), 1, GL_TRUE,
                       static_cast<const float*>(camera.getViewProjection()));

    struct Draw {
        GLuint vao;
        GLsizei indices, instances;
    };
    std::vector<Draw> draws;
    auto upload = [&](const std::vector<Vec3>& positions, const std::vector<int>& indices,
                      const std::vector<Vec3>& offsets, unsigned firstId) {
        GLuint vao, buffers[4];
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(4, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(positions.size() * sizeof(Vec3)), positions.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(offsets.size() * sizeof(Vec3)), offsets.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glVertexAttribDivisor(1, 1);
        glEnableVertexAttribArray(1);
        std::vector<GLuint> ids(offsets.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
            ids[i] = GLuint(firstId + i);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[2]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(ids.size() * sizeof(GLuint)), ids.data(), GL_STATIC_DRAW);
        glVertexAttribIPointer(2, 1, GL_UNSIGNED_INT, 0, nullptr);
        glVertexAttribDivisor(2, 1);
        glEnableVertexAttribArray(2);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[3]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(int)), indices.data(),
                     GL_STATIC_DRAW);
        draws.push_back({vao, GLsizei(indices.size()), GLsizei(offsets.size())});
    };
    upload(scene.positions, scene.indices, scene.offsets, 1);
    if (!scene.wallIndices.empty())
        upload(scene.wallPositions, scene.wallIndices, {Vec3(0, 0, 0)}, unsigned(scene.offsets.size() + 1));

    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    std::vector<double> times;
    const GLuint zero[4] = {0, 0, 0, 0};
    for (int f = 0; f < kFrames; ++f) {
        const auto start = std::chrono::steady_clock::now();
        glClearBufferuiv(GL_COLOR, 0, zero);
        glClear(GL_DEPTH_BUFFER_BIT);
        for (const Draw& draw : draws) {
            glBindVertexArray(draw.vao);
            glDrawElementsInstanced(GL_TRIANGLES, draw.indices, GL_UNSIGNED_INT, nullptr, draw.instances);
        }
        glFinish();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::vector<GLuint> pixels(std::size_t(kWidth) * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_RED_INTEGER, GL_UNSIGNED_INT, pixels.data());
    covered = std::uint64_t(std::count_if(pixels.begin(), pixels.end(), [](GLuint id) { return id != 0; }));
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return medianMs(times);
}

double llvmpipeMs(const BenchScene& scene, unsigned threads, std::uint64_t& covered)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1.0;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        std::uint64_t pixels = 0;
        const double result[2] = {drawWithLlvmpipe(scene, pixels), double(pixels)};
        [[maybe_unused]] const auto written = write(channel[1], result, sizeof result);
        _exit(0);
    }
    close(channel[1]);
    double result[2] = {-1.0, 0.0};
    [[maybe_unused]] const auto got = read(channel[0], result, sizeof result);
    close(channel[0]);
    waitpid(child, nullptr, 0);
    covered = std::uint64_t(result[1]);
    return result[0];
}

struct EmptyJob {
    void operator()(unsigned, unsigned, void*) const {}
};

// What starting and joining the workers of one batch costs.
double threadStartUpMs(unsigned threads)
{
    sr::srThreadPool<EmptyJob> pool(EmptyJob(), threads, nullptr);
    pool.setJobsData(threads, nullptr);
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
        const auto start = std::chrono::steady_clock::now();
        pool.start();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return medianMs(times);
}

void rasterBench(benchmark::State& state, char which)
{
    LibraryGuard guard;
    const BenchScene scene = makeScene(which);
    OurScene ours(scene);
    const unsigned all = std::max(1u, std::thread::hardware_concurrency());
    std::vector<unsigned> counts{1, 2};
    if (which == 'd')
        counts = {1, 2, 4, 8};
    else if (all > 2)
        counts.push_back(all);
    for (auto _ : state) {
        for (unsigned threads : counts) {
            std::uint64_t ourPixels = 0, theirPixels = 0;
            const double our = oursMs(ours, threads, ourPixels);
            const double their = llvmpipeMs(scene, threads, theirPixels);
            const std::string n = std::to_string(threads);
            state.counters["ours_ms_" + n] = our;
            state.counters["llvmpipe_ms_" + n] = their;
            state.counters["ratio_" + n] = their > 0.0 ? our / their : 0.0;
            if (which == 'd')
                state.counters["startup_ms_" + n] = threadStartUpMs(threads);
            std::printf("(%c) %zu triangles, %u threads: ours %.2f ms, llvmpipe %.2f ms, ratio %.3f; "
                        "covered pixels %llu / %llu\n",
                        which, scene.triangles(), threads, our, their, their > 0.0 ? our / their : 0.0,
                        static_cast<unsigned long long>(ourPixels), static_cast<unsigned long long>(theirPixels));
        }
    }
    state.counters["triangles"] = double(scene.triangles());
}

} // namespace

BENCHMARK_CAPTURE(rasterBench, a_mesh_in_full_view, 'a')->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rasterBench, b_instances_behind_a_wall, 'b')->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rasterBench, c_subpixel_triangles, 'c')->Iterations(1)->Unit(benchmark::kMillisecond);
// The flattened 10M-triangle instanced scene drawn by renderScene each frame,
// on 1, 2, 4 and 8 threads, with the cost of starting a batch's threads.
// Goals: at least 2x faster than llvmpipe on the same cores, at least 5x from
// 1 to 8 threads.
BENCHMARK_CAPTURE(rasterBench, d_instanced_spheres_in_depth, 'd')->Iterations(1)->Unit(benchmark::kMillisecond);
